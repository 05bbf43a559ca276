/*
 * Plays phones against a running service over real sockets and checks what comes back, mostly
 * between two accounts. A test signs its clients in first, because login leaves each client the
 * session key that later messages must carry. The fixture's talk and receipt build the two halves
 * of a chat exchange, and the tests send them and read what arrives on either side. To show that
 * something did not arrive, a test sends a KeepAlive and looks at what the connection brings next.
 * Calls on m_service push messages or look at the state from the server's side, such as who is
 * online.
 */
#include "tests/testing/service/RawClients.h"

#include "Classes/im/ImWireConstants.h"
#include "testing/service/Digest.h"
#include "testing/service/Service.h"
#include "testing/service/WireConstants.h"

#include <gtest/gtest.h>

#include <random>

using namespace murrex::testing;
using namespace murrex::testing::test;

namespace {

// Both accounts must exist with the password 123456 before a test starts. The checks also count on
// their numeric ids, 100001 for this one and 100002 for kBob, and on kBob's display name in the
// new-friend commands.
constexpr const char* kAlice = "13800000001";
constexpr const char* kBob = "13800000002";
// The masks both ends use by default (the client's shared header).
constexpr uint8_t kTcpMask = murrex::im::kDefaultTcpMask;
// UDP text is masked with two values in turn where TCP uses one for the whole stream. The pair
// goes to xorAlternating in this order, both to mask a request and to build the bytes expected
// back.
constexpr uint8_t kUdpMaskEven = murrex::im::kDefaultUdpMask0;
constexpr uint8_t kUdpMaskOdd = murrex::im::kDefaultUdpMask1;

// Without online-status notices, so each client sees only what a test sends.
class ImServerTest : public ServiceFixture {
protected:
    // The port can only be read after the start. m_port keeps naming this first service, so a test
    // that calls startService again has to ask m_service.ports() anew.
    void SetUp() override
    {
        startService(false);
        m_port = m_service.ports().imTcp;
    }

    // Only builds the message; the caller sends it. Each call uses up one sequence number of the
    // client, so two messages with the same msgId still differ in Sequence. The account is passed
    // apart from the client, which lets a test claim another name with a valid key, and the key is
    // the one the client holds at the time of the call. Base64 keeps any text, line breaks
    // included, on its one header line.
    HeaderMessage talk(ImTestClient& from, const std::string& fromAccount, const std::string& to, const std::string& msgId,
        const std::string& text)
    {
        HeaderMessage m("ClientMsg");
        m.add("From", fromAccount)
            .add("To", to)
            .add("Sequence", from.sequence++)
            .add("SessionKey", from.sessionKey)
            .add("MsgType", "Talk")
            .add("MsgID", msgId)
            .add("Mode", "0")
            .add("Message", base64Encode(text));
        return m;
    }

    // A receipt as the client writes it for a received chat message.
    static HeaderMessage receipt(const ImTestClient& by, const std::string& byAccount, const HeaderMessage& received)
    {
        // The receipt repeats the Sequence and MsgID of the message as it was received and goes to
        // that message's From. AckType is the received MsgType, so it reads Talk for a message
        // delivered live and Offline for one fetched after login.
        HeaderMessage r("ClientMsg");
        r.add("Sequence", received.value("Sequence"))
            .add("From", byAccount)
            .add("To", received.value("From"))
            .add("MsgID", received.value("MsgID"))
            .add("ClientAck", "true")
            .add("MsgType", "ReceiveAck")
            .add("AckType", received.value("MsgType"))
            .add("SessionKey", by.sessionKey);
        return r;
    }

