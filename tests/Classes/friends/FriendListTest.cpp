// The friend roster: records by name, number and id, the newly joined list,
// short numbers before and after the roster is complete, removal that keeps
// records alive, and the load from the store.
#include "Classes/friends/FriendList.h"

#include "Classes/storage/DB.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace murrex {
namespace {

// Tests the roster mostly through CreateFriend(), which hands back the record a name already has
// or makes a new one. Whether the roster is complete decides what a new name means: before that it
// is part of the loading, afterwards it is someone who has just joined, and short numbers are
// refused. The tests switch this with m_complete. Records are handed out as plain pointers that
// the roster owns, so several tests compare addresses. The store test at the end does without the
// fixture and brings its own database and roster.
class FriendListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The flag is read when the roster asks, so a test can change m_complete halfway without
        // setting the source again.
        m_roster.setRosterCompleteSource([this] { return m_complete; });
    }
    FriendInfo* make(const std::string& name, bool stranger = false) { return m_roster.CreateFriend(name.c_str(), stranger); }

    bool m_complete { false };
    FriendList m_roster;
};

TEST_F(FriendListTest, CreateTwiceGivesTheSameRecordAndTheLastStrangerFlag)
{
    FriendInfo* first = make("13900000001", true);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->stranger);
    // A new record isn't blank throughout: sex starts as the text "-1".
    EXPECT_EQ(fixedText(first->sex), "-1");
    EXPECT_EQ(first->states, 0);
    FriendInfo* second = make("13900000001", false);
    EXPECT_EQ(first, second);
    // The second call made no new record but did overwrite the flag, so asking for a known name
    // with the wrong flag changes that user's standing.
    EXPECT_FALSE(second->stranger);
    EXPECT_EQ(m_roster.Count(), 1);
    EXPECT_EQ(m_roster.CreateFriend(nullptr, false), nullptr);
    // No blank records.
    EXPECT_EQ(m_roster.CreateFriend("", true), nullptr);
    EXPECT_EQ(m_roster.Count(), 1);
}

TEST_F(FriendListTest, ShortNumbersAreRefusedOnlyOnceTheRosterIsComplete)
{
    EXPECT_NE(make("8001"), nullptr);
    m_complete = true;
    EXPECT_EQ(make("8002"), nullptr);
    // Five characters are still refused and six are accepted, which fixes the limit from both
    // sides.
    EXPECT_EQ(make("80000"), nullptr);
    EXPECT_NE(make("800000"), nullptr) << "six characters is no short number";
    // "8001" was made before completion. The existing record has to be looked for before the
    // length is checked, or this would give null.
    EXPECT_NE(make("8001"), nullptr) << "an existing record is still handed out";
}

TEST_F(FriendListTest, LookupsFallBackToTheAssistant)
{
    make("13900000001");
    EXPECT_NE(m_roster.FindFriendByPhoneNumber("13900000001"), nullptr);
    // "80000" was not created here, so the record comes from the assistant fallback. The other
    // unknown number below gets null.
    EXPECT_EQ(m_roster.FindFriendByPhoneNumber("80000"), m_roster.assistantRecord());
    EXPECT_EQ(m_roster.FindFriendByPhoneNumber("13900000009"), nullptr);
    EXPECT_EQ(m_roster.FindFriendByPhoneNumber("+8613900000001"), nullptr) << "names are matched exactly";
    EXPECT_EQ(m_roster.FindFriendByPhoneNumber(nullptr), nullptr);
    // The name lookup answers with the assistant's name for a number that has no record, so its
    // result can't tell whether a user is known.
    EXPECT_EQ(m_roster.FindFriendNameByUsername("13900000009"), "Murrex小秘书");
}

