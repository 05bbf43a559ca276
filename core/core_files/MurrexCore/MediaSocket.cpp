// BSD UDP sockets for media.
#include "core/core_files/MurrexCore/MediaSocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/uio.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace murrex::core {

// Turns numeric hosts and kernel socket addresses into comparable values, and sends and receives
// UDP datagrams through a descriptor with a single owner. openBound gives a bound socket with a
// receive timeout; sendTo then takes an address, while receiveFrom fills one in. receiveBatch
// reads several waiting datagrams at once into a MediaDatagramBatch, whose accessors read the
// headers the kernel filled. A colon in the host selects IPv6, and names are not resolved, since
// inet_pton takes numeric text only.
std::optional<MediaAddress> MediaAddress::parse(std::string_view hostView, uint16_t port)
{
    const std::string host(hostView);
    MediaAddress a;
    if (host.find(':') != std::string::npos) {
        auto* in6 = reinterpret_cast<sockaddr_in6*>(&a.m_storage);
        in6->sin6_family = AF_INET6;
        in6->sin6_port = htons(port);
        if (inet_pton(AF_INET6, host.c_str(), &in6->sin6_addr) != 1)
            return std::nullopt;
        a.m_length = sizeof(sockaddr_in6);
    } else {
        auto* in4 = reinterpret_cast<sockaddr_in*>(&a.m_storage);
        in4->sin_family = AF_INET;
        in4->sin_port = htons(port);
        if (inet_pton(AF_INET, host.c_str(), &in4->sin_addr) != 1)
            return std::nullopt;
        a.m_length = sizeof(sockaddr_in);
    }
    return a;
}

MediaAddress MediaAddress::fromSockaddr(const sockaddr* address, socklen_t length)
{
    MediaAddress a;
    if (!address)
        return a;
    // The length must cover the whole structure before it is copied; a short or unknown address
    // comes back as a default MediaAddress.
    if (address->sa_family == AF_INET && length >= socklen_t(sizeof(sockaddr_in))) {
        std::memcpy(&a.m_storage, address, sizeof(sockaddr_in));
        a.m_length = sizeof(sockaddr_in);
    } else if (address->sa_family == AF_INET6 && length >= socklen_t(sizeof(sockaddr_in6))) {
        std::memcpy(&a.m_storage, address, sizeof(sockaddr_in6));
        a.m_length = sizeof(sockaddr_in6);
    }
    return a;
}

bool MediaAddress::isIPv6() const { return m_length > 0 && m_storage.ss_family == AF_INET6; }

uint16_t MediaAddress::port() const
{
    if (!isValid())
        return 0;
    return isIPv6() ? ntohs(reinterpret_cast<const sockaddr_in6*>(&m_storage)->sin6_port)
                    : ntohs(reinterpret_cast<const sockaddr_in*>(&m_storage)->sin_port);
}

std::string MediaAddress::text() const
{
    if (!isValid())
        return {};
    char host[INET6_ADDRSTRLEN] {};
    if (isIPv6()) {
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(&m_storage)->sin6_addr, host, sizeof host);
        return "[" + std::string(host) + "]:" + std::to_string(port());
    }
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(&m_storage)->sin_addr, host, sizeof host);
    return std::string(host) + ":" + std::to_string(port());
}

bool MediaAddress::operator==(const MediaAddress& other) const
{
    // When the lengths match and the address is invalid the result is true, so two empty addresses
    // are equal.
    if (m_length != other.m_length || !isValid())
        return m_length == other.m_length;
    if (isIPv6() != other.isIPv6())
        return false;
    if (isIPv6()) {
        const auto* a = reinterpret_cast<const sockaddr_in6*>(&m_storage);
        const auto* b = reinterpret_cast<const sockaddr_in6*>(&other.m_storage);
        // Flow label and scope id do not take part, so they may differ between equal addresses.
        return a->sin6_port == b->sin6_port && std::memcmp(&a->sin6_addr, &b->sin6_addr, sizeof a->sin6_addr) == 0;
    }
    const auto* a = reinterpret_cast<const sockaddr_in*>(&m_storage);
    const auto* b = reinterpret_cast<const sockaddr_in*>(&other.m_storage);
    return a->sin_port == b->sin_port && a->sin_addr.s_addr == b->sin_addr.s_addr;
}

MediaSocket::~MediaSocket() { close(); }

// The source gives up its descriptor, so its destructor cannot close the one now held here.
MediaSocket::MediaSocket(MediaSocket&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }

MediaSocket& MediaSocket::operator=(MediaSocket&& other) noexcept
{
    // Self-assignment would otherwise close the descriptor it is about to keep.
    if (this != &other) {
        close();
        m_fd = other.m_fd;
        other.m_fd = -1;
    }
    return *this;
}

