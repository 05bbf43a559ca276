/*
 * Runs the relay link of a call: connects, sends the masked call request, then turns the relay's
 * replies into notifications and an audio channel. ConnectToVoipServer opens the socket and starts
 * ThreadListen, which passes each framed message to onProcessAck on the main thread. m_connected
 * is the shared switch: once it is cleared, the listener leaves its loop, closes the socket and
 * posts the closing notification. The listener does not end while an audio channel exists, so
 * stopSoundChannel has to come before a join. Hang-up and refusal both finish through the same
 * delayed OnTimer.
 */
#include "Classes/calls/control/CallManager.h"

#include "Classes/calls/control/CallHooks.h"
#include "Classes/calls/control/CallTypes.h"
#include "Classes/calls/control/VoipRelayMessage.h"
#include "Classes/calls/control/VoipWireConstants.h"
#include "Classes/im/Communication.h"
#include "Classes/shell/DeviceIdentity.h"
#include "Classes/webapi/NetworkHelpers.h"
#include "Classes/webapi/SigningConstants.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/ThreadReaper.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>

namespace murrex::calls {

using namespace std::chrono_literals;

namespace {

std::atomic<CallManager*> g_runningCallManager { nullptr };

constexpr auto kConnectWait = 4s;
constexpr auto kPingInterval = 16s;
constexpr auto kHungupDelay = 1s;
// Bounds how long an idle listener takes to notice that m_connected was cleared, and so how long a
// join of it lasts once the audio is gone.
constexpr int kListenPollMs = 50;
constexpr const char* kCallerHungUp = "主叫挂断";

std::string relayHostName() { return serviceConfigString(kRelayHostKey, kRelayHostDefault); }

// The relay's address for a port: its fixed host name resolved, the last
// IPv6 address else the last IPv4 one (the IM client's rule).
std::optional<im::SocketAddress> relayAddress(uint16_t port)
{
    auto list = im::Communication::lookupHost(relayHostName(), port);
    const im::SocketAddress* chosen = list ? im::Communication::ipSelectList(*list) : nullptr;
    return chosen ? std::optional(*chosen) : std::nullopt;
}

std::string numericText(const im::SocketAddress& a)
{
    char text[INET6_ADDRSTRLEN] {};
    if (a.family() == AF_INET6)
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(&a.storage)->sin6_addr, text, sizeof text);
    else
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(&a.storage)->sin_addr, text, sizeof text);
    return text;
}

}

CallManager::CallManager(VoipServerSource servers)
    : m_servers(std::move(servers))
{
    // A relay that closed its end makes a write fail, never end the process.
    std::signal(SIGPIPE, SIG_IGN);
    g_runningCallManager = this;
}

// The audio stops before the join: the listener's last step waits for m_soundChannel to be empty,
// so the other order would block here for good.
CallManager::~CallManager()
{
    m_connected = false;
    stopSoundChannel();
    CloseFromVoipServer();
    CallManager* self = this;
    // Clears the global only if it still names this object; a manager created later has replaced
    // it and stays registered.
    g_runningCallManager.compare_exchange_strong(self, nullptr);
}

CallManager* CallManager::running() { return g_runningCallManager; }

// The lock covers the read of the pointer, not its later use. The manager keeps ownership, and
// stopSoundChannel destroys the channel, so callers must not store the result.
core::SoundChannel* CallManager::soundChannel()
{
    std::lock_guard lock(m_soundLock);
    return m_soundChannel.get();
}

ConnectCancel::ConnectCancel()
    : m_fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
}

ConnectCancel::~ConnectCancel()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

// The flag is set before the two wake-ups, so a thread they wake already sees cancelled() as true.
// The stop source ends a wait for a lookup, the eventfd a poll; nothing here reads the eventfd
// back, so it stays readable for later polls too.
void ConnectCancel::cancel()
{
    m_cancelled = true;
    m_stop.request_stop();
    uint64_t one = 1;
    if (m_fd >= 0)
        (void)!::write(m_fd, &one, sizeof one);
}

