// Interface and resolver queries.
#include "Classes/webapi/NetworkHelpers.h"

#include "Classes/shell/DeviceIdentity.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace murrex {

bool isWifiAmong(const std::vector<std::string>& interfacesWithIPv4)
{
    for (const auto& name : interfacesWithIPv4) {
        if (name == "en0" || name == "en1")
            return true;
        // With an error_code the lookup reports failure as false instead of throwing. A name
        // containing a slash is skipped, since it would lead the path out of its directory.
        std::error_code error;
        if (name.find('/') == std::string::npos && std::filesystem::exists("/sys/class/net/" + name + "/wireless", error))
            return true;
    }
    return false;
}

bool isWifiActive()
{
    struct ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return false;
    std::vector<std::string> names;
    for (auto* entry = list; entry; entry = entry->ifa_next) {
        // An interface without an address has a null ifa_addr. One with several IPv4 addresses is
        // listed once for each, which does not change the answer.
        if (entry->ifa_addr && entry->ifa_addr->sa_family == AF_INET && entry->ifa_name)
            names.emplace_back(entry->ifa_name);
    }
    freeifaddrs(list);
    return isWifiAmong(names);
}

std::string localIpAddress()
{
    return IPAddress().GetLocalIPAddress();
}

std::string resolveHostIPv4(std::string_view host)
{
    // The test looks at characters only and holds for an empty range, so both "" and "300.1" come
    // back without a lookup.
    if (std::all_of(host.begin(), host.end(), [](char c) { return (c >= '0' && c <= '9') || c == '.'; }))
        return std::string(host);
    struct addrinfo hints {};
    // Asking for AF_INET alone is what makes the cast to sockaddr_in below valid.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    struct addrinfo* result = nullptr;
    if (getaddrinfo(std::string(host).c_str(), nullptr, &hints, &result) != 0 || !result)
        return "0.0.0.0";
    // Starts as the failure text, which stays if inet_ntop writes nothing.
    char text[INET_ADDRSTRLEN] = "0.0.0.0";
    auto* address = reinterpret_cast<sockaddr_in*>(result->ai_addr);
    inet_ntop(AF_INET, &address->sin_addr, text, sizeof text);
    freeaddrinfo(result);
    return text;
}

}