    uint16_t m_port { 0 };
};

// Uses a raw socket instead of ImTestClient, so that the mask, the order of the fields and their
// exact spelling are compared as they travel, and not after a parser has smoothed them out.
TEST_F(ImServerTest, LoginAnswerIsMaskedByteForByte)
{
    RawSocket socket = RawSocket::tcp(m_port);
    std::string login = "Type: Login\r\nUserName: 13800000001\r\nPassword: " + imPassword("123456")
        + "\r\nSequence: 41\r\nPlatform: IOS\r\nProtocol: 102\r\nVersion: 1.0\r\nBackground: false\r\nIsTest: false\r\n"
          "DeviceId: 00:00:00:00:00\r\n\r\n";
    ASSERT_TRUE(socket.sendAll(xorBytes(login, kTcpMask)));
    std::string reply;
    // TCP may hand over the answer in pieces, so reading goes on until the masked blank line that
    // ends a message. An empty read fails the test here; without that check the loop would never
    // end.
    while (reply.find(xorBytes("\r\n\r\n", kTcpMask)) == std::string::npos) {
        std::string bytes = socket.receiveSome();
        ASSERT_FALSE(bytes.empty());
        reply += bytes;
    }
    // The comparison stops just before the session key's value, which the test cannot know in
    // advance. The fields after the key are looked for in the unmasked text instead.
    std::string head = "Type: Login\r\nSequence: 41\r\nRetValue: Success\r\nUserID: 100001\r\nSessionKey: ";
    EXPECT_EQ(reply.substr(0, head.size()), xorBytes(head, kTcpMask));
    std::string plain = xorBytes(reply, kTcpMask);
    EXPECT_NE(plain.find("\r\nOfflineMsg: \r\nWaiter: 8001:1\r\nStatus: Normal\r\n\r\n"), std::string::npos) << plain;
}

// The whole exchange is one datagram each way, with no TCP connection at all, and the login still
// has to make the account count as online.
TEST_F(ImServerTest, LoginOverUdpUsesTheAlternatingMasks)
{
    RawSocket udp = RawSocket::udp();
    std::string login = "Type: Login\r\nUserName: 13800000002\r\nPassword: " + imPassword("123456") + "\r\nSequence: 3\r\n\r\n";
    ASSERT_TRUE(udp.sendTo(xorAlternating(login, kUdpMaskEven, kUdpMaskOdd), m_service.ports().imUdp));
    auto datagram = udp.receiveFrom();
    ASSERT_TRUE(datagram);
    std::string head = "Type: Login\r\nSequence: 3\r\nRetValue: Success\r\n";
    EXPECT_EQ(datagram->first.substr(0, head.size()), xorAlternating(head, kUdpMaskEven, kUdpMaskOdd));
    EXPECT_TRUE(m_service.isOnline(kBob));
}

// Two refusals on one connection, so the first must not close it. The helper login returns an
// empty key when it is refused; the second try is written by hand to read the whole answer, which
// must repeat Sequence 9 and give a reason that does not say whether the name or the password was
// wrong.
TEST_F(ImServerTest, WrongPasswordIsRefusedWithItsReason)
{
    ImTestClient client(m_port);
    EXPECT_EQ(client.login(kAlice, "654321"), "");
    client.send(HeaderMessage("Login").add("UserName", "19900000000").add("Password", imPassword("123456")).add("Sequence", 9));
    auto ack = client.expect("Login");
    ASSERT_TRUE(ack);
    EXPECT_EQ(ack->value("RetValue"), "Failed");
    EXPECT_EQ(ack->value("Sequence"), "9");
    EXPECT_EQ(base64Decode(ack->value("ErrorMsg")), "用户名或密码错误");
    EXPECT_FALSE(m_service.isOnline(kAlice));
}

// Follows one message through its full path: the server's acknowledgement to Alice, the delivery
// to Bob, Bob's receipt, and that receipt passed on to Alice.
TEST_F(ImServerTest, ChatMessageTravelsWithBothAcknowledgements)
{
    ImTestClient alice(m_port), bob(m_port);
    ASSERT_NE(alice.login(kAlice, "123456"), "");
    ASSERT_NE(bob.login(kBob, "123456"), "");

    HeaderMessage sent = talk(alice, kAlice, kBob, "5001", "你好 Bob");
    sent.add("CMD", base64Encode("SceneId:5"));
    alice.send(sent);
    // The first acknowledgement comes from the server and says nothing yet about Bob. It is
    // addressed back to Alice and repeats her Sequence and MsgID, by which she can match it to
    // what she sent.
    auto serverAck = alice.expect("ClientMsg");
    ASSERT_TRUE(serverAck);
    EXPECT_EQ(serverAck->value("MsgType"), "ServerAck");
    EXPECT_EQ(serverAck->value("Sequence"), sent.value("Sequence"));
    EXPECT_EQ(serverAck->value("To"), kAlice);
    EXPECT_EQ(serverAck->value("MsgID"), "5001");
    EXPECT_EQ(serverAck->value("ClusterID"), "0");

    // FromID and Time are not in what Alice sent; the service adds them on the way. The CMD field,
    // added by hand after talk, must come through unchanged beside the text.
    auto received = bob.expect("ClientMsg");
    ASSERT_TRUE(received);
    EXPECT_EQ(received->value("From"), kAlice);
    EXPECT_EQ(received->value("To"), kBob);
    EXPECT_EQ(received->value("MsgType"), "Talk");
    EXPECT_EQ(received->value("FromID"), "100001");
    EXPECT_EQ(base64Decode(received->value("Message")), "你好 Bob");
    EXPECT_EQ(base64Decode(received->value("CMD")), "SceneId:5");
    EXPECT_FALSE(received->has("SessionKey")) << "the sender's session key stays with the server";
    EXPECT_FALSE(received->value("Time").empty());

    bob.send(receipt(bob, kBob, *received));
    auto peerAck = alice.expect("ClientMsg");
    ASSERT_TRUE(peerAck);
    EXPECT_EQ(peerAck->value("MsgType"), "ReceiveAck");
    EXPECT_EQ(peerAck->value("ClientAck"), "true");
    EXPECT_EQ(peerAck->value("From"), kBob);
    EXPECT_EQ(peerAck->value("MsgID"), "5001");
}

// Bob has no session while Alice sends, yet she gets the same ServerAck as for a live message. The
// login answer then lists the stored message, Bob fetches it by the listed id and confirms it.
TEST_F(ImServerTest, OfflineMessageIsDeliveredAfterTheReceiverLogsIn)
{
    ImTestClient alice(m_port);
    ASSERT_NE(alice.login(kAlice, "123456"), "");
    alice.send(talk(alice, kAlice, kBob, "77", "while you were away"));
    ASSERT_EQ(alice.expect("ClientMsg")->value("MsgType"), "ServerAck");

    ImTestClient bob(m_port);
    // Written out instead of calling login, because the test needs the OfflineMsg field of the
    // answer. The session key must then be copied into the client by hand, since receipt reads it
    // from there.
    bob.send(HeaderMessage("Login").add("UserName", kBob).add("Password", imPassword("123456")).add("Sequence", 1));
    auto ack = bob.expect("Login");
    ASSERT_TRUE(ack);
    std::string id = ack->value("OfflineMsg");
    ASSERT_FALSE(id.empty());
    bob.sessionKey = ack->value("SessionKey");

    bob.send(HeaderMessage("OfflineMsg").add("UserName", kBob).add("SessionKey", bob.sessionKey).add("Sequence", 2).add("MsgID", id));
    auto offline = bob.expect("ClientMsg");
    ASSERT_TRUE(offline);
    // The answer carries the Sequence of the fetch, not the one Alice used. MsgType is now Offline
    // and the original type has moved to ContentType. DBKey is the id from the login answer, while
    // MsgID is still Alice's 77; the two must not be mixed up.
    EXPECT_EQ(offline->value("Sequence"), "2");
    EXPECT_EQ(offline->value("MsgType"), "Offline");
    EXPECT_EQ(offline->value("ContentType"), "Talk");
    EXPECT_EQ(offline->value("DBKey"), id);
    EXPECT_EQ(offline->value("MsgID"), "77");
    EXPECT_EQ(base64Decode(offline->value("Message")), "while you were away");

    bob.send(receipt(bob, kBob, *offline));
    auto peerAck = alice.expect("ClientMsg");
    ASSERT_TRUE(peerAck);
    EXPECT_EQ(peerAck->value("MsgType"), "ReceiveAck");
    EXPECT_EQ(peerAck->value("MsgID"), "77");

    // Confirmed messages are not announced again.
    ImTestClient again(m_port);
    again.send(HeaderMessage("Login").add("UserName", kBob).add("Password", imPassword("123456")).add("Sequence", 1));
    EXPECT_EQ(again.expect("Login")->value("OfflineMsg"), "");
}

// A resend can store one message twice. Each receipt removes the copy it
// answers, so every listed copy can still be fetched, in any order of
// fetches and receipts, and none is listed again afterwards.
TEST_F(ImServerTest, ReceiptRemovesOnlyTheOfflineCopyItAnswers)
{
    struct Case {
        const char* name;
        bool receiptBeforeSecondFetch;
    };
    // The cases differ only in when the receipts leave: after each fetch, or after both.
    const Case cases[] = {
        { "fetch, receipt, fetch, receipt", true },
        { "both fetches, then both receipts", false },
    };
    // Both cases run against the same service, so the second also relies on the first having left
    // nothing stored for Bob.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ImTestClient alice(m_port);
        ASSERT_NE(alice.login(kAlice, "123456"), "");
        // Bob is offline here, so both sends are stored. They share MsgID 55 and differ in
        // Sequence, which talk counts up on each call.
        for (int copy = 0; copy < 2; ++copy) {
            alice.send(talk(alice, kAlice, kBob, "55", "twice"));
            ASSERT_EQ(alice.expect("ClientMsg")->value("MsgType"), "ServerAck");
        }
        ImTestClient bob(m_port);
        bob.send(HeaderMessage("Login").add("UserName", kBob).add("Password", imPassword("123456")).add("Sequence", 1));
        auto ack = bob.expect("Login");
        ASSERT_TRUE(ack);
        bob.sessionKey = ack->value("SessionKey");
        std::string ids = ack->value("OfflineMsg");
        // Two stored messages come as two ids with a comma between them. A missing comma means
        // that fewer than two copies are listed, and the test stops before it splits the text
        // wrongly.
        auto comma = ids.find(',');
        ASSERT_NE(comma, std::string::npos) << ids;
        std::vector<std::string> listed { ids.substr(0, comma), ids.substr(comma + 1) };

        // The login used Sequence 1, so the fetches take 2 and 3. These numbers matter: both
        // copies have MsgID 55 and a receipt carries no DBKey, so Sequence is what tells the two
        // receipts apart.
        int sequence = 2;
        auto fetch = [&](const std::string& id) {
            bob.send(HeaderMessage("OfflineMsg").add("UserName", kBob).add("SessionKey", bob.sessionKey).add("Sequence", sequence++).add("MsgID", id));
            return bob.expect("ClientMsg");
        };
        // The answers are kept because the second case writes its receipts only after both
        // fetches, and each receipt needs the Sequence of its own answer.
        std::vector<HeaderMessage> answers;
        for (const auto& id : listed) {
            auto answer = fetch(id);
            ASSERT_TRUE(answer) << "fetch of " << id << " not answered";
            EXPECT_EQ(answer->value("DBKey"), id);
            answers.push_back(*answer);
            if (c.receiptBeforeSecondFetch)
                bob.send(receipt(bob, kBob, *answer));
        }
        if (!c.receiptBeforeSecondFetch)
            for (const auto& answer : answers)
                bob.send(receipt(bob, kBob, answer));
        // Both receipts were taken: the peer hears of both, nothing stays.
        for (int i = 0; i < 2; ++i)
            EXPECT_EQ(alice.expect("ClientMsg")->value("MsgType"), "ReceiveAck");
        // Alice has seen both ReceiveAcks by now, so the receipts have been handled before this
        // login asks for the list. They came over another connection, and without that wait the
        // login could overtake them.
        ImTestClient again(m_port);
        again.send(HeaderMessage("Login").add("UserName", kBob).add("Password", imPassword("123456")).add("Sequence", 1));
        EXPECT_EQ(again.expect("Login")->value("OfflineMsg"), "");
    }
}

