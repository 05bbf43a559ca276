// The UDP socket of a call's media and the address it talks to. Audio and
// video share it; the channel owns it once the call connects and closes it
// when the call's audio stops. Plain BSD sockets: the engine's receive
// thread blocks on it with a short time-out.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <sys/socket.h>

namespace murrex::core {

// An IPv4 or IPv6 socket address (numeric host and port).
class MediaAddress {
public:
    MediaAddress() = default;
    // Parses a numeric IPv4 ("1.2.3.4") or IPv6 ("::1") host.
    static std::optional<MediaAddress> parse(std::string_view host, uint16_t port);
    static MediaAddress fromSockaddr(const sockaddr* address, socklen_t length);

    bool isValid() const { return m_length > 0; }
    bool isIPv6() const;
    uint16_t port() const;
    std::string text() const; // "host:port" or "[host]:port"
    const sockaddr* sockaddrPtr() const { return reinterpret_cast<const sockaddr*>(&m_storage); }
    socklen_t length() const { return m_length; }

    bool operator==(const MediaAddress& other) const;

private:
    sockaddr_storage m_storage {};
    socklen_t m_length { 0 };
};

// The receive time-out of a call's media socket: the receive thread wakes
// at least this often to see whether the call has stopped.
inline constexpr std::chrono::milliseconds kMediaReceiveTimeout { 300 };

class MediaSocket {
public:
    MediaSocket() = default;
    explicit MediaSocket(int fd) : m_fd(fd) { }
    ~MediaSocket();
    MediaSocket(MediaSocket&& other) noexcept;
    MediaSocket& operator=(MediaSocket&& other) noexcept;
    MediaSocket(const MediaSocket&) = delete;
    MediaSocket& operator=(const MediaSocket&) = delete;

    // A UDP socket of the family bound to the any-address, port 0, with a
    // receive time-out; nullopt when it cannot be opened, bound or set up.
    static std::optional<MediaSocket> openBound(bool ipv6, std::chrono::milliseconds receiveTimeout);

    bool isOpen() const { return m_fd >= 0; }
    int fd() const { return m_fd; }
    bool isIPv6() const;
    uint16_t localPort() const;
    void close();
    // Wakes a thread blocked in receiveFrom (it then sees 0 bytes); the
    // descriptor stays valid until close().
    void shutdown() const;

    // One datagram; the number of bytes sent or -1.
    long sendTo(const uint8_t* bytes, size_t length, const MediaAddress& to) const;
    // One datagram of up to `capacity` bytes, or -1 on time-out or error
    // (errno tells which). A longer datagram is cut and reported with its
    // real length only up to capacity.
    long receiveFrom(uint8_t* buffer, size_t capacity, MediaAddress& from) const;

private:
    int m_fd { -1 };
};

}
