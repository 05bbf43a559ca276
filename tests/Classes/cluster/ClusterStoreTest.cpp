// The group database, the packed member list, the group list with its
// names and titles, and the command texts and local tips.
#include "Classes/cluster/ClusterCmdMessage.h"
#include "Classes/cluster/ClusterDB.h"
#include "Classes/cluster/ClusterList.h"
#include "Classes/friends/FriendList.h"
#include "Classes/shell/GlobalSettings.h"
#include "platform/foundation/Paths.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace murrex {
namespace {

TalkMsg groupMessage(uint32_t group, const char* from, uint64_t id, const char* body, int64_t tick = 100)
{
    TalkMsg m {};
    m.type = TalkMsgTypeCluster;
    m.clusterId = group;
    setFixedText(m.from, from);
    m.msgId = id;
    m.tick = tick;
    setFixedText(m.body, body);
    return m;
}

class ClusterStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::setDataRoot(m_dir.path());
        setGlobalSettingsDefaults(g_settings);
        setFixedText(g_settings.account, "13800000001");
        g_settings.userId = 100001;
        ClusterList::resetShared();
        ClusterDB::resetShared();
    }
    void TearDown() override
    {
        ClusterList::resetShared();
        ClusterDB::resetShared();
    }
    test::TempDir m_dir;
};

TEST_F(ClusterStoreTest, MembersSurvivePackingWithAwkwardNames)
{
    std::vector<ClusterMember> members = {
        makeClusterMember("13800000001", "小明", "http://h/a.png", 100001),
        makeClusterMember("13800000002", "A#,B%23 C", "http://h/x.png?a=1#frag,2", 100002),
        makeClusterMember("user#1,x", "😀emoji", "", 0),
        makeClusterMember("13800000004", "", "100%", 4294967295u),
    };
    std::string packed = packClusterMembers(members);
    auto back = unpackClusterMembers(packed);
    ASSERT_EQ(back.size(), members.size());
    for (size_t i = 0; i < members.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(fixedText(back[i].username), fixedText(members[i].username));
        EXPECT_EQ(fixedText(back[i].name), fixedText(members[i].name));
        EXPECT_EQ(fixedText(back[i].faceUrl), fixedText(members[i].faceUrl));
        EXPECT_EQ(back[i].userid, members[i].userid);
    }
    EXPECT_EQ(packClusterMembers({}), "");
    EXPECT_TRUE(unpackClusterMembers("").empty());
    // Pieces of other than four parts are skipped.
    EXPECT_EQ(unpackClusterMembers("a#b,,x#5aCP#u#7,").size(), 1u);
}

TEST_F(ClusterStoreTest, AFileOfTheOldLayoutKeepsItsRows)
{
    auto file = m_dir / "old.sqlite3";
    std::filesystem::copy_file(test::testDataDir() / "cluster" / "old-layout.sqlite3", file);
    ClusterDB db(file);
    ASSERT_TRUE(db.isOpen());
    auto groups = db.GetClusterList();
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].clusterId, 12u); // reverse of the table's order
    EXPECT_EQ(fixedText(groups[0].name), "周末爬山");
    EXPECT_TRUE(groups[0].recvMsg);
    EXPECT_FALSE(groups[0].hidden);
    ASSERT_EQ(groups[0].members.size(), 2u);
    EXPECT_EQ(fixedText(groups[0].members[1].name), "A#,B");
    EXPECT_EQ(fixedText(groups[0].members[1].faceUrl), "http://h/b.png");
    EXPECT_EQ(groups[0].members[1].userid, 100002u);
    EXPECT_FALSE(groups[1].recvMsg);
    EXPECT_TRUE(groups[1].members.empty());

    auto talk = db.GetTalkMsg(12);
    ASSERT_EQ(talk.size(), 2u); // the stored command is left out
    EXPECT_EQ(fixedText(talk[0].body), "早上好");
    EXPECT_EQ(talk[1].msgId, 1003u);
    EXPECT_EQ(talk[1].status, 4);
    EXPECT_EQ(db.GetUnReadTalks(), 3);
    EXPECT_EQ(db.GetUnkownClusterMsg(30).size(), 1u);
    // Writing keeps working on the old file.
    db.AddTalkMsg(groupMessage(12, "13800000002", 1004, "到了"));
    EXPECT_EQ(db.GetTalkMsg(12).size(), 3u);
}

