// The friends table and the friend extras.
#include "tests/Classes/storage/StorageTestSupport.h"

#include <map>

using namespace murrex;
using namespace murrex::test;

namespace {

// Takes the friend table through writes, merges, updates and deletes on m_db and reads rows back
// by user name. makeFriend builds both the records to store and the queries: FindFriendInfo looks
// up the user name in the record it is given and fills in the rest of that same record. Roster
// answers the create hook, through which GetAllFriends gets the objects it fills, so the hook has
// to be set before a load returns anyone.
FriendInfo makeFriend(std::string_view userName, std::string_view showName)
{
    FriendInfo info {};
    setFixedText(info.username, userName);
    setFixedText(info.showName, showName);
    setFixedText(info.sex, "-1");
    return info;
}

// A stand-in for the friend roster: one record per user name.
struct Roster {
    std::map<std::string, std::unique_ptr<FriendInfo>> records;
    // Finds or creates: a name asked for twice gives the same object, and its stranger flag stays
    // as the first call set it.
    FriendInfo* create(const char* userName, bool stranger)
    {
        auto& slot = records[userName];
        if (!slot) {
            slot = std::make_unique<FriendInfo>(makeFriend(userName, ""));
            slot->stranger = stranger;
        }
        return slot.get();
    }
};

}

class FriendsTable : public StoreTest { };

TEST_F(FriendsTable, FullRecordRoundTripsAndMissingUserLeavesTheRecordAlone)
{
    FriendInfo ann = makeFriend("13900000001", "Ann 'the' 安");
    // Above 2147483647, so a uid squeezed through a signed 32-bit integer on the way would not
    // come back equal.
    ann.uid = 4000000000u;
    ann.status = 1;
    ann.stranger = true;
    setFixedText(ann.signature, std::string(319, 's'));
    setFixedText(ann.faceUrl, "http://img/a.png?x='1'");
    setFixedText(ann.largeUrl, "http://img/A.png");
    ann.states = 2;
    setFixedText(ann.memberRed, "1");
    setFixedText(ann.memberBlue, "0");
    setFixedText(ann.sex, "0");
    setFixedText(ann.birthday, "25");
    setFixedText(ann.address, "北京");
    setFixedText(ann.markText1, "天蝎座");
    ann.markInteger1 = true;
    setFixedText(ann.photo, "1");
    setFixedText(ann.remarkName, "同事");
    ann.destroy = true;
    ann.memberYellow = 3;
    ann.vip = 2;
    m_db->AddFriendRecord(ann);

    // Only the user name serves as key; the -1 that makeFriend puts in sex must give way to the
    // stored 0.
    FriendInfo found = makeFriend("13900000001", "");
    ASSERT_TRUE(m_db->FindFriendInfo(found));
    // Compares every byte, so leftovers behind the end of a text would show as well.
    EXPECT_EQ(std::memcmp(&found, &ann, sizeof ann), 0);

    FriendInfo missing = makeFriend("13900000009", "keep");
    FriendInfo before = missing;
    EXPECT_FALSE(m_db->FindFriendInfo(missing));
    EXPECT_EQ(std::memcmp(&missing, &before, sizeof before), 0);
    EXPECT_TRUE(m_db->FindFriendInfoIsExists("13900000001"));
    // Pasted unescaped into a WHERE clause, this text would make the condition true for every row;
    // false shows it is compared as one name.
    EXPECT_FALSE(m_db->FindFriendInfoIsExists("13900000001' OR '1'='1"));
}

TEST_F(FriendsTable, StoringAFriendListKeepsWhatTheListDoesNotCarry)
{
    FriendInfo ann = makeFriend("13900000001", "Ann");
    setFixedText(ann.remarkName, "boss");
    ann.vip = 3;
    ann.memberYellow = 1;
    setFixedText(ann.address, "上海");
    ann.destroy = true;
    // Set here so that the false expected at the end can only come from storing the list.
    ann.stranger = true;
    m_db->AddFriendRecord(ann);

    // Leaves remarkName, vip, memberYellow, address and destroy unset, so the old values found
    // below show that the merge did not overwrite them.
    FriendInfo fromService = makeFriend("13900000001", "Ann New");
    fromService.uid = 77;
    fromService.status = 1;
    setFixedText(fromService.signature, "new sig");
    FriendInfo carl = makeFriend("13900000003", "Carl");
    // The null entry adds nothing: Ann's row is updated and Carl's added, which makes the final
    // count 2.
    FriendInfo* list[] = { &fromService, &carl, nullptr };
    m_db->AddListFriendsRecord(list);

    FriendInfo found = makeFriend("13900000001", "");
    ASSERT_TRUE(m_db->FindFriendInfo(found));
    EXPECT_EQ(fixedText(found.showName), "Ann New");
    EXPECT_EQ(found.uid, 77u);
    EXPECT_EQ(fixedText(found.signature), "new sig");
    EXPECT_EQ(fixedText(found.remarkName), "boss");
    EXPECT_EQ(found.vip, 3);
    EXPECT_EQ(found.memberYellow, 1);
    EXPECT_EQ(fixedText(found.address), "上海");
    EXPECT_TRUE(found.destroy);
    EXPECT_FALSE(found.stranger); // the list holds friends
    EXPECT_TRUE(m_db->FindFriendInfoIsExists("13900000003"));
    EXPECT_EQ(m_db->GetFriendsCount(), 2);
}

