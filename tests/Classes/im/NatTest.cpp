/*
 * Checks the call messages, those of Type NAT, in both directions: the requests, replies and stops
 * the client writes, and the records it posts for the ones it receives. Incoming texts are built
 * by nat and fed in with serverSends; recordOf then reads the typed record out of the last event.
 * Many cases depend on the channel and on who opened the call, because a Reply or Stop counts only
 * when it comes from the peer of that channel. A test of those messages therefore starts a call
 * first.
 */
#include "tests/Classes/im/ImClientFixture.h"

using namespace murrex;
using namespace murrex::im;
using namespace murrex::im::test;

namespace {

// Lines passed in extra must bring their own line ends, since the last "\r\n" added here is the
// empty line that closes the message. The sequence, FromID and channel are fixed, so tests can
// compare against 321, 55 and 1700000000.
std::string nat(const std::string& command, const std::string& extra = "", const std::string& from = kPeer, const std::string& to = kMe)
{
    return "Type: NAT\r\nFrom: " + from + "\r\nTo: " + to + "\r\nSequence: 321\r\nFromID: 55\r\nChannel: 1700000000\r\nCommand: " + command
        + "\r\n" + extra + "\r\n";
}

// Gives null both when no such event was posted and when the event holds another type. The pointer
// leads into the logged event, so it is good only as long as that event is.
template<typename T>
const T* recordOf(const EventLog& events, const std::string& name)
{
    auto* event = events.last(name);
    if (!event)
        return nullptr;
    return std::any_cast<T>(&event->object);
}

}

TEST_F(ImClientTest, RequestIsQueuedWithNineTriesAndHonoursTheForceFlag)
{
    EventLog events({ "NATREQESTtimeout" });
    loggedIn();
    takeWritten();
    // Set once, ahead of three requests: the first carries PayAccepted, while the third has no
    // SpecialType between Media and Command. The second and third differ in the last argument,
    // besides the channel, and true there gives Audio with TrueHeart where false gives Video.
    client->setForceVideoOrAudioCalling(true);
    client->SendAudioRequest(kPeer, true, "c1", 0, false);
    client->SendAudioRequest(kPeer, false, "c2", 1, true);
    client->SendAudioRequest(kPeer, false, "c3", 1, false);
    auto written = takeWritten();
    ASSERT_EQ(written.size(), 3u);
    EXPECT_NE(written[0].find("\r\nTo: 13900000002\r\nMedia: Audio\r\nSpecialType: PayAccepted\r\nCommand: Request\r\nCapbility: Audio,Video\r\n"),
        std::string::npos);
    EXPECT_NE(written[0].find("\r\nPLC: true\r\nRing: true\r\nRtpHead: 134\r\n\r\n"), std::string::npos);
    EXPECT_NE(written[1].find("Media: Audio\r\nSpecialType: TrueHeart\r\n"), std::string::npos);
    EXPECT_NE(written[2].find("Media: Video\r\nCommand: Request"), std::string::npos);
    // Empties the queue of the three earlier requests, so the resends counted below belong to the
    // fourth alone.
    client->RemoveAllNatMsg();
    client->SendAudioRequest(kPeer, true, "c4", 0, false);
    // Forty seconds are enough for the first send, nine resends and the timeout, which is posted
    // once and names the peer and the command.
    time.advance(40);
    EXPECT_EQ(writtenOfType("NAT").size(), 10u); // nine resends of the one request
    ASSERT_EQ(events.count("NATREQESTtimeout"), 1u);
    auto* dict = std::any_cast<ImDictionary>(&events.last("NATREQESTtimeout")->object);
    EXPECT_EQ(dict->at("toUser"), kPeer);
    EXPECT_EQ(dict->at("command"), "Request");
}