TEST_F(FriendListTest, FriendshipAndIdLookups)
{
    // Made first, so it sits at index 0 and is the first match for uid 0. GetAt() counts from zero
    // in the order of creation and gives null outside the range.
    FriendInfo* stranger = make("13900000001", true);
    FriendInfo* buddy = make("13900000002");
    // Written straight into the roster's own record, which is why the lookup by 77 below finds it
    // without any further call.
    buddy->uid = 77;
    setFixedText(buddy->showName, "老王");
    EXPECT_FALSE(m_roster.isFriendByUsername("13900000001"));
    EXPECT_TRUE(m_roster.isFriendByUsername("13900000002"));
    EXPECT_FALSE(m_roster.isFriendByUsername("13900000003"));
    EXPECT_EQ(m_roster.FindFriendByID(77), buddy);
    EXPECT_EQ(m_roster.FindFriendByID(0), stranger) << "new records have uid 0";
    EXPECT_EQ(m_roster.FindFriendByID(5), nullptr);
    EXPECT_EQ(m_roster.FindFriendNameByUsername("13900000002"), "老王");
    EXPECT_EQ(m_roster.GetAt(1), buddy);
    EXPECT_EQ(m_roster.GetAt(2), nullptr);
    EXPECT_EQ(m_roster.GetAt(-1), nullptr);
}

TEST_F(FriendListTest, NewJoinedListHoldsSixAndReplacesTheFirst)
{
    make("13900000000"); // before completion: not newly joined
    m_complete = true;
    // These six fill the list, with number 1 in slot 0 and number 2 in slot 1.
    for (int i = 1; i <= 6; ++i)
        make("1390000000" + std::to_string(i));
    ASSERT_EQ(m_roster.newJoinedCount(), 6);
    EXPECT_EQ(fixedText(m_roster.GetNewJoinedAt(0)->username), "13900000001");
    // The seventh takes slot 0 in place of number 1. The count stays at 6 and slot 1 keeps number
    // 2.
    make("13900000007");
    EXPECT_EQ(m_roster.newJoinedCount(), 6);
    EXPECT_EQ(fixedText(m_roster.GetNewJoinedAt(0)->username), "13900000007");
    EXPECT_EQ(fixedText(m_roster.GetNewJoinedAt(1)->username), "13900000002");
    make("13900000003");
    EXPECT_EQ(m_roster.newJoinedCount(), 6) << "an existing record does not join again";
    make("13900000008", true);
    EXPECT_EQ(m_roster.newJoinedCount(), 6) << "strangers never join";
    EXPECT_EQ(m_roster.GetNewJoinedAt(-1), nullptr);
    EXPECT_EQ(m_roster.GetNewJoinedAt(6), nullptr);
}

TEST_F(FriendListTest, StrangerTurnedFriendJoinsOnceComplete)
{
    FriendInfo* stranger = make("13900000001", true);
    m_complete = true;
    // Turning a stranger into a friend after completion counts as joining, and the list points at
    // the same record as the roster.
    m_roster.setExistInfoStanger(stranger, false);
    EXPECT_FALSE(stranger->stranger);
    ASSERT_EQ(m_roster.newJoinedCount(), 1);
    EXPECT_EQ(m_roster.GetNewJoinedAt(0), stranger);

    // A long-standing friend marked a friend again (its profile stored
    // anew) has not just joined.
    m_complete = false;
    // Made while the roster counts as incomplete, since making it later would put it on the newly
    // joined list by itself and hide what the next call does.
    FriendInfo* buddy = make("13900000002");
    m_complete = true;
    m_roster.setExistInfoStanger(buddy, false);
    EXPECT_EQ(m_roster.newJoinedCount(), 1);
    EXPECT_FALSE(buddy->stranger);

    // This record has a name the roster doesn't hold and lives on the stack, so the roster must
    // not change it or keep a pointer to it.
    FriendInfo loose {};
    setFixedText(loose.username, "13900000005");
    loose.stranger = true;
    m_roster.setExistInfoStanger(&loose, false);
    EXPECT_TRUE(loose.stranger) << "a record outside the roster is left alone";
}

