/*
 * Converts IP addresses between text, socket structures and a plain value. The value keeps address
 * bytes in network order and the port in host order, so the port is swapped only where socket
 * structures are read or filled. An IPv4 address uses the first four bytes and leaves the other
 * twelve zero, because comparison covers the whole array. Both ways in, parse() and
 * fromSockaddr(), turn an IPv4-mapped IPv6 address into IPv4, and toSockaddr() can map it back for
 * an IPv6 socket.
 */
#include "platform/net/NetAddress.h"

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>

#include <charconv>
#include <cstring>

namespace murrex::platform {

namespace {

// Takes one to five digits and nothing else: "65535" passes, while "65536", "+80" and "80x" fail.
// The port is written only on success, so the caller's default survives a refusal.
bool parsePort(std::string_view text, uint16_t& port)
{
    if (text.empty() || text.size() > 5)
        return false;
    unsigned value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value > 65535)
        return false;
    port = static_cast<uint16_t>(value);
    return true;
}

// Reads the first 12 of the 16 address bytes; the IPv4 address sits in the last four.
bool isMappedIPv4(const uint8_t* b)
{
    static const uint8_t prefix[12] = { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff };
    return std::memcmp(b, prefix, 12) == 0;
}

}

// Splits off the port, then the scope, and tries what is left first as IPv4 and then as IPv6.
std::optional<NetAddress> NetAddress::parse(std::string_view text, uint16_t defaultPort)
{
    if (text.empty() || text.size() > 128)
        return std::nullopt;
    std::string_view host = text;
    uint16_t port = defaultPort;
    bool bracketed = false;
    if (text.front() == '[') {
        auto close = text.find(']');
        if (close == std::string_view::npos)
            return std::nullopt;
        // In "[::1]:80" the bracket closes at index 4, so the host is the 3 characters "::1" and
        // the rest is ":80".
        host = text.substr(1, close - 1);
        auto rest = text.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':' || !parsePort(rest.substr(1), port))
                return std::nullopt;
        }
        bracketed = true;
    } else if (text.find(':') == text.rfind(':') && text.find(':') != std::string_view::npos) {
        // Exactly one colon: IPv4 with a port.
        auto colon = text.find(':');
        // Text with two or more colons and no brackets stays whole, so "::1:80" is read as an IPv6
        // address with the default port.
        host = text.substr(0, colon);
        if (!parsePort(text.substr(colon + 1), port))
            return std::nullopt;
    }

    NetAddress address;
    address.m_port = port;
    // inet_pton needs a terminated string, which a string_view does not promise, and it does not
    // accept a scope, so that is cut off first.
    std::string hostText(host);
    std::string scope;
    if (auto percent = hostText.find('%'); percent != std::string::npos) {
        scope = hostText.substr(percent + 1);
        hostText.resize(percent);
    }
    if (!bracketed && scope.empty() && ::inet_pton(AF_INET, hostText.c_str(), address.m_bytes.data()) == 1) {
        address.m_family = AddressFamily::IPv4;
        return address;
    }
    if (::inet_pton(AF_INET6, hostText.c_str(), address.m_bytes.data()) == 1) {
        address.m_family = AddressFamily::IPv6;
        if (!scope.empty()) {
            unsigned index = 0;
            // A scope that is wholly a number is taken as the interface index; anything else is
            // looked up as an interface name on this machine. Index 0 stands for no interface, so
            // an unknown name refuses the whole text.
            auto [end, ec] = std::from_chars(scope.data(), scope.data() + scope.size(), index);
            if (ec != std::errc() || end != scope.data() + scope.size())
                index = ::if_nametoindex(scope.c_str());
            if (index == 0)
                return std::nullopt;
            address.m_scopeId = index;
        }
        if (isMappedIPv4(address.m_bytes.data())) {
            std::memmove(address.m_bytes.data(), address.m_bytes.data() + 12, 4);
            std::memset(address.m_bytes.data() + 4, 0, 12);
            address.m_family = AddressFamily::IPv4;
        }
        return address;
    }
    return std::nullopt;
}

