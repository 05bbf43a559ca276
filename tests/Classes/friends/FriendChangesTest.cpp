// The friends' changes kept in the account's log, end to end against the
// stand-in service: a roster download that neither brings back a friend
// whose deletion waits nor drops a block that waits, the replay at sign-in
// in the log's order, an answer that the service already holds the change,
// a change with no answer shown as asked and kept in the log, and one taken
// while another account is in use, kept at the next sign-in.
#include "Classes/friends/FriendChanges.h"
#include "Classes/friends/FriendList.h"
#include "Classes/friends/RosterDownload.h"

#include "Classes/webapi/AccountChange.h"
#include "Classes/webapi/ChangeLog.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserFolder.h"
#include "platform/foundation/UserHandle.h"
#include "tests/Classes/friends/FriendsTestService.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

namespace murrex {
namespace {

using namespace murrex::test;

class FriendChangesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::RunLoop::main();
        m_env.start(m_root.path());
        ASSERT_TRUE(platform::switchUserFolder(kMing));
        forgetChangeLogs();
        registerFriendChangeKinds();
        download();
        ASSERT_NE(m_roster.FindFriendByPhoneNumber(kHong), nullptr);
    }
    void TearDown() override
    {
        m_env.stop();
        forgetChangeLogs();
        platform::clearUserFolderUsers();
        (void)platform::switchUserFolder("");
    }
    RosterDownloadResult download()
    {
        m_roster.setRosterCompleteSource([] { return false; });
        RosterDownload pager(m_roster, nullptr);
        pager.setOnComplete({});
        return pager.run(platform::UserHandle::current());
    }
    static bool settle()
    {
        return platform::RunLoop::main().runUntil([] { return accountChangesUnderWay() == 0; }, std::chrono::seconds(20));
    }
    static std::vector<std::string> kinds()
    {
        std::vector<std::string> out;
        for (const LoggedChange& entry : loggedChanges(platform::UserHandle::current()))
            out.push_back(entry.kind);
        return out;
    }
    FriendInfo* record(const char* name) { return m_roster.FindFriendByPhoneNumber(name); }

    test::TempDir m_root;
    test::FriendsTestService m_env;
    testing::Service& m_service { m_env.service };
    // Shared, as the app's is: the replay's senders reach the run's roster.
    FriendList m_roster;
};

TEST_F(FriendChangesTest, ARosterDownloadKeepsAWaitingDeletionAndAWaitingBlock)
{
    const platform::UserHandle account = platform::UserHandle::current();
    FriendInfo* hong = record(kHong);
    FriendInfo* gang = record(kGang);
    ASSERT_TRUE(hong && gang);
    auto deletion = friendRecordArguments({ hong });
    ASSERT_TRUE(logChange(account, kFriendDeletionChange, std::string(kFriendDeletionChange) + ":" + kHong, deletion));
    BlockAction block = blockActionFor(gang->states);
    auto arguments = friendRecordArguments({ gang });
    arguments.merge(blockArguments(block));
    ASSERT_TRUE(logChange(account, kFriendBlockChange, std::string(kFriendBlockChange) + ":" + kGang, arguments));

    // The service still lists 小红 and no shield on 小刚.
    ASSERT_TRUE(download().complete);
    EXPECT_EQ(record(kHong), nullptr);
    ASSERT_NE(record(kGang), nullptr);
    EXPECT_EQ(record(kGang)->states, 2);
    EXPECT_TRUE(deletionWaits(account, kHong));
    EXPECT_EQ(waitingBlockState(account, kGang), 2);
}

TEST_F(FriendChangesTest, TheSignInSendsTheLogAgainInItsOrderAndAnAnswerOfAChangeHeldCountsAsDone)
{
    const platform::UserHandle account = platform::UserHandle::current();
    // A block and then the deletion of 小刚, and a deletion of 小红, whose
    // friendship the service has already ended (answered "不是你的好友").
    auto gang = friendRecordArguments({ record(kGang) });
    auto block = gang;
    block.merge(blockArguments(blockActionFor(0)));
    ASSERT_TRUE(logChange(account, kFriendBlockChange, std::string(kFriendBlockChange) + ":" + kGang, block));
    ASSERT_TRUE(logChange(account, kFriendDeletionChange, std::string(kFriendDeletionChange) + ":" + kGang, gang));
    ASSERT_TRUE(logChange(account, kFriendDeletionChange, std::string(kFriendDeletionChange) + ":" + kHong,
        friendRecordArguments({ record(kHong) })));
    ASSERT_TRUE(m_service.endFriendship(kMing, kHong));

    m_service.pause();
    EXPECT_EQ(replayLoggedChanges(account), 3u);
    // Waiting, the deleted friends are off the roster at once.
    EXPECT_EQ(record(kGang), nullptr);
    EXPECT_EQ(record(kHong), nullptr);
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return m_service.heldWork() >= 1; }, std::chrono::seconds(10)));
    m_service.resume();
    ASSERT_TRUE(settle());
    EXPECT_TRUE(kinds().empty()) << "every answer erases its entry";
    EXPECT_FALSE(m_service.areFriends(kMing, kGang));
    EXPECT_FALSE(m_service.areFriends(kMing, kHong));
    // The block went before the deletion: sent after it, the block would
    // have found no friend and put 小刚 on the blacklist instead.
    EXPECT_FALSE(m_service.shields(kMing, kGang));
    EXPECT_FALSE(m_service.blocks(kMing, kGang));
    ASSERT_TRUE(download().complete);
    EXPECT_EQ(record(kGang), nullptr);
    EXPECT_EQ(record(kHong), nullptr);
}

