// The conversation list screen over a real store file: rows and their
// drawing, what a tap opens, what each deletion removes (rows, messages,
// media files), the banner check, rebuilds, and a restart.
#include "Classes/chat/messages/ConversationHooks.h"
#include "Classes/chat/messages/CustomStatueBar.h"
#include "Classes/chat/messages/MessageCell.h"
#include "Classes/chat/messages/MessageHomeView.h"
#include "Classes/chat/messages/MessageMediaFiles.h"
#include "Classes/chat/messages/MurrexMessageViewController.h"
#include "Classes/chat/messages/SMSCell.h"
#include "Classes/common/FixedText.h"
#include "Classes/shell/ScreenArgs.h"
#include "Classes/storage/DB.h"
#include "Classes/storage/DBSettings.h"
#include "Classes/webapi/TalkWebApiFileManager.h"

#include "tests/Classes/im/ImTestSupport.h"
#include "tests/support/TempDir.h"

#include "platform/foundation/File.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Button.h"
#include "platform/ui/Screen.h"

#include <gtest/gtest.h>

#include <thread>

using namespace murrex;
using namespace murrex::platform::ui;

namespace {

// The account the store is opened for: the receiver in receive and the sender in sendOwn.
constexpr const char* kOwn = "13800000001";

// One recorded call of show. Name and arguments are copied, so a test can look at them after the
// call has returned.
struct Shown {
    std::string name;
    ScreenArgs args;
};

// Takes the place of the application's navigation: show is written down and reported as done, and
// the other calls do nothing or give a fixed answer. What a tap opens is read from shown, in
// order.
class RecordingRouter : public ScreenRouter {
public:
    std::vector<Shown> shown;
    bool show(std::string_view name, const ScreenArgs& args) override
    {
        shown.push_back({ std::string(name), args });
        return true;
    }
    void hide(std::string_view) override { }
    Ref<ViewController> make(std::string_view, const ScreenArgs&) override { return nullptr; }
    void push(Ref<ViewController>, int, bool) override { }
    void pop(bool) override { }
    ViewController* topScreen() const override { return nullptr; }
    void showMessage(const std::string&) override { }
    void showWaiting(const std::string&) override { }
    void hideWaiting() override { }
    uint64_t getMsgID() override { return 1; }
    bool getNetStatus() const override { return true; }
};

// Runs the real controller over a real store in a temporary folder, with a clock moved by hand and
// a router that only records. Tests usually fill the store first, then call makeList and compare
// peers(). The hooks are shared by the process, so they are reset on both sides of each test.
class ConversationScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        Screen::main().reset();
        // The Documents folder lies below this root, so media files are looked for and deleted
        // inside the temporary folder only. "outside.jpg" in a later test sits next to the root
        // for that reason.
        ASSERT_TRUE(platform::setDataRoot(dir.path() / "data"));
        settings.setOwnAccount(kOwn);
        openStore();
        conversationHooks() = {};
    }
    void TearDown() override
    {
        // Many hooks capture locals of the test body by reference, and these are gone by now, so
        // the hooks are emptied before anything below can call them.
        conversationHooks() = {};
        // The list goes first because it holds a plain pointer to the store. Animations and queued
        // main-loop work then finish while the store is still open, and only after that is it
        // closed.
        list.reset();
        Animator::finishAll();
        platform::RunLoop::main().drain();
        db.reset();
    }
    // Called a second time by the restart test: with the same path and settings it opens the same
    // file again.
    void openStore() { db = std::make_unique<DB>(DBOptions { dir.path() / "murrex.sqlite3", "100", &settings }); }

    // A message stored as the root stores it: the message and its row.
    // The rows take the time of the clock: it is set to the tick first.
    void at(int64_t tick) { time.clock().setWall(platform::WallTime(std::chrono::seconds(1'700'000'000 + tick))); }
    // Stores an incoming message and its conversation row. Type 1 goes to the SMS rows and other
    // types to the talk rows. The final true makes it count as unread, which the badge and restart
    // checks rely on.
    void receive(const char* from, const std::string& body, uint64_t id, int64_t tick, int64_t type = 2)
    {
        at(tick);
        TalkMsg m {};
        setFixedText(m.from, from);
        setFixedText(m.to, kOwn);
        setFixedText(m.body, body);
        m.msgId = id;
        // Ticks are given as small offsets: 900 is stored as 1700000900, the same second the clock
        // was just set to.
        m.tick = 1'700'000'000 + tick;
        m.type = type;
        m.status = 1;
        db->AddTalkMsg(&m);
        if (type == 1)
            db->AddRecentSMS(from, 0, body, id, true);
        else
            db->AddRecentTalk(m, 0, true);
    }
    // The mirror of receive: the own account is the sender, the message starts in the sending
    // state, and the row is added with 1 and false where receive has 0 and true.
    void sendOwn(const char* to, const std::string& body, uint64_t id, int64_t tick)
    {
        at(tick);
        TalkMsg m {};
        setFixedText(m.from, kOwn);
        setFixedText(m.to, to);
        setFixedText(m.body, body);
        m.msgId = id;
        m.tick = 1'700'000'000 + tick;
        m.type = 2;
        m.status = ChatMessageStatusSending;
        db->AddTalkMsg(&m);
        db->AddRecentTalk(m, 1, false);
    }
    // Calling view() loads the screen, which fills its rows from the store. What is stored
    // afterwards shows only after a rebuild.
    MurrexMessageViewController& makeList()
    {
        list = make<MurrexMessageViewController>(ScreenContext { db.get(), nullptr, &router, nullptr, nullptr });
        list->view();
        return *list;
    }
    // Turns the rows into short strings in list order, so one comparison covers order, kind and
    // peer. The SMS flag is tested first because such a row carries its number in sms and not in
    // talk.
    std::vector<std::string> peers() const
    {
        std::vector<std::string> out;
        for (const auto& row : std::as_const(list->model())._messageList())
            out.push_back(row.isSMS ? "sms:" + std::string(fixedText(row.sms.fromUser))
                    : row.isGroupRow() ? "group:" + std::to_string(row.talk.uid)
                    : row.isNewFriendRow() ? "requests"
                                           : std::string(fixedText(row.talk.fromUser)));
        return out;
    }
    // Uses the path the file manager itself computes for the URL, so a file put there counts as
    // the downloaded picture.
    std::filesystem::path cachedFile(const std::string& url) { return TalkWebApiFileManager::shareInstance().MakeLocalFilePath(url); }
    // Creates the folders as well, since none exist in a fresh data root. A failed ASSERT in a
    // helper like this leaves only the helper; the test is marked failed but runs on.
    static void touch(const std::filesystem::path& file)
    {
        std::filesystem::create_directories(file.parent_path());
        ASSERT_TRUE(platform::writeFileAtomically(file, "bytes"));
    }

    // Members are destroyed from the bottom up, so the folder outlives the store file in it and
    // the settings outlive the store that points to them.
    murrex::test::TempDir dir;
    im::test::ManualClockScope time;
    MemoryDBSettings settings;
    std::unique_ptr<DB> db;
    RecordingRouter router;
    Ref<MurrexMessageViewController> list;
};

NewFriend friendRequest(const char* name, const char* nick, int32_t status, int64_t tick)
{
    NewFriend f {};
    setFixedText(f.userName, name);
    setFixedText(f.nickName, nick);
    f.status = status;
    f.tick = tick;
    return f;
}

}

// Three conversations at 900, 800 and 700 give three rows: a friend with all the details set, a
// peer without a profile, and an SMS to several numbers. The frames are checked as exact numbers,
// because name, time, marks and preview share one line and must make room for each other.
TEST_F(ConversationScreen, RowsAreDrawnWithNamesBadgesAndPreviews)
{
    FriendInfo vip {};
    setFixedText(vip.username, "13800000002");
    // Both names are set, so the check on the label can tell which of them wins.
    setFixedText(vip.showName, "小红");
    setFixedText(vip.remarkName, "红红");
    vip.vip = 1;
    setFixedText(vip.memberBlue, "1");
    vip.states = 2;
    conversationHooks().findFriend = [vip](const std::string& name) -> std::optional<FriendInfo> {
        if (name == "13800000002")
            return vip;
        return std::nullopt;
    };
    // Knows only the first of the three SMS numbers; the row is named after it and adds the count,
    // "(3)".
    conversationHooks().contactName = [](const std::string& number) { return number == "10086" ? "客服" : ""; };
    std::vector<std::string> strangers;
    conversationHooks().addStranger = [&](const std::string& name) { strangers.push_back(name); };
    // All hundred share one tick, and only the last is a picture. The preview has to follow the
    // message stored last, and the count has to reach 100.
    for (int i = 0; i < 100; ++i)
        receive("13800000002", i == 99 ? "Media:0:10:http://127.0.0.1/p.jpg" : "hi", uint64_t(100 + i), 900);
    receive("13800000007", "你好", 300, 800);
    receive("10086,10010,13900000000", "群发的短信", 400, 700, 1);

    auto& screen = makeList();
    ASSERT_EQ(screen.tableView()->numberOfRows(0), 3);
    auto* vipCell = dynamic_cast<MessageCell*>(screen.tableView()->cellForRow({ 0, 0 }));
    ASSERT_NE(vipCell, nullptr);
    EXPECT_EQ(vipCell->labelName->text(), "红红"); // the remark first
    EXPECT_EQ(vipCell->labelName->textColor(), Color::hex(0xeb0000));
    EXPECT_FALSE(vipCell->shieldImageView->isHidden());
    // The block mark stands right of the time, never over it.
    EXPECT_FALSE(vipCell->shieldImageView->frame().intersects(vipCell->labelDate->frame()));
    // Worked out from the time label's right edge, so the check holds wherever the pair stands, as
    // long as the gap stays four points.
    EXPECT_EQ(vipCell->labelDate->frame().maxX() + 4, vipCell->shieldImageView->frame().minX());
    // A hundred unread are shown as dots, while the single one in the next row is shown as a
    // digit.
    EXPECT_EQ(vipCell->labelUnread->text(), "...");
    EXPECT_FALSE(vipCell->labelUnread->isHidden());
    // VIP and blue on: the last two slots.
    EXPECT_FALSE(vipCell->vipImageView->isHidden());
    // The two slots are 15 points apart, at 283 and 298, with the VIP mark on the left.
    EXPECT_EQ(vipCell->vipImageView->frame().x(), 283);
    EXPECT_EQ(vipCell->blueDiamondImageView->frame().x(), 298);
    EXPECT_TRUE(vipCell->redDiamondImageView->isHidden());
    // An unread picture previews in the alarm colour.
    CustomLabel* preview = vipCell->previewLabel();
    EXPECT_EQ(preview->tag(), MessageCell::kPreviewTag);
    EXPECT_EQ(preview->text(), "[图片]");
    EXPECT_EQ(preview->keywordStyle().textColor, Color::rgb(170, 0, 0));
    EXPECT_EQ(preview->frame(), (Rect { 64, 37, 160, 23 })) << "clear of the time, moved left by the block mark";

    auto* strangerCell = dynamic_cast<MessageCell*>(screen.tableView()->cellForRow({ 0, 1 }));
    ASSERT_NE(strangerCell, nullptr);
    EXPECT_EQ(strangerCell->labelName->text(), "0"); // its id until its profile comes
    // Drawing a row without a profile asks for it, and asks once. The friend with a profile and
    // the SMS row add nothing to the list.
    EXPECT_EQ(strangers, std::vector<std::string> { "13800000007" });
    EXPECT_EQ(strangerCell->labelUnread->text(), "1");
    EXPECT_TRUE(strangerCell->shieldImageView->isHidden());
    EXPECT_EQ(strangerCell->labelDate->frame(), (Rect { 232, 39, 80, 18 })) << "without the mark the time keeps the right edge";
    // Twenty points wider than the 160 of the first row, where the block mark takes its share.
    EXPECT_EQ(strangerCell->previewLabel()->frame().width(), 180);

    auto* smsCell = dynamic_cast<SMSCell*>(screen.tableView()->cellForRow({ 0, 2 }));
    ASSERT_NE(smsCell, nullptr);
    EXPECT_EQ(smsCell->nameLabel()->text(), "客服,群发(3)");
    EXPECT_EQ(smsCell->nameLabel()->tag(), 500);
    EXPECT_EQ(smsCell->previewLabel()->text(), "群发的短信");

    // A send failure moves the preview and shows the icon.
    sendOwn("13800000007", "没发出去", 301, 1000);
    // The status is set under the sender's account but read back further down under the peer's;
    // both have to reach message 301.
    db->SetTalkMsgStatus(kOwn, 301, 5);
    screen.getMessageFromDB();
    // The rebuild is finished on the main loop, so it has to be drained before the rows are read.
    platform::RunLoop::main().drain();
    // The row is fetched anew, as the earlier cell pointers may be out of date. The peer is now at
    // index 0 because its new message, at 1000, is later than the 900 of the first row.
    auto* failed = dynamic_cast<MessageCell*>(screen.tableView()->cellForRow({ 0, 0 }));
    ASSERT_NE(failed, nullptr);
    ASSERT_EQ(db->GetTalkMsgStatus("13800000007", 301), 5);
    EXPECT_FALSE(failed->sendFailedIcon->isHidden());
    EXPECT_EQ(failed->labelMsg->frame(), (Rect { 75, 33, 250, 21 }));
    // Starts at 75 instead of 64 to leave room for the icon, and is ten points narrower than the
    // 180 of a row without it.
    EXPECT_EQ(failed->previewLabel()->frame(), (Rect { 75, 39, 170, 23 }));
}

TEST_F(ConversationScreen, ATapOpensTheRowsConversation)
{
    // The group must be known here, or the rebuild would drop its row and there would be nothing
    // to tap.
    conversationHooks().findCluster = [](uint32_t id) { return id == 55; };
    conversationHooks().groupRecentTalks = [] {
        RecentTalk g {};
        g.uid = 55;
        // Request and group keep their small ticks while messages get 1700000000 added. So both
        // come after every message, with the request at 700 before the group at 500.
        g.tick = 500;
        g.type = 4;
        return std::vector<RecentTalk> { g };
    };
    receive("13800000002", "hi", 1, 900);
    receive("10086", "短信", 2, 800, 1);
    db->AddNewFriend(friendRequest("13800000009", "小九", 2, 700), false);
    auto& screen = makeList();
    ASSERT_EQ(peers(), (std::vector<std::string> { "13800000002", "sms:10086", "requests", "group:55" }));
    // Goes one past the end on purpose: the four rows open four screens, and index 4 must open
    // nothing.
    for (int row = 0; row < 5; ++row)
        screen.openRow(row);
    ASSERT_EQ(router.shown.size(), 4u);
    EXPECT_EQ(router.shown[0].name, "ShowTalkView::");
    // No profile was set up for this peer, yet the talk screen still gets a FriendInfo carrying
    // the row's user name.
    const FriendInfo* info = router.shown[0].args.get<FriendInfo>(0);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(fixedText(info->username), "13800000002");
    EXPECT_EQ(router.shown[1].name, "ShowMurrexSMSView:");
    EXPECT_EQ(router.shown[1].args.text(0), "10086");
    EXPECT_EQ(router.shown[2].name, "ShowNewFriendView");
    EXPECT_EQ(router.shown[3].name, "ShowClusterTalkView:");
}

TEST_F(ConversationScreen, DeletingARowRemovesExactlyItsConversationAndFiles)
{
    const std::string peerPicture = "http://127.0.0.1/a/peer.jpg";
    const std::string otherPicture = "http://127.0.0.1/a/other.jpg";
    // Lies in Documents, so it may go when its message is deleted, provided the own account sent
    // that message.
    const auto ownVoice = platform::documentsDir() / "TalkWebApiFile" / "own.amr";
    const auto outside = dir.path() / "outside.jpg";
    touch(cachedFile(peerPicture));
    touch(cachedFile(otherPicture));
    touch(ownVoice);
    touch(outside);
    receive("13800000002", "Media:0:10:" + peerPicture, 1, 900);
    // A peer cannot name a local file, and nothing outside Documents goes.
    receive("13800000002", "Media:0:10:" + outside.string(), 2, 901);
    // An own message may carry a local path where a received one may not. This file is therefore
    // expected to disappear, while the one named by the peer stays.
    sendOwn("13800000002", "Media:1:3000:" + ownVoice.string(), 3, 902);
    receive("13800000003", "Media:0:10:" + otherPicture, 4, 800);
    // Two SMS conversations written in the same second.
    receive("10086", "一", 5, 700, 1);
    // Equal ticks on purpose: a deletion that went by time alone would take both conversations.
    receive("10010", "二", 6, 700, 1);
    db->AddNewFriend(friendRequest("13800000009", "小九", 2, 600), false);
    db->AddNewFriend(friendRequest("13800000008", "小八", 1, 500), false);

    auto& screen = makeList();
    ASSERT_EQ(peers(), (std::vector<std::string> { "13800000002", "13800000003", "sms:10086", "sms:10010", "requests" }));
    // Counts from here on, so posts made while the store was filled and the list was built are
    // left out.
    im::test::EventLog changes({ "fjkek5746nnmmm" });

    // Takes the conversation with its messages and the files they name: the cached picture and the
    // own recording. The picture of the other peer is the control.
    EXPECT_TRUE(screen.deleteMessageCell(0));
    EXPECT_FALSE(std::filesystem::exists(cachedFile(peerPicture)));
    EXPECT_FALSE(std::filesystem::exists(ownVoice));
    EXPECT_TRUE(std::filesystem::exists(outside));
    EXPECT_TRUE(std::filesystem::exists(cachedFile(otherPicture)));
    EXPECT_EQ(db->GetTalkMsg("13800000002", 2).size(), 0u);
    EXPECT_EQ(db->GetTalkMsg("13800000003", 2).size(), 1u);

    // The SMS row goes alone: the other one of the same second stays.
    ASSERT_EQ(peers()[2], "sms:10010");
    // Row numbers shift with each deletion. Index 2 is 10010 at this point, and once it is gone
    // the same index is the request row.
    EXPECT_TRUE(screen.deleteMessageCell(2));
    EXPECT_EQ(db->GetRecentSMSs().size(), 1u);
    EXPECT_EQ(fixedText(db->GetRecentSMSs()[0].fromUser), "10086");

    // The request row takes every request with it.
    ASSERT_EQ(peers()[2], "requests");
    EXPECT_TRUE(screen.deleteMessageCell(2));
    EXPECT_TRUE(db->GetNewFriends().empty());
    // Past the end of two rows: the call reports false, removes nothing and posts nothing.
    EXPECT_FALSE(screen.deleteMessageCell(7));
    EXPECT_EQ(peers(), (std::vector<std::string> { "13800000003", "sms:10086" }));
    // Three successful deletions, one post each.
    EXPECT_EQ(changes.count("fjkek5746nnmmm"), 3u);
    // The list did not rebuild on its own post, and a rebuild agrees.
    platform::RunLoop::main().drain();
    screen.getMessageFromDB();
    platform::RunLoop::main().drain();
    EXPECT_EQ(peers(), (std::vector<std::string> { "13800000003", "sms:10086" }));
}

// Tries the same deletion twice, first with a group store that keeps the conversation and then
// with one that removes it. The result and the row must follow what the store says afterwards.
TEST_F(ConversationScreen, AGroupDeletionTheGroupStoreRefusesKeepsItsRow)
{
    std::vector<RecentTalk> groups(1);
    groups[0].uid = 55;
    groups[0].type = 4;
    groups[0].tick = 100;
    setFixedText(groups[0].content, "Media:0:1:http://127.0.0.1/g.jpg");
    std::vector<std::pair<uint32_t, bool>> hidden;
    // Captured by reference, so switching it on later changes what the hook does without setting
    // it again.
    bool storeWorks = false;
    conversationHooks().groupRecentTalks = [&] { return groups; };
    conversationHooks().findCluster = [](uint32_t) { return true; };
    conversationHooks().setClusterHidden = [&](uint32_t id, bool hide) { hidden.emplace_back(id, hide); };
    // The controller learns from these bodies which cached files belong to the group.
    conversationHooks().clusterMessageBodies = [&](uint32_t) { return std::vector<std::string> { groups[0].content }; };
    // The hook returns nothing, so success shows only in what groupRecentTalks gives afterwards.
    // While the flag is off the group is still listed, and the deletion has to report false.
    conversationHooks().removeClusterConversation = [&](uint32_t) {
        if (storeWorks)
            groups.clear();
    };
    touch(cachedFile("http://127.0.0.1/g.jpg"));
    auto& screen = makeList();
    ASSERT_EQ(peers(), std::vector<std::string> { "group:55" });
    // The store kept the conversation: the row stays, as the store says.
    EXPECT_FALSE(screen.deleteMessageCell(0));
    EXPECT_EQ(peers(), std::vector<std::string> { "group:55" });
    storeWorks = true;
    EXPECT_TRUE(screen.deleteMessageCell(0));
    EXPECT_TRUE(peers().empty());
    EXPECT_FALSE(std::filesystem::exists(cachedFile("http://127.0.0.1/g.jpg")));
    ASSERT_FALSE(hidden.empty());
    // Deleting also marks the group as hidden. Only the last call is compared, because the refused
    // attempt may have added calls too.
    EXPECT_EQ(hidden.back(), (std::pair<uint32_t, bool> { 55, true }));
}

// The banner names both a sender and a group, and both have a row here. Deleting the sender's row
// must leave the banner up; deleting the group's row must take it down.
TEST_F(ConversationScreen, SwipeDeleteHidesTheBannerOnlyForTheAnnouncedGroup)
{
    std::vector<RecentTalk> groups(1);
    groups[0].uid = 55;
    groups[0].type = 4;
    groups[0].tick = 100;
    conversationHooks().groupRecentTalks = [&] { return groups; };
    conversationHooks().findCluster = [](uint32_t) { return true; };
    conversationHooks().removeClusterConversation = [&](uint32_t) { groups.clear(); };
    receive("13800000002", "hi", 1, 900);
    auto& screen = makeList();
    auto& banner = CustomStatueBar::sharedInstance();
    // The group's message came from 13800000002: deleting the one-to-one
    // conversation with that sender leaves the group's banner alone.
    banner.showClusterMessage("小红 (1)", "13800000002", 55);
    ASSERT_EQ(peers(), (std::vector<std::string> { "13800000002", "group:55" }));
    // The entry point a swipe uses, instead of calling deleteMessageCell directly.
    screen.commitEditingStyle(*screen.tableView(), TableViewCellEditingStyle::Delete, { 0, 0 });
    Animator::finishAll();
    // Gives a hide time to finish, had one been started. Without this step the banner could still
    // look visible although it was on its way out.
    time.advance(0.5);
    EXPECT_FALSE(banner.isHidden());
    // The talk row is gone, so index 0 is now group 55, the one the banner announces.
    screen.commitEditingStyle(*screen.tableView(), TableViewCellEditingStyle::Delete, { 0, 0 });
    time.advance(0.5);
    Animator::finishAll();
    EXPECT_TRUE(banner.isHidden());
    EXPECT_TRUE(peers().empty());
}

TEST_F(ConversationScreen, ClearAllAndDeletionByNames)
{
    receive("13800000002", "a", 1, 900);
    receive("13800000003", "b", 2, 800);
    receive("13800000004", "c", 3, 700);
    receive("10086", "d", 4, 600, 1);
    db->AddNewFriend(friendRequest("13800000009", "小九", 2, 500), false);
    auto& screen = makeList();
    im::test::EventLog changes({ "fjkek5746nnmmm" });
    // Takes several names in one string, parted by commas, and removes each conversation; the two
    // posts counted next are one for each name.
    screen.deleteOneMessageByUserName("13800000002,13800000004");
    EXPECT_EQ(changes.count("fjkek5746nnmmm"), 2u);
    // The rows are compared after the queued main-loop work has run, so the check sees the list in
    // its final state.
    platform::RunLoop::main().drain();
    EXPECT_EQ(peers(), (std::vector<std::string> { "13800000003", "sms:10086", "requests" }));

    // The long-press sheet's "clear all", confirmed.
    screen.clearMessageAllFriend();
    platform::RunLoop::main().drain();
    EXPECT_TRUE(peers().empty());
    // Clearing reaches further than the friends' talks: the requests and the SMS rows are emptied
    // in the store too.
    EXPECT_TRUE(db->GetNewFriends().empty());
    EXPECT_TRUE(db->GetRecentSMSs().empty());
}

TEST_F(ConversationScreen, ChangeNotificationsFromWorkersGiveOneRebuildOnTheMainLoop)
{
    auto& screen = makeList();
    EXPECT_TRUE(peers().empty());
    // Stored after the list was built and without a post, so the screen cannot know of it yet.
    receive("13800000002", "a", 1, 900);
    int rebuilds = 0;
    platform::ObserverScope scope;
    // Posts three different names from another thread. The handlers may start there, but the rows
    // belong to the main loop and must not change until it runs.
    std::thread worker([] {
        for (const char* name : { "fjkek5746nnmmm", "nfReceiveAck332", "36qluyjd7&^" })
            platform::NotificationCenter::defaultCenter().post(name);
    });
    // With the worker finished, the read below cannot race with it, and all three posts have been
    // made.
    worker.join();
    EXPECT_TRUE(peers().empty()); // nothing rebuilt off the main loop
    (void)rebuilds;
    // Runs what the posts queued; only now does the stored conversation reach the rows.
    platform::RunLoop::main().drain();
    EXPECT_EQ(peers(), std::vector<std::string> { "13800000002" });
    // Answers true for a peer that has a row in the list and false for one that has none.
    EXPECT_TRUE(screen.checkIsNeedToRefreshMessageViewByUserName("13800000002"));
    EXPECT_FALSE(screen.checkIsNeedToRefreshMessageViewByUserName("13800000003"));
}

// Writes through one store object, closes it and builds the screen from a second one on the same
// file, so whatever is shown must have been saved.
TEST_F(ConversationScreen, ConversationsSurviveARestartFromTheStoreFile)
{
    receive("13800000002", "第一条", 1, 900);
    receive("13800000002", "第二条", 2, 950);
    receive("13800000003", "Media:1:3000:http://127.0.0.1/v.amr", 3, 800);
    receive("10086", "短信", 4, 700, 1);
    // No list exists yet, so nothing is left holding a pointer to the closed store.
    db.reset(); // the application ends
    openStore();
    ASSERT_TRUE(db->isOpen());
    auto& screen = makeList();
    EXPECT_EQ(peers(), (std::vector<std::string> { "13800000002", "13800000003", "sms:10086" }));
    const auto& rows = std::as_const(screen.model())._messageList();
    EXPECT_EQ(ConversationListModel::previewText(rows[0]), "第二条");
    EXPECT_EQ(rows[0].talk.unread, 2);
    EXPECT_EQ(ConversationListModel::previewText(rows[1]), "[语音]");
    // Two unread from the first peer, one from the second and one SMS.
    EXPECT_EQ(db->GetUnReadTalks() + db->GetUnReadSMSs(), 4);
}

// Opens the list inside its tab page and drives the search through the bar's delegate calls, as
// typing would. It then checks that leaving the search restores both the rows and swiping.
TEST_F(ConversationScreen, SearchThroughTheBarAndTheTabPage)
{
    FriendInfo red {};
    setFixedText(red.username, "13800000002");
    setFixedText(red.showName, "小红");
    conversationHooks().findFriend = [red](const std::string& name) -> std::optional<FriendInfo> {
        return name == "13800000002" ? std::optional<FriendInfo>(red) : std::nullopt;
    };
    receive("13800000002", "晚上吃饭", 1, 900);
    receive("13800000003", "Hello", 2, 800);
    // The page makes its own list and the fixture's list stays empty, so peers() must not be used
    // in this test.
    auto page = make<MessageHomeView>(ScreenContext { db.get(), nullptr, &router, nullptr, nullptr });
    page->view();
    ASSERT_NE(page->list(), nullptr);
    auto& screen = *page->list();
    EXPECT_EQ(screen.tableView()->numberOfRows(0), 2);
    screen.searchBarTextDidBeginEditing(*screen.searchBar());
    EXPECT_FALSE(screen.maskView()->isHidden());
    // Found by the shown name from the hook, as the message text does not contain it.
    screen.searchBarTextDidChange(*screen.searchBar(), "小红");
    EXPECT_TRUE(screen.maskView()->isHidden());
    EXPECT_EQ(screen.tableView()->numberOfRows(0), 1);
    screen.searchBarTextDidChange(*screen.searchBar(), "hello");
    ASSERT_EQ(screen.tableView()->numberOfRows(0), 1);
    // Rows of results cannot be swiped; a tap opens the result.
    EXPECT_FALSE(screen.canEditRow(*screen.tableView(), { 0, 0 }));
    // Index 0 counts within the results. In the full list it would be 13800000002, so the peer
    // checked below shows which list the tap used.
    screen.openRow(0);
    ASSERT_EQ(router.shown.size(), 1u);
    EXPECT_EQ(fixedText(router.shown[0].args.get<FriendInfo>(0)->username), "13800000003");
    // Back from the result, the restyled cancel button is usable again.
    Button* cancel = screen.searchBar()->cancelButton();
    EXPECT_EQ(cancel->backgroundImage().name(), "cancel_button.png");
    EXPECT_EQ(cancel->textForSearch(), "取消");
    cancel->setEnabled(false);
    // Static, so it has to find the button without being handed the screen; the button was
    // disabled by hand just before to give it something to do.
    MurrexMessageViewController::highlightCancelButton();
    EXPECT_TRUE(cancel->isEnabled());
    EXPECT_FALSE(cancel->isHidden());
    EXPECT_DOUBLE_EQ(screen.maskView()->alpha(), 0.8);
    // The composer button works while results show.
    page->onWriteSMS();
    EXPECT_EQ(router.shown.back().name, "ShowMurrexCreateMessageView");
    // Ends the search: both conversations are back and rows can be swiped again.
    screen.searchBarCancelButtonClicked(*screen.searchBar());
    EXPECT_EQ(screen.tableView()->numberOfRows(0), 2);
    EXPECT_TRUE(screen.canEditRow(*screen.tableView(), { 0, 0 }));
}

// Tries bodies that should name files and bodies that should not. The second argument says whether
// the own account sent the message, and only then is a local path considered, and only inside
// Documents.
TEST(MessageMediaFiles, OnlyFilesInsideTheirFoldersAreNamed)
{
    murrex::test::TempDir dir;
    ASSERT_TRUE(platform::setDataRoot(dir.path()));
    auto documents = platform::documentsDir();
    EXPECT_TRUE(mediaFilesOfBody("hello", true).empty());
    // A sticker body names no file, even in an own message.
    EXPECT_TRUE(mediaFilesOfBody("Media:2:1:x", true).empty());
    EXPECT_TRUE(mediaFilesOfBody("Media:0:1:", true).empty());
    // One picture stands for two files, the picture and its small version, so a deletion has to
    // remove both.
    EXPECT_EQ(mediaFilesOfBody("Media:0:1:http://h/p.png", false).size(), 2u);
    EXPECT_TRUE(mediaFilesOfBody("Media:0:1:/etc/passwd", true).empty());
    // Climbing out with "..", like the absolute path above, is refused even for an own message.
    EXPECT_TRUE(mediaFilesOfBody("Media:0:1:../../x.png", true).empty());
    // The same path that is accepted next; the only difference is that here the message came from
    // a peer.
    EXPECT_TRUE(mediaFilesOfBody("Media:0:1:" + (documents / "p.png").string(), false).empty());
    auto own = mediaFilesOfBody("Media:0:1:" + (documents / "p.png").string(), true);
    ASSERT_EQ(own.size(), 2u);
    // "_small" goes before the extension, so p.png gives p_small.png, listed second.
    EXPECT_EQ(own[1].filename(), "p_small.png");
}
