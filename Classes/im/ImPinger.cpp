/*
 * Measures UDP round trips to the VoIP relays in two ways. The server ping sends five passes over
 * the whole list on one worker thread while another collects the echoes; a completed run sums the
 * times per relay and has the list reordered. The call ping sends ten datagrams to the first relay
 * from the caller's thread, and a receiver thread notes the echoes for judgeCallPing. Each run
 * keeps its socket and times in an object shared by its threads, so the socket closes when the
 * last one lets go. Flags under m_lock admit one run of each kind at a time.
 */
#include "Classes/im/ImPinger.h"

#include "Classes/im/ImContext.h"
#include "Classes/im/ImServerLists.h"
#include "Classes/im/ImLog.h"
#include "Classes/im/PingMath.h"
#include "platform/foundation/ThreadReaper.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <cstring>
#include <thread>

namespace murrex {

using namespace im;
using namespace std::chrono_literals;
using RealClock = std::chrono::steady_clock;

namespace {

std::atomic<int32_t> g_pingBoundary { 6 };

double secondsSince(RealClock::time_point start) { return std::chrono::duration<double>(RealClock::now() - start).count(); }

// Waits for the duration; false, at once, when stop is requested.
bool pauseUnlessStopped(const std::stop_token& stop, RealClock::duration duration)
{
    // Nobody notifies this local condition variable and its predicate stays false, so only the
    // elapsed time or the stop token ends the wait. A plain sleep could not be cut short.
    std::mutex lock;
    std::condition_variable_any wake;
    std::unique_lock held(lock);
    wake.wait_for(held, stop, duration, [] { return false; });
    return !stop.stop_requested();
}

// A numeric address is returned without a lookup. Otherwise getaddrinfo may block for as long as
// the resolver takes; a failed lookup gives an all-zero address, so callers always get text that
// parses.
std::string resolveHostIPv4(const std::string& host)
{
    in_addr address {};
    if (::inet_pton(AF_INET, host.c_str(), &address) == 1)
        return host;
    addrinfo hints {};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* result = nullptr;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &result) != 0 || !result)
        return "0.0.0.0";
    char text[INET_ADDRSTRLEN] {};
    ::inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(result->ai_addr)->sin_addr, text, sizeof text);
    ::freeaddrinfo(result);
    return text;
}

// The relay's ping port; on an IPv6-only network through the translation
// prefix.
SocketAddress pingAddress(const ServerInfo& server, bool ipv6)
{
    SocketAddress address;
    // Ports are kept as signed 16-bit values, so the port goes through uint16_t before 1 is added:
    // 40000 is held as -25536, becomes 40000 again here and gives 40001.
    uint16_t port = htons(static_cast<uint16_t>(static_cast<uint16_t>(server.port) + 1));
    std::string ipv4 = resolveHostIPv4(fixedString(server.host));
    if (ipv6) {
        auto* a = reinterpret_cast<sockaddr_in6*>(&address.storage);
        a->sin6_family = AF_INET6;
        a->sin6_port = port;
        ::inet_pton(AF_INET6, ("64:ff9b::" + ipv4).c_str(), &a->sin6_addr);
        address.length = sizeof(sockaddr_in6);
    } else {
        auto* a = reinterpret_cast<sockaddr_in*>(&address.storage);
        a->sin_family = AF_INET;
        a->sin_port = port;
        ::inet_pton(AF_INET, ipv4.c_str(), &a->sin_addr);
        address.length = sizeof(sockaddr_in);
    }
    return address;
}

// Gives a descriptor, or a negative number on failure: -1 when no socket could be made, -2 when it
// could not be bound. Callers need only test for less than zero.
int openPingSocket(bool ipv6)
{
    int fd = ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    // Left zeroed apart from the family, which binds to every local address and lets the system
    // pick a free port.
    sockaddr_storage any {};
    socklen_t length;
    if (ipv6) {
        reinterpret_cast<sockaddr_in6*>(&any)->sin6_family = AF_INET6;
        length = sizeof(sockaddr_in6);
    } else {
        reinterpret_cast<sockaddr_in*>(&any)->sin_family = AF_INET;
        length = sizeof(sockaddr_in);
    }
    if (::bind(fd, reinterpret_cast<sockaddr*>(&any), length) != 0) {
        ::close(fd);
        return -2;
    }
    return fd;
}

