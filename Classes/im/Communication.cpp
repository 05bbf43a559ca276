/*
 * Carries IM text over one TCP link or one UDP socket and reports back what arrived or went
 * unanswered. Start first closes the old connection, then opens by mode; a successful opening
 * starts the repeating timer. Outgoing text passes through WriteData, which masks and sends it,
 * and WriteCommand also queues it when an answer is expected. Incoming bytes are unmasked, cut by
 * cutMessages, matched against the queue by sequence number and handed to the delegate on the main
 * thread. Closing raises m_generation, so callbacks and lookups of an earlier connection find
 * themselves outdated and do nothing.
 */
#include "Classes/im/Communication.h"

#include "Classes/im/ByteMask.h"
#include "Classes/im/ImLog.h"
#include "Classes/im/ImMessage.h"
#include "Classes/im/ImWireConstants.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/net/Resolver.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <thread>

namespace murrex::im {

using namespace std::chrono_literals;

namespace {

// Both the timer's period and the wait stored with a queued message.
constexpr auto kResendInterval = 3s;
// Checked on timer ticks with a strict comparison: with ticks exactly 3 s apart, 24 s is too early
// and the request goes out at 27 s.
constexpr auto kKeepAliveAfter = 25s;
constexpr auto kConnectTimeout = 4s;

void postEvent(const char* name, std::any object = {})
{
    platform::NotificationCenter::defaultCenter().post(name, std::move(object));
}

// Posts on the main thread, from wherever the failure happened.
void postEventOnMain(const char* name, std::any object = {})
{
    if (platform::isMainThread()) {
        postEvent(name, std::move(object));
        return;
    }
    // The name is captured as a bare pointer and read later, so it must outlive the hop, as a
    // string literal does.
    platform::runOnMain([name, object = std::move(object)] { postEvent(name, object); });
}

// True just for a dotted IPv4 number; host names and IPv6 text give false, because inet_pton
// returns 0 for them.
bool isIPv4Literal(const std::string& host)
{
    in_addr address {};
    return ::inet_pton(AF_INET, host.c_str(), &address) == 1;
}

}

// The receive thread works on this object by reference, so the owning pointer may move but the
// object must stay in place until the join.
struct Communication::UdpSession {
    int fd { -1 };
    int wake { -1 }; // written to stop the thread's wait at once
    sockaddr_in target {};
    std::atomic<bool> stop { false };
    uint8_t mask0 { 0 };
    uint8_t mask1 { 0 };
    std::thread thread;