// Having been written to an open connection does not make a message delivered; only a receipt
// does. The test does not wait for the service to notice the lost connection, so the message has
// to be listed whichever the service handles first, the loss or the new login.
TEST_F(ImServerTest, MessageNotConfirmedBeforeTheReceiverDropsIsKept)
{
    ImTestClient alice(m_port);
    ASSERT_NE(alice.login(kAlice, "123456"), "");
    {
        ImTestClient bob(m_port);
        ASSERT_NE(bob.login(kBob, "123456"), "");
        alice.send(talk(alice, kAlice, kBob, "90", "lost?"));
        ASSERT_TRUE(bob.expect("ClientMsg"));
        // Bob's connection ends without a receipt.
    }
    ImTestClient bob(m_port);
    bob.send(HeaderMessage("Login").add("UserName", kBob).add("Password", imPassword("123456")).add("Sequence", 1));
    EXPECT_NE(bob.expect("Login")->value("OfflineMsg"), "");
}

// The connection itself has signed in properly, and only the key in the messages is wrong. So the
// key is checked for each message and not just at login. Chat and keep-alive are both answered
// with Failed, which tells the client to sign in again.
TEST_F(ImServerTest, StaleSessionKeyMakesTheClientLogInAgain)
{
    ImTestClient alice(m_port);
    ASSERT_NE(alice.login(kAlice, "123456"), "");
    alice.sessionKey = "stale";
    alice.send(talk(alice, kAlice, kBob, "1", "x"));
    auto answer = alice.expect("ClientMsg");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->value("RetValue"), "Failed");
    alice.send(HeaderMessage("KeepAlive").add("UserName", kAlice).add("SessionKey", "stale").add("Sequence", 99));
    auto keepAlive = alice.expect("KeepAlive");
    ASSERT_TRUE(keepAlive);
    EXPECT_EQ(keepAlive->value("RetValue"), "Failed");
    EXPECT_EQ(keepAlive->value("Sequence"), "99");
}