TEST_F(FriendListTest, DeleteKeepsTheRecordReadableAndLeavesTheNewJoinedList)
{
    m_complete = true;
    FriendInfo* buddy = make("13900000001");
    setFixedText(buddy->showName, "仍可读");
    ASSERT_EQ(m_roster.newJoinedCount(), 1);
    EXPECT_TRUE(m_roster.DeleteFriendByName("13900000001"));
    EXPECT_EQ(m_roster.Count(), 0);
    EXPECT_EQ(m_roster.newJoinedCount(), 0);
    EXPECT_EQ(m_roster.FindFriendByPhoneNumber("13900000001"), nullptr);
    // A pointer held from before the deletion still reads the old record. As that record stays
    // alive, its address can't be given to a new one, so the comparison at the end of this test
    // means something.
    EXPECT_EQ(fixedText(buddy->showName), "仍可读");
    EXPECT_TRUE(m_roster.DeleteFriendByName("13900000099")) << "an unknown name still answers true";
    EXPECT_FALSE(m_roster.DeleteFriendByName(nullptr));
    // Made again, the user gets a fresh record.
    EXPECT_NE(make("13900000001"), buddy);
}

TEST_F(FriendListTest, ConcurrentCreatesAndReadsKeepOneRecordPerName)
{
    // Four threads ask for the same 500 names, 2000 calls in all, so looking up and adding a name
    // must be one step under a lock. Two steps would let two threads each add the same name.
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([this] {
            for (int i = 0; i < 500; ++i) {
                make("1390000" + std::to_string(1000 + i));
                // The results don't matter here. The lookup and the snapshot read the roster while
                // other threads are adding to it.
                m_roster.FindFriendByID(static_cast<uint32_t>(i));
                m_roster.snapshot();
            }
        });
    }
    // All threads must have ended before the count is taken and before the fixture they use goes
    // away.
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(m_roster.Count(), 500);
}

TEST(FriendListStore, LoadsTheStoreWithoutShortNumbersAndSavesStates)
{
    // The order of declaration matters: the database is destroyed first, then the settings it
    // points to, and the directory with its file last.
    test::TempDir dir;
    MemoryDBSettings settings;
    settings.setOwnAccount("13800000000");
    DB db(DBOptions { dir / "murrex.sqlite3", "1", &settings });
    // The rows are a friend, a stranger and a short number. The store takes all three, and the
    // roster leaves out "8001" on loading, which gives the count of 2.
    for (const char* name : { "13900000001", "13900000002", "8001" }) {
        FriendInfo row {};
        setFixedText(row.username, name);
        setFixedText(row.showName, std::string("名") + name);
        row.stranger = std::string(name) == "13900000002";
        db.AddFriendRecord(row);
    }
    FriendList roster;
    // The roster counts as incomplete, when CreateFriend() would accept a short number, so leaving
    // it out is a rule of the loading itself.
    roster.setRosterCompleteSource([] { return false; });
    roster.loadRosterWhenInit(db);
    EXPECT_EQ(roster.Count(), 2);
    FriendInfo* loaded = roster.FindFriendByPhoneNumber("13900000002");
    ASSERT_NE(loaded, nullptr);
    EXPECT_TRUE(loaded->stranger);
    EXPECT_EQ(fixedText(loaded->showName), "名13900000002");
    EXPECT_EQ(roster.newJoinedCount(), 0);

    // Needs no roster object, as the record and the database are both passed in.
    FriendList::saveFriendStatesToCacheAndDB(loaded, 4, db);
    // A blank row with just the username filled in serves as the search key, so the 4 found in it
    // afterwards has come from the database and not from the loaded record.
    FriendInfo again {};
    setFixedText(again.username, "13900000002");
    ASSERT_TRUE(db.FindFriendInfo(again));
    EXPECT_EQ(again.states, 4);
}

}
}
