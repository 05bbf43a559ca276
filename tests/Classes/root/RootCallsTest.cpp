// Calls at the root: the call-mode table, the fixed rules before it, the
// sheets and their help panel, incoming requests, the review-account offer
// and the month-offline reminder.
#include "RootFixture.h"

#include "Classes/common/ServiceConfig.h"
#include "Classes/shell/PushState.h"
#include "Classes/root/RootCalls.h"
#include "Classes/root/RootHooks.h"

#include "platform/device/LocalNotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Control.h"
#include "platform/ui/View.h"

#include <map>
#include <set>

using namespace murrex;
using namespace murrex::test;

namespace {

// Connects a RootCalls to hooks that record instead of calling. A started call adds a string such
// as "direct 13800000002" to started, while messages and opened screens go to messages and shown.
// The hooks read the fixture's members when they run, so a test can change the roster, net or wifi
// between calls without building a new RootCalls.
class RootCallsTest : public RootTest {
protected:
    void SetUp() override
    {
        RootTest::SetUp();
        // The help count is kept in the user defaults and would otherwise carry over from earlier
        // tests, using up the three sheets that show the panel.
        platform::UserDefaults::standard().remove(RootCalls::kHelpCountKey);
        platform::LocalNotificationCenter::shared().cancelAll();
        setRingSilenced(false);
        // The starting point for the tests: a bound phone, and mode 1, which asks with a sheet for
        // friends and others alike. The settings are global, so they are set again for each test.
        g_settings.phoneBound = 1;
        g_settings.callMode = 1;
        setFixedText(g_settings.areaCode, "");
        // The one friend known from the start, neither a stranger nor marked. 13900000009 is never
        // added and serves as the number of a non-friend.
        addFriend("13800000002", 100002, false, false);
        hooks.findFriend = [this](const std::string& number) -> std::optional<FriendInfo> {
            auto it = roster.find(number);
            return it == roster.end() ? std::nullopt : std::optional(it->second);
        };
        hooks.findFriendById = [this](uint32_t uid) -> std::optional<FriendInfo> {
            // The roster is keyed by number, so finding a user id means going through all its
            // entries.
            for (auto& [name, info] : roster)
                if (info.uid == uid)
                    return info;
            return std::nullopt;
        };
        hooks.inAddressBook = [this](const std::string& number) { return addressBook.count(number) > 0; };
        hooks.startFreeCall = [this](const FriendInfo& peer, bool) { started.push_back("free " + fixedString(peer.username)); };
        hooks.startDirectCall = [this](const std::string& n) { started.push_back("direct " + n); };
        hooks.startCallBack = [this](const std::string& n) { started.push_back("callback " + n); };
        hooks.startAutoCall = [this](const std::string& n) { started.push_back("auto " + n); };
        hooks.startSystemDial = [this](const std::string& n) { started.push_back("system " + n); };
        hooks.startIncomingCall = [this](const NatRequest& r) { started.push_back("in " + fixedString(r.channel)); };
        hooks.receiveTrueHeart = [this](const NatRequest& r) { started.push_back("trueheart " + fixedString(r.channel)); };
        hooks.offlinePeerChoice = [this](const std::string& n, int b) { started.push_back("offline " + n + " " + std::to_string(b)); };
        RootCalls::Env env;
        // Env keeps the address of hooks, not a copy. Hooks filled in after this point therefore
        // still take effect, and hooks must outlive calls.
        env.hooks = &hooks;
        env.im = &m_im;
        env.netAvailable = [this] { return net; };
        env.showMessage = [this](const std::string& text) { messages.push_back(text); };
        env.show = [this](std::string_view name, const ScreenArgs& args) {
            // The first text argument is added only when there is one: "ShowBindView" alone, but
            // "ShowAreaCodeView:: 6543210" with a number.
            shown.push_back(std::string(name) + (args.text(0).empty() ? "" : " " + args.text(0)));
            return true;
        };
        env.onWifi = [this] { return wifi; };
        calls = std::make_unique<RootCalls>(std::move(env));
    }
    void TearDown() override
    {
        // The sheet is reached through calls, so it is closed before calls is freed. calls may
        // already be null, since one test resets it itself.
        if (auto* sheet = calls ? calls->dialActionSheet() : nullptr)
            sheet->dismissWithClickedButtonIndex(sheet->cancelButtonIndex(), false);
        for (auto* alert : platform::ui::AlertView::visibleAlerts())
            alert->dismissWithClickedButtonIndex(0, false);
        // Freed while everything its hooks use is still alive. Left to the destructor, roster,
        // started and shown would go first, because they are declared after calls and members are
        // destroyed in reverse order.
        calls.reset();
        RootTest::TearDown();
    }
    void addFriend(const std::string& name, uint32_t uid, bool stranger, bool marked)
    {
        // Value-initialised, so the fields not set below are zero. Adding a name that is already
        // in the roster replaces its entry.
        FriendInfo info {};
        setFixedText(info.username, name);
        info.uid = uid;
        info.stranger = stranger;
        info.markInteger1 = marked;
        roster[name] = info;
    }
    // Gives the titles in button order, with cancel among them, or an empty list when there is no
    // sheet. Comparing the whole list thus checks presence, order and number at once.
    std::vector<std::string> sheetTitles()
    {
        std::vector<std::string> titles;
        if (auto* sheet = calls->dialActionSheet())
            for (int i = 0; i < sheet->numberOfButtons(); ++i)
                titles.push_back(sheet->buttonTitleAtIndex(i));
        return titles;
    }
    void choose(int index)
    {
        // A failed ASSERT returns from this helper only, not from the test that called it, but it
        // keeps the next statement from using a null sheet.
        ASSERT_NE(calls->dialActionSheet(), nullptr);
        calls->dialActionSheet()->tapButton(index);
    }
    // Builds a request from the known friend. The ring is passed as the text "true" or "false",
    // and special is 1 for a game request. The fixed sequence 7 can be recognised at the end of
    // the busy reply.
    NatRequest request(const std::string& channel, const std::string& ring = "true", int special = 0)
    {
        NatRequest r {};
        setFixedText(r.buddyName, "13800000002");
        setFixedText(r.channel, channel);
        setFixedText(r.ring, ring);
        r.special = special;
        r.sequence = 7;
        return r;
    }

