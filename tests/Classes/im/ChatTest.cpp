/*
 * Drives the IM client through a fake link: a test logs in, feeds server text in with serverSends,
 * then compares the events raised and the texts written back. An accepted message is parsed,
 * handed on as an event and then acknowledged; many tests break one link of that chain and check
 * that the receipt stays away. OfflineTest adds the fetching of waiting messages, where answers
 * may come out of order, late or twice. takeWritten empties the list of sent texts, so where it is
 * called decides what later counts include. Time passes only when a test advances the clock.
 */
#include "tests/Classes/im/ImClientFixture.h"

using namespace murrex;
using namespace murrex::im;
using namespace murrex::im::test;

namespace {

// Builds a chat message with fixed Sequence, FromID and Time, values that the record and receipt
// checks rely on. The message text goes in unchanged, so callers encode it themselves. The extra
// headers must end in CR LF, because the blank line that closes the message follows directly.
std::string incoming(const std::string& msgType, const std::string& messageText, uint64_t msgId, const std::string& extra = "",
    const std::string& from = kPeer, const std::string& to = kMe)
{
    return "Type: ClientMsg\r\nFrom: " + from + "\r\nTo: " + to + "\r\nMsgType: " + msgType + "\r\nMsgID: " + std::to_string(msgId)
        + "\r\nSequence: 900\r\nFromID: 77\r\nTime: 1700000123\r\nMessage: " + messageText + "\r\n" + extra + "\r\n";
}

const TalkMsg* recordOf(const EventLog::Event* event)
{
    if (!event)
        return nullptr;
    // The pointer form of any_cast gives null when the event carries some other type. A result
    // points into the event itself and is valid only as long as that event is kept.
    return std::any_cast<TalkMsg>(&event->object);
}

}

TEST_F(ImClientTest, SendTextTakesNextSequenceAndHasNoCommandWithoutScene)
{
    FakeLink& link = loggedIn();
    takeWritten();
    // Each friend list request uses up one sequence number, which brings the counter to a known
    // 41. The requests themselves are then dropped so that the chat message is the only text left.
    while (client->sequence() < 41)
        client->StartGetFriendList();
    takeWritten();
    client->SendTalkMsg(kPeer, TalkMsgTypeTalk, "你好", 555, 1, 0, 0, 0);
    ASSERT_EQ(link.written.size(), 1u);
    // The whole text is compared, so order and spacing of the headers count, including the missing
    // blank after "Mode:". Scene 0 produces no CMD header, and the message travels in Base64.
    EXPECT_EQ(link.written[0], "Type: ClientMsg\r\nFrom: 13800000001\r\nTo: 13900000002\r\nSequence: 41\r\nSessionKey: sk-1\r\nMsgType: Talk\r\n"
                               "MsgID: 555\r\nMode:0\r\nModeTag:0\r\nMessage: 5L2g5aW9\r\n\r\n");
    EXPECT_EQ(client->sequence(), 42);
}

TEST_F(ImClientTest, SendFormsScenesAndKinds)
{
    loggedIn();
    std::string out;
    takeWritten();
    // The arguments after the id are the kind, the scene, the mode and its tag. The four sends
    // cover a scene, a picture, a group voice message with scene and mode, and an SMS.
    client->SendTalkMsg(kPeer, TalkMsgTypeTalk, "hi", 1, 1, 5, 0, 0);
    client->SendTalkMsg(kPeer, TalkMsgTypeTalk, "Media:0:12:/p.jpg", 2, 2, 0, 0, 0);
    client->SendTalkMsg("12345", TalkMsgTypeCluster, "Media:1:9:/v.g729", 3, 3, 7, 1, 30);
    client->SendTalkMsg("10086", TalkMsgTypeSMS, "sms", 4, 1, 0, 0, 0);
    auto written = takeWritten();
    ASSERT_EQ(written.size(), 4u);
    base64Decode(imValue(written[0], "CMD"), 100, out);
    EXPECT_EQ(out, "SceneId:5");
    base64Decode(imValue(written[1], "Message"), 1000, out);
    // Media travels in CMD, while Message carries a readable notice for clients too old to
    // understand the command.
    EXPECT_EQ(out, "给您发了一张图片。由于您的版本太旧，请下载最新Murrex。");
    base64Decode(imValue(written[1], "CMD"), 100, out);
    EXPECT_EQ(out, "Media:0:12:/p.jpg");
    EXPECT_EQ(imValue(written[2], "ClusterID"), "12345");
    EXPECT_EQ(imValue(written[2], "MsgType"), "Cluster");
    // A group message is addressed by ClusterID and must not have a To header as well.
    EXPECT_EQ(written[2].find("\r\nTo:"), std::string::npos);
    base64Decode(imValue(written[2], "CMD"), 100, out);
    // Command and scene are joined by the five visible characters backslash, r, #, backslash, n,
    // not by a real line break, which would otherwise be part of the decoded command.
    EXPECT_EQ(out, "Media:1:9:/v.g729\\r#\\nSceneId:7");
    EXPECT_NE(written[2].find("Mode:1\r\nModeTag:30\r\n"), std::string::npos);
    EXPECT_EQ(imValue(written[3], "MsgType"), "SMS");
}

