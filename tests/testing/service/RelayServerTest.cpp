/*
 * Plays the calling side of the relay's TCP link and its UDP ports against a service that
 * ServiceFixture starts for each test. makeCall() writes the request, RelayClient masks it, and
 * the replies are read in the order they arrive, so each next() depends on the ones before it. The
 * service's own counters are then compared with what the replies said. The two ping tests use bare
 * datagrams and place no call.
 */
#include "tests/testing/service/RawClients.h"

#include "testing/service/Digest.h"
#include "testing/service/Service.h"
#include "testing/service/WireConstants.h"

#include <gtest/gtest.h>

using namespace murrex::testing;
using namespace murrex::testing::test;

namespace {

// The relay link as the client speaks it: one mask byte both ways.
class RelayClient : public HeaderLinkClient {
public:
    // The mask is written out instead of taken from the service's constants, so a service using
    // another value fails these tests.
    explicit RelayClient(uint16_t port)
        : HeaderLinkClient(port, 0x29)
    {
    }
};

std::string makeCall(const std::string& type, const std::string& password)
{
    // The relay's framing of the password: prefix + md5 + suffix.
    std::string digest = "v" + md5Hex(password) + "r!9k";
    // The prefix and suffix stand outside the md5 here, whereas imPassword() hashes them along
    // with the password. The final blank line ends the message.
    return "Type: " + type + "\r\nProtocol: UDP\r\nPLC: true\r\nVersion: 100\r\nLanIP: 192.168.1.2\r\nUserName: 13800000001\r\n"
        + "Password: " + digest + "\r\nCalledNumber: 02112345678\r\n\r\n";
}

using RelayServerTest = ServiceFixture;

TEST_F(RelayServerTest, AcceptedCallRingsAnswersAndEchoesMedia)
{
    EXPECT_LT(m_service.ports().voipTcp, 32768);
    EXPECT_EQ(m_service.ports().voipUdp, m_service.ports().voipTcp + 1);
    RelayClient link(m_service.ports().voipTcp);
    link.send(makeCall("MakeCall", "123456"));
    auto accepted = link.next();
    ASSERT_TRUE(accepted);
    EXPECT_EQ(accepted->type(), "MakeCall");
    EXPECT_EQ(accepted->value("Response"), "Accepted");
    // The media port is known only from this reply, so the datagrams below cannot be sent before
    // the call is accepted.
    auto port = static_cast<uint16_t>(std::stoi(accepted->value("Port")));
    EXPECT_EQ(link.next()->value("Status"), "Ringing");
    EXPECT_EQ(link.next()->value("Status"), "Established");

    RawSocket media = RawSocket::udp();
    std::string packet("\x86\x00\x00\x00\x00\x00\x14" + std::string(20, 'g'));
    ASSERT_TRUE(media.sendTo(packet, port));
    auto echoed = media.receiveFrom();
    ASSERT_TRUE(echoed);
    EXPECT_EQ(echoed->first, packet);

    link.send("Type: DTMF\r\nChar: 5\r\n\r\n");
    // The test awaits no reply to the DTMF message. The Ping follows it on the same ordered link,
    // so its answer shows that the digit has been read before relayDtmf() is checked.
    link.send("Type: Ping\r\n\r\n");
    EXPECT_EQ(link.next()->type(), "Ping");
    EXPECT_EQ(m_service.relayDtmf(), "5");
    link.send("Type: Hungup\r\n\r\n");
    auto cleared = link.next();
    ASSERT_TRUE(cleared);
    EXPECT_EQ(cleared->value("Status"), "Cleared");
    EXPECT_EQ(base64Decode(cleared->value("ClearedReason")), "主叫挂断");
    EXPECT_EQ(m_service.relayCalls(), 0u);
}

TEST_F(RelayServerTest, WrongPasswordIsRefusedWithItsReason)
{
    RelayClient link(m_service.ports().voipTcp);
    link.send(makeCall("TrueHeartCall", "000000"));
    auto refused = link.next();
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->value("Response"), "Refused");
    EXPECT_EQ(base64Decode(refused->value("ErrorMsg")), "用户名或密码错误");
    EXPECT_EQ(m_service.relayCalls(), 0u);
}

TEST_F(RelayServerTest, CallWaitsForTheTestToAnswerOrClear)
{
    // Has to come before the call is placed; otherwise the service would answer by itself, as in
    // the first test, and leave no call waiting for answerRelayCalls().
    m_service.setRelayAutoAnswer(false);
    RelayClient link(m_service.ports().voipTcp);
    link.send(makeCall("MakeCall", "123456"));
    EXPECT_EQ(link.next()->value("Response"), "Accepted");
    EXPECT_EQ(m_service.answerRelayCalls(), 1);
    EXPECT_EQ(link.next()->value("Status"), "Ringing");
    EXPECT_EQ(link.next()->value("Status"), "Established");
    EXPECT_EQ(m_service.clearRelayCalls("对方已挂机"), 1);
    auto cleared = link.next();
    ASSERT_TRUE(cleared);
    EXPECT_EQ(base64Decode(cleared->value("ClearedReason")), "对方已挂机");
}

TEST_F(RelayServerTest, PingPortEchoesTheTenByteProbe)
{
    RawSocket probe = RawSocket::udp();
    // The explicit length is needed because the probe starts with zero bytes: built from the
    // literal alone, the string would end at the first one and be empty.
    std::string ping("\0\0\0\0\0\0\0\0\x02\x03", 10);
    ASSERT_TRUE(probe.sendTo(ping, m_service.ports().voipUdp));
    auto echoed = probe.receiveFrom();
    ASSERT_TRUE(echoed);
    EXPECT_EQ(echoed->first, ping);
    EXPECT_EQ(echoed->second, m_service.ports().voipUdp);
}

// The media servers' quality-ping echo answers one port above the one the
// ports file names, as the engine's calls expect.
TEST_F(RelayServerTest, MediaPingEchoAnswersAboveItsNamedPort)
{
    const uint16_t named = m_service.ports().mediaPing;
    ASSERT_NE(named, 0);
    RawSocket probe = RawSocket::udp();
    std::string ping("\0\0\0\0\0\0\0\0\0\x07", 10);
    ASSERT_TRUE(probe.sendTo(ping, uint16_t(named + 1)));
    auto echoed = probe.receiveFrom();
    ASSERT_TRUE(echoed);
    EXPECT_EQ(echoed->first, ping);
    // The echo has to come from the port that was probed, one above the named one, not from the
    // named port itself.
    EXPECT_EQ(echoed->second, named + 1);
}

}