std::optional<NetAddress> NetAddress::fromSockaddr(const sockaddr* sa, socklen_t length)
{
    if (!sa)
        return std::nullopt;
    NetAddress address;
    if (sa->sa_family == AF_INET && length >= static_cast<socklen_t>(sizeof(sockaddr_in))) {
        sockaddr_in in;
        // Copying into a local structure avoids relying on the alignment of the caller's buffer.
        std::memcpy(&in, sa, sizeof in);
        address.m_family = AddressFamily::IPv4;
        std::memcpy(address.m_bytes.data(), &in.sin_addr, 4);
        address.m_port = ntohs(in.sin_port);
        return address;
    }
    if (sa->sa_family == AF_INET6 && length >= static_cast<socklen_t>(sizeof(sockaddr_in6))) {
        sockaddr_in6 in6;
        std::memcpy(&in6, sa, sizeof in6);
        address.m_port = ntohs(in6.sin6_port);
        const auto* b = reinterpret_cast<const uint8_t*>(&in6.sin6_addr);
        // A mapped peer becomes IPv4 and its scope is not taken over, since a scope has meaning
        // for IPv6 alone.
        if (isMappedIPv4(b)) {
            address.m_family = AddressFamily::IPv4;
            std::memcpy(address.m_bytes.data(), b + 12, 4);
        } else {
            address.m_family = AddressFamily::IPv6;
            std::memcpy(address.m_bytes.data(), b, 16);
            address.m_scopeId = in6.sin6_scope_id;
        }
        return address;
    }
    return std::nullopt;
}

NetAddress NetAddress::ipv4Any(uint16_t port)
{
    // The bytes start as zeros, which already is the "any" address.
    NetAddress a;
    a.m_family = AddressFamily::IPv4;
    a.m_port = port;
    return a;
}

NetAddress NetAddress::ipv6Any(uint16_t port)
{
    NetAddress a;
    a.m_family = AddressFamily::IPv6;
    a.m_port = port;
    return a;
}

NetAddress NetAddress::ipv4Loopback(uint16_t port)
{
    NetAddress a = ipv4Any(port);
    a.m_bytes[0] = 127;
    a.m_bytes[3] = 1;
    return a;
}

NetAddress NetAddress::ipv6Loopback(uint16_t port)
{
    NetAddress a = ipv6Any(port);
    a.m_bytes[15] = 1;
    return a;
}

bool NetAddress::isLoopback() const
{
    if (isIPv4())
        return m_bytes[0] == 127;
    if (isIPv6()) {
        for (size_t i = 0; i < 15; ++i) {
            if (m_bytes[i])
                return false;
        }
        return m_bytes[15] == 1;
    }
    return false;
}

bool NetAddress::isUnspecified() const
{
    // An invalid address also holds only zeros, so it has to be ruled out before the bytes are
    // looked at.
    if (!isValid())
        return false;
    size_t n = isIPv4() ? 4 : 16;
    for (size_t i = 0; i < n; ++i) {
        if (m_bytes[i])
            return false;
    }
    return true;
}

NetAddress NetAddress::withPort(uint16_t port) const
{
    NetAddress a = *this;
    a.m_port = port;
    return a;
}

// The scope is written as its number, not the interface name, as in "fe80::1%2"; parse() reads
// that form back. An invalid address gives an empty text.
std::string NetAddress::hostText() const
{
    char buffer[INET6_ADDRSTRLEN + IF_NAMESIZE + 2] = {};
    if (isIPv4()) {
        ::inet_ntop(AF_INET, m_bytes.data(), buffer, sizeof buffer);
        return buffer;
    }
    if (isIPv6()) {
        ::inet_ntop(AF_INET6, m_bytes.data(), buffer, sizeof buffer);
        std::string text = buffer;
        if (m_scopeId)
            text += "%" + std::to_string(m_scopeId);
        return text;
    }
    return {};
}

std::string NetAddress::toString() const
{
    if (isIPv4())
        return hostText() + ":" + std::to_string(m_port);
    // Without the brackets the port could not be told from the last group of the address.
    if (isIPv6())
        return "[" + hostText() + "]:" + std::to_string(m_port);
    return {};
}

socklen_t NetAddress::toSockaddr(sockaddr_storage& out, bool mapToIPv6) const
{
    std::memset(&out, 0, sizeof out);
    if (isIPv4() && !mapToIPv6) {
        sockaddr_in in {};
        in.sin_family = AF_INET;
        in.sin_port = htons(m_port);
        std::memcpy(&in.sin_addr, m_bytes.data(), 4);
        std::memcpy(&out, &in, sizeof in);
        return sizeof in;
    }
    // IPv4 gets here only when mapping was asked for. An IPv6 address comes out the same whether
    // or not it was.
    if (isValid()) {
        sockaddr_in6 in6 {};
        in6.sin6_family = AF_INET6;
        in6.sin6_port = htons(m_port);
        auto* b = reinterpret_cast<uint8_t*>(&in6.sin6_addr);
        if (isIPv4()) {
            b[10] = 0xff;
            b[11] = 0xff;
            std::memcpy(b + 12, m_bytes.data(), 4);
        } else {
            std::memcpy(b, m_bytes.data(), 16);
            in6.sin6_scope_id = m_scopeId;
        }
        std::memcpy(&out, &in6, sizeof in6);
        return sizeof in6;
    }
    return 0;
}

}