bool ConnectCancel::runUnlessCancelled(std::function<void()> work) const
{
    // The second test catches a cancel that arrives just as the work finishes.
    return platform::runUnlessStopped(std::move(work), m_stop.get_token()) && !cancelled();
}

bool CallManager::ConnectToVoipServer(const std::string& host, uint16_t port, const ConnectCancel* cancel)
{
    if (cancel && cancel->cancelled())
        return false;
    // The relay's name and the ping's host are looked up here, on the
    // connecting worker, and a cancel ends the wait for them.
    struct Found {
        std::optional<im::SocketAddress> relay;
        std::string pingHost;
        uint16_t pingPort { 0 };
    };
    // Shared with the lookup thread, because a cancelled connect returns while that thread may
    // still be writing its results.
    auto found = std::make_shared<Found>();
    // The first server is read here, while the call (and the IM client its
    // server list belongs to) is certainly alive: a cancel leaves the
    // lookups behind on their thread, which then touch nothing but copies.
    auto lookUp = [found, port, first = m_servers ? m_servers(1) : std::nullopt] {
        found->relay = relayAddress(port);
        bool relayV6 = found->relay && im::Communication::isIPv6Address(*found->relay);
        if (first) {
            // The ping follows the relay's address family: the relay's own IPv6 address if it has
            // one, else the first server's IPv4 address. The port is the first server's in both
            // cases.
            found->pingHost = relayV6 ? numericText(*found->relay) : resolveHostIPv4(first->host);
            found->pingPort = first->port;
        }
    };
    // Without a cancel object the lookups run inline, and the comma expression yields false so
    // that the connect goes on.
    if (cancel ? !cancel->runUnlessCancelled(lookUp) : (lookUp(), false))
        return false;
    if (m_connected)
        return false;
    const std::optional<im::SocketAddress>& chosen = found->relay;
    bool v6 = chosen && im::Communication::isIPv6Address(*chosen);
    im::SocketAddress target;
    // Only an IPv6 result of the lookup replaces the caller's host. Otherwise the connection goes
    // to host itself, which must then be numeric IPv4 text, since inet_pton resolves no names.
    if (v6) {
        target = *chosen;
    } else {
        auto* a4 = reinterpret_cast<sockaddr_in*>(&target.storage);
        a4->sin_family = AF_INET;
        a4->sin_port = htons(port);
        if (inet_pton(AF_INET, host.c_str(), &a4->sin_addr) != 1)
            return false;
        target.length = sizeof(sockaddr_in);
    }
    int fd = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (fd < 0)
        return false;
    // The socket is blocking again after the connect, so this limit keeps a send to a stalled
    // relay from holding its thread, possibly the main one, for longer than about 3 s.
    timeval sendTimeout { 3, 0 };
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &sendTimeout, sizeof sendTimeout);
    int flags = fcntl(fd, F_GETFL, 0);
    // Non-blocking for the connect only, so that the poll below, with its time limit and its
    // cancel descriptor, decides how long to wait.
    fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&target.storage), target.length) != 0) {
        if (errno != EINPROGRESS) {
            ::close(fd);
            return false;
        }
        // Without a cancel object the second descriptor is -1, which poll skips, leaving its
        // revents at 0.
        pollfd p[2] { { fd, POLLOUT, 0 }, { cancel ? cancel->fd() : -1, POLLIN, 0 } };
        int ready = ::poll(p, 2, static_cast<int>(std::chrono::milliseconds(kConnectWait).count()));
        int socketError = 0;
        socklen_t length = sizeof socketError;
        // A refused connection also makes the socket writable, so the pending socket error has to
        // be read to tell success from failure.
        getsockopt(fd, SOL_SOCKET, SO_ERROR, &socketError, &length);
        bool cancelled = p[1].revents != 0 || (cancel && cancel->cancelled());
        if (ready <= 0 || cancelled || !(p[0].revents & POLLOUT) || (p[0].revents & (POLLERR | POLLHUP)) || socketError != 0) {
            ::close(fd);
            return false;
        }
    }
    fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    m_voipHost = host.substr(0, 31);
    m_relayIPv6 = v6 ? numericText(*chosen) : std::string();
    m_pingHost = found->pingHost;
    m_pingPort = found->pingPort;
    // The descriptor and the flag are set before the thread starts: ThreadListen copies m_sockfd
    // once and loops only while m_connected is true.
    m_sockfd = fd;
    m_connected = true;
    // A listener that ended by itself is still joinable, and assigning over a joinable std::thread
    // terminates the process.
    if (m_listener.joinable())
        m_listener.join();
    m_threads = 1;
    m_listener = std::thread([this, connectedAt = platform::clock().now()] { ThreadListen(connectedAt); });
    return true;
}

