/*
 * Turns a host name or numeric address into a list of NetAddress values that carry the caller's
 * port. resolveHost() answers numeric input directly and passes names to getaddrinfo(), then
 * filters by family, drops duplicates and orders the rest. resolveFirstIPv4() takes the front of
 * such a list.
 */
#include "platform/net/Resolver.h"

#include <netdb.h>

#include <algorithm>
#include <string>

namespace murrex::platform {

std::vector<NetAddress> resolveHost(std::string_view host, uint16_t port, ResolveOptions options)
{
    std::vector<NetAddress> result;
    // A NUL inside the view would cut the name short at c_str(), so "a\0b" would look up "a".
    if (host.empty() || host.size() > 253 || host.find('\0') != std::string_view::npos)
        return result;

    auto wanted = [&](const NetAddress& a) {
        return options.family == AddressFamily::Any || a.family() == options.family;
    };
    if (auto numeric = NetAddress::parse(host, port)) {
        if (wanted(*numeric))
            result.push_back(numeric->withPort(port));
        // A numeric address of an unwanted family ends here with an empty list, without a lookup.
        return result;
    }

    addrinfo hints {};
    hints.ai_family = options.family == AddressFamily::IPv4 ? AF_INET
        : options.family == AddressFamily::IPv6             ? AF_INET6
                                                            : AF_UNSPEC;
    // Naming one socket type keeps getaddrinfo() from listing each address once per type.
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_ADDRCONFIG;
    addrinfo* list = nullptr;
    std::string name(host);
    int rc = ::getaddrinfo(name.c_str(), nullptr, &hints, &list);
    if (rc == EAI_BADFLAGS || (rc != 0 && hints.ai_flags)) {
        // Without any configured address (a machine with loopback only),
        // AI_ADDRCONFIG hides everything; ask again without it.
        hints.ai_flags = 0;
        rc = ::getaddrinfo(name.c_str(), nullptr, &hints, &list);
    }
    if (rc != 0)
        return result;
    for (addrinfo* ai = list; ai; ai = ai->ai_next) {
        auto address = NetAddress::fromSockaddr(ai->ai_addr, ai->ai_addrlen);
        if (!address || !wanted(*address))
            continue;
        NetAddress withPort = address->withPort(port);
        if (std::find(result.begin(), result.end(), withPort) == result.end())
            result.push_back(withPort);
    }
    ::freeaddrinfo(list);
    // With preferIPv6, [v4a, v6a, v4b] becomes [v6a, v4a, v4b].
    if (options.preferIPv6)
        std::stable_partition(result.begin(), result.end(), [](const NetAddress& a) { return a.isIPv6(); });
    return result;
}

std::optional<NetAddress> resolveFirstIPv4(std::string_view host, uint16_t port)
{
    auto all = resolveHost(host, port, { AddressFamily::IPv4, false });
    if (all.empty())
        return std::nullopt;
    return all.front();
}

}
