// The roster page and member-badge readers on fixtures whose user names are
// enciphered under the signed-in account's key, as the service sends them.
#include "Classes/friends/AddValueServicesXmlParser.h"
#include "Classes/friends/FriendInfoListXmlParser.h"
#include "Classes/friends/FriendList.h"
#include "Classes/friends/FriendPic.h"
#include "Classes/friends/FriendsHooks.h"
#include "Classes/friends/NewFriendNoticeStore.h"

#include "Classes/shell/GlobalSettings.h"
#include "Classes/storage/DB.h"
#include "Classes/webapi/AccountCredentials.h"
#include "Classes/webapi/AccountKey.h"
#include "platform/foundation/File.h"
#include "platform/foundation/NotificationCenter.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

namespace murrex {
namespace {

// Feeds canned replies to the readers and checks what comes out in three places: the returned
// array, the in-memory roster and the database. The test class signs one account in, and that has
// to come before any reply text is built, since the numbers are enciphered and read back under
// that account. parse() runs one reader per call against the same roster and database, so a later
// call in a test sees what an earlier one left. The later tests go on to the badge merge, the
// album and gift lists and the storing of new-friend notices.
constexpr const char* kMe = "13800000000";

// A fixture with every "{number}" replaced by that number enciphered.
std::string fixture(const std::string& name)
{
    // A file that cannot be opened gives an empty text here and no error, so it shows up as a
    // wrong count in the test that asked for it.
    std::ifstream in(test::testDataDir() / "friends" / name);
    std::stringstream text;
    text << in.rdbuf();
    std::string raw = text.str();
    std::regex placeholder(R"(\{(\d+)\})");
    std::string out;
    // The iterators point into raw, so it has to be a named string that outlives the loop. Text
    // between matches is copied as it stands. For "a{12}b" the match is at 1 with length 4: "a" is
    // copied, "12" enciphered, last becomes 5, and the return adds "b".
    auto begin = std::sregex_iterator(raw.begin(), raw.end(), placeholder);
    size_t last = 0;
    for (auto it = begin; it != std::sregex_iterator(); ++it) {
        out += raw.substr(last, static_cast<size_t>(it->position()) - last);
        out += encryptWithAccountKey((*it)[1].str());
        last = static_cast<size_t>(it->position() + it->length());
    }
    return out + raw.substr(last);
}

class FriendParsersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // fixture() enciphers under this account and the readers decipher under it, so both ends
        // need the same credentials in place.
        setCredentialsSource([] { return AccountCredentials { kMe, "pass" }; });
        setGlobalSettingsDefaults(g_settings);
        setFixedText(g_settings.account, kMe);
        m_roster.setRosterCompleteSource([] { return true; });
        // One number has an address-book name. The others get an empty string, so the names from
        // the reply stay visible in their records.
        friendsHooks().addressBookName = [](const std::string& number) {
            return number == "13900000004" ? std::string("通讯录的名字") : std::string();
        };
        m_settings.setOwnAccount(kMe);
        m_db = std::make_unique<DB>(DBOptions { m_dir / "murrex.sqlite3", "1", &m_settings });
    }
    void TearDown() override
    {
        // The hooks and the credentials source belong to the whole process and would carry over
        // into the next test.
        friendsHooks() = {};
        setCredentialsSource({});
    }
    std::vector<FriendInfo*> parse(const std::string& reply, int type)
    {
        FriendInfoListXmlParser parser(m_roster, m_db.get());
        parser.BSInitParser(reply, type);
        // The count dies with the local parser and is copied out first. The returned pointers are
        // read after the parser is gone, so they must point at records that outlive it.
        m_buddies = parser.buddyCount();
        return parser.getAllServerArray();
    }

    // Members are destroyed from the bottom up: the database goes before the settings object it
    // points to and before the folder that holds its file.
    test::TempDir m_dir;
    MemoryDBSettings m_settings;
    std::unique_ptr<DB> m_db;
    FriendList m_roster;
    int m_buddies { 0 };
};

TEST_F(FriendParsersTest, FriendPageSkipsOwnEmptyAndWaitingEntries)
{
    // The last check of this test depends on this value: with a count of 3, as in
    // LaterLoginsStoreEachRecordAddedOrUpdated, the same page does write rows.
    g_settings.loginCount = 1;
    auto records = parse(fixture("list-page.xml"), FriendInfoListXmlParser::kFriendList);
    // The buddy count is not the size of the array: it stays at 6 although three entries are
    // dropped.
    EXPECT_EQ(m_buddies, 6);
    ASSERT_EQ(records.size(), 3u);

    EXPECT_EQ(fixedText(records[0]->username), "13900000001");
    EXPECT_EQ(fixedText(records[0]->showName), "小王");
    EXPECT_EQ(fixedText(records[0]->nickName), "小王");
    EXPECT_EQ(records[0]->uid, 101u);
    EXPECT_EQ(fixedText(records[0]->faceUrl), "http://h.example/1.jpg");
    EXPECT_EQ(fixedText(records[0]->signature), "你好 & 再见");
    EXPECT_TRUE(records[0]->markInteger1);
    EXPECT_FALSE(records[0]->stranger);

    EXPECT_EQ(fixedText(records[1]->showName), "102") << "no name: the user id is shown";
    EXPECT_FALSE(records[1]->markInteger1) << "a missing hidden_mobile counts as 0";

    EXPECT_EQ(fixedText(records[2]->showName), "通讯录的名字") << "the address-book name wins";
    EXPECT_EQ(fixedText(records[2]->nickName), "通讯录里有");
    EXPECT_EQ(records[2]->states, 2);

    EXPECT_EQ(m_roster.FindFriendByPhoneNumber(kMe), nullptr);
    EXPECT_EQ(m_roster.FindFriendByPhoneNumber("13900000003"), nullptr);
    EXPECT_EQ(m_db->GetFriendsCount(), 0) << "the first login stores nothing from the parser";
}

