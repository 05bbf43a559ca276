/*
 * Accepts TCP connections on a run loop. listen() opens and watches the descriptor, each readiness
 * report runs acceptPending(), and that hands every adopted connection to onAccept. The weak
 * pointer to m_alive lets the code notice that a callback has destroyed the listener.
 */
#include "platform/net/TcpListener.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace murrex::platform {

TcpListener::TcpListener(RunLoop& loop)
    : m_loop(loop)
{
}

TcpListener::~TcpListener()
{
    close();
    m_alive.reset();
}

bool TcpListener::listen(const NetAddress& address, int backlog)
{
    if (m_fd >= 0 || !address.isValid())
        return false;
    int fd = ::socket(address.isIPv6() ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // An IPv6 listener takes no IPv4 traffic, so an IPv4 listener can share its port number.
    if (address.isIPv6())
        ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof one);
    sockaddr_storage storage;
    socklen_t length = address.toSockaddr(storage);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&storage), length) != 0 || ::listen(fd, backlog) != 0) {
        ::close(fd);
        return false;
    }
    m_fd = fd;
    std::weak_ptr<int> guard = m_alive;
    m_watchId = m_loop.watchFd(m_fd, FdEvent::Read, [this, guard](int, bool, bool, bool) {
        if (!guard.expired())
            acceptPending();
    });
    return true;
}

void TcpListener::acceptPending()
{
    std::weak_ptr<int> guard = m_alive;
    while (m_fd >= 0) {
        int fd = ::accept4(m_fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            // A client that gave up while queued must not stop the others from being accepted.
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            return;
        }
        auto connection = std::make_unique<TcpSocket>(m_loop);
        // adopt() takes ownership only on success, so a refused descriptor is closed here.
        if (!connection->adopt(fd)) {
            ::close(fd);
            continue;
        }
        if (!onAccept)
            continue; // nobody wants it: the connection closes
        onAccept(std::move(connection));
        // The guard comes before the loop condition, which reads m_fd; a mere close() in the
        // callback ends the loop through m_fd being -1.
        if (guard.expired())
            return;
    }
}

void TcpListener::close()
{
    // Unwatch first: once closed, the descriptor number may be reused by another socket.
    if (m_watchId) {
        m_loop.unwatchFd(m_watchId);
        m_watchId = 0;
    }
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

std::optional<NetAddress> TcpListener::localAddress() const
{
    if (m_fd < 0)
        return std::nullopt;
    sockaddr_storage storage {};
    socklen_t length = sizeof storage;
    if (::getsockname(m_fd, reinterpret_cast<sockaddr*>(&storage), &length) != 0)
        return std::nullopt;
    return NetAddress::fromSockaddr(reinterpret_cast<sockaddr*>(&storage), length);
}

}