TEST_F(ClusterStoreTest, MessagesConversationsAndParkedRows)
{
    ClusterDB db(m_dir / "c.sqlite3");
    ASSERT_TRUE(db.isOpen());
    EXPECT_EQ(std::filesystem::status(m_dir / "c.sqlite3").permissions() & std::filesystem::perms::all,
        std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_EQ(db.GetUnReadTalks(), 0);
    EXPECT_EQ(db.GetTalkMsgStatus(5, 1), 0);

    TalkMsg quote = groupMessage(5, "13800000002", 1, "it's \"quoted\"; DROP TABLE TALKMSG;--");
    db.AddTalkMsg(quote);
    db.AddTalkMsg(quote);
    EXPECT_TRUE(db.IsMsgRepeat(quote));
    EXPECT_EQ(db.GetTalkMsg(5).size(), 2u); // no uniqueness: callers ask IsMsgRepeat first
    // Ids are each sender's own counter: another member's message with the
    // same id, or the same id in another group, is new.
    EXPECT_FALSE(db.IsMsgRepeat(groupMessage(5, "13800000001", 1, "我也到了")));
    EXPECT_FALSE(db.IsMsgRepeat(groupMessage(6, "13800000002", 1, "别的群")));
    db.AddTalkMsg(groupMessage(5, "13800000002", 2, "")); // empty bodies are never stored
    EXPECT_EQ(db.GetTalkMsg(5).size(), 2u);
    db.SetTalkMsgStatus(5, 1, ChatMessageStatusRead);
    EXPECT_EQ(db.GetTalkMsgStatus(5, 1), ChatMessageStatusRead);
    std::string longText(2000, 'x');
    longText += "'";
    db.UpdateTalkMsgMessage(longText, 5, 1);
    auto byId = db.GetTalkMsgByMsgid(1);
    ASSERT_TRUE(byId);
    EXPECT_EQ(fixedText(byId->body).size(), sizeof(TalkMsg::body) - 1);
    db.DelTalkMsg(5, 1);
    EXPECT_TRUE(db.GetTalkMsg(5).empty());

    // Conversation rows: counting and not counting.
    db.AddRecentTalk(groupMessage(5, "a", 3, "one", 10), false);
    EXPECT_EQ(db.GetUnReadTalksByClusterId(5), 0);
    db.AddRecentTalk(groupMessage(5, "a", 4, "two", 11), true);
    db.AddRecentTalk(groupMessage(6, "a", 5, "three", 12), true);
    db.AddRecentTalk(groupMessage(5, "a", 6, "four", 13), false);
    EXPECT_EQ(db.GetUnReadTalksByClusterId(5), 1);
    EXPECT_EQ(db.GetUnReadTalks(), 2);
    EXPECT_EQ(db.GetUnReadClusterCount(), 2);
    auto rows = db.GetRecentTalks();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].uid, 5u);
    EXPECT_EQ(fixedText(rows[0].content), "four");
    EXPECT_EQ(db.GetUnReadClusterList().front().at("type"), "MultiTalk");
    db.ClearRecentTalk(5);
    EXPECT_EQ(db.GetUnReadTalks(), 1);
    db.DeleteRecentTalk(6);
    EXPECT_EQ(db.GetRecentTalks().size(), 1u);

    // Parked messages come out once, oldest first.
    db.AddUnkownClusterMsg(groupMessage(9, "b", 20, "first"));
    db.AddUnkownClusterMsg(groupMessage(9, "b", 21, "second"));
    db.AddUnkownClusterMsg(groupMessage(8, "b", 22, "other"));
    auto parked = db.GetUnkownClusterMsg(9);
    ASSERT_EQ(parked.size(), 2u);
    EXPECT_EQ(fixedText(parked[0].body), "first");
    EXPECT_EQ(parked[0].type, TalkMsgTypeCluster);
    EXPECT_TRUE(db.GetUnkownClusterMsg(9).empty());
    EXPECT_EQ(db.GetUnkownClusterMsg(8).size(), 1u);
}

TEST_F(ClusterStoreTest, WithoutAConnectionEverythingIsEmpty)
{
    ClusterDB db(m_dir / "no" / "such" / "folder" / "c.sqlite3");
    EXPECT_FALSE(db.isOpen());
    db.AddTalkMsg(groupMessage(1, "a", 1, "x"));
    EXPECT_TRUE(db.GetTalkMsg(1).empty());
    EXPECT_TRUE(db.GetClusterList().empty());
    EXPECT_EQ(db.GetUnReadTalks(), 0);
    EXPECT_FALSE(db.GetTalkMsgByMsgid(1));
}

TEST_F(ClusterStoreTest, TheListHandsOutCopiesAndStoresWhatItRemoves)
{
    ClusterDB db(m_dir / "c.sqlite3");
    ClusterInfo stored;
    stored.clusterId = 40;
    db.AddCluster(stored);
    ClusterList list(&db);
    EXPECT_EQ(list.Count(), 1);
    EXPECT_FALSE(list.GetAt(-1));
    EXPECT_FALSE(list.GetAt(1));
    ClusterInfo a = list.CreateCluster(41);
    EXPECT_TRUE(a.hidden);
    EXPECT_TRUE(a.recvMsg);
    list.CreateCluster(41);
    EXPECT_EQ(list.Count(), 2);
    list.update(41, [](ClusterInfo& c) { setFixedText(c.name, "新名"); });
    EXPECT_EQ(fixedText(a.name), ""); // a copy
    EXPECT_EQ(fixedText(list.FindCluster(41)->name), "新名");
    // Only a listed group touches the database.
    ClusterInfo other;
    other.clusterId = 50;
    db.AddCluster(other);
    list.RemoveCluster(50);
    EXPECT_EQ(db.GetClusterList().size(), 2u);
    list.RemoveCluster(40);
    EXPECT_EQ(db.GetClusterList().size(), 1u);
    EXPECT_FALSE(list.FindCluster(40));
}

