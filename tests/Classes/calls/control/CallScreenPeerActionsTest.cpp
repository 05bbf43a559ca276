// The call screen's actions on the peer against the stand-in service: the
// report, the blacklist button of a ringing call (a stranger is blacklisted,
// a friend shielded, the call ends) and the friend request. Each checks what
// reached the service, what the roster keeps and what the overlay says.
#include "Classes/friends/FriendList.h"
#include "Classes/webapi/HttpSync.h"
#include "Classes/webapi/WebApiSocial.h"
#include "Classes/widgets/QHProgressHUD.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "tests/Classes/calls/control/CallScreenFixture.h"
#include "tests/support/EndScreens.h"

#include <map>

using namespace murrex;
using namespace murrex::calls;
using namespace murrex::calls::test;
using namespace std::chrono_literals;
using platform::ui::ActionSheet;

namespace {

constexpr const char* kC = "13900000009"; // an account that is nobody's friend

class CallPeerActionsTest : public CallScreenTest {
protected:
    void SetUp() override
    {
        CallScreenTest::SetUp();
        setHttpReplyPause(0ms);
        const std::string base = "http://127.0.0.1:" + std::to_string(service.ports().http);
        setServiceConfigValue("host.application", base);
        setServiceConfigValue("host.secondApplication", base);
        callScreenEnvironment().findFriend = [this](const std::string& number) -> std::optional<FriendInfo> {
            FriendInfo* info = roster.FindFriendByPhoneNumber(number.c_str());
            return info ? std::optional<FriendInfo>(*info) : std::nullopt;
        };
    }
    void TearDown() override
    {
        murrex::test::endScreens();
        hud().hide(false);
        CallScreenTest::TearDown();
        setHttpReplyPause(1000ms);
    }
    static QHProgressHUD& hud() { return QHProgressHUD::shareInstance(); }

    // The action sheet on the screen, or nullptr.
    static ActionSheet* openSheet()
    {
        auto windows = platform::ui::Screen::main().windows();
        for (auto it = windows.rbegin(); it != windows.rend(); ++it)
            for (auto& view : (*it)->subviews())
                if (auto* sheet = dynamic_cast<ActionSheet*>(view.get()); sheet && sheet->isVisible())
                    return sheet;
        return nullptr;
    }
    static void tapSheet(const std::string& title)
    {
        ActionSheet* sheet = openSheet();
        ASSERT_TRUE(sheet) << "no sheet for " << title;
        for (int i = 0; i < sheet->numberOfButtons(); ++i)
            if (sheet->buttonTitleAtIndex(i) == title)
                return sheet->tapButton(i);
        ADD_FAILURE() << "no button " << title;
    }
    FriendInfo* rosterRecord(const char* account, bool stranger, uint32_t uid)
    {
        FriendInfo* info = roster.CreateFriend(account, stranger);
        info->uid = uid;
        info->states = stranger ? 3 : 0;
        return info;
    }
    // B calls A, whose call screen rings with its blacklist button shown.
    AutoCallViewController* ringingFromB(std::unique_ptr<P2PCallView>& caller, RecordingDelegate& events)
    {
        root.observe(ImNotificationNames::NatRequest, [this](const platform::Notification& n) {
            auto* request = n.objectAs<NatRequest>();
            if (!request || fixedText(request->buddyName) != kB)
                return;
            a->SendAudioAnswer(*request);
            AutoCallViewController::StartP2PCallIn(*request);
        });
        caller = std::make_unique<P2PCallView>(imCallSignalling(*b));
        caller->setDelegate(&events);
        caller->P2PCallStart(kA, "", P2PCallDirOutgoing, false);
        EXPECT_TRUE(waitFor([&] {
            auto* screen = AutoCallViewController::sharedInstance();
            return screen && screen->presented() && !screen->blacklistButton()->isHidden();
        }));
        root.stopObserving();
        return AutoCallViewController::sharedInstance();
    }

    FriendList roster;
    platform::ObserverScope root;
};

}

