/*
 * Drives one non-blocking TCP connection from the readiness reports of a run loop. connect() tries
 * a given address and connectToHost() a list looked up on a separate thread; both go through
 * beginConnecting() and startAttempt(), and onReady() then leads to finishConnect() or to the next
 * candidate. Once connected, onReady() reads before it flushes queued writes, and updateWatch()
 * fits the watched events to m_state and m_writes. Deferred work checks a weak pointer to m_alive
 * for whether the object still exists, and m_generation for whether its attempt is still current.
 */
#include "platform/net/TcpSocket.h"

#include "platform/net/Resolver.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

namespace murrex::platform {

namespace {

constexpr size_t kReadChunk = 64 * 1024;
// Reads per readiness report, so one busy peer cannot starve the loop.
constexpr int kTcpReadsPerWakeup = 16;

// Reading SO_ERROR also clears it, so the result has to be kept; a second call would give 0.
int pendingSocketError(int fd)
{
    int err = 0;
    socklen_t length = sizeof err;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &length) != 0)
        return errno;
    return err;
}

std::optional<NetAddress> socketName(int fd, bool peer)
{
    if (fd < 0)
        return std::nullopt;
    sockaddr_storage storage {};
    socklen_t length = sizeof storage;
    auto* sa = reinterpret_cast<sockaddr*>(&storage);
    int rc = peer ? ::getpeername(fd, sa, &length) : ::getsockname(fd, sa, &length);
    if (rc != 0)
        return std::nullopt;
    return NetAddress::fromSockaddr(sa, length);
}

}

TcpSocket::TcpSocket(RunLoop& loop)
    : m_loop(loop)
{
}

TcpSocket::~TcpSocket()
{
    // close() invokes no callback, so nothing reaches the owner during destruction.
    close();
    m_alive.reset();
}

bool TcpSocket::connect(const NetAddress& address, Duration timeout)
{
    if (!address.isValid() || address.port() == 0)
        return false;
    if (m_state != State::Idle && m_state != State::Closed)
        return false;
    // Must precede startAttempt() and the post below: it clears old candidates and sets the
    // generation that the posted failure is compared with.
    beginConnecting(State::Connecting, timeout);
    m_candidates = { address };
    if (!startAttempt()) {
        // Report on the loop, never from inside connect().
        std::weak_ptr<int> guard = m_alive;
        m_loop.post([this, guard, generation = m_generation] {
            if (!guard.expired() && generation == m_generation && m_state == State::Connecting)
                fail(m_lastConnectError);
        });
    }
    return true;
}

bool TcpSocket::connectToHost(const std::string& host, uint16_t port, Duration timeout, bool preferIPv6)
{
    if (auto numeric = NetAddress::parse(host); numeric)
        return connect(numeric->withPort(port), timeout);
    if (host.empty() || port == 0 || (m_state != State::Idle && m_state != State::Closed))
        return false;
    beginConnecting(State::Resolving, timeout);
    std::weak_ptr<int> guard = m_alive;
    RunLoop* loop = &m_loop;
    // Detached, so a slow lookup holds up neither the loop nor the destructor. The thread uses
    // only its own copies and the loop pointer, so the loop has to outlive the lookup; the socket
    // itself is touched only in the task posted back.
    std::thread([loop, host, port, preferIPv6, guard, generation = m_generation, this] {
        auto addresses = resolveHost(host, port, { AddressFamily::Any, preferIPv6 });
        loop->post([addresses = std::move(addresses), guard, generation, this]() mutable {
            // The state alone is not enough: after close() and a second connectToHost() it is
            // Resolving again, and only the generation tells the old result from the new one.
            if (guard.expired() || generation != m_generation || m_state != State::Resolving)
                return;
            if (addresses.empty()) {
                fail(SocketError::ResolveFailed);
                return;
            }
            m_candidates = std::move(addresses);
            m_state = State::Connecting;
            if (!startAttempt())
                fail(m_lastConnectError);
        });
    }).detach();
    return true;
}

// Leaves m_writes alone, so bytes queued while Idle go out after connecting. The one timer spans
// the lookup and all candidates and is not restarted between them: with 10 seconds and three
// addresses, a first address that hangs uses up the whole 10.
void TcpSocket::beginConnecting(State state, Duration timeout)
{
    ++m_generation;
    m_closeWhenFlushed = false;
    m_candidates.clear();
    m_nextCandidate = 0;
    m_lastConnectError = SocketError::None;
    m_state = state;
    std::weak_ptr<int> guard = m_alive;
    m_connectTimer = m_loop.runAfter(timeout, [this, guard, generation = m_generation] {
        if (!guard.expired() && generation == m_generation && (m_state == State::Connecting || m_state == State::Resolving))
            fail(SocketError::TimedOut);
    });
}

// Goes straight to Connected, without a timer or onConnected. Ownership of fd passes only when
// this returns true; otherwise the caller still has to close it.
bool TcpSocket::adopt(int fd)
{
    if (fd < 0 || (m_state != State::Idle && m_state != State::Closed))
        return false;
    int flags = ::fcntl(fd, F_GETFL, 0);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0)
        return false;
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    ++m_generation;
    m_fd = fd;
    m_state = State::Connected;
    updateWatch();
    return true;
}