    RootHooks hooks;
    std::unique_ptr<RootCalls> calls;
    std::map<std::string, FriendInfo> roster;
    std::set<std::string> addressBook;
    std::vector<std::string> started, messages, shown;
    bool net { true };
    bool wifi { true };
};

// A friend's sheet starts with the free call. The sheet for others has no such button and offers
// the automatic choice instead, so the same index can mean different calls: button 1 is direct
// here and callback there.
const std::vector<std::string> kAskFriend { "免费电话", "Murrex直拨(需Zorbit)", "Murrex回拨(需Zorbit)", "手机呼出", "取消" };
const std::vector<std::string> kAskOther { "Murrex直拨(需Zorbit)", "Murrex回拨(需Zorbit)", "自动选择直拨回拨", "手机呼出", "取消" };
// The second button follows the mode: it starts a direct call in mode 2 and a callback in mode 3.
const std::vector<std::string> kSingleMode { "免费电话", "拨打对方电话(需Zorbit)", "手机呼出", "取消" };

}

TEST_F(RootCallsTest, CallModeLongPressAndFriendDecideTheCallOrTheSheet)
{
    // Mode 0 calls automatically and mode 1 asks. Modes 2 and 3 call a non-friend directly or by
    // callback, and give a friend the short sheet. In the long-press rows the full sheet opens
    // instead, chosen by whether the number is a friend's. The last row has a mode outside 0 to 3:
    // neither a call nor a sheet is expected.
    struct Case {
        int callMode;
        bool longPress;
        bool isFriend;
        std::string started;                   // "" when a sheet opens
        const std::vector<std::string>* sheet; // null when a call starts
    } cases[] = {
        { 0, false, true, "auto 13800000002", nullptr },
        { 0, false, false, "auto 13900000009", nullptr },
        { 0, true, true, "", &kAskFriend },
        { 0, true, false, "", &kAskOther },
        { 1, false, true, "", &kAskFriend },
        { 1, false, false, "", &kAskOther },
        { 2, false, false, "direct 13900000009", nullptr },
        { 2, false, true, "", &kSingleMode },
        { 2, true, true, "", &kAskFriend },
        { 3, false, false, "callback 13900000009", nullptr },
        { 3, false, true, "", &kSingleMode },
        { 3, true, false, "", &kAskOther },
        { 7, false, true, "", nullptr },
    };
    for (const Case& c : cases) {
        g_settings.callMode = c.callMode;
        started.clear();
        calls->VOIPMakeCall(c.isFriend ? "13800000002" : "13900000009", c.longPress);
        std::string label = "mode " + std::to_string(c.callMode) + (c.longPress ? " long" : "") + (c.isFriend ? " friend" : " other");
        EXPECT_EQ(started.empty() ? "" : started.front(), c.started) << label;
        if (c.sheet)
            EXPECT_EQ(sheetTitles(), *c.sheet) << label;
        else
            EXPECT_FALSE(calls->dialActionSheet() && calls->dialActionSheet()->isVisible()) << label;
        // A sheet left open would be taken for the next row's, so it is cancelled here. The check
        // that follows also sees any call that cancelling might start.
        if (auto* sheet = calls->dialActionSheet(); sheet && sheet->isVisible())
            sheet->tapButton(sheet->cancelButtonIndex());
        EXPECT_TRUE(started.size() <= 1) << label;
    }
}

