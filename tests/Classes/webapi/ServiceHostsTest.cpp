#include "Classes/common/ServiceConfig.h"
#include "Classes/webapi/ServiceHosts.h"

#include <gtest/gtest.h>

namespace murrex {
namespace {

TEST(ServiceHosts, OriginsSpellSchemeHostAndPort)
{
    struct Case {
        const char* url;
        const char* origin;
    } cases[] = {
        { "http://api.murrex.com/media/file.php?id=1", "http://api.murrex.com:80" },
        { "HTTPS://API.Murrex.com", "https://api.murrex.com:443" },
        { "http://127.0.0.1:8080?x", "http://127.0.0.1:8080" },
        { "http://[::1]:81/a", "http://[::1]:81" },
        { "http://api.murrex.com:080/", "http://api.murrex.com:80" },
        // What names another host, or no plain web host at all, has none.
        { "http://api.murrex.com@peer.example/p.png", "" },
        { "http://api.murrex.com\\@peer.example/", "" },
        { "http://api%2emurrex.com/", "" },
        { "http://api.murrex.com:0/", "" },
        { "http://api.murrex.com:65536/", "" },
        { "http://api.murrex.com:8x/", "" },
        { "http://api.murrex.com./", "" },
        { "http:///p.png", "" },
        { "http://[::1/", "" },
        { "ftp://api.murrex.com/", "" },
        { "file:///etc/passwd", "" },
        { "api.murrex.com/p.png", "" },
        { "", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(serviceAddressOrigin(c.url), c.origin) << c.url;
}

TEST(ServiceHosts, OnlyTheConfiguredHostsAreTheService)
{
    resetServiceConfig();
    setServiceConfigValue("host.application", "http://127.0.0.1:8001/");
    setServiceConfigValue("host.image", "https://img.example.net");
    struct Case {
        const char* url;
        bool service;
    } cases[] = {
        { "http://127.0.0.1:8001/media/file.php?id=3", true },
        { "http://127.0.0.1:8002/media/file.php?id=3", false },
        { "https://127.0.0.1:8001/media/file.php?id=3", false },
        { "http://127.0.0.1/media/file.php", false },
        { "https://img.example.net/g.png", true },
        { "https://img.example.net:443/g.png", true },
        { "http://img.example.net/g.png", false },
        // Hosts left at their defaults stay the service's.
        { "http://api2.murrex.com/a.amr", true },
        { "https://pay.murrex.com/pay/x", true },
        // The map provider is not the service.
        { "http://api.map.baidu.com/geoconv/v1/", false },
        { "http://peer.example/p.png", false },
        { "http://127.0.0.1:8001@peer.example/p.png", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(isServiceMediaAddress(c.url), c.service) << c.url;
    resetServiceConfig();
}

// A redirection of any request stays on the requested address's own
// scheme, host and port, or goes to one of the service's hosts; a reply
// never sends the next request to a host of its choosing.
TEST(ServiceHosts, ARedirectionStaysOnItsHostOrGoesToTheService)
{
    resetServiceConfig();
    setServiceConfigValue("host.application", "http://127.0.0.1:8001/");
    struct Case {
        const char* requested;
        const char* target;
        bool allowed;
    } cases[] = {
        { "http://127.0.0.1:8001/a.php", "http://127.0.0.1:8001/b.php", true },
        { "http://127.0.0.1:8001/a.php", "http://api2.murrex.com/b.php", true },
        { "http://outside.example/a", "http://outside.example/b", true },
        { "http://outside.example/a", "http://127.0.0.1:8001/b.php", true },
        { "http://127.0.0.1:8001/a.php", "http://127.0.0.1:9999/decoy", false },
        { "http://127.0.0.1:8001/a.php", "http://peer.example/p.png", false },
        { "http://outside.example/a", "https://outside.example/b", true },
        { "http://outside.example/a", "https://outside.example:8443/b", false },
        { "http://outside.example:8080/a", "https://outside.example/b", false },
        { "https://outside.example/a", "http://outside.example/b", false },
        { "http://outside.example/a", "https://outside.example.evil/b", false },
        { "http://outside.example/a", "http://other.example/b", false },
        { "http://outside.example/a", "https://127.0.0.1:8001/b.php", false },
        { "https://127.0.0.1:8001/a.php", "http://127.0.0.1:8001/b.php", true },
        { "http://127.0.0.1:8001/a.php", "http://127.0.0.1:8001@peer.example/p.png", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(redirectStaysWithService(c.requested, c.target), c.allowed) << c.requested << " to " << c.target;
    resetServiceConfig();
}

}
}