TEST_F(FriendParsersTest, StrangerListKeepsWaitingEntriesAsStrangers)
{
    auto records = parse(fixture("list-page.xml"), FriendInfoListXmlParser::kStrangerList);
    // The same page read as a stranger list gives one record more, 3 + 1 = 4: the waiting entry
    // 13900000003 is kept and stands at index 2.
    ASSERT_EQ(records.size(), 4u);
    for (FriendInfo* record : records)
        EXPECT_TRUE(record->stranger);
    EXPECT_EQ(fixedText(records[2]->username), "13900000003");
}

TEST_F(FriendParsersTest, LaterLoginsStoreEachRecordAddedOrUpdated)
{
    g_settings.loginCount = 3;
    FriendInfo existing {};
    setFixedText(existing.username, "13900000001");
    setFixedText(existing.showName, "旧名字");
    setFixedText(existing.remarkName, "备注留下");
    m_db->AddFriendRecord(existing);
    parse(fixture("list-page.xml"), FriendInfoListXmlParser::kFriendList);
    // The record is both key and result: the user name is set, and FindFriendInfo fills in the
    // rest. It is used again below with another name.
    FriendInfo row {};
    setFixedText(row.username, "13900000001");
    ASSERT_TRUE(m_db->FindFriendInfo(row));
    EXPECT_EQ(fixedText(row.showName), "小王");
    EXPECT_EQ(fixedText(row.remarkName), "备注留下") << "an update keeps what the page does not carry";
    setFixedText(row.username, "13900000002");
    EXPECT_TRUE(m_db->FindFriendInfo(row));
    // One row existed and three records were stored: 13900000001 updates its row and two are
    // added, so the table holds 3 rows, not 4.
    EXPECT_EQ(m_db->GetFriendsCount(), 3);
}

TEST_F(FriendParsersTest, DamagedOrEmptyRepliesGiveEmptyLists)
{
    EXPECT_TRUE(parse("", 0).empty());
    EXPECT_TRUE(parse("not xml at all <<<", 0).empty());
    // A reply with an error code and no entries looks the same to the caller as no reply at all.
    EXPECT_TRUE(parse("<root><retVal>3</retVal></root>", 0).empty());
}

TEST_F(FriendParsersTest, BadgeReplyDefaultsAndKeepsRecordsBeforeAnError)
{
    AddValueServicesXmlParser parser;
    parser.BSInitParser(fixture("badges.xml"));
    const auto& badges = parser.getAllServerArray();
    ASSERT_EQ(badges.size(), 4u) << "the unclosed last element is lost, the four before it kept";
    EXPECT_EQ(fixedText(badges[0].userName), "13900000001");
    EXPECT_EQ(fixedText(badges[0].memberRed), "1");
    EXPECT_EQ(fixedText(badges[0].photo), "1");
    EXPECT_EQ(badges[0].memberYellow, 3);
    EXPECT_EQ(badges[0].vip, 1);
    EXPECT_EQ(fixedText(badges[1].memberRed), "0");
    EXPECT_EQ(fixedText(badges[1].memberBlue), "0");
    EXPECT_EQ(fixedText(badges[1].photo), "0");
    EXPECT_EQ(badges[1].vip, 0);
    EXPECT_EQ(fixedText(badges[2].userName), "not-a-cipher") << "a name in the clear passes through";

    // The roster gets one of the listed names and the merge must not create the others, so their
    // badges have nowhere to go.
    FriendInfo* buddy = m_roster.CreateFriend("13900000001", false);
    FriendInfo row {};
    setFixedText(row.username, "13900000001");
    m_db->AddFriendRecord(row);
    // The result counts badge records applied, not friends. They are applied in order: the first
    // one carries memberRed "1", and the friend ends with "0".
    EXPECT_EQ(applyMemberBadges(badges, m_roster, m_db.get()), 2) << "the listed roster friend twice, nobody else";
    EXPECT_EQ(m_roster.FindFriendByPhoneNumber("not-a-cipher"), nullptr);
    EXPECT_EQ(fixedText(buddy->memberBlue), "1") << "the later record wins";
    EXPECT_EQ(fixedText(buddy->memberRed), "0");
    ASSERT_TRUE(m_db->FindFriendInfo(row));
    EXPECT_EQ(fixedText(row.memberBlue), "1");
}