// Resumes at m_nextCandidate, so a call after a failure goes on with the following address.
// Addresses that fail at once are passed over in the same call; false means the list is used up
// and m_lastConnectError says why.
bool TcpSocket::startAttempt()
{
    while (m_nextCandidate < m_candidates.size()) {
        const NetAddress& address = m_candidates[m_nextCandidate++];
        int fd = ::socket(address.isIPv6() ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            m_lastConnectError = socketErrorFromErrno(errno);
            continue;
        }
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        sockaddr_storage storage;
        socklen_t length = address.toSockaddr(storage);
        int rc = ::connect(fd, reinterpret_cast<sockaddr*>(&storage), length);
        // EINPROGRESS is the normal answer of a non-blocking connect(). An immediate success takes
        // the same path, because a connected socket is writable and onReady() then finishes the
        // job.
        if (rc == 0 || errno == EINPROGRESS) {
            m_fd = fd;
            updateWatch();
            return true;
        }
        m_lastConnectError = socketErrorFromErrno(errno);
        ::close(fd);
    }
    if (m_lastConnectError == SocketError::None)
        m_lastConnectError = SocketError::Unreachable;
    return false;
}

void TcpSocket::updateWatch()
{
    if (m_fd < 0)
        return;
    // Closing wants writability even with an empty queue, because flushWrites(), run on a writable
    // report, is what ends the connection. Otherwise writability is watched only while something
    // is queued: an idle socket is nearly always writable and could keep waking the loop.
    bool wantWrite = m_state == State::Connecting || m_state == State::Closing || !m_writes.empty();
    FdEvent events = m_state == State::Connecting ? FdEvent::Write
        : wantWrite                               ? FdEvent::ReadWrite
                                                  : FdEvent::Read;
    if (m_watchId == 0) {
        std::weak_ptr<int> guard = m_alive;
        m_watchId = m_loop.watchFd(m_fd, events, [this, guard](int, bool readable, bool writable, bool error) {
            if (!guard.expired())
                onReady(readable, writable, error);
        });
    } else {
        m_loop.changeFdEvents(m_watchId, events);
    }
    m_watchingWrite = wantWrite;
}

void TcpSocket::onReady(bool readable, bool writable, bool error)
{
    if (m_state == State::Connecting) {
        if (!writable && !error && !readable)
            return;
        int err = pendingSocketError(m_fd);
        if (err == 0 && !error) {
            finishConnect();
            return;
        }
        // An error report whose SO_ERROR reads 0 still fails the attempt, and is recorded as a
        // refused connection.
        m_lastConnectError = socketErrorFromErrno(err ? err : ECONNREFUSED);
        releaseDescriptor();
        if (!startAttempt())
            fail(m_lastConnectError);
        return;
    }
    if (m_state != State::Connected && m_state != State::Closing)
        return;
    // Both helpers return false when the object may be gone or the connection has ended, so no
    // member may be touched after that.
    if (readable && !readAvailable())
        return;
    if (writable && !flushWrites())
        return;
    // When readable was set too, recv() has already had the chance to meet the error.
    if (error && !readable) {
        int err = pendingSocketError(m_fd);
        fail(err ? socketErrorFromErrno(err) : SocketError::ConnectionReset);
    }
}

void TcpSocket::finishConnect()
{
    m_connectTimer.invalidate();
    m_candidates.clear();
    m_state = State::Connected;
    // Taken out before onConnected, which may itself call close() or start anew.
    bool closeAfter = m_closeWhenFlushed;
    m_closeWhenFlushed = false;
    updateWatch();
    std::weak_ptr<int> guard = m_alive;
    if (onConnected)
        onConnected();
    if (guard.expired())
        return;
    // Applied only after onConnected, so the callback can still queue data; write() drops bytes
    // once the state is Closing.
    if (closeAfter && m_state == State::Connected) {
        m_state = State::Closing;
        updateWatch();
    }
    // Sends what was queued while connecting without waiting for another report. It stays last
    // because its callbacks may destroy the socket.
    if ((m_state == State::Connected || m_state == State::Closing) && !m_writes.empty())
        flushWrites();
}

bool TcpSocket::readAvailable()
{
    // A callback that spins the loop must not see this socket read again
    // underneath it (the buffer it holds would change).
    if (m_reading)
        return true;
    if (m_readBuffer.size() != kReadChunk)
        m_readBuffer.resize(kReadChunk);
    std::weak_ptr<int> guard = m_alive;
    // At most 16 reads of 64 KiB, or 1 MiB, per report; an interrupted read uses up one of the 16.
    for (int i = 0; i < kTcpReadsPerWakeup; ++i) {
        ssize_t n = ::recv(m_fd, m_readBuffer.data(), m_readBuffer.size(), 0);
        if (n > 0) {
            m_reading = true;
            if (onData)
                onData(std::span<const uint8_t>(m_readBuffer.data(), static_cast<size_t>(n)));
            // Checked before m_reading is cleared, since onData may have destroyed the object that
            // holds it.
            if (guard.expired())
                return false;
            m_reading = false;
            if (m_state != State::Connected && m_state != State::Closing)
                return false;
            continue;
        }
        // The peer has finished sending. fail() also discards writes still queued, even in
        // Closing.
        if (n == 0) {
            fail(SocketError::ClosedByPeer);
            return false;
        }
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return true;
        fail(socketErrorFromErrno(errno));
        return false;
    }
    return true;
}

