// The member grid: its entries and height by who looks at which group, the
// delete-mode rules, and what a badge and a head report.
#include "Classes/chat/screens/TalkViewHooks.h"
#include "Classes/cluster/ClusterDB.h"
#include "Classes/cluster/ClusterHooks.h"
#include "Classes/cluster/ClusterInfoView.h"
#include "Classes/cluster/ClusterInviteView.h"
#include "Classes/cluster/ClusterList.h"
#include "Classes/cluster/ClusterListView.h"
#include "Classes/cluster/ClusterWebApi.h"
#include "Classes/friends/FriendList.h"
#include "Classes/shell/GlobalSettings.h"
#include "Classes/root/RootHooks.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/EventDispatcher.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "tests/support/EndScreens.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

namespace murrex {
namespace {

using namespace platform::ui;

// Checks the group screens on the real shared stores, with 13800000001 as the signed-in account. A
// test puts a group into the shared ClusterList, builds a view or page that looks it up by id,
// then calls its handlers or sends touches and notifications and reads back entries, frames and
// callbacks. The group must therefore be stored before a view is told its id. ClusterList,
// ClusterDB and the settings are process-wide, so they are set up anew around every test. Hooks
// and the web post function are not covered by that: a test that sets them clears them itself at
// its end.
class ClusterScreensTest : public ::testing::Test {
protected:
    // The data root moves to the temporary directory before the stores are reset, so a store made
    // after the reset cannot start out with the previous root.
    void SetUp() override
    {
        platform::setDataRoot(m_dir.path());
        setGlobalSettingsDefaults(g_settings);
        setFixedText(g_settings.account, "13800000001");
        ClusterList::resetShared();
        ClusterDB::resetShared();
    }
    // Screens end first, while the stores they look into are still there. The directory goes last,
    // because a member is destroyed only after TearDown has returned.
    void TearDown() override
    {
        murrex::test::endScreens();
        ClusterList::resetShared();
        ClusterDB::resetShared();
    }
    // Members are numbered from 1, so the first one is always the signed-in account, whoever the
    // creator is. The number is a ten-character prefix plus the index, which keeps eleven digits
    // only up to nine members. Storing an id a second time has to replace the earlier record;
    // several tests rely on that.
    void group(uint32_t id, const char* creator, int members)
    {
        ClusterInfo c;
        c.clusterId = id;
        setFixedText(c.creator, creator);
        for (int i = 0; i < members; ++i)
            c.members.push_back(makeClusterMember("1380000000" + std::to_string(i + 1), "成员" + std::to_string(i + 1), "", uint32_t(i + 1)));
        ClusterList::shared().put(c);
    }
    test::TempDir m_dir;
};

TEST_F(ClusterScreensTest, EntriesAndHeightByCreatorAndSize)
{
    struct Case { const char* creator; int members; std::vector<std::string> entries; double height; };
    const char* own = "13800000001";
    // Four entries fit in a row, and the height is 20 plus 90 for each row. Two members and "+"
    // make three entries, one row, 110; three members with "+" and "-" make five, two rows, 200.
    // "-" needs both the creator looking and at least three members, so the last two cases lack it
    // although they are large enough.
    for (const Case& c : { Case { own, 2, { "13800000001", "13800000002", "+" }, 110 },
             Case { own, 3, { "13800000001", "13800000002", "13800000003", "+", "-" }, 200 },
             Case { "13800000002", 3, { "13800000001", "13800000002", "13800000003", "+" }, 110 },
             Case { "13800000002", 4, { "13800000001", "13800000002", "13800000003", "13800000004", "+" }, 200 } }) {
        SCOPED_TRACE(std::string(c.creator) + " " + std::to_string(c.members));
        // All cases share id 5. It has to be stored before the next line, since CalculateHeight is
        // given nothing but the id.
        group(5, c.creator, c.members);
        auto grid = make<ClusterListView>(Rect { 0, 0, 320, ClusterListView::CalculateHeight(5) });
        grid->ShowCluster(5);
        EXPECT_EQ(grid->entries(), c.entries);
        EXPECT_EQ(ClusterListView::CalculateHeight(5), c.height);
    }
    // The fifth entry starts a second row 90 points lower.
    group(6, own, 4);
    auto grid = make<ClusterListView>(Rect { 0, 0, 320, 200 });
    grid->ShowCluster(6);
    // Counting from 0, the fourth head has index 3 and stays in the first row, while the add
    // button has index 4 and opens the second.
    EXPECT_EQ(grid->headOf("13800000004")->frame().y() - grid->headOf("13800000001")->frame().y(), 0);
    EXPECT_EQ(grid->viewWithTag(ClusterListView::kAddTag)->frame().y() - grid->headOf("13800000001")->frame().y(), 90);
    // Group 99 was never stored. An unknown id has to give an empty grid, without even the "+"
    // entry.
    auto empty = make<ClusterListView>(Rect { 0, 0, 320, 20 });
    empty->ShowCluster(99);
    EXPECT_TRUE(empty->entries().empty());
}

TEST_F(ClusterScreensTest, DeleteModeOnlyForTheCreatorOfThreeOrMore)
{
    group(7, "13800000001", 3);
    auto grid = make<ClusterListView>(Rect { 0, 0, 320, 200 });
    grid->ShowCluster(7);
    std::vector<std::string> removed;
    grid->onClusterMemberDelete = [&](const std::string& user) { removed.push_back(user); };
    grid->showDelete(true);
    EXPECT_TRUE(grid->deleteMode());
    EXPECT_TRUE(grid->badgeOf("13800000001")->isHidden()) << "never the own badge";
    EXPECT_FALSE(grid->badgeOf("13800000002")->isHidden());
    EXPECT_TRUE(grid->viewWithTag(ClusterListView::kAddTag)->isHidden());
    // The handler is called directly, without a touch. The cast holds only as long as the grid
    // builds its badges and heads as TouchedImageView.
    grid->onTouchedImageViewTouched(static_cast<TouchedImageView&>(*grid->badgeOf("13800000003")));
    EXPECT_FALSE(grid->deleteMode()) << "delete mode ends before the removal is asked for";
    EXPECT_EQ(removed, std::vector<std::string> { "13800000003" });

    // Each of the two grids below misses one condition: group 8 has the right creator but only two
    // members, group 9 has four members but another creator. A long press on a head must leave
    // both out of delete mode.
    group(8, "13800000001", 2);
    auto small = make<ClusterListView>(Rect { 0, 0, 320, 110 });
    small->ShowCluster(8);
    small->onTouchedImageViewLongPressed(static_cast<TouchedImageView&>(*small->headOf("13800000002")));
    EXPECT_FALSE(small->deleteMode());
    group(9, "13800000002", 4);
    auto member = make<ClusterListView>(Rect { 0, 0, 320, 200 });
    member->ShowCluster(9);
    member->onTouchedImageViewLongPressed(static_cast<TouchedImageView&>(*member->headOf("13800000003")));
    EXPECT_FALSE(member->deleteMode());
}

TEST_F(ClusterScreensTest, AHeadTapMakesAStrangerForAnUnknownUser)
{
    // The grid is never handed this roster, yet the stranger turns up in it. The roster therefore
    // has to exist before the first tap and live until the checks are done.
    FriendList roster;
    group(10, "13800000001", 3);
    auto grid = make<ClusterListView>(Rect { 0, 0, 320, 200 });
    grid->ShowCluster(10);
    std::vector<std::pair<std::string, bool>> opened;
    grid->onOpenMember = [&](const ClusterMember& m, bool own) { opened.emplace_back(fixedString(m.username), own); };
    // The order of the taps matters to the checks: opened[0] is another member, opened[1] the
    // signed-in account, and only the second may be reported as own.
    grid->onTouchedImageViewTouched(static_cast<TouchedImageView&>(*grid->headOf("13800000003")));
    grid->onTouchedImageViewTouched(static_cast<TouchedImageView&>(*grid->headOf("13800000001")));
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_FALSE(opened[0].second);
    EXPECT_TRUE(opened[1].second);
    FriendInfo* stranger = roster.FindFriendByPhoneNumber("13800000003");
    ASSERT_NE(stranger, nullptr);
    EXPECT_TRUE(stranger->stranger);
    // The new stranger takes its shown name from the group's member record, the only place here
    // that has one.
    EXPECT_EQ(fixedText(stranger->showName), "成员3");
    // A stored head of somebody outside the group changes nothing.
    platform::NotificationCenter::defaultCenter().post(ClusterNotifications::GridMemberHead, makeClusterMember("13900000000", "x", "", 0));
    // Five entries are the three members plus "+" and "-", the same as before the notification.
    EXPECT_EQ(grid->entries().size(), 5u);
}

TEST_F(ClusterScreensTest, InfoPageNamesAndInviteTips)
{
    group(11, "13800000001", 2);
    auto page = make<ClusterInfoView>();
    page->setClusterId(11);
    // group() sets no name, so the page has to fall back to its text for unnamed groups.
    EXPECT_EQ(page->getClusterName(), "未命名");
    // The allowance is 17 less the length in UTF-16 units. "abc" has 3 and leaves 14; "周末😀" has 2
    // plus 2 for the emoji's surrogate pair and leaves 13. Counting code points would give 14 for
    // both.
    EXPECT_EQ(ClusterInfoView::renameAllowance("abc"), 14);
    EXPECT_EQ(ClusterInfoView::renameAllowance("周末😀"), 13);

    FriendList roster;
    setFixedText(roster.CreateFriend("13800000002", false)->showName, "小红");
    setFixedText(roster.CreateFriend("13800000003", false)->showName, "阿刚");
    EXPECT_EQ(ClusterInviteView::inviteTip(roster, "13800000002,13800000003"), "您邀请了小红、阿刚加入群聊");
    // A number the roster does not know is dropped together with its separator, so no "、" is left
    // dangling.
    EXPECT_EQ(ClusterInviteView::inviteTip(roster, "13800000002,13900000000"), "您邀请了小红加入群聊");
    // A long tip keeps its first 512 bytes (here whole names up to byte 512).
    std::string many;
    for (int i = 0; i < 50; ++i) {
        std::string user = "1390000" + std::to_string(1000 + i);
        setFixedText(roster.CreateFriend(user.c_str(), false)->showName, "abcdefghi");
        many += (i ? "," : "") + user;
    }
    // Traced in bytes: the opening words take 12 and the first name 9, which makes 21. Each
    // further name adds 12, 3 of them for "、". Forty more names reach 501, and the 11 bytes left
    // hold "、" and eight of the next name's nine letters. The closing words are cut off as well;
    // uncut, the tip would be 621 bytes.
    std::string tip = ClusterInviteView::inviteTip(roster, many);
    EXPECT_EQ(tip.size(), 512u);
    EXPECT_TRUE(tip.starts_with("您邀请了abcdefghi、abcdefghi、"));
    EXPECT_TRUE(tip.ends_with("、abcdefgh"));
}

TEST_F(ClusterScreensTest, ARefreshBringingNothingNewKeepsTheGridAndATapOnIt)
{
    group(12, "13800000001", 2);
    auto window = make<Window>();
    window->makeKeyAndVisible();
    auto page = make<ClusterInfoView>();
    page->setClusterId(12);
    int invites = 0;
    page->onInvite = [&](uint32_t) { ++invites; };
    window->setRootViewController(page);
    window->layoutIfNeeded();
    // The pointer is kept to compare identity later: the same address after a refresh means the
    // page did not rebuild its grid.
    ClusterListView* grid = page->grid();
    ASSERT_NE(grid, nullptr);
    View* add = nullptr;
    for (auto& v : grid->subviews())
        if (v->tag() == ClusterListView::kAddTag)
            add = v.get();
    ASSERT_NE(add, nullptr);

    // The group's refresh answers while the finger is on the add button.
    Point p = add->convertRect(add->bounds(), nullptr).center();
    auto& d = EventDispatcher::shared();
    ASSERT_TRUE(d.touchDown(p));
    platform::NotificationCenter::defaultCenter().post(ClusterNotifications::Updated, uint32_t(12));
    // Draining before the finger lifts lets the page finish whatever it queued for the refresh.
    // Without it the tap could end before a rebuild had its chance to break it.
    platform::RunLoop::main().drain();
    d.touchUp(p);
    EXPECT_EQ(page->grid(), grid);
    EXPECT_EQ(invites, 1);

    // And while it is on the name's row: the row stays, and the tap opens
    // the rename.
    auto* table = page->tableView();
    Point row = table->convertRect(table->rectForRow({ 0, 0 }), nullptr).center();
    ASSERT_TRUE(d.touchDown(row));
    platform::NotificationCenter::defaultCenter().post(ClusterNotifications::Updated, uint32_t(12));
    platform::RunLoop::main().drain();
    d.touchUp(row);
    EXPECT_NE(page->presentedViewController(), nullptr);
    // The rename screen is closed and the loop drained, so the next update meets the page with
    // nothing presented over it.
    page->dismissViewController(false);
    platform::RunLoop::main().drain();

    // A new member is a new grid.
    group(12, "13800000001", 3);
    platform::NotificationCenter::defaultCenter().post(ClusterNotifications::Updated, uint32_t(12));
    platform::RunLoop::main().drain();
    ASSERT_NE(page->grid(), grid);
    EXPECT_EQ(page->grid()->entries().size(), 5u);
    Screen::main().reset();
}

// A group's refresh whose answer comes once the list it was asked of is
// gone (a sign-out, the end of the run) writes into no freed list: the
// answer is taken on the main thread, into the list of the day.
TEST_F(ClusterScreensTest, ARefreshAnsweredAfterItsListIsGoneTouchesOnlyTheListOfTheDay)
{
    group(12, "13800000001", 2);
    // The mutex guards both flags, which the test's thread and the thread making the request
    // share.
    std::mutex m;
    std::condition_variable cv;
    bool asked = false, release = false;
    setClusterPost([&](const std::string&, const std::string&) -> std::optional<std::string> {
        std::unique_lock lock(m);
        asked = true;
        cv.notify_all();
        cv.wait(lock, [&] { return release; });
        return "<retVal>0</retVal><last_modified>0</last_modified><name>新名字</name>";
    });
    bool updated = false;
    platform::ObserverScope scope;
    scope.observe(ClusterNotifications::Updated, [&](const platform::Notification&) { updated = true; });

    ClusterList::shared().RefreshCluster(12);
    {
        // Waiting until the request is really under way makes sure the list is dropped in the
        // middle of it and not before it began.
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return asked; });
    }
    ClusterList::resetShared();
    {
        std::lock_guard lock(m);
        release = true;
    }
    cv.notify_all();
    // The answer is handled on the main run loop, so the loop has to run for the notification to
    // arrive. The minute is only an upper limit.
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return updated; }, std::chrono::seconds(60)));
    EXPECT_FALSE(ClusterList::shared().FindCluster(12)) << "the new list has no such group to change";
    setClusterPost({});
}

