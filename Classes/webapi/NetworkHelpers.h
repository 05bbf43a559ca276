// The network facts the requests and the log report: whether Wi-Fi carries
// an address, and the IPv4 address of a host.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace murrex {

// True when a Wi-Fi interface carries an IPv4 address.
bool isWifiActive();
// The rule on a given list of interface names that carry an IPv4 address:
// the phone's Wi-Fi names "en0" / "en1", or an interface the kernel reports
// as wireless.
bool isWifiAmong(const std::vector<std::string>& interfacesWithIPv4);
// The device's local IPv4 address (the interface table's choice).
std::string localIpAddress();
// A numeric host (digits and dots, also the empty text) is returned as it
// is; a name is resolved to its first IPv4 address; failure gives
// "0.0.0.0". Blocks while resolving.
std::string resolveHostIPv4(std::string_view host);

}