// Alice's own key is valid here and only the From field names someone else, so the service has to
// compare the name with the account behind the key.
TEST_F(ImServerTest, MessageInAnotherAccountsNameIsNotRelayed)
{
    ImTestClient alice(m_port), bob(m_port);
    ASSERT_NE(alice.login(kAlice, "123456"), "");
    ASSERT_NE(bob.login(kBob, "123456"), "");
    alice.send(talk(alice, "13800000003", kBob, "1", "forged"));
    alice.send(HeaderMessage("KeepAlive").add("UserName", kAlice).add("SessionKey", alice.sessionKey).add("Sequence", 50));
    // The keep-alive answer comes first: the forged message got nothing.
    EXPECT_EQ(alice.expect("KeepAlive")->value("Sequence"), "50");
    // Sent after Alice's keep-alive was answered, so the service is already past the forged
    // message. Had it been relayed, it would lie ahead of this answer on Bob's connection.
    bob.send(HeaderMessage("KeepAlive").add("UserName", kBob).add("SessionKey", bob.sessionKey).add("Sequence", 51));
    EXPECT_EQ(bob.expect("KeepAlive")->value("Sequence"), "51");
}

// A message whose id no client can take is refused to its sender with the
// reason, and nothing of it reaches the receiver.
TEST_F(ImServerTest, MessageIdsThatAreNoNumberAreRefusedToTheSender)
{
    ImTestClient alice(m_port), bob(m_port);
    ASSERT_NE(alice.login(kAlice, "123456"), "");
    ASSERT_NE(bob.login(kBob, "123456"), "");
    // Letters, a minus sign, an empty id, a fraction and a plus sign all have to fail. The long
    // one is 2^64 + 5, which would turn into a valid 5 if the overflow went unnoticed.
    for (const char* id : { "abc", "-5", "18446744073709551621", "", "1.5", "+7" }) {
        alice.send(talk(alice, kAlice, kBob, id, "never kept"));
        auto answer = alice.expect("ClientMsg");
        ASSERT_TRUE(answer) << id;
        EXPECT_EQ(answer->value("RetValue"), "InvalidMsgID") << id;
        EXPECT_NE(answer->value("MsgType"), "ServerAck") << id;
    }
    // The highest id there is still goes through.
    alice.send(talk(alice, kAlice, kBob, "18446744073709551615", "kept"));
    EXPECT_EQ(alice.expect("ClientMsg")->value("MsgType"), "ServerAck");
    // The first chat message Bob reads is the one with the highest id, 2^64 - 1, which shows that
    // none of the six before it got through.
    auto received = bob.expect("ClientMsg");
    ASSERT_TRUE(received);
    EXPECT_EQ(received->value("MsgID"), "18446744073709551615");
}