    // Order matters: the flag is set before the wake write, so the thread sees it as soon as poll
    // returns, and both descriptors are closed after the join, when the thread can no longer be
    // waiting on them. A session that failed half-way is covered too, since the descriptors are
    // checked and the thread may never have started.
    ~UdpSession()
    {
        stop = true;
        if (wake >= 0) {
            uint64_t one = 1;
            [[maybe_unused]] auto written = ::write(wake, &one, sizeof one);
        }
        if (thread.joinable())
            thread.join();
        if (fd >= 0)
            ::close(fd);
        if (wake >= 0)
            ::close(wake);
    }
};

Communication::Communication(CommunicationDelegate& delegate, ImLinkFactory linkFactory)
    : m_delegate(delegate)
    , m_linkFactory(std::move(linkFactory))
{
    // A peer closing the socket under a write must not end the process.
    std::signal(SIGPIPE, SIG_IGN);
}

Communication::~Communication()
{
    *m_alive = false;
    // The timer callback holds a bare this, so it has to stop before the members go.
    m_sendTimer.invalidate();
    // The delegate may be half gone by now: close without telling it.
    closeConnection();
}

bool Communication::Start(int32_t mode, const std::string& host, int32_t port)
{
    // Leaves m_link empty, which startTcp relies on: it returns at once if a link is still set.
    Close();
    // A mode other than ModeUdp counts as TCP, so 7 would open a TCP link.
    m_type = mode == ModeUdp ? ModeUdp : ModeTcp;
    imLog(std::string("## Communication start type=") + (m_type == ModeUdp ? "UDP" : "TCP"));
    m_host = host;
    m_port = port;
    if (m_type == ModeUdp)
        startUdp(host, port);
    else
        startTcp(host, port);
    return false;
}

void Communication::startTcp(const std::string& host, int32_t port)
{
    if (m_link)
        return;
    // The port is narrowed to 16 bits for connect below, so 65536 would otherwise turn into 0.
    if (port <= 0 || port > 65535) {
        imLog("## Communication tcp start refused: bad port " + std::to_string(port));
        postEvent("dkkx7", std::string("tcp"));
        return;
    }
    uint64_t generation = ++m_generation;
    std::weak_ptr<bool> alive = m_alive;
    // The link may call back late. The weak pointer covers the transport's end, the number covers
    // a close or a newer start: if this link got 5 and a close raised the counter to 6, its events
    // are dropped.
    auto guard = [this, alive, generation] { return !alive.expired() && generation == m_generation; };
    ImLink::Events events;
    events.connected = [this, guard](int fd) {
        if (guard())
            onConnected(fd);
    };
    events.received = [this, guard](std::string_view bytes) {
        if (guard())
            onReceived(bytes);
    };
    events.failed = [this, guard](const std::string& error) {
        if (guard())
            onLinkFailed(error);
    };
    // A disconnect reported by the link runs the full Close, delegate call included. One caused by
    // closeConnection itself is dropped, as the generation has already moved on.
    events.disconnected = [this, guard] {
        if (guard())
            Close();
    };
    m_link = m_linkFactory ? m_linkFactory(std::move(events)) : nullptr;
    m_tcpPastePacket.clear();
    if (!m_link) {
        imLog("## Communication has no TCP client");
        return;
    }
    std::string target = host;
    if (m_ipv6Only && isIPv4Literal(host))
        target = "64:ff9b::" + host;
    if (!m_link->connect(target, static_cast<uint16_t>(port), kConnectTimeout))
        imLog("## Communication tcp connect call refused for " + target);
}

void Communication::onConnected(int nativeSocket)
{
    imLog("## Communiction tcp connect to " + m_host + ":" + std::to_string(m_port) + " ok");
    // In m_socket -1 means closed, so a link that has no descriptor to give is stored as 0;
    // otherwise OnTimerSend would skip its work.
    m_socket = nativeSocket >= 0 ? nativeSocket : 0;
    m_stop = false;
    platform::runOnMain([this, alive = std::weak_ptr<bool>(m_alive)] {
        if (!alive.expired())
            StartSendTimer();
    });
}

void Communication::onReceived(std::string_view bytes)
{
    if (bytes.empty()) {
        imLog("## Communication read without data");
        return;
    }
    // TCP may split the stream anywhere, so a read can hold half a message or several. The mask is
    // the same for each byte, so a chunk can be unmasked alone and then added to what earlier
    // reads left in m_tcpPastePacket.
    std::string data(bytes);
    maskTcpBytes(data.data(), data.size(), imTcpMask());
    m_tcpPastePacket.append(data);
    cutMessages(m_tcpPastePacket);
}

// Reports the failure without closing; the link stays in m_link until a close or a new start.
void Communication::onLinkFailed(const std::string& error)
{
    imLog("## Communiction tcp connect willDisconnectWithError,error = " + error);
    postEvent("dkkx7", std::string("tcp"));
}

void Communication::startUdp(const std::string& host, int32_t port)
{
    // A numeric address opens at once. A name is looked up on a worker, so
    // the main thread never waits on a resolver; the link opens when the
    // answer is back, unless a close or another start came first.
    in_addr numeric {};
    if (::inet_pton(AF_INET, host.c_str(), &numeric) == 1) {
        openUdp(host, port, numeric);
        return;
    }
    // A number of its own marks this lookup as the latest. A later close raises the counter, and
    // the answer is dropped on the main thread, where the comparison runs.
    uint64_t generation = ++m_generation;
    std::weak_ptr<bool> alive = m_alive;
    platform::DispatchQueue::global().async([this, alive, generation, host, port] {
        std::optional<platform::NetAddress> found = platform::resolveFirstIPv4(host);
        platform::runOnMain([this, alive, generation, host, port, found] {
            if (alive.expired() || generation != m_generation)
                return;
            if (!found) {
                imLog("## Communiction connect to (UDP) " + host + ":" + std::to_string(port) + " failed, no address");
                postEvent("dkkx7", std::string("udp"));
                return;
            }
            in_addr address {};
            std::memcpy(&address, found->bytes(), sizeof address);
            openUdp(host, port, address);
        });
    });
}

// The session becomes m_udp only once it is complete, so an early return destroys it and closes
// whatever was opened.
void Communication::openUdp(const std::string& host, int32_t port, in_addr address)
{
    auto session = std::make_unique<UdpSession>();
    session->mask0 = imUdpMask0();
    session->mask1 = imUdpMask1();
    session->target.sin_family = AF_INET;
    session->target.sin_port = htons(static_cast<uint16_t>(port));
    session->target.sin_addr = address;
    session->fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    session->wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (session->fd < 0 || session->wake < 0) {
        imLog("## Communiction connect to (UDP) " + host + ":" + std::to_string(port) + " failed, invalid socket");
        postEvent("dkkx7", std::string("udp"));
        return;
    }
    sockaddr_in any {};
    any.sin_family = AF_INET;
    // Port 0 and the wildcard address let the system pick a local port before the thread starts to
    // read. A failure here posts a different event from the other opening failures.
    if (::bind(session->fd, reinterpret_cast<sockaddr*>(&any), sizeof any) != 0) {
        session.reset();
        imLog("## Communiction connect to (UDP) " + host + ":" + std::to_string(port) + " failed");
        postEvent("keepalivetimeout");
        return;
    }
    m_socket = session->fd;
    m_stop = false;
    imLog("## Communiction connect to (UDP) " + host + ":" + std::to_string(port) + " ok");
    platform::runOnMain([this, alive = std::weak_ptr<bool>(m_alive)] {
        if (!alive.expired())
            StartSendTimer();
    });
    // Counted before the thread exists, so the decrement at the end of the loop cannot come first
    // and take the count below zero.
    ++m_threadCount;
    UdpSession& running = *session;
    session->thread = std::thread([this, &running] { udpReceiveLoop(running); });
    m_udp = std::move(session);
}

std::optional<std::string> Communication::acceptDatagram(std::string bytes)
{
    if (bytes.empty())
        return std::nullopt;
    maskUdpBytes(bytes.data(), bytes.size(), imUdpMask0(), imUdpMask1());
    while (!bytes.empty() && bytes.back() == '\0')
        bytes.pop_back();
    // Nine characters plus CR LF make 11 bytes and pass; eight plus CR LF are dropped. Padding
    // zeros are already gone, so they cannot lift a short text over the limit.
    if (bytes.size() < 11 || !bytes.ends_with("\r\n"))
        return std::nullopt;
    // An inner zero ends the text as in a C string. This comes after the checks, so the returned
    // text may be shorter than 11 bytes or lack the CR LF.
    size_t zero = bytes.find('\0');
    if (zero != std::string::npos)
        bytes.resize(zero);
    return bytes;
}

void Communication::udpReceiveLoop(UdpSession& session)
{
    // The session's owner joins this thread before the transport or the
    // socket goes away, so both stay valid here.
    MessageFramer pending;
    char buffer[kDatagramLimit + 1];
    while (!session.stop.load()) {
        pollfd watched[2] = { { session.fd, POLLIN, 0 }, { session.wake, POLLIN, 0 } };
        // An interrupted poll lands here too and simply waits again, unless stop is set.
        if (::poll(watched, 2, -1) <= 0 || session.stop.load())
            continue;
        if (!(watched[0].revents & POLLIN))
            continue;
        // Readiness can be reported with nothing left to read; MSG_DONTWAIT then returns -1
        // instead of blocking where the wake descriptor goes unnoticed. Bytes beyond 1500 are cut
        // off.
        ssize_t n = ::recv(session.fd, buffer, kDatagramLimit, MSG_DONTWAIT);
        if (n < 1)
            continue;
        auto text = acceptDatagram(std::string(buffer, static_cast<size_t>(n)));
        if (!text) {
            imLog("## Communication dropped a malformed datagram");
            continue;
        }
        pending.append(*text);
        // A failed chat answer ends the reading; the socket stays open for
        // writing until the next close or start.
        if (!cutMessages(pending))
            break;
    }
    --m_threadCount;
}

// Runs on the main thread for TCP and on the receive thread for UDP, which is why events and
// messages leave it through the main-thread helpers. A text without Sequence settles nothing in
// the queue and is just handed on.
bool Communication::cutMessages(MessageFramer& framer)
{
    while (auto message = framer.next()) {
        std::string sequence = imValue(*message, "Sequence");
        if (!sequence.empty()) {
            std::string type = imValue(*message, "Type");
            if (equalsIgnoringCase(type, "ClientMsg")) {
                // Returns before the queue is touched: the delegate does not get this answer and
                // the queue entry stays. onReceived ignores the result, so TCP goes on cutting
                // with the next bytes, while the UDP loop ends.
                if (equalsIgnoringCase(imValue(*message, "RetValue"), "Failed")) {
                    postEventOnMain("keepalivetimeout");
                    return false;
                }
                // An acknowledgement with a positive ClusterID is swallowed: it neither clears the
                // queue entry nor reaches the delegate. With ClusterID 0 the entry is cleared as
                // usual.
                if (imValue(*message, "MsgType") == "ServerAck" && imIntValue(*message, "ClusterID") > 0)
                    continue;
            }
            // Removed before the hand-over, so later ticks do not resend or time out a message
            // that has been answered.
            m_sendList.remove(static_cast<int32_t>(leadingInteger(sequence)));
        }
        imLogMessage("## recv\r\n", *message);
        handToMain(std::move(*message), false);
    }
    return true;
}

// The delegate is a plain reference and the closure may run late, so the alive test must come
// before it is used.
void Communication::handToMain(std::string text, bool timeout)
{
    platform::runOnMain([this, alive = std::weak_ptr<bool>(m_alive), text = std::move(text), timeout] {
        if (alive.expired())
            return;
        if (timeout)
            m_delegate.onTimeout(text);
        else
            m_delegate.onRecvResponse(text);
    });
}

void Communication::Close()
{
    m_delegate.cancelLocalNotifications();
    closeConnection();
}

void Communication::CloseAfterWriting()
{
    m_delegate.cancelLocalNotifications();
    closeConnection(true);
}

// Must not run on the UDP receive thread, because resetting the session joins that thread. The
// send queue and the timer are left alone: queued messages survive, and ticks do nothing until a
// new connection sets m_socket.
void Communication::closeConnection(bool afterWriting)
{
    // Also drops a UDP start whose host is still being looked up.
    ++m_generation;
    // Moved out of the member first, so a callback fired during the disconnect finds m_link empty
    // and cannot close it a second time.
    if (auto link = std::move(m_link)) {
        if (afterWriting)
            link->disconnectAfterWriting();
        else
            link->disconnect();
        // The link may be inside one of its own callbacks: let it unwind first.
        platform::runOnMain([link] { });
    }
    // afterWriting makes no difference here, as sendto has already passed the datagrams to the
    // system.
    if (m_udp) {
        imLog("Close socket " + std::to_string(m_udp->fd));
        m_udp.reset(); // stops and joins the receive thread, then closes
    }
    m_tcpPastePacket.clear();
    m_stop = true;
    m_socket = -1;
}

// True means the bytes were handed over, not that the server has them; empty text counts as sent.
bool Communication::WriteData(const std::string& text)
{
    if (text.empty())
        return true;
    imLogMessage("## send\r\n", text);
    // 1999 bytes pass, 2000 do not. Masking keeps the length, so the check can come first.
    if (text.size() >= kSendLimit) {
        imLog("## Communication refused a message of " + std::to_string(text.size()) + " bytes");
        return false;
    }
    // Masking works in place, so it gets a copy; the caller's text stays readable for the queue
    // and for later resends, which mask it afresh.
    std::string bytes = text;
    if (m_type == ModeUdp) {
        if (m_socket < 0 || !m_udp)
            return false;
        maskUdpBytes(bytes.data(), bytes.size(), m_udp->mask0, m_udp->mask1);
        ssize_t sent = ::sendto(m_udp->fd, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&m_udp->target),
            sizeof m_udp->target);
        if (sent < 0) {
            postEvent("dkkx7", std::string("udp"));
            return false;
        }
        return true;
    }
    if (!m_link)
        return false;
    maskTcpBytes(bytes.data(), bytes.size(), imTcpMask());
    return m_link->write(std::move(bytes));
}