TEST_F(CallPeerActionsTest, BlacklistButtonOfARingingCallBlocksTheCallerByWhoTheyAreAndEndsTheCall)
{
    a = loggedInClient(kA);
    b = loggedInClient(kB);
    callScreenEnvironment().im = a.get();
    const uint32_t uidB = uint32_t(service.account(kB)->userId);
    struct Case {
        const char* name;
        std::optional<bool> stranger; // the roster's record of B before; none when unset
        bool blacklisted;             // blacklist.php "add" (else setbuddy shields the friend)
        int states;                   // the record's block state after
    } cases[] = {
        { "no record", std::nullopt, true, 4 },
        { "stranger", true, true, 4 },
        { "friend", false, false, 2 },
    };
    // The friend and contact lists, the conversation list and an open
    // friend page each refresh once per block.
    std::map<std::string, int> refreshes;
    platform::ObserverScope watch;
    for (const char* name : { "onUserRefreshUpdate", "fjkek5746nnmmm", "reloadFirendInfo" })
        watch.observe(name, [&refreshes, name](const platform::Notification&) { ++refreshes[name]; });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        roster.Clear();
        service.makeFriends(kA, kB);
        if (c.stranger)
            rosterRecord(kB, *c.stranger, uidB);
        std::unique_ptr<P2PCallView> caller;
        RecordingDelegate events;
        auto* screen = ringingFromB(caller, events);
        ASSERT_TRUE(screen);
        std::weak_ptr<platform::ui::Responder> alive = screen->ref();
        EXPECT_EQ(screen->blacklistButton()->title(), "拉黑");

        screen->blacklistButton()->sendActions(unsigned(platform::ui::ControlEvent::TouchUpInside));
        ASSERT_TRUE(openSheet());
        EXPECT_EQ(openSheet()->textForSearch(), "是否拉黑对方");
        tapSheet("拉黑对方");
        EXPECT_EQ(hud().labelText(), "正在处理，请稍候…");
        // The waiting box goes once the service has answered; the success
        // waits until the ended call's screen has gone.
        ASSERT_TRUE(waitAdvancing([&] { return !hud().isShowing(); }));
        EXPECT_EQ(hud().labelText(), "正在处理，请稍候…");

        // The service keeps the block the button names.
        EXPECT_EQ(service.blocks(kA, kB), c.blacklisted);
        EXPECT_EQ(service.shields(kA, kB), !c.blacklisted);
        // The roster's record (made as a stranger when there was none) and
        // the stored one carry the block state.
        FriendInfo* record = roster.FindFriendByPhoneNumber(kB);
        ASSERT_TRUE(record);
        EXPECT_EQ(record->stranger, c.blacklisted);
        EXPECT_EQ(record->states, c.states);
        FriendInfo stored {};
        setFixedText(stored.username, kB);
        ASSERT_TRUE(store->FindFriendInfo(stored));
        EXPECT_EQ(stored.states, c.states);
        // The lists refresh and the blocked caller's call ends.
        ASSERT_TRUE(waitAdvancing([&] { return caller->isCleared(); }));
        ASSERT_TRUE(waitAdvancing([&] { return screen->closeTimerRunning(); })) << screen->callStatus();
        // The ended call offers no answer, and no second blacklist.
        EXPECT_TRUE(screen->answerButton()->isHidden());
        EXPECT_TRUE(screen->refuseButton()->isHidden());
        EXPECT_TRUE(screen->blacklistButton()->isHidden());
        EXPECT_FALSE(screen->endButton()->isHidden());
        EXPECT_FALSE(screen->endButton()->isEnabled());
        EXPECT_FALSE(hud().isShowing()) << "no notice over the ended call's status";
        time.advance(3);
        EXPECT_EQ(AutoCallViewController::sharedInstance(), nullptr);
        EXPECT_TRUE(waitFor([&] { return alive.expired(); }, 5s));
        ASSERT_TRUE(waitAdvancing([&] { return hud().isShowing(); }));
        EXPECT_EQ(hud().labelText(), c.blacklisted ? "操作成功" : "设置成功");
        caller.reset();
        hud().hide(false);
        // The blacklist is lifted for the next case.
        return_val lifted;
        setBlacklist(kB, "remove", lifted);
        ASSERT_EQ(lifted.ret, 0) << lifted.msg;
    }
    EXPECT_EQ(refreshes, (std::map<std::string, int> { { "fjkek5746nnmmm", 3 }, { "onUserRefreshUpdate", 3 }, { "reloadFirendInfo", 3 } }));
}