// The sender's key has to come off on the way, because whoever holds it could send in Alice's
// name. The command text itself passes unchanged.
TEST_F(ImServerTest, TypingTransferIsRelayedWithoutTheSendersKey)
{
    ImTestClient alice(m_port), bob(m_port);
    ASSERT_NE(alice.login(kAlice, "123456"), "");
    ASSERT_NE(bob.login(kBob, "123456"), "");
    alice.send(HeaderMessage("ClientTransfer")
                   .add("From", kAlice)
                   .add("To", kBob)
                   .add("Sequence", 8)
                   .add("SessionKey", alice.sessionKey)
                   .add("Protocol", "102")
                   .add("IsOfflineRec", "false")
                   .add("CMD", base64Encode("MsgInput:1:Start")));
    auto transfer = bob.expect("ClientTransfer");
    ASSERT_TRUE(transfer);
    EXPECT_EQ(transfer->value("From"), kAlice);
    EXPECT_EQ(base64Decode(transfer->value("CMD")), "MsgInput:1:Start");
    EXPECT_FALSE(transfer->has("SessionKey"));
}

TEST_F(ImServerTest, ReceiptForAMessageNeverDeliveredIsNotPassedOn)
{
    ImTestClient alice(m_port), bob(m_port);
    ASSERT_NE(alice.login(kAlice, "123456"), "");
    ASSERT_NE(bob.login(kBob, "123456"), "");
    // Built by hand, because receipt needs a message that was really received and no message
    // 424242 was ever sent. The key and the name are Bob's own, so only the unknown message can be
    // the ground for holding it back.
    HeaderMessage forged("ClientMsg");
    forged.add("Sequence", 3)
        .add("From", kBob)
        .add("To", kAlice)
        .add("MsgID", "424242")
        .add("ClientAck", "true")
        .add("MsgType", "ReceiveAck")
        .add("AckType", "Talk")
        .add("SessionKey", bob.sessionKey);
    bob.send(forged);
    // The order of these two round trips matters. Bob's answer shows that the service has handled
    // the forged receipt, and only then does Alice ask, so a relayed receipt would already be
    // ahead of her answer.
    bob.send(HeaderMessage("KeepAlive").add("UserName", kBob).add("SessionKey", bob.sessionKey).add("Sequence", 4));
    ASSERT_TRUE(bob.expect("KeepAlive"));
    alice.send(HeaderMessage("KeepAlive").add("UserName", kAlice).add("SessionKey", alice.sessionKey).add("Sequence", 5));
    EXPECT_EQ(alice.expect("KeepAlive")->value("Sequence"), "5") << "no receipt reached alice first";
}