// Queues only after a successful write, so the timer does not retry a failed one. A failed chat
// message is reported at once, within this call; for other types the delegate is not told.
void Communication::WriteCommand(const std::string& text, int32_t sequence, bool needAck, int32_t tries)
{
    if (!WriteData(text)) {
        if (equalsIgnoringCase(imValue(text, "Type"), "ClientMsg"))
            m_delegate.onTimeout(text);
        return;
    }
    if (needAck)
        AppendSendData(sequence, tries, text);
}

void Communication::AppendSendData(int32_t sequence, int32_t tries, const std::string& text)
{
    // The time comes from the steady clock, so a change of the device's date cannot bring a resend
    // forward or hold it back.
    m_sendList.append(SendEntry { wholeSeconds(platform::steadyNow()), tries, static_cast<int32_t>(kResendInterval.count()), sequence, text });
}

void Communication::SaveClientAndNatMsg()
{
    m_sendList.saveClientAndNat();
    imLog("### Save Command ###");
}

std::vector<std::string> Communication::ForgetQueuedData()
{
    std::vector<std::string> unconfirmed;
    // Other queued commands are dropped with the list. The list is a temporary owned by this loop,
    // so the texts can be moved out.
    for (auto& entry : m_sendList.takeAll())
        if (equalsIgnoringCase(imValue(entry.text, "Type"), "ClientMsg"))
            unconfirmed.push_back(std::move(entry.text));
    imLog("### Queue emptied for another account ###");
    return unconfirmed;
}