bool CallManager::WriteCommand(const std::string& text)
{
    int fd = m_sockfd;
    if (fd < 0)
        return false;
    std::string masked = text;
    maskVoipBytes(masked, voipMask());
    return ::send(fd, masked.data(), masked.size(), MSG_NOSIGNAL) > 0;
}

void CallManager::MakeCall(const std::string& account, const std::string& password, const std::string& calledNumber, int callMode)
{
    if (!m_connected)
        return;
    std::string request = voipCallRequest(callMode, IPAddress().GetLocalIPAddress(), account, voipPasswordDigest(password), calledNumber);
    // Clearing the flag is how a failed request is reported: the listener then leaves its loop and
    // posts the closing notification.
    if (request.empty() || !WriteCommand(request))
        m_connected = false;
}

void CallManager::SendDTMFSignal(char key)
{
    if (m_connected)
        WriteCommand(voipDtmfRequest(key));
}

void CallManager::Hungup()
{
    if (m_connected)
        WriteCommand(voipHungupRequest());
    // The flag is not reset, so a second hang-up, or one after a refusal, does not restart the
    // delay. onCallAccepted reads it as well, to turn down a late acceptance.
    if (!m_hungupScheduled) {
        m_hungupScheduled = true;
        m_timerHungup = platform::RunLoop::main().runAfter(kHungupDelay, [this] { OnTimer(); });
    }
}

// onCleared empties m_soundChannel first; CloseFromVoipServer then joins a listener that can
// finish.
void CallManager::OnTimer()
{
    onCleared(kCallerHungUp);
    CloseFromVoipServer();
}

// Call it with the audio channel already stopped and not from the listener itself, as the join
// waits for that thread to end.
void CallManager::CloseFromVoipServer()
{
    m_connected = false;
    if (m_listener.joinable())
        m_listener.join();
}

void CallManager::ThreadListen(platform::SteadyTime connectedAt)
{
    VoipMessageFramer framer;
    uint8_t mask = voipMask();
    auto lastPing = connectedAt;
    // Queued work holds only this weak reference. Once the manager is destroyed the lock fails and
    // the work does nothing, instead of using a dead object.
    std::weak_ptr<int> alive = m_alive;
    int fd = m_sockfd;
    while (m_connected) {
        auto now = platform::clock().now();
        // The first ping is due 16 s after the connect, not at once. A failed one clears the flag,
        // and the loop ends after the current pass.
        if (now - lastPing >= kPingInterval) {
            lastPing = now;
            if (!WriteCommand(voipPingRequest()))
                m_connected = false;
        }
        pollfd p { fd, POLLIN, 0 };
        int ready = ::poll(&p, 1, kListenPollMs);
        if (ready < 0 && errno != EINTR)
            break;
        if (ready <= 0)
            continue;
        // Readable: data, or the relay's end of the stream (the link is
        // then lost at once rather than at the next ping).
        char buffer[256];
        ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        std::string text(buffer, static_cast<size_t>(n));
        maskVoipBytes(text, mask);
        // The framer outlives the single read, and one read may yield no message, one or several;
        // they are queued in the order they arrived.
        for (auto& message : framer.append(text)) {
            platform::runOnMain([this, alive, message = std::move(message)] {
                if (alive.lock())
                    onProcessAck(message);
            });
        }
    }
    // Reset before the close, so that a later WriteCommand returns false rather than writing to a
    // descriptor number the system may have given to something else.
    m_sockfd = -1;
    ::close(fd);
    m_connected = false;
    {
        // Losing the link does not itself stop the audio. This waits until the main thread takes
        // the channel away, and passes at once when there is none.
        std::unique_lock lock(m_soundLock);
        m_soundGone.wait(lock, [this] { return !m_soundChannel; });
    }
    platform::runOnMain([this, alive] {
        if (alive.lock())
            post(CallNotificationNames::VoipClosed);
    });
    m_threads = 0;
}

