/*
 * Checks the notices the service pushes outside of calls and logins: bulletins, friend status,
 * kick-offs, log commands, typing hints and login dates, and the parser for new-friend texts. Most
 * tests log in, feed one or more texts in with serverSends, and compare the posted events with the
 * answers written back. The two are separate matters: a bulletin or log command is answered even
 * when it is not shown or acted upon. Settings such as lastBulletinId and pushOn decide what is
 * posted. The parser test at the end needs no client and calls parseNewFriendNotice directly.
 */
#include "tests/Classes/im/ImClientFixture.h"

#include "Classes/im/NewFriendNotice.h"

using namespace murrex;
using namespace murrex::im;
using namespace murrex::im::test;

TEST_F(ImClientTest, BulletinsShowOnceAndAdvertsRespectPushSetting)
{
    EventLog events({ "nfBulletin" });
    loggedIn();
    takeWritten();
    // Bulletin 12 is newer than 11 and is shown; its repeat is not, since 12 has become the last
    // id by then.
    g_settings.lastBulletinId = 11;
    g_settings.pushOn = 0;
    auto bulletin = [](int id, const char* adv) {
        return "Type: Bulletin\r\nID: " + std::to_string(id) + "\r\nAdvType: " + adv + "\r\nContent: " + base64EncodeString("通知") + "\r\n\r\n";
    };
    serverSends(bulletin(12, "0"));
    serverSends(bulletin(12, "0"));
    EXPECT_EQ(events.count("nfBulletin"), 1u);
    EXPECT_EQ(events.last("nfBulletin")->text(), "通知");
    EXPECT_EQ(writtenOfType("Bulletin").size(), 2u); // every bulletin is answered
    // An advert with push off is not shown, yet its id is stored, so turning push on later does
    // not make bulletin 13 new again.
    serverSends(bulletin(13, "1"));
    EXPECT_EQ(events.count("nfBulletin"), 1u);
    EXPECT_EQ(g_settings.lastBulletinId, 13);
    g_settings.pushOn = 1;
    serverSends(bulletin(14, "1"));
    EXPECT_EQ(events.count("nfBulletin"), 2u);
}

// A status notice is always answered; it brings a known friend online,
// and "0" (or a stranger) changes nothing.
TEST_F(ImClientTest, OnlineStatusBringsFriendsOnlineOnly)
{
    // The fields before and after are the status of kPeer, also in the stranger's case, where it
    // shows that a notice for another number leaves the friend untouched.
    struct Case {
        const char* name;
        const char* buddy;
        const char* status;
        int32_t before;
        int32_t after;
        bool posted;
    };
    const Case cases[] = {
        { "status 1", kPeer, "1", 0, 1, true },
        { "any other status counts as online", kPeer, "2", 0, 1, true },
        { "status 0 leaves an online friend alone", kPeer, "0", 1, 1, false },
        { "status 0 leaves an offline friend alone", kPeer, "0", 0, 0, false },
        { "not a friend", "13111111111", "1", 0, 0, false },
    };
    loggedIn();
    int seq = 5;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new log for each case starts the count at zero.
        EventLog events({ "nfUserStatus" });
        // Sets the friend's status afresh, because the case before may have changed it.
        friends[kPeer] = c.before;
        takeWritten();
        // A different number per case proves that the answer repeats the SeqServer of its own
        // notice.
        std::string seqServer = std::to_string(seq++);
        serverSends("Type: ServerMsg\r\nSeqServer: " + seqServer + "\r\nSubType: OnlineStatus\r\nBuddyName: " + c.buddy + "\r\nStatus: "
            + c.status + "\r\n\r\n");
        EXPECT_EQ(friends[kPeer], c.after);
        EXPECT_EQ(events.count("nfUserStatus"), c.posted ? 1u : 0u);
        auto answers = writtenOfType("ServerMsg");
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_EQ(answers[0], "Type: ServerMsg\r\nFrom: 13800000001\r\nSessionKey: sk-1\r\nSeqServer: " + seqServer + "\r\nMsgType: OnlineStatusAck\r\n\r\n");
    }
}

TEST_F(ImClientTest, KickOffOnlyForTheCurrentSession)
{
    EventLog events({ "Kickoff01" });
    loggedIn();
    // A kick-off that names an older session is ignored, so a late one cannot end the current
    // session. The second text shows that the Type is matched without regard to case.
    serverSends("Type: KickOff\r\nSessionKey: old\r\n\r\n");
    EXPECT_EQ(events.count("Kickoff01"), 0u);
    serverSends("Type: kickoff\r\nSessionKey: sk-1\r\n\r\n");
    EXPECT_EQ(events.count("Kickoff01"), 1u);
}