void Communication::ResendClientAndNatMsg(const std::string& newSessionKey)
{
    for (const auto& text : m_sendList.takeSavedForResend(newSessionKey, platform::steadyNow())) {
        imLogMessage("### Resend Client or Nat msg ", text);
        WriteData(text);
    }
}

// Closing does not stop the timer, so a later opening may find it running; keeping it avoids
// doubled ticks.
void Communication::StartSendTimer()
{
    if (m_sendTimer.isValid())
        return;
    m_sendTimer = platform::RunLoop::main().scheduleTimer(kResendInterval, true, [this] { OnTimerSend(); });
}

void Communication::OnTimerSend()
{
    if (m_stop || m_socket == -1)
        return;
    auto now = platform::steadyNow();
    // The first tick only starts the clock. During sleep or a closed spell the old time is kept,
    // so the first working tick after a long one asks for a keep-alive at once.
    if (!m_lastKeepAlive) {
        m_lastKeepAlive = now;
    } else if (!m_delegate.isSleep() && now - *m_lastKeepAlive > kKeepAliveAfter) {
        m_lastKeepAlive = now;
        m_delegate.sendKeepAlive();
    }
    // Both results are gathered in local lists first, so a delegate that changes the queue does
    // not disturb these loops. Resends go out before time-outs are handed over.
    std::vector<std::string> resend;
    std::vector<std::string> timedOut;
    m_sendList.tick(now, resend, timedOut);
    for (const auto& text : resend)
        WriteData(text);
    for (auto& text : timedOut)
        handToMain(std::move(text), true);
}