void CallManager::post(const char* name, std::string text, bool withText)
{
    if (withText)
        platform::NotificationCenter::defaultCenter().post(name, std::move(text));
    else
        platform::NotificationCenter::defaultCenter().post(name);
}

void CallManager::onProcessAck(const std::string& message)
{
    VoipRelayReply reply = readVoipRelayReply(message);
    switch (reply.kind) {
    case VoipRelayReply::Kind::Accepted:
        onCallAccepted(reply.port);
        break;
    case VoipRelayReply::Kind::Refused:
        // The link counts as down from here, so a following Hungup writes nothing to the relay.
        m_connected = false;
        onCallRefused(reply.text);
        break;
    case VoipRelayReply::Kind::Ringing:
        post(CallNotificationNames::VoipRing);
        break;
    case VoipRelayReply::Kind::Established:
        post(CallNotificationNames::VoipEstablished);
        break;
    case VoipRelayReply::Kind::Cleared:
        m_connected = false;
        onCleared(reply.text);
        break;
    case VoipRelayReply::Kind::Ignored:
        break;
    }
}

void CallManager::onCallAccepted(int port)
{
    // An acceptance that reaches us after the hang-up opens no media.
    if (m_hungupScheduled)
        return;
    bool v6 = !m_relayIPv6.empty();
    const std::string& v6Text = m_relayIPv6;
    // Held until the channel has started, so soundChannel() on another thread does not return a
    // half-prepared one.
    std::lock_guard lock(m_soundLock);
    // A repeated acceptance keeps the channel that is already running.
    if (m_soundChannel)
        return;
    auto& hooks = callHooks();
    m_soundChannel = hooks.makeSoundChannel ? hooks.makeSoundChannel() : std::make_unique<core::SoundChannel>();
    std::string mediaHost = v6 ? v6Text : m_voipHost;
    if (port <= 0 || !m_soundChannel->createByServer(mediaHost, static_cast<uint16_t>(port)))
        platform::logWarning("calls", "relay media port " + std::to_string(port) + " at " + mediaHost + " is unusable");
    m_soundChannel->start(m_pingHost, m_pingPort);
}

// The session gets the refusal text now and the cleared notification when OnTimer runs 1 s later,
// unless a hang-up had already started that timer.
void CallManager::onCallRefused(const std::string& text)
{
    post(CallNotificationNames::VoipRefused, text, true);
    if (!m_hungupScheduled) {
        m_hungupScheduled = true;
        m_timerHungup = platform::RunLoop::main().runAfter(kHungupDelay, [this] { OnTimer(); });
    }
}

// The channel is moved out under the lock but stopped outside it, so a slow stop does not block
// soundChannel(). The notification wakes a listener waiting for the pointer to become empty. A
// second call finds no channel and is harmless.
void CallManager::stopSoundChannel()
{
    std::unique_ptr<core::SoundChannel> channel;
    {
        std::lock_guard lock(m_soundLock);
        channel = std::move(m_soundChannel);
    }
    if (channel)
        channel->stop();
    m_soundGone.notify_all();
}

void CallManager::onCleared(const std::string& text)
{
    stopSoundChannel();
    post(CallNotificationNames::VoipCleared, text, true);
}

}