TEST_F(CallPeerActionsTest, CancelledOrRefusedBlacklistKeepsTheCallAndTheRecord)
{
    a = loggedInClient(kA);
    b = loggedInClient(kB);
    callScreenEnvironment().im = a.get();
    // The roster holds B as a friend under an id the service does not know.
    FriendInfo* record = rosterRecord(kB, false, uint32_t(service.account(kB)->userId) + 1000);
    std::unique_ptr<P2PCallView> caller;
    RecordingDelegate events;
    auto* screen = ringingFromB(caller, events);
    ASSERT_TRUE(screen);

    // Cancelling the sheet sends nothing.
    screen->blacklistButton()->sendActions(unsigned(platform::ui::ControlEvent::TouchUpInside));
    tapSheet("取消");
    EXPECT_FALSE(openSheet());
    EXPECT_FALSE(hud().isShowing());

    // The service refuses the shield: the overlay says why; the record,
    // the service and the ringing call stay as they were.
    screen->blacklistButton()->sendActions(unsigned(platform::ui::ControlEvent::TouchUpInside));
    tapSheet("拉黑对方");
    ASSERT_TRUE(waitFor([&] { return hud().labelText() != "正在处理，请稍候…"; }));
    EXPECT_EQ(hud().labelText(), "用户编号不符");
    EXPECT_EQ(record->states, 0);
    EXPECT_FALSE(record->stranger);
    EXPECT_FALSE(service.shields(kA, kB));
    EXPECT_FALSE(service.blocks(kA, kB));
    waitFor([] { return false; }, 50ms);
    EXPECT_EQ(AutoCallViewController::sharedInstance(), screen);
    EXPECT_FALSE(caller->isCleared());
    EXPECT_FALSE(screen->closeTimerRunning());
    screen->refuseAction();
    ASSERT_TRUE(waitAdvancing([&] { return caller->isCleared(); }));
}

TEST_F(CallPeerActionsTest, ReportSendsTheChosenTypeAboutThePeer)
{
    BareCallee callee;
    auto* screen = callFromAToB(callee, BareCallee::Then::Ring);
    ASSERT_TRUE(screen);
    ASSERT_TRUE(waitFor([&] { return screen->callStatus() == "正在振铃..."; }));

    screen->onJuBao();
    ASSERT_TRUE(openSheet());
    tapSheet("取消");
    EXPECT_FALSE(openSheet());
    for (const char* title : { "骚扰信息", "色情信息", "性别不符" }) {
        screen->onJuBao();
        tapSheet(title);
        EXPECT_EQ(hud().labelText(), "正在处理");
        ASSERT_TRUE(waitFor([&] { return hud().labelText() != "正在处理"; })) << title;
        EXPECT_EQ(hud().labelText(), "举报成功");
    }
    auto complaints = service.complaints();
    ASSERT_EQ(complaints.size(), 3u) << "the cancelled report sent nothing";
    for (size_t i = 0; i < complaints.size(); ++i) {
        EXPECT_EQ(complaints[i].account, kA);
        EXPECT_EQ(complaints[i].peer, kB);
        EXPECT_EQ(complaints[i].type, std::to_string(i + 1));
    }
    EXPECT_EQ(AutoCallViewController::sharedInstance(), screen) << "a report leaves the call alone";
    EXPECT_EQ(screen->callStatus(), "正在振铃...");
}

TEST_F(CallPeerActionsTest, FriendRequestReachesThePeerOrSaysWhyNot)
{
    a = loggedInClient(kA);
    callScreenEnvironment().im = a.get();
    ASSERT_TRUE(service.addAccount(kC, "123456", "丙"));
    struct Case {
        const char* number;
        const char* shown;
        bool requested;
    } cases[] = {
        { kC, "发送请求成功", true },
        { "02112345678", "用户不存在", false }, // a number no user has
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        ASSERT_TRUE(AutoCallViewController::StartDirectCall(c.number));
        // Held: the relay may end this call, and close its screen, while
        // the request is on its way.
        auto screen = std::static_pointer_cast<AutoCallViewController>(AutoCallViewController::sharedInstance()->ref());
        screen->onAddFriend();
        EXPECT_EQ(hud().labelText(), "正在发送请求");
        ASSERT_TRUE(waitFor([&] { return hud().labelText() != "正在发送请求"; }));
        EXPECT_EQ(hud().labelText(), c.shown);
        EXPECT_EQ(service.hasFriendRequest(kA, c.number), c.requested);
        if (c.requested) {
            EXPECT_EQ(service.friendRequestSource(kA, c.number), "") << "outside TrueHeart no source";
        }
        if (AutoCallViewController::sharedInstance() == screen.get())
            screen->endAction();
        EXPECT_EQ(AutoCallViewController::sharedInstance(), nullptr);
        hud().hide(false);
    }
}