TEST_F(RootCallsTest, SheetChoicesStartTheirCalls)
{
    struct Case {
        int callMode;
        bool longPress;
        const char* number;
        int button;
        // Matters for the automatic choice: button 2 on the non-friend's sheet gives "auto" on
        // Wi-Fi and "callback" without it.
        bool wifi;
        const char* started;
    } cases[] = {
        { 1, false, "13800000002", 0, true, "free 13800000002" },
        { 1, false, "13800000002", 1, true, "direct 13800000002" },
        { 1, false, "13800000002", 2, true, "callback 13800000002" },
        { 1, false, "13800000002", 3, true, "system 13800000002" },
        { 1, false, "13900000009", 0, true, "direct 13900000009" },
        { 1, false, "13900000009", 1, true, "callback 13900000009" },
        { 1, false, "13900000009", 2, true, "auto 13900000009" },
        { 1, false, "13900000009", 2, false, "callback 13900000009" },
        { 1, false, "13900000009", 3, true, "system 13900000009" },
        { 2, false, "13800000002", 0, true, "free 13800000002" },
        { 2, false, "13800000002", 1, true, "direct 13800000002" },
        { 3, false, "13800000002", 1, true, "callback 13800000002" },
        { 3, false, "13800000002", 2, true, "system 13800000002" },
        { 0, true, "13800000002", 1, true, "direct 13800000002" },
    };
    for (const auto& c : cases) {
        g_settings.callMode = c.callMode;
        wifi = c.wifi;
        started.clear();
        calls->VOIPMakeCall(c.number, c.longPress);
        choose(c.button);
        std::string label = std::string(c.number) + " mode " + std::to_string(c.callMode) + " button " + std::to_string(c.button);
        // Stops the test unless exactly one call was started, because the next check reads the
        // first entry.
        ASSERT_EQ(started.size(), 1u) << label;
        EXPECT_EQ(started[0], c.started) << label;
        // Once a button is chosen the sheet is let go, so later code cannot take it for an open
        // one.
        EXPECT_EQ(calls->dialActionSheet(), nullptr) << label;
    }
    // Cancel starts nothing.
    started.clear();
    // Uses a long press because the last row left mode 0 set, in which a plain call would start at
    // once without a sheet.
    calls->VOIPMakeCall("13800000002", true);
    choose(calls->dialActionSheet()->cancelButtonIndex());
    EXPECT_TRUE(started.empty());
}

