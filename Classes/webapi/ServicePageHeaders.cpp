// The service page header fields and the hosts that may receive them.
#include "Classes/webapi/ServicePageHeaders.h"

#include "Classes/common/ServiceConfig.h"
#include "Classes/webapi/AccountCredentials.h"
#include "Classes/webapi/RequestSignature.h"

#include <algorithm>
#include <cctype>

namespace murrex {

namespace {

// "HTTP://Host:80/path" -> "http://host:80"; empty for no web address.
std::string originOf(std::string_view url)
{
    size_t scheme = url.find("://");
    if (scheme == std::string_view::npos)
        return {};
    size_t end = url.find_first_of("/?#", scheme + 3);
    std::string origin(url.substr(0, end));
    std::transform(origin.begin(), origin.end(), origin.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    if (!origin.starts_with("http://") && !origin.starts_with("https://"))
        return {};
    // A user part ("http://service@elsewhere") names another host.
    if (origin.find('@') != std::string::npos)
        return {};
    return origin;
}

// The service's web hosts: the web-API hosts and the web sites its pages
// live on (each overridable in the service configuration).
constexpr std::pair<std::string_view, std::string_view> kPageHosts[] = {
    { "host.application", "http://api.murrex.com" },
    { "host.secondApplication", "http://api2.murrex.com" },
    { "host.pay", "https://pay.murrex.com" },
    { "host.web", "http://web.murrex.com" },
    { "host.mobile", "http://m.murrex.com" },
    { "host.records", "http://records.murrex.com" },
};

}

void addServiceHeaderFields(platform::ui::WebRequest& request)
{
    AccountCredentials credentials = currentCredentials();
    request.setHeader(kServiceUserIdHeader, credentials.account);
    request.setHeader(kServiceTokenHeader, signDoubleDigest(SignFamily::Count, credentials));
}

bool carriesServiceHeaderFields(const platform::ui::WebRequest& request)
{
    return request.header(kServiceTokenHeader) && request.header(kServiceUserIdHeader);
}

bool isServiceWebAddress(std::string_view url)
{
    std::string origin = originOf(url);
    if (origin.empty())
        return false;
    return std::any_of(std::begin(kPageHosts), std::end(kPageHosts), [&](auto& host) {
        std::string base = serviceConfigString(host.first, host.second);
        while (!base.empty() && base.back() == '/')
            base.pop_back();
        return originOf(base + "/") == origin;
    });
}

}