TEST_F(ImClientTest, LogCommandsAreAnsweredAndCheckedForTheAccount)
{
    EventLog events({ "nfServerGetLog" });
    std::pair<std::string, std::string> logInfo;
    // The callback goes into services first, and the client is then built again from them, before
    // the login.
    services.writeLogInfo = [&](const std::string& type, const std::string& level) { logInfo = { type, level }; };
    client = std::make_unique<IMProtocol>(services, links.factory());
    loggedIn();
    takeWritten();
    // The command names another account: it is acknowledged, as the count of two acks below shows,
    // but the log callback is not run.
    serverSends("Type: PrintLog\r\nUserName: 13000000000\r\nLogType: 1\r\nLogLevel: 2\r\nSequence: 8\r\n\r\n");
    EXPECT_TRUE(logInfo.first.empty());
    serverSends("Type: PrintLog\r\nUserName: 13800000001\r\nLogType: 1\r\nLogLevel: 2\r\nSequence: 9\r\n\r\n");
    EXPECT_EQ(logInfo, (std::pair<std::string, std::string> { "1", "2" }));
    auto acks = writtenOfType("PrintLogAck");
    ASSERT_EQ(acks.size(), 2u);
    EXPECT_EQ(acks[1], "Type: PrintLogAck\r\nSequence: 9\r\nRetValue: Success\r\n\r\n");
    serverSends("Type: GetLog\r\nUserName: 13800000001\r\nSequence: 10\r\n\r\n");
    EXPECT_EQ(events.count("nfServerGetLog"), 1u);
    client->Sleep();
    // While the client sleeps, the command still gets its GetLogAck but posts no event.
    serverSends("Type: GetLog\r\nUserName: 13800000001\r\nSequence: 11\r\n\r\n");
    EXPECT_EQ(events.count("nfServerGetLog"), 1u);
    EXPECT_EQ(writtenOfType("GetLogAck").size(), 2u);
}

TEST_F(ImClientTest, TypingTransfers)
{
    EventLog events({ "nftalkviewPeerInput" });
    loggedIn();
    // CMD is sent base64 encoded, so the helper takes the plain command and encodes it.
    auto transfer = [](const std::string& cmd) {
        return "Type: ClientTransfer\r\nFrom: 13900000002\r\nTo: 13800000001\r\nCMD: " + base64EncodeString(cmd) + "\r\n\r\n";
    };
    // The middle part picks the media, 1 for Text and 2 for Audio, and the last part is passed on
    // as the input.
    serverSends(transfer("MsgInput:1:Stop"));
    ASSERT_EQ(events.count("nftalkviewPeerInput"), 1u);
    auto* dict = std::any_cast<ImDictionary>(&events.last("nftalkviewPeerInput")->object);
    EXPECT_EQ(*dict, (ImDictionary { { "input", "Stop" }, { "media", "Text" }, { "peer", kPeer } }));
    serverSends(transfer("MsgInput:2:Start"));
    EXPECT_EQ(std::any_cast<ImDictionary>(&events.last("nftalkviewPeerInput")->object)->at("media"), "Audio");
    // Neither of these two posts anything: 3 is no known media, and the command word is matched
    // with its exact case, unlike the Type of a kick-off.
    serverSends(transfer("MsgInput:3:Start"));
    serverSends(transfer("msginput:1:Start"));
    EXPECT_EQ(events.count("nftalkviewPeerInput"), 2u);

    takeWritten();
    int32_t before = client->sequence();
    client->SendClientTransfer(kPeer, "MsgInput:1:Start");
    auto sent = writtenOfType("ClientTransfer");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(client->sequence(), before + 1);
    // The transfer uses up a sequence number but is not queued, so a lost typing hint is not sent
    // again.
    EXPECT_FALSE(client->comm().sendList().contains(before));
}

TEST_F(ImClientTest, LoginDateRecord)
{
    EventLog events({ "nfLoginDate12" });
    loggedIn();
    // The record keeps the first 19 characters, the date and time; the tail behind them is cut
    // off.
    serverSends("Type: LoginDate\r\nUserName: 13800000001\r\nDate: 2026-12-13 08:00:00 and a long tail\r\n\r\n");
    auto* record = std::any_cast<LoginDateRecord>(&events.last("nfLoginDate12")->object);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(fixedText(record->userName), kMe);
    EXPECT_EQ(fixedText(record->date), "2026-12-13 08:00:00");
}

