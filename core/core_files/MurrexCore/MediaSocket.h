// The UDP socket of a call's media and the address it talks to. Audio and
// video share it; the channel owns it once the call connects and closes it
// when the call's audio stops. Plain BSD sockets: datagrams are taken in
// batches without blocking (recvmmsg), after a poll when there is nothing
// else to wait on.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// Room for a batch of received datagrams, made once and reused: slots of
// `slotSize` bytes (a longer datagram is cut and flagged) with their sources.
class MediaDatagramBatch {
public:
    MediaDatagramBatch(size_t slots, size_t slotSize);

    size_t capacity() const { return m_headers.size(); }
    // The datagrams of the last receiveBatch: bytes, length, source, and
    // whether it was longer than its slot.
    uint8_t* bytes(size_t i) { return m_storage.data() + i * m_slotSize; }
    size_t length(size_t i) const;
    bool cut(size_t i) const;
    MediaAddress from(size_t i) const;

private:
    friend class MediaSocket;
    void prepare();

    size_t m_slotSize;
    std::vector<uint8_t> m_storage;
    std::vector<sockaddr_storage> m_sources;
    std::vector<struct iovec> m_vectors;
    std::vector<struct mmsghdr> m_headers;
};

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
    // The datagrams waiting now, up to the batch's capacity, without
    // blocking: their number, 0 when none waits, -1 on an error (errno).
    int receiveBatch(MediaDatagramBatch& batch) const;
    // Blocks until a datagram waits, the socket is shut down, or the time
    // runs out (false).
    bool waitReadable(std::chrono::milliseconds timeout) const;

private:
    int m_fd { -1 };
};

}
