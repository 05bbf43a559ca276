// The client's own server-list code against this service: the two sides
// are written apart, so agreement here means the wire really matches.
#include "tests/testing/service/RawClients.h"

#include "Classes/common/FixedText.h"
#include "Classes/im/ServerListParser.h"
#include "testing/service/Digest.h"
#include "testing/service/Service.h"

#include <gtest/gtest.h>

using namespace murrex;
using namespace murrex::testing;
using namespace murrex::testing::test;

// Starts the service with its demo data, fetches the distributor's reply and then the IM server
// list over HTTP, and reads both with the client's parsers. The addresses and ports that come out
// must be those the service reports for itself, and the second request uses the address found in
// the first reply.
TEST(ClientAgreement, DistributorAndServerListReadByTheClient)
{
    Service service;
    ServiceOptions options;
    options.seedDemo = true;
    ASSERT_TRUE(service.start(options));
    auto ports = service.ports();

    auto reply = httpRequest(ports.http, "POST", "/distributer/abc.php", im::distributorRequestBody("13800000001", "V1.0"));
    auto parsed = im::parseDistributorReply(reply.body);
    ASSERT_TRUE(parsed.isList);
    ASSERT_EQ(parsed.servers.size(), 3u);
    // The parser keeps the quotes around the attribute, so they are part of the expected value.
    EXPECT_EQ(parsed.servers[0].type, "\"ISSUE\"");
    EXPECT_EQ(parsed.servers[1].type, "\"VOIP\"");
    // The VOIP address travels in base64 with its parts rearranged; reSortIp puts them back in
    // order.
    auto voipHost = base64Decode(parsed.servers[1].ip);
    ASSERT_TRUE(voipHost);
    EXPECT_EQ(im::reSortIp(*voipHost), "127.0.0.1");
    EXPECT_EQ(parsed.servers[1].port, std::to_string(ports.voipTcp));
    EXPECT_EQ(im::splitMsm(im::tagValue(parsed.servers[2].body, "<msm>", "</msm>")).size(), 1u);

    std::string url = parsed.servers[0].url;
    ASSERT_EQ(url.rfind("http://127.0.0.1:", 0), 0u);
    auto list = httpRequest(ports.http, "GET", url.substr(url.find('/', 7)) + "13800000001");
    auto servers = im::parseImServerXml(list.body);
    ASSERT_EQ(servers.size(), 1u);
    EXPECT_EQ(fixedText(servers[0]->host), "127.0.0.1");
    EXPECT_EQ(servers[0]->type, 0);
    EXPECT_EQ(servers[0]->tcpPorts, std::vector<std::string> { std::to_string(ports.imTcp) });
    EXPECT_EQ(servers[0]->udpPorts, std::vector<std::string> { std::to_string(ports.imUdp) });
}