// Every record event carries its own copy: an observer that keeps two
// events of one kind still reads the first as it was.
TEST_F(ImClientTest, RecordEventsCarryTheirOwnCopies)
{
    // Builds a chat message; extra carries either a Message or a CMD line and must end with its
    // own line end.
    auto talk = [](const std::string& extra, uint64_t msgId) {
        return "Type: ClientMsg\r\nFrom: 13900000002\r\nTo: 13800000001\r\nMsgType: Talk\r\nMsgID: " + std::to_string(msgId)
            + "\r\nSequence: 900\r\nFromID: 77\r\nTime: 1700000123\r\n" + extra + "\r\n";
    };
    // Takes the channel as a parameter, so that the two messages of a case can be told apart by
    // it.
    auto nat = [](const std::string& command, const std::string& channel, const std::string& extra = "") {
        return "Type: NAT\r\nFrom: 13900000002\r\nTo: 13800000001\r\nSequence: 321\r\nFromID: 55\r\nChannel: " + channel + "\r\nCommand: " + command
            + "\r\n" + extra + "\r\n";
    };
    using Reader = std::function<std::string(const std::any&)>;
    // The pointer form of any_cast gives null when the event does not hold a TalkMsg by value. The
    // fallback text then fails the comparison with a readable reason instead of reading through a
    // null pointer.
    auto talkBody = [](const std::any& a) { auto* r = std::any_cast<TalkMsg>(&a); return r ? fixedString(r->body) : "(not a copy)"; };
    // The texts in setup are sent before the log is made, so their events are not counted. The
    // nfNatReply case needs them: channels 31 and 32 must each have a Request before a Reply on
    // them counts.
    struct Case {
        const char* event;
        std::vector<std::string> setup;
        std::string first;
        std::string second;
        Reader read;
        std::string expected;
    };
    const Case cases[] = {
        { "nfClientMsg23", {}, talk("Message: " + base64EncodeString("first") + "\r\n", 1), talk("Message: " + base64EncodeString("second") + "\r\n", 2),
            talkBody, "first" },
        { "newFriendIno", {}, talk("CMD: " + base64EncodeString("NewFriend:1:a") + "\r\n", 3), talk("CMD: " + base64EncodeString("NewFriend:2:b") + "\r\n", 4),
            talkBody, "NewFriend:1:a" },
        { "nfNatRequest", {}, nat("Request", "11", "NatIP: 1.1.1.1\r\n"), nat("Request", "12", "NatIP: 2.2.2.2\r\n"),
            [](const std::any& a) { auto* r = std::any_cast<NatRequest>(&a); return r ? fixedString(r->serverip) : "(not a copy)"; }, "1.1.1.1" },
        { "natRinging", {}, nat("Ringing", "21"), nat("Ringing", "22"),
            [](const std::any& a) { auto* r = std::any_cast<NatRequest>(&a); return r ? fixedString(r->channel) : "(not a copy)"; }, "21" },
        { "nfNatReply", { nat("Request", "31"), nat("Request", "32") }, nat("Reply", "31", "Result: Accepted\r\n"), nat("Reply", "32", "Result: UserBusy\r\n"),
            [](const std::any& a) { auto* r = std::any_cast<NatReplyRecord>(&a); return r ? fixedString(r->channel) : "(not a copy)"; }, "31" },
        { "ntvrqst", {}, nat("VideoRequest", "41"), nat("VideoRequest", "42"),
            [](const std::any& a) { auto* r = std::any_cast<NatVideoRecord>(&a); return r ? fixedString(r->channel) : "(not a copy)"; }, "41" },
        { "nfLoginDate12", {}, "Type: LoginDate\r\nUserName: 13800000001\r\nDate: day one\r\n\r\n", "Type: LoginDate\r\nUserName: 13800000001\r\nDate: day two\r\n\r\n",
            [](const std::any& a) { auto* r = std::any_cast<LoginDateRecord>(&a); return r ? fixedString(r->date) : "(not a copy)"; }, "day one" },
    };
    loggedIn();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.event);
        for (const auto& text : c.setup)
            serverSends(text);
        EventLog events({ c.event });
        serverSends(c.first);
        serverSends(c.second);
        // Both events must be there before the first is read, since the point is that the second
        // message did not overwrite it.
        ASSERT_EQ(events.events.size(), 2u);
        EXPECT_EQ(c.read(events.events[0].object), c.expected);
    }
}