// The older client is told before it is cut off, and the notice names its own key, so it can tell
// that its session is the one that ended. Closing the old connection must not mark the account
// offline, since the newer session still holds it.
TEST_F(ImServerTest, SecondLoginKicksTheOlderSessionOff)
{
    ImTestClient first(m_port), second(m_port);
    std::string oldKey = first.login(kAlice, "123456");
    ASSERT_NE(oldKey, "");
    ASSERT_NE(second.login(kAlice, "123456"), "");
    auto kick = first.expect("KickOff");
    ASSERT_TRUE(kick);
    EXPECT_EQ(kick->value("SessionKey"), oldKey);
    EXPECT_TRUE(first.closedByServer());
    EXPECT_TRUE(m_service.isOnline(kAlice));
}

TEST_F(ImServerTest, SleepingClientGetsItsMessagesAtWakeUp)
{
    ImTestClient alice(m_port), bob(m_port);
    ASSERT_NE(alice.login(kAlice, "123456"), "");
    ASSERT_NE(bob.login(kBob, "123456"), "");
    // Bob's connection stays open from here on, but messages to him are stored as if he were gone.
    // Alice cannot tell: she still gets her ServerAck.
    bob.send(HeaderMessage("Sleep").add("UserName", kBob).add("Sequence", 10).add("SessionKey", bob.sessionKey));
    EXPECT_EQ(bob.expect("Sleep")->value("RetValue"), "Success");
    alice.send(talk(alice, kAlice, kBob, "31", "sleep well"));
    ASSERT_EQ(alice.expect("ClientMsg")->value("MsgType"), "ServerAck");
    bob.send(HeaderMessage("WakeUp").add("UserName", kBob).add("Sequence", 11).add("SessionKey", bob.sessionKey));
    auto wake = bob.expect("WakeUp");
    ASSERT_TRUE(wake);
    // A wake-up with messages waiting is answered with Failed, HaveOfflineMsg and their ids.
    // Failed alone therefore does not mean that the key was refused; ErrType has to be read too.
    EXPECT_EQ(wake->value("RetValue"), "Failed");
    EXPECT_EQ(wake->value("ErrType"), "HaveOfflineMsg");
    EXPECT_FALSE(wake->value("OfflineMsg").empty());
}

// Walks through a whole call: request, answer, media in both directions, stop, and the
// confirmation of the stop. Every step on the signalling side must keep the Sequence its sender
// chose, 12 for the setup and 13 for the end.
TEST_F(ImServerTest, CallSignallingGoesThroughAMediaRelay)
{
    ImTestClient alice(m_port), bob(m_port);
    ASSERT_NE(alice.login(kAlice, "123456"), "");
    ASSERT_NE(bob.login(kBob, "123456"), "");
    alice.send(alice.nat(kAlice, kBob, 12, "Request").add("Media", "Audio").add("Channel", "1700000000"));
    auto request = bob.expect("NAT");
    ASSERT_TRUE(request);
    EXPECT_EQ(request->value("Command"), "Request");
    EXPECT_EQ(request->value("Sequence"), "12");
    EXPECT_EQ(request->value("FromID"), "100001");
    EXPECT_FALSE(request->has("SessionKey"));
    // The address, port and key come from the service; Alice's request has none of them. Port and
    // key are remembered to check that Alice is later given the very same relay as Bob.
    EXPECT_EQ(request->value("NatIP"), "127.0.0.1");
    std::string port = request->value("NatPort");
    ASSERT_FALSE(port.empty());
    std::string key = request->value("KeyValue");

    // The answer carries whatever the callee claims; the caller learns the
    // relay the server chose.
    bob.send(bob.nat(kBob, kAlice, 12, "Answer")
                 .add("NatIP", "10.9.9.9")
                 .add("NatPort", "9")
                 .add("KeyValue", "1")
                 .add("Channel", "1700000000"));
    auto answer = alice.expect("NAT");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->value("Command"), "Answer");
    EXPECT_EQ(answer->value("Sequence"), "12");
    EXPECT_EQ(answer->value("NatIP"), "127.0.0.1");
    EXPECT_EQ(answer->value("NatPort"), port);
    EXPECT_EQ(answer->value("KeyValue"), key);
    // This Ack comes from the service itself, as Alice has sent none. It confirms Bob's Answer
    // under the same Sequence.
    auto serverAck = bob.expect("NAT");
    ASSERT_TRUE(serverAck);
    EXPECT_EQ(serverAck->value("Command"), "Ack");
    EXPECT_EQ(serverAck->value("Sequence"), "12");

    // Media from each side reaches the other.
    RawSocket aliceMedia = RawSocket::udp(), bobMedia = RawSocket::udp();
    auto relayPort = static_cast<uint16_t>(std::stoi(port));
    // Neither side told the service its media address, so the relay can only learn it from the
    // datagrams it receives. Alice sends before Bob has sent anything, and her first datagram has
    // nowhere to go yet.
    ASSERT_TRUE(aliceMedia.sendTo("\x86\x00\x00\x00\x00\x01\x14voice-of-alice", relayPort));
    ASSERT_TRUE(bobMedia.sendTo("from bob", relayPort));
    auto atAlice = aliceMedia.receiveFrom();
    ASSERT_TRUE(atAlice);
    EXPECT_EQ(atAlice->first, "from bob");
    // Once both have sent, media flows both ways. The first thing Bob reads is this one, so
    // Alice's earlier datagram was not kept back for him.
    ASSERT_TRUE(aliceMedia.sendTo("second", relayPort));
    auto atBob = bobMedia.receiveFrom();
    ASSERT_TRUE(atBob);
    EXPECT_EQ(atBob->first, "second");

    // A stop is relayed and ends the media relay; the peer's confirmation
    // is relayed back.
    bob.send(bob.nat(kBob, kAlice, 13, "Stop").add("Media", "Audio").add("Channel", "1700000000"));
    auto stop = alice.expect("NAT");
    ASSERT_TRUE(stop);
    EXPECT_EQ(stop->value("Command"), "Stop");
    // Checked only after the stop has reached Alice, when the service has handled it. The relay
    // must be gone without waiting for her confirmation.
    EXPECT_EQ(m_service.callMediaRelays(), 0u);
    alice.send(alice.nat(kAlice, kBob, 13, "Ack").add("Channel", "1700000000"));
    auto ack = bob.expect("NAT");
    ASSERT_TRUE(ack);
    EXPECT_EQ(ack->value("Command"), "Ack");
    EXPECT_EQ(ack->value("Sequence"), "13");
}

