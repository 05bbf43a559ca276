/*
 * Sends and receives UDP datagrams, with bind(), connect() and sendTo() opening the descriptor
 * when needed. Datagrams arrive through readOnLoop() on a run loop, through a thread running
 * receiveThreadMain(), or by blocking in receive(), on which that thread is built. close() ends
 * the waits by writing to the eventfd m_wakeFd, then lets the counted receivers leave before it
 * closes the descriptor. m_mutex guards m_closed and m_receivers, which coordinate open(),
 * receive() and close().
 */
#include "platform/net/UdpSocket.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace murrex::platform {

namespace {

// UDP's length field has 16 bits, so a buffer of this size does not truncate an ordinary datagram.
constexpr size_t kMaxDatagram = 65536;
constexpr int kUdpReadsPerWakeup = 32;

}

UdpSocket::UdpSocket()
{
    m_wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

UdpSocket::~UdpSocket()
{
    bool onOwnThread = m_thread.joinable() && m_thread.get_id() == std::this_thread::get_id();
    if (onOwnThread) {
        // Destroyed from its own onReceive: the thread sees the guard gone.
        m_alive.reset();
        // A thread cannot join itself, and destroying a std::thread that is still joinable would
        // end the process.
        m_thread.detach();
    }
    close();
    m_alive.reset();
    if (m_wakeFd >= 0)
        ::close(m_wakeFd);
}

bool UdpSocket::open(AddressFamily family, bool ipv6Only)
{
    std::lock_guard lock(m_mutex);
    // Receivers still counted belong to the run being closed; reopening now would clear the
    // wake-up they have yet to see.
    if (m_fd.load() >= 0 || m_receivers > 0)
        return false;
    if (m_closed) {
        // Reopening after close(): clear the wake-up that ended the last run.
        uint64_t value;
        // One read resets the eventfd to zero however many writes it holds. Left set, it would
        // make the next receive() return at once with nothing.
        [[maybe_unused]] auto n = ::read(m_wakeFd, &value, sizeof value);
        m_closed = false;
    }
    int fd = ::socket(family == AddressFamily::IPv6 ? AF_INET6 : AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        m_lastError = socketErrorFromErrno(errno);
        return false;
    }
    if (family == AddressFamily::IPv6) {
        int flag = ipv6Only ? 1 : 0;
        ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &flag, sizeof flag);
    }
    // Any family other than IPv6 ends up as IPv4, matching the socket() call above.
    m_family = family == AddressFamily::IPv6 ? AddressFamily::IPv6 : AddressFamily::IPv4;
    m_fd = fd;
    return true;
}

bool UdpSocket::bind(const NetAddress& local, bool ipv6Only)
{
    if (!local.isValid() || !open(local.family(), ipv6Only))
        return false;
    sockaddr_storage storage;
    socklen_t length = local.toSockaddr(storage);
    if (::bind(m_fd.load(), reinterpret_cast<sockaddr*>(&storage), length) != 0) {
        m_lastError = socketErrorFromErrno(errno);
        // Leaves the object ready for another bind(), which needs m_fd to be negative. open() has
        // released m_mutex by now, so close() can lock it.
        close();
        return false;
    }
    return true;
}

bool UdpSocket::connect(const NetAddress& remote)
{
    if (!remote.isValid() || remote.port() == 0)
        return false;
    if (m_fd.load() < 0 && !open(remote.family(), false))
        return false;
    // An IPv4 socket cannot address an IPv6 peer. The opposite case goes on, with toSockaddr()
    // told that the socket is IPv6.
    if (m_family == AddressFamily::IPv4 && remote.isIPv6()) {
        m_lastError = SocketError::Unreachable;
        return false;
    }
    sockaddr_storage storage;
    socklen_t length = remote.toSockaddr(storage, m_family == AddressFamily::IPv6);
    if (::connect(m_fd.load(), reinterpret_cast<sockaddr*>(&storage), length) != 0) {
        m_lastError = socketErrorFromErrno(errno);
        return false;
    }
    return true;
}