TEST_F(ClusterStoreTest, TitlesAndMemberNames)
{
    auto group = [](const char* name, std::vector<const char*> members) {
        ClusterInfo c;
        c.clusterId = 3;
        setFixedText(c.name, name);
        for (const char* m : members)
            c.members.push_back(makeClusterMember("x", m, "", 0));
        return c;
    };
    struct Case { ClusterInfo info; const char* title; };
    for (const Case& c : { Case { group("ABCDEFG", { "a", "b", "c" }), "ABCDEF...(3人)" },
             Case { group("", { "A", "B", "C", "D" }), "A,B,C,...(4人)" },
             Case { group("", {}), "...(0人)" },
             Case { group("周末爬山小分队", { "a" }), "周末爬山小分...(1人)" },
             Case { group("😀😀😀😀", { "a" }), "😀😀😀...(1人)" },
             Case { group("ABCDEF", { "a" }), "ABCDEF...(1人)" } }) {
        EXPECT_EQ(clusterListTitle(c.info), c.title);
    }

    FriendList roster;
    FriendInfo* hong = roster.CreateFriend("13800000002", false);
    setFixedText(hong->showName, "小红");
    FriendInfo* outsider = roster.CreateFriend("13800000009", false);
    setFixedText(outsider->showName, "老九");
    ClusterInfo g;
    g.clusterId = 7;
    g.members = { makeClusterMember("13800000001", "我自己", "", 1), makeClusterMember("13800000002", "hong", "", 2),
        makeClusterMember("13800000003", "阿刚", "", 3) };
    ClusterList::shared().put(g);
    struct Name { uint32_t group; const char* user; const char* shown; };
    for (const Name& n : { Name { 0, "13800000002", "" }, Name { 7, "13800000001", "我" }, Name { 7, "13800000002", "小红" },
             Name { 7, "13800000003", "阿刚" }, Name { 7, "13800000009", "老九" }, Name { 7, "13800000099", "" },
             Name { 99, "13800000003", "" } }) {
        EXPECT_EQ(clusterMemberDisplayName(n.group, n.user), n.shown) << n.user;
    }
    EXPECT_EQ(clusterHeadOwner(12), "c12");
}

TEST_F(ClusterStoreTest, CommandTextsAndTips)
{
    EXPECT_EQ(ClusterCmdText::Create(), "CMD[[ClusterCreate]]");
    EXPECT_EQ(ClusterCmdText::Dismiss(), "CMD[[ClusterDismiss]]");
    EXPECT_EQ(ClusterCmdText::UpdateName("13800000001", 100001, "周末"), "CMD[[ClusterName:13800000001:100001:周末]]");
    EXPECT_EQ(ClusterCmdText::UpdateName("13800000001", 100001, ""), "CMD[[ClusterName:13800000001:100001:]]");
    // A ":" inside a name would split it at the receivers.
    EXPECT_EQ(ClusterCmdText::UpdateName("a", 1, "x:y"), "CMD[[ClusterName:a:1:x：y]]");
    EXPECT_EQ(ClusterCmdText::Invite("a", 1, "小红、阿刚"), "CMD[[ClusterInvite:a:1:小红、阿刚]]");
    EXPECT_EQ(ClusterCmdText::Delete("13800000003", 100003), "CMD[[ClusterRemove:13800000003:100003]]");
    EXPECT_LE(ClusterCmdText::UpdateName("a", 1, std::string(600, 'n')).size(), 254u);
    EXPECT_LE(ClusterCmdText::Invite("a", 1, std::string(900, 'n')).size(), 511u);
    EXPECT_TRUE(ClusterCmdText::Invite("a", 1, std::string(900, 'n')).ends_with("]]"));

    std::vector<std::pair<std::string, std::string>> sent;
    ClusterCmdMessage::setSender([&](const std::string& to, const std::string& body) { sent.emplace_back(to, body); });
    ClusterCmdMessage::UpdateName(12, "新名");
    ClusterCmdMessage::setSender({});
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].first, "12");
    EXPECT_EQ(sent[0].second, "CMD[[ClusterName:13800000001:100001:新名]]");

    ClusterDB db(m_dir / "c.sqlite3");
    db.AddRecentTalk(groupMessage(12, "x", 1, "earlier", 5), true);
    ClusterCmdMessage::AddClusterTip(12, "你将阿刚移出群聊", false, db);
    EXPECT_EQ(db.GetUnReadTalksByClusterId(12), 1);
    EXPECT_EQ(fixedText(db.GetRecentTalks()[0].content), "你将阿刚移出群聊");
    ClusterCmdMessage::AddClusterTip(12, "tip", true, db);
    EXPECT_EQ(db.GetUnReadTalksByClusterId(12), 2);
    auto talk = db.GetTalkMsg(12);
    ASSERT_EQ(talk.size(), 2u);
    EXPECT_EQ(fixedText(talk[0].body), "+ClusterTip+:你将阿刚移出群聊");
    EXPECT_EQ(talk[0].msgId, 0u);
    EXPECT_EQ(fixedText(talk[0].from), "13800000001");
}

}
}