TEST_F(ClusterScreensTest, TheChatScreenReachesTheGroupStore)
{
    RootHooks root;
    // One call fills two sets of hooks: the root passed in and the shared talkViewHooks().
    installClusterHooks(root);
    TalkViewHooks& talk = talkViewHooks();
    ASSERT_TRUE(talk.addGroupMessage && talk.updateGroupMessageBody && talk.setGroupMessageStatus && talk.groupMessages);
    TalkMsg m {};
    m.msgId = 77;
    m.clusterId = 12;
    m.type = TalkMsgTypeCluster;
    m.status = 1;
    setFixedText(m.from, "13800000001");
    setFixedText(m.body, "Media:0:1234:Documents/pic/a.png");
    talk.addGroupMessage(m);
    // A picture's upload ends: the body takes the server's address.
    talk.updateGroupMessageBody("Media:0:1300:http://127.0.0.1/media/a.png", 12, 77);
    talk.setGroupMessageStatus(12, "13800000001", 77, 2);
    auto stored = talk.groupMessages(12);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(fixedString(stored[0].body), "Media:0:1300:http://127.0.0.1/media/a.png");
    EXPECT_EQ(stored[0].status, 2);
    // Another group's message of the same id is left alone.
    talk.updateGroupMessageBody("Media:0:1:x", 13, 77);
    EXPECT_EQ(fixedString(talk.groupMessages(12)[0].body), "Media:0:1300:http://127.0.0.1/media/a.png");
    // Another member's message of our id: our upload result, acknowledgement,
    // server time and deletion leave it as it was.
    TalkMsg theirs = m;
    setFixedText(theirs.from, "13800000002");
    setFixedText(theirs.body, "theirs");
    theirs.status = 3;
    theirs.tick = 42;
    ClusterDB::shared().AddTalkMsg(theirs);
    talk.updateGroupMessageBody("Media:0:1400:http://127.0.0.1/media/b.png", 12, 77);
    talk.setGroupMessageStatus(12, "13800000001", 77, 5);
    ASSERT_TRUE(root.setGroupMsgStatus && root.setGroupMsgTick && talk.deleteGroupMessage);
    // These two hooks take no sender. They stand for the signed-in account's own message and must
    // not touch one from somebody else.
    root.setGroupMsgStatus(12, 77, 6);
    root.setGroupMsgTick(12, 77, 1700000100);
    talk.deleteGroupMessage(12, "13800000001", 77);
    stored = talk.groupMessages(12);
    // After our own message is deleted, one message is left and it is theirs, with status 3 and
    // tick 42 as stored, not 5, 6 or the new time.
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(fixedString(stored[0].body), "theirs");
    EXPECT_EQ(stored[0].status, 3);
    EXPECT_EQ(stored[0].tick, 42);
    // Their voice message played here: the status names them as sender.
    talk.setGroupMessageStatus(12, "13800000002", 77, ChatMessageStatusVoicePlayed);
    EXPECT_EQ(talk.groupMessages(12)[0].status, ChatMessageStatusVoicePlayed);
    // The hooks are shared and the fixture does not reset them, so they are emptied here for the
    // tests that follow.
    talkViewHooks() = TalkViewHooks {};
}

}
}