TEST(FriendPageRepliesTest, AlbumAndGiftListsSkipIncompleteEntries)
{
    auto pictures = parseFriendPicList(R"(<?xml version="1.0"?><root><retVal>0</retVal>
        <pic id="7" thumb="http://h/t7" large="http://h/l7" desc="海边" praise="3" egg="1"/>
        <pic id="" thumb="http://h/t8"/>
        <pic id="9"/>
        <pic id="10" thumb="http://h/t10"/>
        <pic id="11" thumb="http://h/t11")");
    ASSERT_EQ(pictures.size(), 4u) << "the unclosed last one is dropped";
    EXPECT_EQ(pictures[0].picId, 7);
    EXPECT_EQ(pictures[0].picDesc, "海边");
    EXPECT_EQ(pictures[0].picPraise, 3);
    EXPECT_EQ(pictures[0].picEgg, 1);
    // An id that is empty reads as 0 and the picture is kept.
    EXPECT_EQ(pictures[1].picId, 0);
    EXPECT_EQ(pictures[2].picThumb, "") << "a picture without addresses stays, shown by its placeholder";
    EXPECT_EQ(pictures[3].picLarge, "");
    EXPECT_EQ(friendPicThumbKey("13800000002", pictures[0]), "138000000027small");

    auto gifts = parseGiftList(R"(<root><gift id="1" num="4" money="20" image="http://h/g1" name="玫瑰"/>
        <gift id="2"/><gift num="3"/><gift id="5" num="x"/></root>)");
    // Two of the four gifts are dropped, one without a num and one without an id. A num that is
    // there but is no number keeps its gift, with a count of 0.
    ASSERT_EQ(gifts.size(), 2u);
    EXPECT_EQ(gifts[0]._giftCount, 4);
    EXPECT_EQ(gifts[0]._giftPrice, 20);
    EXPECT_EQ(*gifts[0]._giftName, "玫瑰");
    EXPECT_EQ(gifts[1]._giftID, 5);
    EXPECT_EQ(gifts[1]._giftCount, 0);
    EXPECT_TRUE(parseGiftList("").empty());
}

TEST_F(FriendParsersTest, NewFriendNoticesKeepRowsAndRosterRecords)
{
    int changed = 0;
    // The scope is declared after the counter that its handler writes, so it is destroyed first
    // and no notification can reach a dead variable.
    platform::ObserverScope observers;
    observers.observe("fjkek5746nnmmm", [&](const platform::Notification& n) { changed += n.text() == "NewFriend"; });

    // A request: a stranger's record and an unread row with the address-book name.
    auto request = parseNewFriendNotice("NewFriend:1:13900000004:44:小张");
    FriendInfo* info = storeNewFriendNotice(*request, m_roster, *m_db, 1700000000, false, "通讯录的名字");
    ASSERT_NE(info, nullptr);
    EXPECT_TRUE(info->stranger);
    EXPECT_EQ(info->uid, 44u);
    auto rows = m_db->GetNewFriends();
    ASSERT_EQ(rows.size(), 1u);
    // The notice itself says 小张. The name passed as the last argument goes into the row instead.
    EXPECT_EQ(fixedText(rows[0].nickName), "通讯录的名字");
    EXPECT_EQ(rows[0].status, 1);
    EXPECT_EQ(rows[0].tick, 1700000000);
    EXPECT_EQ(m_db->GetUnReadNewFriends(), 1);
    EXPECT_EQ(changed, 1);

    // Accepted with a hidden number: the same record becomes a friend, no new row.
    auto accepted = parseNewFriendNotice("NewFriend:3:13900000004:44:小张");
    // The same pointer comes back: the stranger's record is changed in place, so pointers that
    // screens already hold stay good.
    EXPECT_EQ(storeNewFriendNotice(*accepted, m_roster, *m_db, 1700000100, false), info);
    EXPECT_FALSE(info->stranger);
    EXPECT_TRUE(info->markInteger1);
    EXPECT_EQ(m_db->GetNewFriends().size(), 1u);
    EXPECT_EQ(changed, 1);
    FriendInfo stored {};
    setFixedText(stored.username, "13900000004");
    ASSERT_TRUE(m_db->FindFriendInfo(stored));
    EXPECT_FALSE(stored.stranger);

    // A request from a friend keeps the friend; a roster reload stores nothing.
    EXPECT_EQ(storeNewFriendNotice(*request, m_roster, *m_db, 1700000200, true), info);
    EXPECT_FALSE(info->stranger);
    // Null is the normal answer for a notice that names nobody, so callers have to check before
    // they use the record.
    EXPECT_EQ(storeNewFriendNotice(*parseNewFriendNotice("NewFriend:0"), m_roster, *m_db, 0, false), nullptr);
}

}
}