// Waits up to timeout for one datagram; false on time-out or when stop is set.
bool receiveDatagram(int fd, std::string& out, RealClock::duration timeout, const std::atomic<bool>& stop)
{
    auto end = RealClock::now() + timeout;
    while (!stop.load() && RealClock::now() < end) {
        pollfd p { fd, POLLIN, 0 };
        // Waiting in slices of 50 ms lets a stop flag set by another thread be noticed soon,
        // instead of after the full timeout.
        if (::poll(&p, 1, 50) <= 0)
            continue;
        char buffer[1024];
        ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n < 0)
            return false;
        out.assign(buffer, static_cast<size_t>(n));
        return true;
    }
    return false;
}

// Held through a shared_ptr by both ping threads. The descriptor is closed in the destructor, so
// its number cannot be reused while one of them still polls it.
struct ServerPingRun {
    int fd { -1 };
    ServerList servers;
    std::vector<SocketAddress> targets;
    // Indexed by the relay's position in servers, then by pass.
    std::vector<std::array<RealClock::time_point, 5>> sentAt;
    std::atomic<bool> done { false };
    ~ServerPingRun()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

struct CallPingRun {
    int fd { -1 };
    std::atomic<bool> done { false };
    std::mutex lock;
    RealClock::time_point sentAt[10] {};
    // A probe without an echo keeps the time of 1 second; answered tells it apart from an echo
    // that really took that long.
    double replyTime[10] { 1, 1, 1, 1, 1, 1, 1, 1, 1, 1 };
    bool answered[10] {};
    ~CallPingRun()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

}

void ImPinger::setPingTick(platform::Duration tick)
{
    std::lock_guard lock(m_lock);
    // The sending thread reads the tick once when it starts, so a change during a run takes effect
    // with the next one.
    m_pingTick = tick;
}

platform::Duration ImPinger::pingTick() const
{
    std::lock_guard lock(m_lock);
    return m_pingTick;
}

bool ImPinger::IsPinging() const
{
    std::lock_guard lock(m_lock);
    return m_pinging;
}

// The sending thread sees the flag at its next tick and sets the run's done, which in turn ends
// the receiver's wait. A call ping is ended by its own stop token instead.
void ImPinger::stop()
{
    std::lock_guard lock(m_lock);
    m_stop = true;
}

bool ImPinger::stopped() const
{
    std::lock_guard lock(m_lock);
    return m_stop;
}

// Returns without waiting for echoes, but host names are looked up on the calling thread. Does
// nothing before the relay list is loaded or while a server ping runs.
void ImPinger::Ping()
{
    if (!m_im.lists().isVoipServerInit())
        return;
    {
        std::lock_guard lock(m_lock);
        if (m_pinging)
            return;
        // Set in the same locked step as the test, so two callers cannot both start. Each later
        // way out has to clear it, or no further ping would start.
        m_pinging = true;
    }
    bool ipv6 = m_im.isIPv6Only();
    int fd = openPingSocket(ipv6);
    if (fd < 0) {
        std::lock_guard lock(m_lock);
        m_pinging = false;
        return;
    }
    m_im.lists().forgetVoipServer();
    auto run = std::make_shared<ServerPingRun>();
    run->fd = fd;
    // The copy fixes the positions that the datagrams carry, while its entries are shared with the
    // live list. Times written here are therefore there when that list is sorted.
    run->servers = m_im.lists().voipServers();
    run->sentAt.resize(run->servers.size());
    for (const auto& server : run->servers) {
        // Every pass starts with the penalty: a relay that misses one, the
        // first included, pays for it.
        server->ping = PingData {};
        for (double& t : server->ping.replyTime)
            t = 5.0;
        run->targets.push_back(pingAddress(*server, ipv6));
    }

    m_im.spawn([this, run] {
        std::string datagram;
        while (!run->done && !stopped()) {
            if (!receiveDatagram(run->fd, datagram, 3s, run->done)) {
                if (!run->done)
                    imLog("## server ping: no echo for 3 s, order kept");
                break;
            }
            if (datagram.size() != 10)
                continue;
            // Byte 8 carries the relay's position and byte 9 the pass. Both index arrays, so they
            // are checked first; a signed byte reaches 127, which is why the sender stops before
            // position 128.
            auto k = static_cast<int8_t>(datagram[8]);
            auto pass = static_cast<int8_t>(datagram[9]);
            if (k < 0 || k >= static_cast<int>(run->servers.size()) || pass < 0 || pass >= 5)
                continue;
            auto elapsed = std::chrono::duration<double>(RealClock::now() - run->sentAt[static_cast<size_t>(k)][static_cast<size_t>(pass)]).count();
            // An echo that took 2 seconds or more is not entered, so the penalty of 5 stays for
            // that pass.
            if (elapsed < 2.0)
                run->servers[static_cast<size_t>(k)]->ping.replyTime[pass] = elapsed;
        }
        run->done = true;
    });

    m_im.spawn([this, run] {
        bool completed = true;
        platform::Duration tick = pingTick();
        for (int pass = 0; pass < 5 && completed; ++pass) {
            for (size_t k = 0; k < run->servers.size() && k < 128; ++k) {
                char datagram[10] = { 'M', 'x', 'P', 'i', 'n', 'g', '0', '0', static_cast<char>(k), static_cast<char>(pass) };
                // Taken before the datagram leaves, because the echo is timed against it.
                run->sentAt[k][static_cast<size_t>(pass)] = RealClock::now();
                run->servers[k]->ping.sentAt[pass] = static_cast<double>(platform::unixMillis()) / 1000.0;
                const auto& target = run->targets[k];
                ::sendto(run->fd, datagram, sizeof datagram, 0, reinterpret_cast<const sockaddr*>(&target.storage), target.length);
            }
            // With the default tick a pass waits 22 × 50 ms = 1.1 s, about 5.5 s for all five. The
            // wait after the last pass gives its echoes time to arrive.
            for (int t = 0; t < 22; ++t) {
                if (run->done || stopped()) {
                    completed = false;
                    break;
                }
                std::this_thread::sleep_for(tick);
            }
        }
        if (completed) {
            run->done = true;
            // Four echoes of 0.1 s and one miss add up to 0.4 + 5 = 5.4, so one lost pass weighs
            // more than slow echoes.
            for (const auto& server : run->servers) {
                server->ping.totalTime = 0;
                for (double t : server->ping.replyTime)
                    server->ping.totalTime += t;
            }
            m_im.lists().reorderVoipServers(&bubbleSortPingServer);
        }
        // Also reached by an interrupted run, which leaves the order alone; the receiver then ends
        // as well.
        run->done = true;
        std::lock_guard lock(m_lock);
        m_pinging = false;
    });
}

// The argument is added to the current threshold, not stored: from 6, a step of 3 gives 9 and
// another 3 stops at 10. Zero or less restores 6.
void ImPinger::setPingBoundary(int32_t step)
{
    if (step <= 0) {
        g_pingBoundary = 6;
        return;
    }
    g_pingBoundary = std::min(10, g_pingBoundary.load() + step);
}

int32_t ImPinger::pingBoundary() { return g_pingBoundary.load(); }

bool ImPinger::CallPing(int32_t* count, std::stop_token stop)
{
    {
        std::lock_guard lock(m_lock);
        // m_recvPing is written only when a check finishes, so the count handed out here comes
        // from the last finished check, or is 0 before the first.
        if (m_callPinging) {
            // A check runs: answer with its counters, leave it undisturbed.
            if (count)
                *count = m_recvPing;
            return false;
        }
        m_callPinging = true;
    }
    // Each return after m_callPinging was set goes through here. One that did not would leave the
    // flag set and have every later check refused.
    auto finish = [&](bool good, int32_t received, int32_t jumps) {
        std::lock_guard lock(m_lock);
        m_recvPing = received;
        m_diffCount = jumps;
        if (count)
            *count = received;
        m_callPinging = false;
        imLog("Ping over:recvPin count=" + std::to_string(received) + ",m_diffCount=" + std::to_string(jumps));
        return good;
    };
    bool ipv6 = m_im.isIPv6Only();
    int fd = openPingSocket(ipv6);
    if (fd < 0) {
        // Without a socket nothing was measured: that is no evidence of a
        // good network.
        imLog("## call ping: no socket");
        return finish(false, 0, 0);
    }
    auto relay = m_im.lists().GetVoipServer(1);
    if (!relay) {
        ::close(fd);
        return finish(false, 0, 0);
    }
    // The relay's name is looked up aside: a stop (its call screen going)
    // ends the wait for a resolver that does not answer.
    auto looked = std::make_shared<SocketAddress>();
    // The lookup works on a copy of the relay and a shared result, so it can outlive this call
    // when a stop abandons it.
    if (!platform::runUnlessStopped([looked, server = *relay, ipv6] { *looked = pingAddress(server, ipv6); }, stop)) {
        ::close(fd);
        imLog("## call ping: stopped");
        return finish(false, 0, 0);
    }
    auto run = std::make_shared<CallPingRun>();
    // The run owns the socket from here on; the earlier exits had to close it themselves.
    run->fd = fd;
    SocketAddress target = *looked;

    std::thread receiver([run] {
        std::string datagram;
        while (!run->done) {
            if (!receiveDatagram(run->fd, datagram, 3s, run->done))
                break;
            if (datagram.size() != 10)
                continue;
            auto number = static_cast<int8_t>(datagram[9]);
            if (number < 0 || number > 9)
                continue;
            std::lock_guard lock(run->lock);
            run->replyTime[number] = secondsSince(run->sentAt[number]);
            run->answered[number] = true;
        }
    });
    // A stop request ends the sending and the receiver's wait at once.
    bool stopped = false;
    // Ten probes 80 ms apart and a final 200 ms make up the one second. The last probe thus has
    // 280 ms for its echo.
    for (int i = 0; i < 10 && !stopped; ++i) {
        char datagram[10] = { 'M', 'x', 'C', 'a', 'l', 'l', 'P', 'n', 'g', static_cast<char>(i) };
        {
            std::lock_guard lock(run->lock);
            run->sentAt[i] = RealClock::now();
        }
        ::sendto(fd, datagram, sizeof datagram, 0, reinterpret_cast<const sockaddr*>(&target.storage), target.length);
        stopped = !pauseUnlessStopped(stop, 80ms);
    }
    if (!stopped)
        stopped = !pauseUnlessStopped(stop, 200ms);
    // Must come before the join: the receiver then leaves within one poll slice instead of waiting
    // out its 3 seconds of silence.
    run->done = true;
    receiver.join();
    if (stopped) {
        imLog("## call ping: stopped");
        return finish(false, 0, 0);
    }

    double replyTimes[10];
    bool answered[10];
    {
        std::lock_guard lock(run->lock);
        std::copy(std::begin(run->replyTime), std::end(run->replyTime), replyTimes);
        std::copy(std::begin(run->answered), std::end(run->answered), answered);
    }
    bool wifi = m_im.services().isWifiActive && m_im.services().isWifiActive();
    CallPingVerdict verdict = judgeCallPing(replyTimes, answered, wifi, g_pingBoundary.load());
    return finish(verdict.good, verdict.received, verdict.jumps);
}

}