// The service answers in Bob's name, as From shows. The command is Reply with a Result, not
// Answer, so the caller cannot take it for a call that was picked up.
TEST_F(ImServerTest, CallToAnOfflinePeerIsAnsweredUserOffline)
{
    ImTestClient alice(m_port);
    ASSERT_NE(alice.login(kAlice, "123456"), "");
    alice.send(alice.nat(kAlice, kBob, 4, "Request").add("Channel", "1"));
    auto reply = alice.expect("NAT");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->value("Command"), "Reply");
    EXPECT_EQ(reply->value("Result"), "UserOffline");
    EXPECT_EQ(reply->value("Sequence"), "4");
    EXPECT_EQ(reply->value("From"), kBob);
}

// Takes the kinds of push in turn and reads each one before causing the next, so a failure points
// at the push that went wrong. Two of them are answered by the client, and those answers are
// looked up at the end.
TEST_F(ImServerTest, PushesReachTheClientAndTheirAnswersAreKept)
{
    ImTestClient alice(m_port);
    ASSERT_NE(alice.login(kAlice, "123456"), "");
    EXPECT_EQ(m_service.pushBulletin(kAlice, 13, "系统公告", "1"), 1);
    auto bulletin = alice.expect("Bulletin");
    ASSERT_TRUE(bulletin);
    EXPECT_EQ(bulletin->value("ID"), "13");
    EXPECT_EQ(bulletin->value("AdvType"), "1");
    EXPECT_EQ(base64Decode(bulletin->value("Content")), "系统公告");
    alice.send(HeaderMessage("Bulletin").add("UserName", kAlice).add("SessionKey", alice.sessionKey).add("ID", "13"));

    EXPECT_EQ(m_service.pushServerMessage(kAlice, kBob, 2), 1);
    auto status = alice.expect("ServerMsg");
    ASSERT_TRUE(status);
    EXPECT_EQ(status->value("SubType"), "OnlineStatus");
    EXPECT_EQ(status->value("BuddyName"), kBob);
    EXPECT_EQ(status->value("Status"), "2");

    EXPECT_EQ(m_service.pushLogCommand(kAlice, Service::LogCommand::Print, 1, 2), 1);
    auto print = alice.expect("PrintLog");
    ASSERT_TRUE(print);
    EXPECT_EQ(print->value("UserName"), kAlice);
    EXPECT_EQ(print->value("LogLevel"), "2");
    alice.send(HeaderMessage("PrintLogAck").add("Sequence", print->value("Sequence")).add("RetValue", "Success"));

    // The command text holds a kind, the friend's account, the numeric id and the display name.
    // Kind 1 comes from the friend, kind 2 from 8001 with FromID 0, and each notice has a MsgID of
    // its own.
    ASSERT_TRUE(m_service.pushNewFriendNotice(kAlice, 1, kBob));
    auto notice = alice.expect("ClientMsg");
    ASSERT_TRUE(notice);
    EXPECT_EQ(base64Decode(notice->value("CMD")), "NewFriend:1:13800000002:100002:小红");
    EXPECT_EQ(notice->value("From"), kBob);
    // That a contact joined is the service's word: its assistant says it.
    ASSERT_TRUE(m_service.pushNewFriendNotice(kAlice, 2, kBob));
    auto joined = alice.expect("ClientMsg");
    ASSERT_TRUE(joined);
    EXPECT_EQ(base64Decode(joined->value("CMD")), "NewFriend:2:13800000002:100002:小红");
    EXPECT_EQ(joined->value("From"), "8001");
    EXPECT_EQ(joined->value("FromID"), "0");
    EXPECT_NE(joined->value("MsgID"), notice->value("MsgID"));
    // A peer's own command text goes on from the peer, whatever it claims.
    ASSERT_TRUE(m_service.pushPeerNotice(kAlice, kBob, "NewFriend:2:13800000002:100002:小红"));
    auto claim = alice.expect("ClientMsg");
    ASSERT_TRUE(claim);
    EXPECT_EQ(claim->value("From"), kBob);
    EXPECT_EQ(claim->value("MsgType"), "Talk");
    EXPECT_FALSE(m_service.pushPeerNotice(kAlice, "13900000000", "NewFriend:2:13900000000:1:x"));

    // A keep-alive round trip orders the answers before the check.
    alice.send(HeaderMessage("KeepAlive").add("UserName", kAlice).add("SessionKey", alice.sessionKey).add("Sequence", 70));
    ASSERT_TRUE(alice.expect("KeepAlive"));
    // Just the two answers to pushes are kept, in the order they were sent. The keep-alive that
    // came after them is not among them.
    auto answers = m_service.clientAnswers();
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0].type(), "Bulletin");
    EXPECT_EQ(answers[1].type(), "PrintLogAck");
}