// Blocks while the resolver works, so keep named hosts off the main thread. A failed lookup gives
// nothing and puts the getaddrinfo code in error; one that finds no IPv4 or IPv6 address gives an
// empty list and EAI_FAIL. On success error is left as it was.
std::optional<std::vector<SocketAddress>> Communication::lookupHost(const std::string& host, uint16_t port, int* error)
{
    std::vector<SocketAddress> list;
    if (host == "localhost" || host == "loopback") {
        SocketAddress v4;
        auto* a4 = reinterpret_cast<sockaddr_in*>(&v4.storage);
        a4->sin_family = AF_INET;
        a4->sin_port = htons(port);
        a4->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        v4.length = sizeof(sockaddr_in);
        SocketAddress v6;
        auto* a6 = reinterpret_cast<sockaddr_in6*>(&v6.storage);
        a6->sin6_family = AF_INET6;
        a6->sin6_port = htons(port);
        a6->sin6_addr = in6addr_loopback;
        v6.length = sizeof(sockaddr_in6);
        list.push_back(v4);
        list.push_back(v6);
        return list;
    }
    addrinfo hints {};
    hints.ai_family = AF_UNSPEC;
    // Without a socket type the resolver may list an address once per type, giving duplicates.
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* result = nullptr;
    std::string portText = std::to_string(port);
    int code = ::getaddrinfo(host.c_str(), portText.c_str(), &hints, &result);
    if (code != 0) {
        if (error)
            *error = code;
        return std::nullopt;
    }
    for (addrinfo* it = result; it; it = it->ai_next) {
        if (it->ai_family != AF_INET && it->ai_family != AF_INET6)
            continue;
        SocketAddress address;
        std::memcpy(&address.storage, it->ai_addr, it->ai_addrlen);
        address.length = static_cast<socklen_t>(it->ai_addrlen);
        list.push_back(address);
    }
    ::freeaddrinfo(result);
    if (list.empty() && error)
        *error = EAI_FAIL;
    return list;
}

// The pointer leads into the caller's list and is good only while that list is neither changed nor
// destroyed. For IPv4 A, IPv6 B, IPv4 C it gives B; without B it gives C.
const SocketAddress* Communication::ipSelectList(const std::vector<SocketAddress>& list)
{
    const SocketAddress* lastV4 = nullptr;
    const SocketAddress* lastV6 = nullptr;
    for (const auto& address : list) {
        if (isIPv6Address(address))
            lastV6 = &address;
        else if (isIPv4Address(address))
            lastV4 = &address;
    }
    return lastV6 ? lastV6 : lastV4;
}

}