TEST_F(ImClientTest, WithoutSessionChatFailsAtOnceAndKeepsTheSequence)
{
    EventLog events({ "CLIENTMSGtimeout" });
    // Connected but not logged in, so there is no session key to send with.
    connect();
    int32_t before = client->sequence();
    client->SendTalkMsg(kPeer, TalkMsgTypeTalk, "x", 9, 1, 0, 0, 0);
    EXPECT_EQ(client->sequence(), before);
    // The failure is reported within the call: the clock has not moved. Message id, type and group
    // id come along as strings so that the sender's record can be found, the group id being empty
    // for a one-to-one chat.
    ASSERT_EQ(events.count("CLIENTMSGtimeout"), 1u);
    auto* dict = std::any_cast<ImDictionary>(&events.last("CLIENTMSGtimeout")->object);
    ASSERT_TRUE(dict);
    EXPECT_EQ(dict->at("msgId"), "9");
    EXPECT_EQ(dict->at("msgType"), "Talk");
    EXPECT_EQ(dict->at("clusterId"), "");
}

TEST_F(ImClientTest, RoadA_StatusEventsFromServerAckReceiptAndRead)
{
    EventLog events({ "nfReceiveAckoffline", "nfReceiveAck332", "nfClientMsg566", "nfClientMsg23", "CLIENTMSGtimeout" });
    loggedIn();
    takeWritten();
    client->SendTalkMsg(kPeer, TalkMsgTypeTalk, "hello", 1001, 1, 0, 0, 0);
    // The server's acknowledgement repeats the sequence number of the sent message, and the number
    // depends on what the login used up, so it is read from the text that was written.
    int32_t sequence = static_cast<int32_t>(imIntValue(takeWritten()[0], "Sequence"));
    serverSends("Type: ClientMsg\r\nFrom: server\r\nTo: 13800000001\r\nMsgType: ServerAck\r\nMsgID: 1001\r\nSequence: " + std::to_string(sequence)
        + "\r\nTime: 1700000200\r\n\r\n");
    // The acknowledgement takes the message off the send list. That ends its resending and is why
    // no time-out may appear when the clock advances at the end.
    EXPECT_FALSE(client->comm().sendList().contains(sequence));
    ASSERT_EQ(events.names(), std::vector<std::string> { "nfReceiveAckoffline" });
    EXPECT_TRUE(writtenOfType("ClientMsg").empty()); // no receipt for a server acknowledgement

    serverSends("Type: ClientMsg\r\nFrom: 13900000002\r\nTo: 13800000001\r\nMsgType: ReceiveAck\r\nClientAck: true\r\nMsgID: 1001\r\nSequence: 5\r\n\r\n");
    // One event came from the server's acknowledgement. The peer's receipt adds two more:
    // delivered first, then the same acknowledged event again.
    ASSERT_EQ(events.names().size(), 3u);
    EXPECT_EQ(events.names()[1], "nfReceiveAck332");
    EXPECT_EQ(events.names()[2], "nfReceiveAckoffline");
    EXPECT_EQ(events.last("nfReceiveAck332")->text(), "1001");

    serverSends(incoming("Talk", base64EncodeString("CMD[[Read:1001]]"), 3001));
    // A read notice looks like a chat message whose body is a command. It has to raise the read
    // event with the id it names and must not show up as chat.
    EXPECT_EQ(events.last("nfClientMsg566")->text(), "1001");
    EXPECT_EQ(events.count("nfClientMsg23"), 0u);
    time.advance(30);
    EXPECT_EQ(events.count("CLIENTMSGtimeout"), 0u);
}