// The new-friend notice: the kind decides how many fields it needs, and
// the name is the rest of the text (colons only in an acceptance's name).
TEST(NewFriendNotice, ReadsEveryKindAndRefusesBrokenNotices)
{
    // A row gives the text, whether it parses, and the fields expected if it does. The word
    // NewFriend may stand behind other text and in any case, as in "xx
    // NEWFRIEND:2:13900000002:7:", whose name is empty. The name is what follows the fourth colon,
    // so "NewFriend:1:13800000003:123:a:b:c" gives "a:b:c". Kinds 0 to 4 are known. An empty
    // number, one of 21 digits, one with a line break, or a uid that is not a number makes the
    // parser refuse the text.
    struct Case {
        const char* body;
        bool ok;
        int type;
        const char* user;
        uint32_t uid;
        const char* nick;
    } cases[] = {
        { "NewFriend:1:13800000002:100002:小红", true, 1, "13800000002", 100002, "小红" },
        { "newfriend:1:13800000002:10002:小红", true, 1, "13800000002", 10002, "小红" },
        { "newfriend:4:13900000001:55:隐藏", true, 4, "13900000001", 55, "隐藏" },
        { "NewFriend:2:13800000002:10002:小红", true, 2, "13800000002", 10002, "小红" },
        { "xx NEWFRIEND:2:13900000002:7:", true, 2, "13900000002", 7, "" },
        { "NewFriend:0:13800000002:10002:小红", true, 0, "13800000002", 10002, "小红" },
        { "NewFriend:3:13800000002:10002:小红", true, 3, "13800000002", 10002, "小红" },
        // An acceptance's name may hold ":".
        { "NewFriend:0:13800000002:10002:红:小:姐", true, 0, "13800000002", 10002, "红:小:姐" },
        // A uid inside the number does not cut the name.
        { "NewFriend:0:13912345678:123:老王", true, 0, "13912345678", 123, "老王" },
        // The roster again: the kind alone.
        { "NewFriend:0", true, 0, "", 0, "" },
        // A request's or a joined contact's name may hold ":" too.
        { "NewFriend:1:13800000003:123:a:b:c", true, 1, "13800000003", 123, "a:b:c" },
        { "NewFriend:1:13800000002:10002:红:姐", true, 1, "13800000002", 10002, "红:姐" },
        { "NewFriend:4:13800000002:10002:10:30", true, 4, "13800000002", 10002, "10:30" },
        // Five fields at least.
        { "NewFriend:2:13800000002:10002", false, 0, "", 0, "" },
        { "NewFriend:1:13800000002", false, 0, "", 0, "" },
        // An acceptance: five or more.
        { "NewFriend:0:13800000002:10002", false, 0, "", 0, "" },
        { "NewFriend:0:", false, 0, "", 0, "" },
        // Unknown kinds, broken parts.
        { "NewFriend:5:13800000002:10002:小红", false, 0, "", 0, "" },
        { "NewFriend:9:13800000002:1:x", false, 0, "", 0, "" },
        { "NewFriend:-1:13800000002:1:x", false, 0, "", 0, "" },
        { "NewFriend:1::5:x", false, 0, "", 0, "" },
        { "NewFriend:1:13800000002:abc:x", false, 0, "", 0, "" },
        { "NewFriend:1:123456789012345678901:5:x", false, 0, "", 0, "" },
        { "NewFriend:1:1380\n0000002:5:x", false, 0, "", 0, "" },
        { "NewFriend:", false, 0, "", 0, "" },
        { "Hello:1:13800000002:10002:小红", false, 0, "", 0, "" },
        { "hello", false, 0, "", 0, "" },
    };
    for (const auto& c : cases) {
        auto notice = parseNewFriendNotice(c.body);
        // Ends the test on a mismatch, so the fields below are read only from a notice that
        // exists.
        ASSERT_EQ(notice.has_value(), c.ok) << c.body;
        // A refused text has no fields to compare, so the loop goes on to the next row.
        if (!notice)
            continue;
        EXPECT_EQ(notice->type, c.type) << c.body;
        EXPECT_EQ(notice->userName, c.user) << c.body;
        EXPECT_EQ(notice->uid, c.uid) << c.body;
        EXPECT_EQ(notice->nickName, c.nick) << c.body;
        // The bare "NewFriend:0" asks for the roster to be loaded again. With a colon added it
        // becomes an acceptance with missing fields and is refused, and a full acceptance leaves
        // the flag false.
        EXPECT_EQ(notice->reloadRoster, std::string(c.body) == "NewFriend:0") << c.body;
    }
}