std::optional<MediaSocket> MediaSocket::openBound(bool ipv6, std::chrono::milliseconds receiveTimeout)
{
    // Owned by s from here on, so the early returns below close it.
    MediaSocket s(::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (!s.isOpen())
        return std::nullopt;
    int rc = -1;
    if (ipv6) {
        // The port stays zero, so the system picks a free one; localPort reads it back.
        sockaddr_in6 any {};
        any.sin6_family = AF_INET6;
        any.sin6_addr = in6addr_any;
        rc = ::bind(s.m_fd, reinterpret_cast<sockaddr*>(&any), sizeof any);
    } else {
        sockaddr_in any {};
        any.sin_family = AF_INET;
        any.sin_addr.s_addr = htonl(INADDR_ANY);
        rc = ::bind(s.m_fd, reinterpret_cast<sockaddr*>(&any), sizeof any);
    }
    if (rc != 0)
        return std::nullopt;
    timeval tv {};
    tv.tv_sec = long(receiveTimeout.count() / 1000);
    // The remainder is in milliseconds and tv_usec in microseconds: 2500 ms gives 2 s and 500000
    // us. A zero timeout means waiting without limit.
    tv.tv_usec = long(receiveTimeout.count() % 1000) * 1000;
    if (::setsockopt(s.m_fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) != 0)
        return std::nullopt;
    return s;
}

bool MediaSocket::isIPv6() const
{
    sockaddr_storage local {};
    socklen_t length = sizeof local;
    if (m_fd < 0 || ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&local), &length) != 0)
        return false;
    return local.ss_family == AF_INET6;
}

uint16_t MediaSocket::localPort() const
{
    sockaddr_storage local {};
    socklen_t length = sizeof local;
    if (m_fd < 0 || ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&local), &length) != 0)
        return 0;
    return MediaAddress::fromSockaddr(reinterpret_cast<sockaddr*>(&local), length).port();
}

void MediaSocket::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

// On Linux this wakes a thread blocked in a receive; the descriptor stays open, so its number
// cannot be reused until close runs.
void MediaSocket::shutdown() const
{
    if (m_fd >= 0)
        ::shutdown(m_fd, SHUT_RDWR);
}

long MediaSocket::sendTo(const uint8_t* bytes, size_t length, const MediaAddress& to) const
{
    if (m_fd < 0 || !to.isValid())
        return -1;
    // MSG_NOSIGNAL makes a send after shutdown return an error instead of raising SIGPIPE.
    return long(::sendto(m_fd, bytes, length, MSG_NOSIGNAL, to.sockaddrPtr(), to.length()));
}

long MediaSocket::receiveFrom(uint8_t* buffer, size_t capacity, MediaAddress& from) const
{
    if (m_fd < 0)
        return -1;
    sockaddr_storage source {};
    socklen_t length = sizeof source;
    const ssize_t n = ::recvfrom(m_fd, buffer, capacity, 0, reinterpret_cast<sockaddr*>(&source), &length);
    // A receive timeout also ends here, with errno set to EAGAIN, and from is left untouched; an
    // empty datagram returns 0 instead.
    if (n < 0)
        return -1;
    from = MediaAddress::fromSockaddr(reinterpret_cast<sockaddr*>(&source), length);
    return long(n);
}

int MediaSocket::receiveBatch(MediaDatagramBatch& batch) const
{
    if (m_fd < 0)
        return -1;
    // Needed before each receive, since the kernel overwrites the name lengths, flags and message
    // lengths.
    batch.prepare();
    const int n = ::recvmmsg(m_fd, batch.m_headers.data(), unsigned(batch.m_headers.size()), MSG_DONTWAIT, nullptr);
    // Nothing waiting or an interrupted call gives 0, so -1 is left for other errors and a closed
    // socket.
    if (n < 0)
        return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? 0 : -1;
    return n;
}

bool MediaSocket::waitReadable(std::chrono::milliseconds timeout) const
{
    if (m_fd < 0)
        return false;
    pollfd p { m_fd, POLLIN, 0 };
    // An error condition on the socket also makes poll positive, so true does not promise a
    // datagram; a negative timeout waits without limit.
    return ::poll(&p, 1, int(timeout.count())) > 0;
}

MediaDatagramBatch::MediaDatagramBatch(size_t slots, size_t slotSize)
    : m_slotSize(slotSize)
    , m_storage(slots * slotSize)
    , m_sources(slots)
    , m_vectors(slots)
    , m_headers(slots)
{
}

void MediaDatagramBatch::prepare()
{
    for (size_t i = 0; i < m_headers.size(); ++i) {
        m_vectors[i] = { bytes(i), m_slotSize };
        m_headers[i] = {};
        m_headers[i].msg_hdr.msg_iov = &m_vectors[i];
        m_headers[i].msg_hdr.msg_iovlen = 1;
        m_headers[i].msg_hdr.msg_name = &m_sources[i];
        m_headers[i].msg_hdr.msg_namelen = sizeof(sockaddr_storage);
    }
}

// Meaningful for indexes below the count receiveBatch returned; prepare zeroes the rest.
size_t MediaDatagramBatch::length(size_t i) const { return m_headers[i].msg_len; }

// Set when a datagram was longer than its slot; the excess is lost and length reports the part
// kept.
bool MediaDatagramBatch::cut(size_t i) const { return (m_headers[i].msg_hdr.msg_flags & MSG_TRUNC) != 0; }

MediaAddress MediaDatagramBatch::from(size_t i) const
{
    return MediaAddress::fromSockaddr(reinterpret_cast<const sockaddr*>(&m_sources[i]), m_headers[i].msg_hdr.msg_namelen);
}

}