TEST_F(ImClientTest, ReceiptsAndReadNoticesCountOnlyFromTheirPeer)
{
    EventLog events({ "nfReceiveAck332", "nfClientMsg566", "nfReceiveAckoffline" });
    loggedIn();
    client->SendTalkMsg(kPeer, TalkMsgTypeTalk, "hello", 1001, 1, 0, 0, 0);
    // A receipt and a read notice from a number that is not the receiver, then a read notice from
    // the right peer for an id that was never sent. None of them may change a message's state.
    serverSends("Type: ClientMsg\r\nFrom: 13700000009\r\nTo: 13800000001\r\nMsgType: ReceiveAck\r\nClientAck: true\r\nMsgID: 1001\r\n\r\n");
    serverSends(incoming("Talk", base64EncodeString("CMD[[Read:1001]]"), 3002, "", "13700000009"));
    serverSends(incoming("Talk", base64EncodeString("CMD[[Read:999]]"), 3003));
    EXPECT_TRUE(events.events.empty());
    // A server-relayed receipt counts as delivered only while the peer is online.
    friends[kPeer] = 0;
    // There is no ClientAck header here, so the receipt comes from the server and not from the
    // peer's device. With the peer marked offline (0) it counts as acknowledged only; marked
    // online (1) it also counts as delivered.
    serverSends("Type: ClientMsg\r\nFrom: 13900000002\r\nTo: 13800000001\r\nMsgType: ReceiveAck\r\nMsgID: 1001\r\n\r\n");
    EXPECT_EQ(events.names(), std::vector<std::string> { "nfReceiveAckoffline" });
    friends[kPeer] = 1;
    serverSends("Type: ClientMsg\r\nFrom: 13900000002\r\nTo: 13800000001\r\nMsgType: ReceiveAck\r\nMsgID: 1001\r\n\r\n");
    EXPECT_EQ(events.count("nfReceiveAck332"), 1u);
}

TEST_F(ImClientTest, ReceiptForAMessageOfAnEarlierRunIsCheckedAgainstTheStore)
{
    EventLog events({ "nfReceiveAck332" });
    // Plays the message store: id 77 was sent to the peer, the flag tells that it was no group
    // message, and other ids are unknown. The client asks it for messages it has no memory of
    // sending itself.
    services.sentMessage = [](uint64_t msgId) -> std::optional<SentMessage> {
        return msgId == 77 ? std::optional<SentMessage>(SentMessage { kPeer, false }) : std::nullopt;
    };
    // A new client is built after the hook is in place, so it starts with the hook and without any
    // sent messages of its own.
    client = std::make_unique<IMProtocol>(services, links.factory());
    loggedIn();
    serverSends("Type: ClientMsg\r\nFrom: 13700000009\r\nTo: 13800000001\r\nMsgType: ReceiveAck\r\nClientAck: true\r\nMsgID: 77\r\n\r\n");
    EXPECT_EQ(events.count("nfReceiveAck332"), 0u);
    serverSends("Type: ClientMsg\r\nFrom: 13900000002\r\nTo: 13800000001\r\nMsgType: ReceiveAck\r\nClientAck: true\r\nMsgID: 77\r\n\r\n");
    EXPECT_EQ(events.count("nfReceiveAck332"), 1u);
}