// Sends the queue in order. True means the connection goes on, perhaps with data still waiting;
// false means it ended or the object is gone, and the caller must stop.
bool TcpSocket::flushWrites()
{
    std::weak_ptr<int> guard = m_alive;
    while (!m_writes.empty()) {
        PendingWrite& front = m_writes.front();
        while (front.sent < front.bytes.size()) {
            ssize_t n = ::send(m_fd, front.bytes.data() + front.sent, front.bytes.size() - front.sent, MSG_NOSIGNAL);
            if (n > 0) {
                front.sent += static_cast<size_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            // The kernel's buffer is full; the entry keeps its sent count and resumes there on the
            // next writable report.
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                updateWatch();
                return true;
            }
            fail(socketErrorFromErrno(n < 0 ? errno : EPIPE));
            return false;
        }
        // Copied because pop_front() destroys the entry that front refers to. Popping before the
        // callback lets it call write() or close() on a queue without the finished entry.
        long tag = front.tag;
        m_writes.pop_front();
        if (onWritten)
            onWritten(tag);
        if (guard.expired())
            return false;
        if (m_state != State::Connected && m_state != State::Closing)
            return false;
    }
    if (m_state == State::Closing) {
        releaseDescriptor();
        // The state is final before onClosed runs, so the callback may connect again or destroy
        // the socket.
        m_state = State::Closed;
        if (onClosed)
            onClosed(SocketError::None);
        return false;
    }
    updateWatch();
    return true;
}

void TcpSocket::write(std::span<const uint8_t> bytes, long tag)
{
    // Bytes offered after the end are dropped without an onWritten report.
    if (m_state == State::Closing || m_state == State::Closed)
        return;
    size_t sent = 0;
    if (m_state == State::Connected && m_writes.empty()) {
        // Straight out when nothing waits ahead; the report still comes
        // from the loop, never from inside write().
        ssize_t n = ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n >= 0 && static_cast<size_t>(n) == bytes.size()) {
            std::weak_ptr<int> guard = m_alive;
            m_loop.post([this, guard, generation = m_generation, tag] {
                if (!guard.expired() && generation == m_generation && onWritten)
                    onWritten(tag);
            });
            return;
        }
        // A failure shows again, and is reported, when the loop flushes.
        sent = n > 0 ? static_cast<size_t>(n) : 0;
    }
    // The copy frees the caller's buffer for reuse. If the kernel took 60,000 of 100,000 bytes
    // above, the entry holds them all with sent at 60,000, and pendingWriteBytes() counts 40,000.
    m_writes.push_back({ std::vector<uint8_t>(bytes.begin(), bytes.end()), sent, tag });
    if (m_state == State::Connected && !m_watchingWrite)
        updateWatch();
}

void TcpSocket::write(std::string_view text, long tag)
{
    write(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()), tag);
}

void TcpSocket::close()
{
    // Also cancels onWritten reports that write() has posted but the loop has not yet run.
    ++m_generation;
    m_closeWhenFlushed = false;
    m_connectTimer.invalidate();
    releaseDescriptor();
    m_candidates.clear();
    m_writes.clear();
    if (m_state != State::Idle)
        m_state = State::Closed;
}

void TcpSocket::closeAfterWriting()
{
    if (m_state == State::Resolving || m_state == State::Connecting) {
        // There is nothing to flush to yet; finishConnect() picks the wish up.
        m_closeWhenFlushed = true;
        return;
    }
    if (m_state != State::Connected)
        return;
    // The loop flushes and reports; never from inside this call.
    m_state = State::Closing;
    updateWatch();
}

// Clears everything before the callback, so onClosed may reconnect or destroy the socket. For that
// reason no member is used after it.
void TcpSocket::fail(SocketError error)
{
    ++m_generation;
    m_connectTimer.invalidate();
    releaseDescriptor();
    m_candidates.clear();
    m_writes.clear();
    m_state = State::Closed;
    if (onClosed)
        onClosed(error);
}

void TcpSocket::releaseDescriptor()
{
    // The watch goes before the descriptor, whose number the system may hand out again as soon as
    // it is closed.
    if (m_watchId) {
        m_loop.unwatchFd(m_watchId);
        m_watchId = 0;
    }
    m_watchingWrite = false;
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

size_t TcpSocket::pendingWriteBytes() const
{
    size_t total = 0;
    for (const auto& w : m_writes)
        total += w.bytes.size() - w.sent;
    return total;
}

std::optional<NetAddress> TcpSocket::localAddress() const { return socketName(m_fd, false); }

std::optional<NetAddress> TcpSocket::peerAddress() const { return socketName(m_fd, true); }

}