bool UdpSocket::sendTo(std::span<const uint8_t> bytes, const NetAddress& to)
{
    if (!to.isValid() || to.port() == 0)
        return false;
    // A first send without bind() opens a socket of the destination's family, and the system
    // chooses the local port.
    if (m_fd.load() < 0 && !open(to.family(), false))
        return false;
    if (m_family == AddressFamily::IPv4 && to.isIPv6()) {
        m_lastError = SocketError::Unreachable;
        return false;
    }
    sockaddr_storage storage;
    socklen_t length = to.toSockaddr(storage, m_family == AddressFamily::IPv6);
    ssize_t n;
    do {
        n = ::sendto(m_fd.load(), bytes.data(), bytes.size(), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&storage), length);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        m_lastError = socketErrorFromErrno(errno);
        return false;
    }
    return static_cast<size_t>(n) == bytes.size();
}

bool UdpSocket::sendTo(std::string_view text, const NetAddress& to)
{
    return sendTo(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()), to);
}

bool UdpSocket::send(std::span<const uint8_t> bytes)
{
    int fd = m_fd.load();
    // Unlike sendTo(), this opens nothing: a new socket would have no connected peer to send to.
    if (fd < 0)
        return false;
    ssize_t n;
    do {
        n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        m_lastError = socketErrorFromErrno(errno);
        return false;
    }
    return static_cast<size_t>(n) == bytes.size();
}

bool UdpSocket::startReceiving(RunLoop& loop)
{
    // The loop watch and the receive thread exclude each other, so onReceive has a single source.
    if (m_fd.load() < 0 || m_watchId || m_thread.joinable())
        return false;
    m_loop = &loop;
    std::weak_ptr<int> guard = m_alive;
    m_watchId = loop.watchFd(m_fd.load(), FdEvent::Read, [this, guard](int, bool, bool, bool) {
        if (!guard.expired())
            readOnLoop();
    });
    return true;
}

void UdpSocket::readOnLoop()
{
    if (m_loopBuffer.size() != kMaxDatagram)
        m_loopBuffer.resize(kMaxDatagram);
    std::weak_ptr<int> guard = m_alive;
    for (int i = 0; i < kUdpReadsPerWakeup; ++i) {
        // Loaded anew on each pass, because onReceive may have closed the socket.
        int fd = m_fd.load();
        if (fd < 0)
            return;
        sockaddr_storage storage {};
        socklen_t length = sizeof storage;
        ssize_t n = ::recvfrom(fd, m_loopBuffer.data(), m_loopBuffer.size(), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&storage), &length);
        if (n < 0) {
            if (errno == EINTR || errno == ECONNREFUSED)
                continue; // a refused earlier send (ICMP) says nothing about this socket
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                m_lastError = socketErrorFromErrno(errno);
            return;
        }
        auto from = NetAddress::fromSockaddr(reinterpret_cast<sockaddr*>(&storage), length);
        // A length of 0 is a valid empty datagram, not an end of stream as with TCP. A sender
        // address that cannot be converted arrives as a default NetAddress.
        if (onReceive)
            onReceive(std::span<const uint8_t>(m_loopBuffer.data(), static_cast<size_t>(n)), from.value_or(NetAddress()));
        if (guard.expired())
            return;
    }
}

bool UdpSocket::startReceiveThread()
{
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
        m_thread.join(); // the thread of an earlier, closed run
    // A thread still joinable here is the calling one, so a restart from inside its own onReceive
    // is refused.
    if (m_fd.load() < 0 || m_watchId || m_thread.joinable())
        return false;
    m_thread = std::thread(&UdpSocket::receiveThreadMain, this, std::weak_ptr<int>(m_alive));
    return true;
}