// A group message is confirmed by its members, who are not its receiver
// (the group id): their receipts and read notices count, a stranger's and
// this account's own do not.
TEST_F(ImClientTest, GroupMessageReceiptsCountFromItsMembers)
{
    const std::string kMember = "13700000005";
    const std::string kStranger = "13700000009";
    // Membership is asked with the group id and the account. One account belongs to group 4400, so
    // the stranger and the user's own number both fail the test.
    services.clusterHasMember = [&](const std::string& groupId, const std::string& account) { return groupId == "4400" && account == kMember; };
    services.sentMessage = [](uint64_t msgId) -> std::optional<SentMessage> {
        return msgId == 88 ? std::optional<SentMessage>(SentMessage { "4400", true }) : std::nullopt;
    };
    client = std::make_unique<IMProtocol>(services, links.factory());
    loggedIn();
    client->SendTalkMsg("4400", TalkMsgTypeCluster, "hello all", 1002, 1, 0, 0, 0);
    struct Case {
        const char* name;
        uint64_t msgId;
        std::string from;
        bool confirmed;
    };
    // Message 1002 was sent above and is known to the client, 88 comes from the store, and 1003 is
    // known to neither, so even a member cannot confirm it.
    const Case cases[] = {
        { "member, sent in this run", 1002, kMember, true },
        { "member, sent in an earlier run", 88, kMember, true },
        { "stranger", 1002, kStranger, false },
        { "own account", 1002, kMe, false },
        { "member, message never sent", 1003, kMember, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh log for each row, so the names compared below belong to that row alone.
        EventLog events({ "nfReceiveAck332", "nfReceiveAckoffline", "nfClientMsg566" });
        std::string id = std::to_string(c.msgId);
        serverSends("Type: ClientMsg\r\nFrom: " + c.from + "\r\nTo: 13800000001\r\nMsgType: ReceiveAck\r\nClientAck: true\r\nMsgID: " + id
            + "\r\nAckType: Cluster\r\n\r\n");
        // The read notice arrives as an ordinary Talk message from the member, without a group id.
        // The client must link it to the group through the id inside the command.
        serverSends(incoming("Talk", base64EncodeString("CMD[[Read:" + id + "]]"), 3100 + c.msgId, "", c.from));
        if (c.confirmed)
            EXPECT_EQ(events.names(), (std::vector<std::string> { "nfReceiveAck332", "nfReceiveAckoffline", "nfClientMsg566" }));
        else
            EXPECT_TRUE(events.events.empty());
    }
}

TEST_F(ImClientTest, RoadB_ReceivedMessageBecomesRecordThenReceipt)
{
    std::vector<std::string> order;
    platform::ObserverScope scope;
    TalkMsg copy {};
    scope.observe("nfClientMsg23", [&](const platform::Notification& n) {
        // The record is copied and the receipts are counted while the event is being raised.
        // "event:0" then proves that nothing had been acknowledged at that moment.
        copy = *n.objectAs<TalkMsg>();
        order.push_back("event:" + std::to_string(writtenOfType("ClientMsg").size()));
    });
    loggedIn();
    takeWritten();
    serverSends(incoming("Talk", base64EncodeString("晚上好"), 8001, "Mode: 1\r\nModeTag: 0\r\n"));
    ASSERT_EQ(order, std::vector<std::string> { "event:0" }); // the receipt follows the hand-on
    EXPECT_EQ(fixedText(copy.body), "晚上好");
    EXPECT_EQ(fixedText(copy.from), kPeer);
    EXPECT_EQ(fixedText(copy.fromId), "77");
    EXPECT_EQ(copy.msgId, 8001u);
    EXPECT_EQ(copy.type, TalkMsgTypeTalk);
    EXPECT_EQ(copy.tick, 1700000123);
    // Mode 1 with a tag of 0 means a traceless message without its own time, which gets the
    // standard 15 seconds.
    EXPECT_EQ(copy.totalTime, 15);
    auto receipts = writtenOfType("ClientMsg");
    ASSERT_EQ(receipts.size(), 1u);
    // The receipt swaps From and To, repeats the message's id and its sequence number 900, and
    // names the original type in AckType.
    EXPECT_EQ(receipts[0], "Type: ClientMsg\r\nSequence: 900\r\nFrom: 13800000001\r\nTo: 13900000002\r\nMsgID: 8001\r\nClientAck: true\r\n"
                           "MsgType: ReceiveAck\r\nAckType: Talk\r\nSessionKey: sk-1\r\n\r\n");
}

TEST_F(ImClientTest, MessageForAnotherAccountGetsNoReceiptAndNoEvent)
{
    EventLog events({ "nfClientMsg23" });
    loggedIn();
    takeWritten();
    // Addressed to a number that is not the logged-in account. A receipt here would confirm
    // someone else's message.
    serverSends(incoming("Talk", base64EncodeString("x"), 1, "", kPeer, "13000000000"));
    EXPECT_TRUE(events.events.empty());
    EXPECT_TRUE(writtenOfType("ClientMsg").empty());
}

TEST_F(ImClientTest, TracelessLifetimes)
{
    EventLog events({ "nfClientMsg23" });
    loggedIn();
    struct Case {
        // Mode switches the lifetime on and ModeTag gives its seconds, with 15 when the tag is 0.
        // With Mode 0 the tag is ignored, so the third row stays at 0. The rows also vary the
        // blank after the colon, which must not matter.
        const char* extra;
        int32_t total;
    } cases[] = { { "Mode:1\r\nModeTag:0\r\n", 15 }, { "Mode: 1\r\nModeTag: 30\r\n", 30 }, { "Mode: 0\r\nModeTag: 30\r\n", 0 } };
    uint64_t id = 1;
    for (const auto& c : cases) {
        serverSends(incoming("Talk", base64EncodeString("t"), id++, c.extra));
        EXPECT_EQ(recordOf(events.last("nfClientMsg23"))->totalTime, c.total) << c.extra;
    }
}

TEST_F(ImClientTest, CommandTexts)
{
    EventLog events({ "nfClientMsg23" });
    loggedIn();
    // Media and Tips commands replace the message, whose text is meant for old clients. A scene
    // alone sets the scene and leaves the message as the body, and an unknown command changes
    // nothing. The first row's message is not even Base64, which does no harm because it is not
    // used.
    struct Case {
        std::string cmd;
        std::string message;
        std::string body;
        int32_t scene;
    } cases[] = {
        { "Media:0:10:/a.jpg\\r#\\nSceneId: 7", "old", "Media:0:10:/a.jpg", 7 },
        { "Tips:welcome", base64EncodeString("old"), "Tips:welcome", 0 },
        { "SceneId:4", base64EncodeString("plain"), "plain", 4 },
        { "something new", base64EncodeString("kept"), "kept", 0 },
    };
    uint64_t id = 100;
    for (const auto& c : cases) {
        serverSends(incoming("Talk", c.message, id++, "CMD: " + base64EncodeString(c.cmd) + "\r\n"));
        const TalkMsg* record = recordOf(events.last("nfClientMsg23"));
        ASSERT_TRUE(record);
        EXPECT_EQ(fixedText(record->body), c.body) << c.cmd;
        EXPECT_EQ(record->sceneId, c.scene) << c.cmd;
    }
}

TEST_F(ImClientTest, CommandKeywordsRaiseTheirEvents)
{
    EventLog events({ "newFriendIno", "trueHeartMaster", "nfVoipAndCallBackHungUp", "nfTrueHeartAdventure", "ecvgift" });
    // The gift event carries whatever this hook returns, so the hook must be set before the client
    // is built.
    services.generateGift = [](const std::string& text) -> std::any { return text; };
    client = std::make_unique<IMProtocol>(services, links.factory());
    loggedIn();
    serverSends(incoming("Talk", "", 1, "CMD: " + base64EncodeString("NewFriend:hi") + "\r\n"));
    // A match from anybody but the service's sender raises nothing.
    serverSends(incoming("Talk", "", 6, "CMD: " + base64EncodeString("Sencere:1:2") + "\r\n"));
    // The sender decides, not the message type: a Command from "8000" raises no match, while the
    // same text as a Talk from "10000" does.
    serverSends(incoming("Command", "", 7, "CMD: " + base64EncodeString("Sencere:1:2") + "\r\n", "8000"));
    serverSends(incoming("Talk", "", 2, "CMD: " + base64EncodeString("Sencere:1:2") + "\r\n", "10000"));
    // So does the end of a call the service rang.
    serverSends(incoming("Talk", "", 8, "CMD: " + base64EncodeString("TrueHeartCallInfo:1:x") + "\r\n"));
    serverSends(incoming("Talk", "", 3, "CMD: " + base64EncodeString("TrueHeartCallInfo:1:x") + "\r\n", "10000"));
    serverSends(incoming("Talk", "", 4, "CMD: " + base64EncodeString("Andenture:q") + "\r\n"));
    // Same message id 4 as the line before. A resent command must not raise its event twice.
    serverSends(incoming("Talk", "", 4, "CMD: " + base64EncodeString("Andenture:q") + "\r\n")); // repeat
    serverSends(incoming("Talk", "", 5, "CMD: " + base64EncodeString("Media:4:rose:3") + "\r\n"));
    // Nine messages, five events. Comparing the full list in order also proves that the refused
    // and repeated ones raised nothing.
    EXPECT_EQ(events.names(),
        (std::vector<std::string> { "newFriendIno", "trueHeartMaster", "nfVoipAndCallBackHungUp", "nfTrueHeartAdventure", "ecvgift" }));
}

TEST_F(ImClientTest, InvalidUtf8BodyIsRepairedNotLost)
{
    EventLog events({ "nfClientMsg23" });
    loggedIn();
    takeWritten();
    serverSends(incoming("Talk", base64EncodeString("ok\xff"), 1));
    ASSERT_EQ(events.count("nfClientMsg23"), 1u);
    // The stray byte 0xFF becomes U+FFFD, three bytes in UTF-8, and the text before it survives.
    // The message still gets its receipt, or the service would go on sending it.
    EXPECT_EQ(fixedText(recordOf(events.last("nfClientMsg23"))->body), "ok\xEF\xBF\xBD");
    EXPECT_EQ(writtenOfType("ClientMsg").size(), 1u);
}

TEST_F(ImClientTest, OversizedAndBinaryMessagesAreCutNotFatal)
{
    EventLog events({ "nfClientMsg23" });
    loggedIn();
    serverSends(incoming("Talk", base64EncodeString(std::string(1500, 'z')), 1, "CMD: " + base64EncodeString(std::string(600, 'q')) + "\r\n"));
    ASSERT_EQ(events.count("nfClientMsg23"), 1u);
    // The body field has a fixed size: of 1500 characters 1023 remain, which leaves room for the
    // terminating zero.
    EXPECT_EQ(fixedText(recordOf(events.last("nfClientMsg23"))->body).size(), 1023u);
    std::string binary;
    // Holds the byte values 1 to 255, so CR, LF and colon are among them and cut the headers apart
    // in the middle. The parser must get through this and still hand the message on.
    for (int i = 1; i < 256; ++i)
        binary.push_back(static_cast<char>(i));
    serverSends("Type: ClientMsg\r\nFrom: " + binary + "\r\nTo: 13800000001\r\nMsgType: Talk\r\nMsgID: 7\r\nMessage: " + binary + "\r\n\r\n");
    EXPECT_EQ(events.count("nfClientMsg23"), 2u);
}

// A message the store could not take (a write failed while it was handed
// on) gets no receipt: the service keeps it and hands it on again, and
// once it is stored its receipt goes out.
TEST_F(ImClientTest, MessageTheStoreCouldNotTakeIsNotAcknowledged)
{
    platform::ObserverScope scope;
    bool diskFull = true;
    scope.observe("nfClientMsg23", [&](const platform::Notification&) {
        // Raising this counter during the event is how a failed write is signalled: the client
        // finds it changed after handing the message on and withholds the receipt.
        if (diskFull)
            ++storeFailures;
    });
    loggedIn();
    takeWritten();
    serverSends(incoming("Talk", base64EncodeString("一"), 9001));
    EXPECT_TRUE(writtenOfType("ClientMsg").empty());
    diskFull = false;
    // The same id arrives again. The failed first delivery must not leave it marked as done, or
    // the message would never be stored and acknowledged.
    serverSends(incoming("Talk", base64EncodeString("一"), 9001));
    auto receipts = writtenOfType("ClientMsg");
    ASSERT_EQ(receipts.size(), 1u);
    EXPECT_EQ(imValue(receipts[0], "MsgID"), "9001");
}

// The service never hands on a message in this account's own name, with an
// id that is no 64-bit number or with a time before 1970: such a message is
// neither handed on nor acknowledged, and the next one is taken as usual.
TEST_F(ImClientTest, ForgedSenderAndOutOfRangeIdOrTimeAreRefused)
{
    struct Case {
        const char* what;
        std::string text;
    };
    auto message = [](const std::string& from, const std::string& id, const std::string& time) {
        return "Type: ClientMsg\r\nFrom: " + from + "\r\nTo: " + kMe + "\r\nMsgType: Talk\r\nMsgID: " + id + "\r\nSequence: 900\r\nTime: " + time
            + "\r\nMessage: " + base64EncodeString("x") + "\r\n\r\n";
    };
    // The limits are tested one step outside: 18446744073709551616 is 2^64 and 9223372036854775808
    // is 2^63. Number parsing that wraps or stops at the first letter would turn some of these
    // into believable values.
    const Case cases[] = {
        { "own account as sender", message(kMe, "11", "1700000000") },
        { "id above 2^64-1", message(kPeer, "18446744073709551616", "1700000000") },
        { "id far above", message(kPeer, "99999999999999999999999", "1700000000") },
        { "negative id", message(kPeer, "-5", "1700000000") },
        { "id with letters", message(kPeer, "12ab", "1700000000") },
        { "no id", message(kPeer, "", "1700000000") },
        { "time -1", message(kPeer, "12", "-1") },
        { "time above 2^63-1", message(kPeer, "13", "9223372036854775808") },
    };
    loggedIn();
    for (const auto& c : cases) {
        EventLog events({ "nfClientMsg23" });
        takeWritten();
        serverSends(c.text);
        EXPECT_TRUE(events.events.empty()) << c.what;
        EXPECT_TRUE(writtenOfType("ClientMsg").empty()) << c.what;
    }
    EventLog events({ "nfClientMsg23" });
    // The other side of the limits: the largest 64-bit id and time 0 are both valid. It also shows
    // that the refused messages did not disturb the connection.
    serverSends(message(kPeer, "18446744073709551615", "0"));
    ASSERT_EQ(events.count("nfClientMsg23"), 1u);
    EXPECT_EQ(recordOf(events.last("nfClientMsg23"))->msgId, 18446744073709551615u);
    EXPECT_EQ(writtenOfType("ClientMsg").size(), 1u);
}

// Adds the means to answer offline fetches. Login takes a list of waiting ids, the client fetches
// them with OfflineMsg requests, and a test answers these in the order it likes.
class OfflineTest : public ImClientTest {
protected:
    // The answer carries two ids: DBKey is the one from the login list, MsgID is the message's
    // own, here the list id plus 5000. Receipts name the latter, so "5002" below stands for list
    // entry 2.
    std::string answer(uint64_t id, const std::string& text)
    {
        return "Type: ClientMsg\r\nFrom: 13900000002\r\nTo: 13800000001\r\nMsgType: Offline\r\nContentType: Talk\r\nMsgID: " + std::to_string(id + 5000)
            + "\r\nDBKey: " + std::to_string(id) + "\r\nSequence: " + fetchSequence(id) + "\r\nMessage: " + base64EncodeString(text) + "\r\n\r\n";
    }
    // An answer belongs to its fetch by sequence number, so the number is looked up in what was
    // written on the latest link. The fetch must still be in that list: a takeWritten before the
    // answer would hide it and give "0".
    std::string fetchSequence(uint64_t id)
    {
        for (const auto& text : links.last().written)
            if (imValue(text, "Type") == "OfflineMsg" && imValue(text, "MsgID") == std::to_string(id))
                return imValue(text, "Sequence");
        return "0";
    }
    // Bodies handed on, copied as they were posted.
    std::vector<std::string> handedOn;
    platform::ObserverScope scope;
    void SetUp() override
    {
        // The base set-up runs first because it prepares the client and its surroundings, on which
        // the rest depends.
        ImClientTest::SetUp();
        scope.observe("nfClientMsg23", [this](const platform::Notification& n) { handedOn.push_back(fixedString(n.objectAs<TalkMsg>()->body)); });
    }
    std::vector<std::string> bodies(const EventLog&) { return handedOn; }
};

TEST_F(OfflineTest, ThreeInFlightAndHandedOnInListOrder)
{
    EventLog events({ "nfClientMsg23", "offlnmsgnoti" });
    loggedIn("1,2,3,4,5");
    // Five messages wait, but no more than three fetches are out at a time. Every answer frees a
    // place, even one that cannot be handed on yet.
    EXPECT_EQ(writtenOfType("OfflineMsg").size(), 3u);
    serverSends(answer(2, "two"));
    // Message 2 is held back because 1, which stands before it in the list, has not been answered.
    // The answer to 1 then releases both in list order.
    EXPECT_TRUE(bodies(events).empty());
    EXPECT_EQ(writtenOfType("OfflineMsg").size(), 4u); // the fourth after the first answer
    // Nothing is acknowledged before it was handed on.
    EXPECT_TRUE(writtenOfType("ClientMsg").empty());
    serverSends(answer(1, "one"));
    EXPECT_EQ(bodies(events), (std::vector<std::string> { "one", "two" }));
    EXPECT_EQ(writtenOfType("ClientMsg").size(), 2u);
    EXPECT_EQ(events.count("offlnmsgnoti"), 1u);
    serverSends(answer(3, "three"));
    serverSends(answer(4, "four"));
    serverSends(answer(5, "five"));
    EXPECT_EQ(bodies(events), (std::vector<std::string> { "one", "two", "three", "four", "five" }));
}

// A friend request that waited for the user comes as an offline notice: it
// raises the new-friend event and holds its place in the list, but is no
// chat message of its own.
TEST_F(OfflineTest, OfflineFriendRequestIsNoChatMessage)
{
    EventLog events({ "nfClientMsg23", "newFriendIno" });
    loggedIn("1,2");
    // Written out by hand because answer() builds chat content. The type is Notice, the message is
    // empty and the request sits in the command.
    std::string request = "Type: ClientMsg\r\nFrom: 13900000002\r\nTo: 13800000001\r\nMsgType: Offline\r\nContentType: Notice\r\nMsgID: 5001"
                          "\r\nDBKey: 1\r\nSequence: "
        + fetchSequence(1) + "\r\nFromID: 22\r\nMessage: \r\nCMD: " + base64EncodeString("NewFriend:1:13900000002:22:小红") + "\r\n\r\n";
    serverSends(answer(2, "two"));
    // Message 2 came first and waits behind the request. Handling the request must free its place
    // in the list, or the chat message would stay held for good.
    serverSends(request);
    EXPECT_EQ(events.count("newFriendIno"), 1u);
    EXPECT_EQ(bodies(events), (std::vector<std::string> { "two" }));
    EXPECT_EQ(writtenOfType("ClientMsg").size(), 2u); // both acknowledged
}

TEST_F(OfflineTest, TimedOutFetchStopsHoldingOthersAndLateAnswerIsKept)
{
    EventLog events({ "nfClientMsg23", "keepalivetimeout" });
    loggedIn("1,2,3");
    serverSends(answer(2, "two"));
    serverSends(answer(3, "three"));
    EXPECT_TRUE(bodies(events).empty());
    // Answer nothing for id 1: its fetch runs out of tries.
    time.advance(19);
    EXPECT_EQ(bodies(events), (std::vector<std::string> { "two", "three" }));
    EXPECT_EQ(events.count("keepalivetimeout"), 1u);
    // The fetch is already given up, yet its answer still carries a message nobody has seen. It is
    // handed on late, out of order, and acknowledged.
    serverSends(answer(1, "one, late"));
    EXPECT_EQ(bodies(events), (std::vector<std::string> { "two", "three", "one, late" }));
    EXPECT_EQ(writtenOfType("ClientMsg").size(), 3u);
}

// A fetch that is resent can be answered twice; the message reaches the
// application once and gets one receipt, and no extra fetch goes out.
TEST_F(OfflineTest, OfflineMessageTheStoreCouldNotTakeIsNotAcknowledged)
{
    // A second observer beside the one from the set-up: the body "lost" is still recorded as
    // handed on, but its storing is made to fail.
    scope.observe("nfClientMsg23", [&](const platform::Notification& n) {
        if (fixedString(n.objectAs<TalkMsg>()->body) == "lost")
            ++storeFailures;
    });
    loggedIn("1,2");
    serverSends(answer(1, "lost"));
    serverSends(answer(2, "kept"));
    EXPECT_EQ(handedOn, (std::vector<std::string> { "lost", "kept" }));
    auto receipts = writtenOfType("ClientMsg");
    // One failure must not affect its neighbour: "kept" is acknowledged as 5002, while 5001 gets
    // no receipt.
    ASSERT_EQ(receipts.size(), 1u);
    EXPECT_EQ(imValue(receipts[0], "MsgID"), "5002");
}

TEST_F(OfflineTest, RefusedAnswerHoldsNothingBackAndIsNotAcknowledged)
{
    EventLog events({ "nfClientMsg23", "offlnmsgnoti" });
    loggedIn("1,2");
    std::string forged = answer(1, "forged");
    // The 17 characters are "From: " and the 11-digit number. The sender becomes the account's own
    // number, which the client refuses.
    forged.replace(forged.find("From: 13900000002"), 17, "From: 13800000001");
    serverSends(answer(2, "two"));
    // The refused answer still settles its place in the list. Otherwise "two", which arrived
    // before it, would wait for a message that never comes.
    serverSends(forged);
    EXPECT_EQ(bodies(events), (std::vector<std::string> { "two" }));
    auto receipts = writtenOfType("ClientMsg");
    ASSERT_EQ(receipts.size(), 1u);
    EXPECT_EQ(imValue(receipts[0], "MsgID"), "5002");
}

TEST_F(OfflineTest, RepeatedAnswerIsHandedOnOnce)
{
    // Ids in the lists start at 1, so 0 is free to stand for "let the time run out" among the
    // steps.
    constexpr int kTimeOut = 0;
    struct Case {
        const char* name;
        const char* list;
        std::vector<int> steps; // ids answered in order; kTimeOut lets every fetch run out
        std::vector<std::string> bodies;
    };
    // The repeat comes at three different moments: after the message was handed on, while it is
    // still held behind message 1, and after its fetch was given up. Each needs its own memory of
    // what was already taken.
    const Case cases[] = {
        { "answered twice after hand-on", "1,2", { 1, 1, 2 }, { "m1", "m2" } },
        { "answered twice while held back", "1,2", { 2, 2, 1 }, { "m1", "m2" } },
        { "late answer after a time-out, twice", "1", { kTimeOut, 1, 1 }, { "m1" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The observer keeps adding to this list over all rows, so it has to be emptied before the
        // next login.
        handedOn.clear();
        loggedIn(c.list);
        for (int step : c.steps) {
            if (step == kTimeOut)
                time.advance(19);
            else
                serverSends(answer(static_cast<uint64_t>(step), "m" + std::to_string(step)));
        }
        EXPECT_EQ(handedOn, c.bodies);
        EXPECT_EQ(writtenOfType("ClientMsg").size(), c.bodies.size()); // one receipt each
        // Using a set folds the resends of one fetch into one entry. What remains is the number of
        // different fetches, so a repeated answer that triggered another fetch would show up.
        std::set<std::string> fetched; // resends of a fetch keep its Sequence
        for (const auto& text : writtenOfType("OfflineMsg"))
            fetched.insert(imValue(text, "Sequence"));
        // Commas plus one gives the number of ids: "1,2" has one comma and two ids.
        size_t ids = static_cast<size_t>(std::count(c.list, c.list + std::strlen(c.list), ',')) + 1;
        EXPECT_EQ(fetched.size(), ids);
    }
}
