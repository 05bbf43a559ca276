// An IP address with a port, as a plain value.
//
// Texts read and written: "1.2.3.4", "1.2.3.4:80", "::1", "[::1]:80" and
// "[fe80::1%eth0]:80". IPv4 peers seen through an IPv6 socket
// ("::ffff:1.2.3.4") come back as plain IPv4 addresses.
#pragma once

#include <sys/socket.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace murrex::platform {

enum class AddressFamily : uint8_t { Any, IPv4, IPv6 };

class NetAddress {
public:
    NetAddress() = default;

    // Parses a numeric address with an optional port; defaultPort applies
    // when the text has none. Host names are not resolved here.
    static std::optional<NetAddress> parse(std::string_view text, uint16_t defaultPort = 0);
    static std::optional<NetAddress> fromSockaddr(const sockaddr* address, socklen_t length);

    static NetAddress ipv4Any(uint16_t port = 0);
    static NetAddress ipv6Any(uint16_t port = 0);
    static NetAddress ipv4Loopback(uint16_t port = 0);
    static NetAddress ipv6Loopback(uint16_t port = 0);

    bool isValid() const { return m_family != AddressFamily::Any; }
    AddressFamily family() const { return m_family; }
    bool isIPv4() const { return m_family == AddressFamily::IPv4; }
    bool isIPv6() const { return m_family == AddressFamily::IPv6; }
    bool isLoopback() const;
    bool isUnspecified() const;

    uint16_t port() const { return m_port; }
    NetAddress withPort(uint16_t port) const;

    // "1.2.3.4" or "::1" (with "%scope" when it has one).
    std::string hostText() const;
    // "1.2.3.4:80" or "[::1]:80".
    std::string toString() const;

    // Fills a socket address; returns its length (0 for an invalid address).
    // mapToIPv6 turns an IPv4 address into "::ffff:a.b.c.d" for IPv6 sockets.
    socklen_t toSockaddr(sockaddr_storage& out, bool mapToIPv6 = false) const;

    // Network-order bytes: 4 for IPv4, 16 for IPv6.
    const uint8_t* bytes() const { return m_bytes.data(); }

    bool operator==(const NetAddress& other) const = default;

private:
    AddressFamily m_family { AddressFamily::Any };
    std::array<uint8_t, 16> m_bytes {};
    uint16_t m_port { 0 };
    uint32_t m_scopeId { 0 };
};

}