// Alice signs in first so that she is there to hear of Bob. The test reads with next, so his
// notice must be the first message after her login. Status 1 means that he came and 0 that he
// went, and a connection cut by the service is announced like any other departure.
TEST_F(ImServerTest, OnlineStatusIsAnnouncedToOthers)
{
    startService(true);
    ImTestClient alice(m_service.ports().imTcp), bob(m_service.ports().imTcp);
    ASSERT_NE(alice.login(kAlice, "123456"), "");
    ASSERT_NE(bob.login(kBob, "123456"), "");
    auto online = alice.next();
    ASSERT_TRUE(online);
    EXPECT_EQ(online->type(), "ServerMsg");
    EXPECT_EQ(online->value("BuddyName"), kBob);
    EXPECT_EQ(online->value("Status"), "1");
    EXPECT_TRUE(m_service.dropClient(kBob));
    EXPECT_TRUE(bob.closedByServer());
    auto offline = alice.next();
    ASSERT_TRUE(offline);
    EXPECT_EQ(offline->value("Status"), "0");
}

TEST_F(ImServerTest, GarbageClosesThatConnectionOnly)
{
    ImTestClient alice(m_port);
    ASSERT_NE(alice.login(kAlice, "123456"), "");
    // The fixed seed gives the same bytes on every run, so a failure can be repeated.
    std::mt19937 random(7);
    std::string garbage(20000, '\0');
    for (char& c : garbage)
        c = static_cast<char>(random());
    RawSocket intruder = RawSocket::tcp(m_port);
    // The result is left unchecked, because the service may close the connection while part of the
    // garbage is still on its way, and the send then fails as it should.
    intruder.sendAll(garbage);
    while (!intruder.receiveSome().empty()) {
    }
    // Unreadable but well-framed text is only dropped.
    alice.send("no colon on this line\r\n\r\n");
    // Sent on the same connection as the unreadable text. The answer shows that the text cost
    // Alice neither her connection nor her session.
    alice.send(HeaderMessage("KeepAlive").add("UserName", kAlice).add("SessionKey", alice.sessionKey).add("Sequence", 5));
    auto keepAlive = alice.expect("KeepAlive");
    ASSERT_TRUE(keepAlive);
    EXPECT_EQ(keepAlive->value("RetValue"), "Success");
}

// Both requests are written while the service is paused, so they must be held and not dropped.
// Sequence 20 has to be answered before 21.
TEST_F(ImServerTest, PausedServerAnswersInOrderOnResume)
{
    ImTestClient alice(m_port);
    ASSERT_NE(alice.login(kAlice, "123456"), "");
    m_service.pause();
    alice.send(HeaderMessage("KeepAlive").add("UserName", kAlice).add("SessionKey", alice.sessionKey).add("Sequence", 20));
    alice.send(HeaderMessage("KeepAlive").add("UserName", kAlice).add("SessionKey", alice.sessionKey).add("Sequence", 21));
    m_service.resume();
    EXPECT_EQ(alice.expect("KeepAlive")->value("Sequence"), "20");
    EXPECT_EQ(alice.expect("KeepAlive")->value("Sequence"), "21");
}

}