TEST_F(FriendsTable, LoadingTheRosterSkipsServiceNumbersAndSortsByNameDescending)
{
    // Of the three numbers that begin with 8001, the ones with four and five digits are left out
    // of the load and the one with six stays.
    for (auto [user, name] : { std::pair { "13900000001", "Bob" }, { "8001", "Murrex小秘书" }, { "13900000002", "Ann" },
             { "13900000003", "张三" }, { "80011", "svc" }, { "800111", "long is no service" } })
        m_db->AddFriendRecord(makeFriend(user, name));
    EXPECT_TRUE(m_db->GetAllFriends().empty()); // no roster to fill yet

    Roster roster;
    // The lambda holds roster by reference, so no load may run after roster is gone.
    m_db->setCreateFriendHook([&](const char* userName, bool stranger) { return roster.create(userName, stranger); });
    auto friends = m_db->GetAllFriends();
    std::vector<std::string> names;
    for (FriendInfo* info : friends)
        names.emplace_back(fixedText(info->showName));
    // Descending UTF-8 bytes give this order: 张 starts with 0xE5, l is 0x6C, B is 0x42 and A is
    // 0x41.
    EXPECT_EQ(names, (std::vector<std::string> { "张三", "long is no service", "Bob", "Ann" }));
    EXPECT_EQ(friends[0], roster.records["13900000003"].get());
    // Counts rows of the table, so the two service numbers skipped above are included: 4 + 2 = 6.
    EXPECT_EQ(m_db->GetFriendsCount(), 6);
}

TEST_F(FriendsTable, ProfileBadgeAndTracelessUpdates)
{
    m_db->AddFriendRecord(makeFriend("13900000001", "Ann"));
    EXPECT_FALSE(m_db->findFriendIsTraceless("13900000001"));
    m_db->updateFriendTraceless("13900000001", true);
    EXPECT_TRUE(m_db->findFriendIsTraceless("13900000001"));
    EXPECT_FALSE(m_db->findFriendIsTraceless("nobody"));

    FriendAddValueServices badges {};
    setFixedText(badges.userName, "13900000001");
    setFixedText(badges.memberRed, "1");
    setFixedText(badges.photo, "1");
    badges.memberYellow = 2;
    badges.vip = 5;
    m_db->updateOrInsertFriendsForAddValueServices(badges);
    setFixedText(badges.userName, "13900000009");
    m_db->updateOrInsertFriendsForAddValueServices(badges); // unknown user: not added

    FriendInfo basic = makeFriend("13900000001", "Ann B");
    basic.uid = 9;
    basic.states = 4;
    setFixedText(basic.faceUrl, "http://f");
    m_db->updateFriendInfoBasicinformation(basic);

    FriendInfo found = makeFriend("13900000001", "");
    ASSERT_TRUE(m_db->FindFriendInfo(found));
    EXPECT_EQ(fixedText(found.memberRed), "1");
    EXPECT_EQ(fixedText(found.photo), "1");
    // basic was written after the badges with vip unset, so 5 shows that the basic update leaves
    // vip alone.
    EXPECT_EQ(found.vip, 5);
    EXPECT_EQ(found.memberYellow, 2);
    EXPECT_EQ(fixedText(found.showName), "Ann B");
    EXPECT_EQ(found.states, 4);
    EXPECT_TRUE(found.destroy);
    EXPECT_FALSE(m_db->FindFriendInfoIsExists("13900000009"));

    FriendInfo full = found;
    setFixedText(full.remarkName, "r");
    full.destroy = false;
    full.vip = 0;
    // Unlike the basic update, this one also writes vip and destroy, taking vip from 5 back to 0.
    m_db->updateFriendInfoInformation(full);
    FriendInfo again = makeFriend("13900000001", "");
    ASSERT_TRUE(m_db->FindFriendInfo(again));
    EXPECT_EQ(std::memcmp(&again, &full, sizeof full), 0);

    FriendInfo ghost = makeFriend("13900000008", "ghost");
    m_db->updateFriendInfoInformation(ghost);
    EXPECT_FALSE(m_db->FindFriendInfoIsExists("13900000008"));

    m_db->deleteFriends("13900000001");
    EXPECT_FALSE(m_db->FindFriendInfoIsExists("13900000001"));
}

TEST_F(FriendsTable, ExtrasKeepOneRowPerUserWithDefaults)
{
    EXPECT_FALSE(m_db->getFriendInfoExtraById("7"));
    m_db->insertOrUpdateInfoExtra(FriendInfoExtra {}); // no user id: nothing
    // Empty grownNumber and starts are read back as 0, while an empty price stays empty.
    m_db->insertOrUpdateInfoExtra(FriendInfoExtra { "7", "", "", "", "", "", "" });
    auto first = m_db->getFriendInfoExtraById("7");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->grownNumber, "0");
    EXPECT_EQ(first->starts, "0");
    EXPECT_EQ(first->videoChargePrice, "");

    m_db->insertOrUpdateInfoExtra(FriendInfoExtra { "7", "10", "3", "99", "1", "20", "5" });
    // One row in all: the second write for user 7 replaced the first, and the record without an id
    // left none.
    EXPECT_EQ(raw("SELECT count(*) FROM FriendInfoExtra;"), (Rows { { "1" } }));
    auto second = m_db->getFriendInfoExtraById("7");
    ASSERT_TRUE(second);
    EXPECT_EQ(second->grownNumber, "10");
    EXPECT_EQ(second->starts, "3");
    EXPECT_EQ(second->charm, "99");
    EXPECT_EQ(second->tyrant, "1");
    EXPECT_EQ(second->videoChargePrice, "20");
    EXPECT_EQ(second->radioChargePrice, "5");
    EXPECT_TRUE(m_db->friendInfoExtraExistsById("7"));
}