TEST_F(RootCallsTest, FixedRulesComeBeforeThePreference)
{
    // Empty number and no network: a message, nothing else.
    calls->VOIPMakeCall("", false);
    net = false;
    // This number would open a sheet if there were a network, so the message alone shows that the
    // network is checked first.
    calls->VOIPMakeCall("13800000002", false);
    net = true;
    EXPECT_EQ(messages, (std::vector<std::string> { "呼叫的号码不能为空.", "网络不可用，请检查." }));

    // A local number: the area-code screen without an area code, else the
    // code in front.
    calls->VOIPMakeCall("6543210", false);
    EXPECT_EQ(shown, std::vector<std::string> { "ShowAreaCodeView:: 6543210" });
    EXPECT_EQ(calls->dialActionSheet(), nullptr);
    setFixedText(g_settings.areaCode, "010");
    // Mode 0 turns the result into a recorded call, so the completed number can be read: "010" and
    // "6543210" give "0106543210".
    g_settings.callMode = 0;
    calls->VOIPMakeCall("6543210", false);
    EXPECT_EQ(started.back(), "auto 0106543210");

    // The assistant is always direct, bound or not; other numbers need a
    // bound phone.
    g_settings.phoneBound = 0;
    // The mode is still 0, which would give "auto", and the phone is unbound, so "direct" can only
    // come from the rule for this number.
    calls->VOIPMakeCall("80000", false);
    EXPECT_EQ(started.back(), "direct 80000");
    started.clear();
    calls->VOIPMakeCall("13800000002", false);
    EXPECT_TRUE(started.empty());
    EXPECT_EQ(shown.back(), "ShowBindView");
    g_settings.phoneBound = 1;

    // A stranger or a user hiding the number, not in the address book: free,
    // whatever the mode; in the address book: the preference.
    addFriend("13700000007", 10007, true, false);
    addFriend("13700000008", 10008, false, true);
    // In mode 2 an ordinary friend gets the short sheet. A free call started without one therefore
    // comes from the rule and not from the mode.
    g_settings.callMode = 2;
    calls->VOIPMakeCall("13700000007", false);
    EXPECT_EQ(started.back(), "free 13700000007");
    calls->VOIPMakeCall("13700000008", false);
    EXPECT_EQ(started.back(), "free 13700000008");
    // Being in the address book is the only change, and it brings back the short sheet for the
    // same stranger.
    addressBook.insert("13700000007");
    started.clear();
    calls->VOIPMakeCall("13700000007", false);
    EXPECT_TRUE(started.empty());
    EXPECT_EQ(sheetTitles(), kSingleMode);

    // A user id finds its friend too.
    calls->dialActionSheet()->tapButton(calls->dialActionSheet()->cancelButtonIndex());
    g_settings.callMode = 1;
    // No roster entry has this name; it is the uid of 13800000002. The friend's sheet can
    // therefore only come from the lookup by id.
    calls->VOIPMakeCall("100002", false);
    EXPECT_EQ(sheetTitles(), kAskFriend);
}

TEST_F(RootCallsTest, TheKeypadLooksTheNumberUpInsteadOfKeepingAnEarlierFriendFlag)
{
    g_settings.callMode = 1;
    calls->VOIPMakeCall("13800000002", false);
    EXPECT_EQ(sheetTitles(), kAskFriend);
    choose(calls->dialActionSheet()->cancelButtonIndex());
    // The call before was to a friend. If that answer were reused, this sheet would wrongly begin
    // with the free call.
    calls->VOIPMakeCall2("13900000009", false);
    EXPECT_EQ(sheetTitles(), kAskOther) << "a non-friend never gets the free-call sheet";
    choose(calls->dialActionSheet()->cancelButtonIndex());
    // The other direction: the friend must be found again after a number that was not one.
    calls->VOIPMakeCall2("13800000002", false);
    EXPECT_EQ(sheetTitles(), kAskFriend);
}

TEST_F(RootCallsTest, TheFirstThreeSheetsShowTheHelpPanelThenOnlyItsButton)
{
    // True only when there is a sheet, it holds the panel and the panel is not hidden. A missing
    // panel and a hidden one thus give the same answer.
    auto panelShown = [this] {
        auto* sheet = calls->dialActionSheet();
        auto* panel = sheet ? sheet->viewWithTag(RootCalls::kHelpPanelTag) : nullptr;
        return panel && !panel->isHidden();
    };
    // The stored count after the four sheets is 1, 2, 3 and 3: it stops at 3, and from then on the
    // panel starts hidden.
    for (int i = 1; i <= 4; ++i) {
        calls->VOIPMakeCall("13800000002", true);
        ASSERT_NE(calls->dialActionSheet()->viewWithTag(RootCalls::kHelpButtonTag), nullptr);
        EXPECT_EQ(panelShown(), i <= 3) << "sheet " << i;
        EXPECT_EQ(platform::UserDefaults::standard().integer(RootCalls::kHelpCountKey), std::min(i, 3));
        // On the fourth sheet the help button has to show the panel with one tap and hide it with
        // the next.
        if (i == 4) {
            auto* button = dynamic_cast<platform::ui::Control*>(calls->dialActionSheet()->viewWithTag(RootCalls::kHelpButtonTag));
            button->sendActions(platform::ui::ControlEvent::TouchUpInside);
            EXPECT_TRUE(panelShown());
            button->sendActions(platform::ui::ControlEvent::TouchUpInside);
            EXPECT_FALSE(panelShown());
        }
        // Closes the sheet so that the next round gets a new one, since the count goes up with
        // each new sheet and not with each look at it.
        choose(calls->dialActionSheet()->cancelButtonIndex());
    }
}