TEST_F(ImClientTest, ReplySequenceGivenOrTaken)
{
    loggedIn();
    int32_t before = client->sequence();
    // A sequence of 0 makes the client take its next number and move the counter on. A given
    // number, 77 below, is used as it is and leaves the counter alone.
    EXPECT_EQ(client->SendAudioReply(kPeer, 1, "c", 0), before);
    EXPECT_EQ(client->sequence(), before + 1);
    EXPECT_EQ(client->SendAudioReply(kPeer, 1, "c", 77), 77);
    EXPECT_EQ(client->sequence(), before + 1);
    // The reply is written but not queued, so it is not resent.
    EXPECT_FALSE(client->comm().sendList().contains(77));
    auto replies = writtenOfType("NAT");
    EXPECT_EQ(imValue(replies.back(), "Result"), "UserBusy");
}

TEST_F(ImClientTest, StopRemovesQueuedCallMessagesButNotChat)
{
    loggedIn();
    client->SendTalkMsg(kPeer, TalkMsgTypeTalk, "x", 1, 1, 0, 0, 0);
    client->SendAudioRequest(kPeer, true, "c", 0, false);
    size_t before = client->comm().sendList().size();
    client->SendAudioStop(kPeer, "c");
    EXPECT_EQ(client->comm().sendList().size(), before); // the request left, the stop came in
    // The size alone cannot tell which entry left, so the queue is searched for the chat message.
    bool chatQueued = false;
    for (const auto& entry : client->comm().sendList().entries())
        chatQueued |= imValue(entry.text, "Type") == "ClientMsg";
    EXPECT_TRUE(chatQueued);
}

TEST_F(ImClientTest, IncomingRequestRecordAndAckRules)
{
    EventLog events({ "nfNatRequest", "natRinging", "natAnswer3" });
    loggedIn();
    takeWritten();
    // Lower-case "video" still gives type 1, while lower-case "trueheart" goes with special 0.
    serverSends(nat("Request", "NatIP: 1.2.3.4\r\nNatPort: 40000\r\nKeyValue: 99\r\nPLC: true\r\nMedia: video\r\nSpecialType: trueheart\r\nRing: true\r\n"
                               "AudioCodec: ACODEC1\r\nProtocol: 102\r\n"));
    EXPECT_TRUE(writtenOfType("NAT").empty()); // no Ack for a request
    const NatRequest* request = recordOf<NatRequest>(events, "nfNatRequest");
    ASSERT_TRUE(request);
    EXPECT_EQ(fixedText(request->buddyName), kPeer);
    EXPECT_EQ(fixedText(request->uid), "55");
    EXPECT_EQ(fixedText(request->serverip), "1.2.3.4");
    EXPECT_EQ(request->port, 40000);
    EXPECT_EQ(request->keyvalue, 99u);
    EXPECT_EQ(request->type, 1);
    EXPECT_EQ(request->special, 0);
    EXPECT_EQ(request->sequence, 321);
    EXPECT_EQ(request->protocol, 102);
    EXPECT_TRUE(client->GetPlcMode());

    serverSends(nat("Ringing"));
    auto acks = writtenOfType("NAT");
    ASSERT_EQ(acks.size(), 1u);
    // The Ack swaps From and To and repeats the sequence and channel of the message it answers.
    EXPECT_EQ(acks[0], "Type: NAT\r\nFrom: 13800000001\r\nTo: 13900000002\r\nSessionKey: sk-1\r\nSequence: 321\r\nCommand: Ack\r\nChannel: 1700000000\r\n\r\n");
    const NatRequest* ringing = recordOf<NatRequest>(events, "natRinging");
    ASSERT_TRUE(ringing);
    EXPECT_EQ(fixedText(ringing->serverip), "1.2.3.4"); // the last request's address
    EXPECT_EQ(ringing->port, 40000);
}

TEST_F(ImClientTest, IPv6OnlyNetworkPrefixesTheMediaAddress)
{
    EventLog events({ "nfNatRequest" });
    client->setIPv6Only(true);
    loggedIn();
    serverSends(nat("Request", "NatIP: 1.2.3.4\r\n"));
    const NatRequest* request = recordOf<NatRequest>(events, "nfNatRequest");
    ASSERT_TRUE(request);
    // 64:ff9b:: is the well-known NAT64 prefix, through which an IPv6-only network reaches an IPv4
    // address; the dotted address is put behind it unchanged.
    EXPECT_EQ(fixedText(request->serverip), "64:ff9b::1.2.3.4");
    EXPECT_TRUE(request->ipv6);
}