TEST_F(FriendChangesTest, AChangeWithNoAnswerShowsAsAskedAndWaitsForTheNextSignIn)
{
    const platform::UserHandle account = platform::UserHandle::current();
    m_service.stop();
    std::optional<ChangeOutcome> deleted;
    runFriendDeletion({ record(kHong) }, m_roster, nullptr,
        [&](const DeletionAnswer&, ChangeOutcome outcome, const platform::UserHandle&) { deleted = outcome; });
    std::optional<ChangeOutcome> blocked;
    bool stored = false;
    runFriendBlockChange(blockActionFor(0), { record(kGang) }, nullptr,
        [&](const BlockAnswer&, ChangeOutcome outcome, bool kept, const platform::UserHandle&) {
            blocked = outcome;
            stored = kept;
        });
    ASSERT_TRUE(settle());
    EXPECT_EQ(deleted, ChangeOutcome::Unknown);
    EXPECT_EQ(blocked, ChangeOutcome::Unknown);
    EXPECT_TRUE(stored);
    EXPECT_EQ(record(kHong), nullptr);
    ASSERT_NE(record(kGang), nullptr);
    EXPECT_EQ(record(kGang)->states, 2);
    EXPECT_EQ(kinds(), (std::vector<std::string> { kFriendDeletionChange, kFriendBlockChange }));
}

// A deletion and a remark the service takes while another account is in
// use: the roster of the run is not the asking account's then, so the
// entries wait in its log answered; its next sign-in keeps them on the
// phone (the friend gone, the remark shown) without asking the service
// again, and the log is left empty.
TEST_F(FriendChangesTest, AChangeTakenWhileAnotherAccountIsInUseIsKeptAtTheNextSignInWithoutAskingAgain)
{
    m_service.pause();
    std::vector<ChangeOutcome> outcomes;
    runFriendDeletion({ record(kHong) }, m_roster, nullptr,
        [&](const DeletionAnswer&, ChangeOutcome outcome, const platform::UserHandle&) { outcomes.push_back(outcome); });
    runFriendRemark(*record(kGang), "刚哥", [&](const return_val&, ChangeOutcome outcome, const platform::UserHandle&) {
        outcomes.push_back(outcome);
    });
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return m_service.heldWork() >= 1; }, std::chrono::seconds(10)));
    ASSERT_TRUE(platform::switchUserFolder(kNew));
    m_service.resume();
    ASSERT_TRUE(settle());
    EXPECT_EQ(outcomes, (std::vector<ChangeOutcome> { ChangeOutcome::Taken, ChangeOutcome::Taken }));
    EXPECT_FALSE(m_service.areFriends(kMing, kHong));
    EXPECT_TRUE(kinds().empty()) << "the answers reached the log of the account in use";

    ASSERT_TRUE(platform::switchUserFolder(kMing));
    m_service.pause();
    EXPECT_EQ(replayLoggedChanges(platform::UserHandle::current()), 0u) << "a change the service took was sent again";
    EXPECT_EQ(m_service.heldWork(), 0u) << "a request reached the service";
    m_service.resume();
    ASSERT_TRUE(settle());
    EXPECT_TRUE(kinds().empty()) << "an answered entry was left in the log";
    EXPECT_EQ(record(kHong), nullptr) << "the deleted friend is still listed";
    ASSERT_NE(record(kGang), nullptr);
    EXPECT_EQ(fixedString(record(kGang)->remarkName), "刚哥");
}

TEST_F(FriendChangesTest, AnEntryReadsBackAsTheRecordsAndTheBlockItNamed)
{
    FriendInfo a {};
    setFixedText(a.username, "13800000002");
    a.uid = 12;
    a.markInteger1 = true;
    FriendInfo b {};
    setFixedText(b.username, "13800000003");
    b.uid = 7;
    auto records = friendRecordsOf(friendRecordArguments({ &a, &b }));
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(fixedString(records[1].username), "13800000003");
    EXPECT_EQ(records[0].uid, 12u);
    EXPECT_TRUE(records[0].markInteger1);
    EXPECT_FALSE(records[1].markInteger1);
    EXPECT_TRUE(friendRecordsOf({}).empty());
    for (int32_t states : { 0, 2, 3, 4 }) {
        SCOPED_TRACE(states);
        BlockAction action = blockActionFor(states);
        BlockAction back = blockActionOf(blockArguments(action));
        EXPECT_EQ(back.blacklist, action.blacklist);
        EXPECT_EQ(back.command, action.command);
        EXPECT_EQ(back.shieldValue, action.shieldValue);
        EXPECT_EQ(back.storedState, action.storedState);
        EXPECT_EQ(back.label, action.label);
    }
}

}
}