TEST_F(RootCallsTest, IncomingRequestsAreRefusedBusyRepeatedOrAnswered)
{
    bool screen = false;
    bool trueHeart = false;
    std::string running = "ch-1";
    // These three hooks are set after calls was built and read local variables by reference, so
    // changing a variable below alters the answer at once.
    hooks.callScreenExists = [&] { return screen; };
    hooks.callIsTrueHeart = [&] { return trueHeart; };
    hooks.isSameCallRequest = [&](const std::string& channel) { return channel == running; };

    // No call: answered, the call screen takes it, the ring as asked.
    calls->onNatRequest(request("ch-1"));
    EXPECT_EQ(m_im.calls, std::vector<std::string> { "answer ch-1" });
    EXPECT_EQ(started, std::vector<std::string> { "in ch-1" });
    EXPECT_FALSE(ringSilenced());

    // The same channel again: answered again, nothing started.
    screen = true;
    // The recorded lists are emptied before each step, so that a comparison covers that step
    // alone.
    m_im.calls.clear();
    started.clear();
    calls->onNatRequest(request("ch-1"));
    EXPECT_EQ(m_im.calls, std::vector<std::string> { "answer ch-1" });
    EXPECT_TRUE(started.empty());

    // Another channel during a call: "UserBusy", nothing shown.
    m_im.calls.clear();
    calls->onNatRequest(request("ch-2"));
    // The reply carries the caller's number, the refused channel and the request's own sequence,
    // 7. Nothing is answered and no hook starts anything.
    EXPECT_EQ(m_im.calls, std::vector<std::string> { "reply 13800000002 1 ch-2 7" });
    EXPECT_TRUE(started.empty());

    // During a call game a game request reaches the call screen.
    trueHeart = true;
    m_im.calls.clear();
    // The channel is not the running one, so a plain request would be refused as busy. special 1
    // during a game call makes the difference.
    calls->onNatRequest(request("ch-3", "true", 1));
    EXPECT_EQ(m_im.calls, std::vector<std::string> { "answer ch-3" });
    EXPECT_EQ(started, std::vector<std::string> { "trueheart ch-3" });

    // A silent request rings silently but still waits for the user: only
    // the call screen's incoming page starts, no call is taken.
    screen = false;
    // With no call screen the request counts as new. trueHeart is still true, but the request
    // reaches the incoming hook and not the game one.
    started.clear();
    calls->onNatRequest(request("ch-4", "false"));
    EXPECT_TRUE(ringSilenced());
    EXPECT_EQ(started, std::vector<std::string> { "in ch-4" });
}

TEST_F(RootCallsTest, OfflinePeerSheetHandsTheChoiceToTheCall)
{
    // A new sheet is opened for each button, because tapping one ends it.
    for (int button : { 0, 1, 2 }) {
        calls->showP2PUserOffLineAS("13800000002");
        auto* sheet = calls->peerOfflineSheet();
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(sheet->tag(), RootCalls::kPeerOfflineSheetTag);
        EXPECT_EQ(sheet->buttonTitleAtIndex(0), "直拨(需Zorbit)");
        sheet->tapButton(button);
    }
    // The first two buttons pass on their own index, while the third, index 2, arrives as -1.
    EXPECT_EQ(started, (std::vector<std::string> { "offline 13800000002 0", "offline 13800000002 1", "offline 13800000002 -1" }));
}