void UdpSocket::receiveThreadMain(std::weak_ptr<int> guard)
{
    for (;;) {
        // Long waits: close() wakes the thread, the time-out only bounds it.
        auto datagram = receive(std::chrono::seconds(3));
        // The guard is a parameter and outlives the object, so it is tested before m_mutex or
        // other members are touched.
        if (guard.expired())
            return;
        {
            std::lock_guard lock(m_mutex);
            if (m_closed)
                return;
        }
        if (datagram && onReceive) {
            onReceive(datagram->bytes, datagram->from);
            if (guard.expired())
                return;
        }
    }
}

bool UdpSocket::beginReceive()
{
    std::lock_guard lock(m_mutex);
    // Refusing once m_closed is set means the count can only fall while close() waits for zero.
    if (m_closed || m_fd.load() < 0)
        return false;
    ++m_receivers;
    return true;
}

void UdpSocket::endReceive()
{
    std::lock_guard lock(m_mutex);
    if (--m_receivers == 0)
        m_receiversDone.notify_all();
}

std::optional<Datagram> UdpSocket::receive(Duration timeout)
{
    if (!beginReceive())
        return std::nullopt;
    std::optional<Datagram> result;
    int fd = m_fd.load();
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // Rounded up, so 0.4 ms left waits 1 ms instead of spinning with a zero time-out. A
        // time-out of 0 still polls once.
        auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        pollfd fds[2] = { { fd, POLLIN, 0 }, { m_wakeFd, POLLIN, 0 } };
        int rc = ::poll(fds, 2, static_cast<int>(std::max<int64_t>(left, 0)));
        if (rc < 0 && errno == EINTR)
            continue;
        // The wake-up wins over data that is ready at the same moment: after close() no further
        // datagram is returned.
        if (rc <= 0 || (fds[1].revents & POLLIN))
            break;
        std::vector<uint8_t> buffer(kMaxDatagram);
        sockaddr_storage storage {};
        socklen_t length = sizeof storage;
        ssize_t n = ::recvfrom(fd, buffer.data(), buffer.size(), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&storage), &length);
        if (n >= 0) {
            buffer.resize(static_cast<size_t>(n));
            auto from = NetAddress::fromSockaddr(reinterpret_cast<sockaddr*>(&storage), length);
            result = Datagram { std::move(buffer), from.value_or(NetAddress()) };
            break;
        }
        // These errors mean only that no datagram was obtained this time, so the wait goes on
        // until the deadline.
        if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK && errno != ECONNREFUSED) {
            m_lastError = socketErrorFromErrno(errno);
            break;
        }
        if (left <= 0)
            break;
    }
    endReceive();
    return result;
}

void UdpSocket::close()
{
    {
        std::lock_guard lock(m_mutex);
        if (m_closed && m_fd.load() < 0)
            return;
        // Set before the wake-up, so a woken receive thread finds it and leaves.
        m_closed = true;
    }
    uint64_t one = 1;
    // Receivers do not read the eventfd, so it stays readable: one write ends every wait,
    // including one that reaches poll() later.
    [[maybe_unused]] auto n = ::write(m_wakeFd, &one, sizeof one);
    if (m_watchId && m_loop) {
        m_loop->unwatchFd(m_watchId);
        m_watchId = 0;
    }
    // When close() runs inside the thread's own onReceive it cannot join; the thread leaves by
    // itself on seeing m_closed or the expired guard.
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
        m_thread.join();
    {
        std::unique_lock lock(m_mutex);
        // Closing the descriptor earlier could let its number be reused while a receiver still
        // polls it.
        m_receiversDone.wait(lock, [this] { return m_receivers == 0; });
    }
    // The exchange hands the descriptor to one caller only, so overlapping calls do not close it
    // twice.
    int fd = m_fd.exchange(-1);
    if (fd >= 0)
        ::close(fd);
}

std::optional<NetAddress> UdpSocket::localAddress() const
{
    int fd = m_fd.load();
    if (fd < 0)
        return std::nullopt;
    sockaddr_storage storage {};
    socklen_t length = sizeof storage;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&storage), &length) != 0)
        return std::nullopt;
    return NetAddress::fromSockaddr(reinterpret_cast<sockaddr*>(&storage), length);
}

}
