// The service's own hosts and the check of fetched addresses.
#include "Classes/webapi/ServiceHosts.h"

#include "Classes/common/ServiceConfig.h"
#include "Classes/webapi/SigningConstants.h"
#include "Classes/webapi/UserAgent.h"

#include "platform/foundation/Log.h"
#include "platform/net/HttpClient.h"

#include <algorithm>
#include <cctype>

namespace murrex {

namespace {

// The hosts beyond the web-API ones that serve the service's pages and
// pictures (each overridable in the service configuration). The map
// provider is not the service's own.
constexpr std::pair<std::string_view, std::string_view> kOtherServiceHosts[] = {
    { "host.web", "http://web.murrex.com" },
    { "host.mobile", "http://m.murrex.com" },
    { "host.records", "http://records.murrex.com" },
    { "host.image", "http://img.murrex.com" },
};

// The unsigned char parameter matters: std::tolower is undefined for negative values, which bytes
// above 127 can be as plain char.
std::string lowered(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return out;
}

}

std::string serviceAddressOrigin(std::string_view url)
{
    size_t schemeEnd = url.find("://");
    if (schemeEnd == std::string_view::npos)
        return {};
    std::string scheme = lowered(url.substr(0, schemeEnd));
    if (scheme != "http" && scheme != "https")
        return {};
    std::string_view rest = url.substr(schemeEnd + 3);
    std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    // URL parsers may disagree on where the host lies in an authority with such characters, so it
    // is refused outright.
    if (authority.empty() || authority.find_first_of("@\\% \t\r\n") != std::string_view::npos)
        return {};
    std::string_view host = authority;
    std::string_view port;
    // An IPv6 literal contains colons itself, so the port is looked for only after the closing
    // bracket: "[::1]:8080" splits into "[::1]" and "8080".
    if (host.front() == '[') {
        size_t close = host.find(']');
        if (close == std::string_view::npos)
            return {};
        std::string_view after = host.substr(close + 1);
        host = host.substr(0, close + 1);
        if (!after.empty()) {
            if (after.front() != ':')
                return {};
            port = after.substr(1);
        }
    } else if (size_t colon = host.find(':'); colon != std::string_view::npos) {
        // The split is at the first colon; with "a:b:80" the port text is "b:80", which the digit
        // test below rejects.
        port = host.substr(colon + 1);
        host = host.substr(0, colon);
    }
    // A closing dot spells the same DNS name differently and would not compare equal, so it is
    // refused.
    if (host.empty() || (host.size() > 1 && host.back() == '.'))
        return {};
    if (port.empty())
        port = scheme == "https" ? "443" : "80";
    // At most five digits keep the sum below at 99999 or less, so it cannot overflow.
    if (port.size() > 5 || !std::all_of(port.begin(), port.end(), [](unsigned char c) { return std::isdigit(c); }))
        return {};
    size_t number = 0;
    for (char c : port)
        number = number * 10 + size_t(c - '0');
    if (number == 0 || number > 65535)
        return {};
    // Printing the number drops leading zeros, so ":0080" and ":80" give the same origin.
    return scheme + "://" + lowered(host) + ":" + std::to_string(number);
}

bool isServiceMediaAddress(std::string_view url)
{
    std::string origin = serviceAddressOrigin(url);
    if (origin.empty())
        return false;
    // A configured address that does not parse has an empty origin and matches nothing, since
    // origin is known not to be empty here.
    auto matches = [&](std::string_view key, std::string_view defaultValue) {
        std::string configured = serviceConfigString(key, defaultValue);
        return !configured.empty() && serviceAddressOrigin(configured) == origin;
    };
    // The map provider's host is among these kinds and is left out, so its addresses do not pass
    // as the service's.
    for (const auto& host : kHostKinds)
        if (host.kind() != HostKind::Map && matches(host.key, host.defaultValue))
            return true;
    return std::any_of(std::begin(kOtherServiceHosts), std::end(kOtherServiceHosts),
        [&](const auto& host) { return matches(host.first, host.second); });
}

bool redirectStaysWithService(const std::string& requested, const std::string& target)
{
    std::string origin = serviceAddressOrigin(target);
    if (origin.empty())
        return false;
    std::string from = serviceAddressOrigin(requested);
    // The same host moving its page from plain HTTP to HTTPS, each on its
    // scheme's own port, is still that host.
    auto upgrade = [&] {
        constexpr std::string_view plain = "http://", plainPort = ":80", secure = "https://", securePort = ":443";
        return from.starts_with(plain) && from.ends_with(plainPort) && origin.starts_with(secure) && origin.ends_with(securePort)
            && std::string_view(from).substr(plain.size(), from.size() - plain.size() - plainPort.size())
            == std::string_view(origin).substr(secure.size(), origin.size() - secure.size() - securePort.size());
    };
    // The requested address need not be the service's own: a request to another host may still
    // move within its origin.
    return origin == from || upgrade() || isServiceMediaAddress(target);
}

void keepToServiceHosts(platform::HttpRequest& request)
{
    // This replaces a rule the caller may have set. The lambda captures nothing, so it can outlive
    // this call.
    request.allowAddress = [](const std::string& url) { return isServiceMediaAddress(url); };
}

// Nothing is checked or sent here. The address rule travels with the request, which can therefore
// also be handed to a queue.
platform::HttpRequest serviceMediaRequest(std::string_view url, std::chrono::seconds timeout)
{
    platform::HttpRequest request;
    request.url = std::string(url);
    request.userAgent = userAgentString();
    request.timeout = timeout;
    request.maxBodyBytes = kServiceMediaMaxBytes;
    keepToServiceHosts(request);
    return request;
}

platform::HttpReply fetchServiceMedia(platform::HttpRequest request)
{
    // The starting address is checked before a client is involved, and a refusal comes back as an
    // ordinary failed reply, so callers need no separate path for it.
    if (!isServiceMediaAddress(request.url)) {
        platform::logInfo("net", "refused to fetch from a host that is not the service's");
        platform::HttpReply refused;
        refused.error = platform::HttpError::BadRequest;
        refused.errorText = "not an address of the service";
        return refused;
    }
    if (request.userAgent.empty())
        request.userAgent = userAgentString();
    // The cap can only be lowered: a caller's smaller limit stays, a larger one is cut to 16 MiB.
    request.maxBodyBytes = std::min<uint64_t>(request.maxBodyBytes, kServiceMediaMaxBytes);
    keepToServiceHosts(request);
    // One client serves all calls; its first construction is thread-safe, as for any local static.
    static const platform::HttpClient client;
    return client.perform(request);
}

platform::HttpReply fetchServiceMedia(std::string_view url, std::chrono::seconds timeout)
{
    return fetchServiceMedia(serviceMediaRequest(url, timeout));
}

std::optional<std::string> fetchServicePicture(std::string_view url, std::chrono::seconds timeout)
{
    platform::HttpReply reply = fetchServiceMedia(url, timeout);
    // Other success codes count as failure too, such as 206 with only part of a picture.
    if (!reply.transportOk() || reply.status != 200 || reply.body.empty())
        return std::nullopt;
    // A member is not moved implicitly on return, so without std::move the whole body would be
    // copied.
    return std::move(reply.body);
}

}