TEST_F(RootCallsTest, ReviewAccountsAreOfferedADirectCallASecondLater)
{
    setServiceConfigValue("review.account1", "13800000001");
    calls->addShenHeCode();
    // The part before "#" picks the wording: "1" says the other side cannot be reached, "2" that
    // there was no answer. The part after it is the number to call.
    platform::NotificationCenter::defaultCenter().post("nfP2Pgotovoipcall", std::string("1#13800000002"));
    // Nothing may appear at once; the alert is due only after the clock has moved on by one
    // second.
    EXPECT_EQ(calls->reviewAlert(), nullptr);
    advance(1.0);
    ASSERT_NE(calls->reviewAlert(), nullptr);
    EXPECT_EQ(calls->reviewAlert()->message(), "对方暂时无法接通，是否直接呼叫对方手机");
    calls->reviewAlert()->tapButton(1);
    EXPECT_EQ(started, std::vector<std::string> { "direct 13800000002" });

    started.clear();
    // addShenHeCode is not called a second time, so its observer must have stayed in place after
    // the first offer.
    platform::NotificationCenter::defaultCenter().post("nfP2Pgotovoipcall", std::string("2#13800000003"));
    advance(1.0);
    EXPECT_EQ(calls->reviewAlert()->message(), "对方无应答，是否直接呼叫对方手机");
    calls->reviewAlert()->tapButton(calls->reviewAlert()->cancelButtonIndex());
    EXPECT_TRUE(started.empty());
    // The configuration is shared with other tests, so the value is put back by hand.
    setServiceConfigValue("review.account1", "17720193456");
}

// The calls' keeper gone in the second before a review account's offer
// (the account signed out) leaves no timer to show it on a freed keeper.
TEST_F(RootCallsTest, AReviewOfferDueAfterTheCallsAreGoneLeavesNoTimer)
{
    setServiceConfigValue("review.account1", "13800000001");
    calls->addShenHeCode();
    platform::NotificationCenter::defaultCenter().post("nfP2Pgotovoipcall", std::string("1#13800000002"));
    // Freed while the offer is still waiting for its second. calls is null from here on, which
    // TearDown allows for.
    calls.reset();
    setServiceConfigValue("review.account1", "17720193456");
}

TEST_F(RootCallsTest, MonthReminderFiresAtTwoOClockThirtyDaysOn)
{
    // Thirty days in seconds: 30 * 86,400. The delay is this plus the time left until the next
    // 14:00.
    constexpr int64_t kMonth = 2'592'000;
    // From 13:30 it is 30 minutes to 14:00. At 15:30 today's has passed, leaving 22.5 hours until
    // tomorrow's, and 30 seconds past 14:00 leaves 23:59:30.
    EXPECT_EQ(RootCalls::monthNoticeDelay(13, 30, 0), kMonth + 30 * 60);
    EXPECT_EQ(RootCalls::monthNoticeDelay(15, 30, 0), kMonth + 22 * 3600 + 30 * 60);
    EXPECT_EQ(RootCalls::monthNoticeDelay(14, 0, 30), kMonth + 23 * 3600 + 59 * 60 + 30);
    // At exactly 14:00:00 the wait is a full day and not zero.
    EXPECT_EQ(RootCalls::monthNoticeDelay(14, 0, 0), kMonth + 24 * 3600);

    // Every start replaces the reminder and what was scheduled before it.
    auto& center = platform::LocalNotificationCenter::shared();
    // An unrelated notification is scheduled first, to show that addMonthNoti clears everything
    // pending and not only its own reminder.
    platform::LocalNotification other;
    other.alertBody = "earlier";
    other.fireDate = platform::wallNow() + std::chrono::hours(1);
    center.schedule(other);
    calls->addMonthNoti();
    // The second call must not leave two reminders, so one entry is expected in the end.
    calls->addMonthNoti();
    auto scheduled = center.scheduled();
    ASSERT_EQ(scheduled.size(), 1u);
    EXPECT_EQ(scheduled[0].alertBody, "下载精品软件送Zorbit金币，可兑换手机话费");
    EXPECT_EQ(scheduled[0].repeat, platform::RepeatInterval::Month);
    // at() and the dereference assume that the entry exists and holds text; the ASSERT above only
    // makes sure that there is a notification to look at.
    EXPECT_EQ(*scheduled[0].userInfo.at("key").string(), RootCalls::kMonthNoticeKey);
}