TEST_F(ImClientTest, ReplyResults)
{
    EventLog events({ "nfNatReply", "VideoCallRejectedBySystem", "directCallShortZorbit" });
    loggedIn();
    // Opens the call on the channel that nat writes; without it the replies below would have no
    // call to belong to.
    client->SendAudioRequest(kPeer, true, "1700000000", 0, false);
    // A result that is not known counts as 3, the same as RefusedByUser. The wait is filled for
    // UserOffline: 60 when no WaitTime is given, otherwise the given value up to 40, so 90 becomes
    // 40 and 30 stays 30.
    struct Case {
        const char* extra;
        int32_t reason;
        int32_t wait;
    } cases[] = {
        { "Result: UserBusy\r\n", 1, 0 },
        { "Result: accepted\r\n", 2, 0 },
        { "Result: RefusedByUser\r\n", 3, 0 },
        { "Result: UserOffline\r\n", 4, 60 },
        { "Result: UserOffline\r\nWaitTime: 90\r\n", 4, 40 },
        { "Result: UserOffline\r\nWaitTime: 30\r\n", 4, 30 },
        { "Result: OutofCreditt\r\n", 10, 0 },
        { "Result: Whatever\r\n", 3, 0 },
    };
    for (const auto& c : cases) {
        serverSends(nat("Reply", c.extra));
        const NatReplyRecord* reply = recordOf<NatReplyRecord>(events, "nfNatReply");
        ASSERT_TRUE(reply) << c.extra;
        EXPECT_EQ(reply->reason, c.reason) << c.extra;
        EXPECT_EQ(reply->waitTime, c.wait) << c.extra;
    }
    EXPECT_EQ(events.count("directCallShortZorbit"), 1u);
    size_t replies = events.count("nfNatReply");
    // This result is posted under its own event and adds no nfNatReply.
    serverSends(nat("Reply", "Result: VideoRejected\r\n"));
    EXPECT_EQ(events.count("VideoCallRejectedBySystem"), 1u);
    EXPECT_EQ(events.count("nfNatReply"), replies);
}

TEST_F(ImClientTest, StopAndReplyCountOnlyFromThePeerOfTheCall)
{
    EventLog events({ "djdj58585", "nfNatReply", "ntvrqst" });
    loggedIn();
    serverSends(nat("Stop", "", "13700000009")); // nobody called this channel
    // The request ties the channel to kPeer. The Stop and Reply from the other number name the
    // same channel and still have no effect.
    serverSends(nat("Request", "NatIP: 1.1.1.1\r\n"));
    serverSends(nat("Stop", "", "13700000009"));
    serverSends(nat("Reply", "Result: Accepted\r\n", "13700000009"));
    EXPECT_EQ(events.count("djdj58585"), 0u);
    EXPECT_EQ(events.count("nfNatReply"), 0u);
    serverSends(nat("Stop"));
    ASSERT_EQ(events.count("djdj58585"), 1u);
    EXPECT_EQ(events.last("djdj58585")->text(), "1700000000");
    serverSends(nat("VideoRequest"));
    EXPECT_EQ(events.count("ntvrqst"), 1u);
}

TEST_F(ImClientTest, CallMessageForAnotherAccountIsNeitherAckedNorPosted)
{
    EventLog events({ "natRinging" });
    loggedIn();
    takeWritten();
    // A Ringing for the own account would be acknowledged, so the silence here comes from the
    // foreign To number.
    serverSends(nat("Ringing", "", kPeer, "13000000000"));
    EXPECT_TRUE(writtenOfType("NAT").empty());
    EXPECT_EQ(events.count("natRinging"), 0u);
}
