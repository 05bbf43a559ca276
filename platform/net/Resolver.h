// Host name lookup (getaddrinfo). Blocking: call it off the main thread for
// real host names; numeric addresses come back at once without a lookup.
#pragma once

#include "platform/net/NetAddress.h"

#include <optional>
#include <string_view>
#include <vector>

namespace murrex::platform {

struct ResolveOptions {
    AddressFamily family { AddressFamily::Any };
    // Moves IPv6 results before IPv4 ones (keeping the resolver's order
    // within each family), for networks where IPv6 is the way out.
    bool preferIPv6 { false };
};

// Every address of the host, each carrying the given port, without
// duplicates, in resolver order. Empty when the name cannot be resolved.
std::vector<NetAddress> resolveHost(std::string_view host, uint16_t port = 0, ResolveOptions options = {});

// The host's first IPv4 address, or nothing.
std::optional<NetAddress> resolveFirstIPv4(std::string_view host, uint16_t port = 0);

}
