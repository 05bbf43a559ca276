#include "tests/Classes/im/ImClientFixture.h"

using namespace murrex;
using namespace murrex::im;
using namespace murrex::im::test;

TEST_F(ImClientTest, BulletinsShowOnceAndAdvertsRespectPushSetting)
{
    EventLog events({ "nfBulletin" });
    loggedIn();
    takeWritten();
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
    serverSends(bulletin(13, "1"));
    EXPECT_EQ(events.count("nfBulletin"), 1u);
    EXPECT_EQ(g_settings.lastBulletinId, 13);
    g_settings.pushOn = 1;
    serverSends(bulletin(14, "1"));
    EXPECT_EQ(events.count("nfBulletin"), 2u);
}

TEST_F(ImClientTest, OnlineStatusIsAppliedBothWays)
{
    EventLog events({ "nfUserStatus" });
    friends[kPeer] = 0;
    loggedIn();
    takeWritten();
    serverSends("Type: ServerMsg\r\nSeqServer: 5\r\nSubType: OnlineStatus\r\nBuddyName: 13900000002\r\nStatus: 2\r\n\r\n");
    EXPECT_EQ(friends[kPeer], 1);
    serverSends("Type: ServerMsg\r\nSeqServer: 6\r\nSubType: OnlineStatus\r\nBuddyName: 13900000002\r\nStatus: 0\r\n\r\n");
    EXPECT_EQ(friends[kPeer], 0);
    EXPECT_EQ(events.count("nfUserStatus"), 2u);
    serverSends("Type: ServerMsg\r\nSeqServer: 7\r\nSubType: OnlineStatus\r\nBuddyName: 13111111111\r\nStatus: 1\r\n\r\n");
    EXPECT_EQ(events.count("nfUserStatus"), 2u);
    auto answers = writtenOfType("ServerMsg");
    ASSERT_EQ(answers.size(), 3u);
    EXPECT_EQ(answers[0], "Type: ServerMsg\r\nFrom: 13800000001\r\nSessionKey: sk-1\r\nSeqServer: 5\r\nMsgType: OnlineStatusAck\r\n\r\n");
}

TEST_F(ImClientTest, KickOffOnlyForTheCurrentSession)
{
    EventLog events({ "Kickoff01" });
    loggedIn();
    serverSends("Type: KickOff\r\nSessionKey: old\r\n\r\n");
    EXPECT_EQ(events.count("Kickoff01"), 0u);
    serverSends("Type: kickoff\r\nSessionKey: sk-1\r\n\r\n");
    EXPECT_EQ(events.count("Kickoff01"), 1u);
}

TEST_F(ImClientTest, LogCommandsAreAnsweredAndCheckedForTheAccount)
{
    EventLog events({ "nfServerGetLog" });
    std::pair<std::string, std::string> logInfo;
    services.writeLogInfo = [&](const std::string& type, const std::string& level) { logInfo = { type, level }; };
    client = std::make_unique<IMProtocol>(services, links.factory());
    loggedIn();
    takeWritten();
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
    serverSends("Type: GetLog\r\nUserName: 13800000001\r\nSequence: 11\r\n\r\n");
    EXPECT_EQ(events.count("nfServerGetLog"), 1u);
    EXPECT_EQ(writtenOfType("GetLogAck").size(), 2u);
}

TEST_F(ImClientTest, TypingTransfers)
{
    EventLog events({ "nftalkviewPeerInput" });
    loggedIn();
    auto transfer = [](const std::string& cmd) {
        return "Type: ClientTransfer\r\nFrom: 13900000002\r\nTo: 13800000001\r\nCMD: " + base64EncodeString(cmd) + "\r\n\r\n";
    };
    serverSends(transfer("MsgInput:1:Stop"));
    ASSERT_EQ(events.count("nftalkviewPeerInput"), 1u);
    auto* dict = std::any_cast<ImDictionary>(&events.last("nftalkviewPeerInput")->object);
    EXPECT_EQ(*dict, (ImDictionary { { "input", "Stop" }, { "media", "Text" }, { "peer", kPeer } }));
    serverSends(transfer("MsgInput:2:Start"));
    EXPECT_EQ(std::any_cast<ImDictionary>(&events.last("nftalkviewPeerInput")->object)->at("media"), "Audio");
    serverSends(transfer("MsgInput:3:Start"));
    serverSends(transfer("msginput:1:Start"));
    EXPECT_EQ(events.count("nftalkviewPeerInput"), 2u);

    takeWritten();
    int32_t before = client->sequence();
    client->SendClientTransfer(kPeer, "MsgInput:1:Start");
    auto sent = writtenOfType("ClientTransfer");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(client->sequence(), before + 1);
    EXPECT_FALSE(client->comm().sendList().contains(before));
}

TEST_F(ImClientTest, LoginDateRecord)
{
    EventLog events({ "nfLoginDate12" });
    loggedIn();
    serverSends("Type: LoginDate\r\nUserName: 13800000001\r\nDate: 2026-12-13 08:00:00 and a long tail\r\n\r\n");
    auto* record = *std::any_cast<const LoginDateRecord*>(&events.last("nfLoginDate12")->object);
    EXPECT_EQ(fixedText(record->userName), kMe);
    EXPECT_EQ(fixedText(record->date), "2026-12-13 08:00:00");
}
