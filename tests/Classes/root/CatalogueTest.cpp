/*
 * Drives the root controller through its Show and Hide names and checks what ends up on the view
 * stack and in the slots. The fixture registers makers whose pages record the calls made on them,
 * and a map counts how many pages each Show name has built. A test usually shows a screen, lets
 * the transition settle, hides it and settles again before looking at the stack, the slot or the
 * count. The remaining tests cover the root's message ids, network flag, alerts and proximity
 * handling, the name card length, and two screen classes used directly.
 */
#include "RootFixture.h"

#include "Classes/root/MurrexViewController.h"
#include "Classes/root/ScreenCatalogue.h"
#include "Classes/widgets/BaseNewViewController.h"
#include "Classes/root/TestRotateViewController.h"
#include "platform/ui/NavigationBar.h"

#include "platform/device/ProximitySensor.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/View.h"

using namespace murrex;
using namespace murrex::test;
using platform::ui::make;
using platform::ui::Rect;

namespace {

// A page without behaviour of its own that keeps a log of what its maker did to it. Its distinct
// type also lets the fixture tell registered pages from the tab screen.
class CataloguePage final : public ViewController {
public:
    // In call order, so a test can compare the whole sequence of creation, set-up and push.
    std::vector<std::string> calls;
};

class CatalogueTest : public RootTest {
protected:
    // The order matters: the password is cleared and the makers are registered before the root
    // loads, because loading already builds start-up screens such as the talk view. The root must
    // also be assigned before that, since each maker compares the context's router with it.
    void SetUp() override
    {
        RootTest::SetUp();
        g_settings.password[0] = 0; // no automatic login
        // Show names left out of this list, such as "ShowAboutView", serve later as catalogue rows
        // that have no maker.
        for (const char* name : { "ShowFriendInfo:::", "ShowContactInfo::", "ShowTrueHeart:", "ShowBindView", "ShowPayView",
                 "showPerSonalCenter", "ShowNameCardView", "showPublicWebView:", "ShowClusterInfo:", "ShowQuickReplyViewController",
                 "ShowTalkView::", "ShowClusterTalkView:", "ShowMurrexSMSView:", "showCustomWebViewWithUrl:", "ShowClerkWebview:withTitle:" })
            registry.add(name, maker(name));
        // Brings its own rules and names no slot, so the page is kept under its Show name. With
        // releaseOnPop false it stays there after its Hide.
        registry.add("ShowOwnPage", { .create = [](ScreenContext&, const ScreenArgs&) -> Ref<ViewController> { return make<CataloguePage>(); },
                                         .rules = ScreenRules { .hide = "HideOwnPage", .releaseOnPop = false } });
        // The registry and hooks are handed over by address, so a test can still add a maker or
        // set a hook after the root exists.
        root = make<MurrexViewController>(MurrexViewController::Services { &registry, m_store.get(), nullptr, &m_im, &hooks });
        root->view()->setFrame(Rect(0, 0, 320, 568));
        root->viewDidLoad();
    }
    // Finishes animations and closes open alerts first, so neither reaches into the next test. The
    // root goes before the base class tears down, because it holds plain pointers to the fixture's
    // store and IM client.
    void TearDown() override
    {
        platform::ui::Animator::finishAll();
        for (auto* alert : platform::ui::AlertView::visibleAlerts())
            alert->dismissWithClickedButtonIndex(0, false);
        root.reset();
        RootTest::TearDown();
    }
    // Builds a maker whose three steps write to the page's log; for a first argument of "a" the
    // log reads "create a", "before a", "after". The name is captured by value because the maker
    // outlives this call. The static_casts hold because create returns nothing but a
    // CataloguePage.
    ScreenMaker maker(std::string name)
    {
        return {
            .create = [this, name](ScreenContext& context, const ScreenArgs& args) -> Ref<ViewController> {
                EXPECT_EQ(context.router, root.get());
                ++created[name];
                auto page = make<CataloguePage>();
                page->calls.push_back("create " + args.text(0));
                return page;
            },
            .beforePush = [](ViewController& screen, const ScreenArgs& args) { static_cast<CataloguePage&>(screen).calls.push_back("before " + args.text(0)); },
            .afterPush = [](ViewController& screen, const ScreenArgs&) { static_cast<CataloguePage&>(screen).calls.push_back("after"); },
        };
    }
    // Runs time past a push or pop transition and then empties the main queue. Tests call it
    // between a Show and the following Hide so that the second does not meet a running animation.
    void settle()
    {
        advance(0.5);
        platform::RunLoop::main().drain();
    }
    // Null when the current screen is not a registered page, for example when the tab screen is on
    // top.
    CataloguePage* top() { return dynamic_cast<CataloguePage*>(root->getCurrentView()); }

    ScreenRegistry registry;
    RootHooks hooks;
    std::shared_ptr<MurrexViewController> root;
    // Keyed by Show name. Reading a name that was never built inserts 0, so tests can compare such
    // a count directly.
    std::map<std::string, int> created;
};

}

TEST_F(CatalogueTest, EveryRowHasAHideAndASlot)
{
    // An exact count: adding or removing a catalogue row means changing this number too.
    EXPECT_EQ(ScreenCatalogue::rows().size(), 69u);
    for (const CatalogueRow& row : ScreenCatalogue::rows()) {
        EXPECT_FALSE(row.rules.hide.empty()) << row.show;
        EXPECT_FALSE(row.rules.slot.empty()) << row.show;
    }
    // Shows that share one screen share its slot.
    EXPECT_EQ(ScreenCatalogue::find("ShowNameCardView")->rules.slot, ScreenCatalogue::find("showPerSonalCenter")->rules.slot);
    EXPECT_EQ(ScreenCatalogue::find("ShowTalkView::")->rules.slot, ScreenCatalogue::find("ShowClusterTalkView:")->rules.slot);
    // One Hide name can belong to several rows, so a lookup by Hide gives a collection rather than
    // a single row.
    EXPECT_EQ(ScreenCatalogue::findByHide("HideTalkView").size(), 2u);
}

TEST_F(CatalogueTest, CreationSetUpPushAndReleaseFollowTheRow)
{
    // Released on pop: the next Show builds a new screen.
    ASSERT_TRUE(root->show("ShowFriendInfo:::", { std::string("13800000002"), true, "chat" }));
    CataloguePage* first = top();
    ASSERT_NE(first, nullptr);
    // The set-up step sees the same arguments as creation and runs before the push; the last step
    // runs after it.
    EXPECT_EQ(first->calls, (std::vector<std::string> { "create 13800000002", "before 13800000002", "after" }));
    settle();
    root->hide("HideFriendInfo");
    settle();
    EXPECT_EQ(root->getCurrentView(), root->tabController());
    EXPECT_EQ(root->slotScreen("_friendInfoView"), nullptr);
    ASSERT_TRUE(root->show("ShowFriendInfo:::", { std::string("13800000003") }));
    // The count proves the rebuild. Comparing with the first pointer would not, since that page
    // has been released and its address may be used again.
    EXPECT_EQ(created["ShowFriendInfo:::"], 2);
    settle();
    root->hide("HideFriendInfo");
    settle();

    // Kept: the same screen comes back, set up again.
    ASSERT_TRUE(root->show("ShowContactInfo::", { std::string("a") }));
    CataloguePage* kept = top();
    settle();
    root->hide("HideContactInfo");
    settle();
    ASSERT_TRUE(root->show("ShowContactInfo::", { std::string("b") }));
    // The second Show takes the page from its slot, so the creation count stays at 1 and only the
    // set-up steps run again.
    EXPECT_EQ(top(), kept);
    EXPECT_EQ(created["ShowContactInfo::"], 1);
    EXPECT_EQ(kept->calls.back(), "after");
    settle();

    // A Hide of a screen that is not on top pops nothing.
    root->hide("HideFriendInfo");
    settle();
    EXPECT_EQ(top(), kept);

    // A maker's own rules for a name the catalogue does not list.
    ASSERT_TRUE(root->show("ShowOwnPage", {}));
    CataloguePage* own = top();
    settle();
    root->hide("HideOwnPage");
    settle();
    EXPECT_EQ(top(), kept);
    // The pop left the page in its slot, as the maker's releaseOnPop of false asks.
    EXPECT_EQ(root->slotScreen("ShowOwnPage"), own);
}

TEST_F(CatalogueTest, EachTimeRowsMakeANewScreenAtEveryShow)
{
    ASSERT_TRUE(root->show("ShowTrueHeart:", { 1 }));
    CataloguePage* first = top();
    settle();
    // No Hide comes between the two Shows, so the first page has not been popped when the second
    // is asked for; a row of this kind still builds a second one.
    ASSERT_TRUE(root->show("ShowTrueHeart:", { 2 }));
    EXPECT_NE(top(), first);
    EXPECT_EQ(created["ShowTrueHeart:"], 2);
}

TEST_F(CatalogueTest, SharedSlotsShowOneScreen)
{
    ASSERT_TRUE(root->show("showPerSonalCenter", {}));
    CataloguePage* centre = top();
    settle();
    root->hide("hidePerSonCenter");
    settle();
    // The page was built under the other Show name and kept after its Hide. Both rows name the
    // same slot, so this Show finds it there and needs no page of its own.
    ASSERT_TRUE(root->show("ShowNameCardView", {}));
    EXPECT_EQ(top(), centre);
}

TEST_F(CatalogueTest, PreconditionsStopTheShow)
{
    auto& defaults = platform::UserDefaults::standard();
    // The defaults are shared by the whole process, so a value left by an earlier run must not
    // decide the check below.
    defaults.remove("flagzorBitFree");
    g_settings.phoneBound = 0;
    // False means the requested screen was not shown, not that nothing happened: the bind screen
    // has been pushed and must be hidden before the next attempt.
    EXPECT_FALSE(root->show("ShowPayView", {}));
    EXPECT_EQ(created["ShowPayView"], 0);
    EXPECT_EQ(created["ShowBindView"], 1); // the bind screen instead
    EXPECT_FALSE(defaults.boolean("flagzorBitFree"));
    settle();
    root->hide("HideBindView");
    settle();
    g_settings.phoneBound = 1;
    EXPECT_TRUE(root->show("ShowPayView", {}));
    // The flag is set only by the Show that went through; the refused one above left it false.
    EXPECT_TRUE(defaults.boolean("flagzorBitFree"));
    settle();

    EXPECT_FALSE(root->show("showPublicWebView:", { std::string() }));
    EXPECT_EQ(created["showPublicWebView:"], 0);
    // The in-app pages take web addresses only, whoever hands them over.
    for (const char* name : { "showCustomWebViewWithUrl:", "ShowClerkWebview:withTitle:" }) {
        // The application's own scheme is refused along with file and script addresses, and so is
        // an empty one. The second argument is the title, which only the clerk page's Show name
        // mentions.
        for (const char* address : { "file:///etc/passwd", "javascript:alert(1)", "murrex://ui_recharge", "" })
            EXPECT_FALSE(root->show(name, { std::string(address), std::string("小秘书") })) << name << " " << address;
        EXPECT_EQ(created[name], 0) << name;
    }
    // A plain http address passes, so https is not required.
    EXPECT_TRUE(root->show("showCustomWebViewWithUrl:", { std::string("http://127.0.0.1/page.html") }));
    settle();
    // Nothing registered: a clear refusal, nothing pushed.
    size_t depth = root->stackDepth();
    EXPECT_FALSE(root->show("ShowAboutView", {}));
    EXPECT_EQ(root->stackDepth(), depth);
}

TEST_F(CatalogueTest, PopAllViewsReturnsToTheTabScreenAndReleases)
{
    ASSERT_TRUE(root->show("ShowContactInfo::", {}));
    settle();
    ASSERT_TRUE(root->show("ShowClusterInfo:", { 7 }));
    settle();
    ASSERT_TRUE(root->show("ShowQuickReplyViewController", {}));
    settle();
    // The tab screen at the bottom plus the three pages shown above.
    EXPECT_EQ(root->stackDepth(), 4u);
    root->PopAllViews();
    // Checked without settling: the pop to the tab screen is immediate, not animated.
    EXPECT_FALSE(root->isAnimating());
    EXPECT_EQ(root->stackDepth(), 1u);
    EXPECT_EQ(root->getCurrentView(), root->tabController());
    // Each row's release rule holds for a mass pop as well: the contact page is kept in its slot,
    // while the other two slots are emptied.
    EXPECT_NE(root->slotScreen("_contactInfoView"), nullptr);
    EXPECT_EQ(root->slotScreen("ClusterInfoView"), nullptr);
    EXPECT_EQ(root->slotScreen("_quickReplyViewController"), nullptr);
}

TEST_F(CatalogueTest, MessageIdsNetworkFlagAndWaitingAlert)
{
    uint64_t first = root->getMsgID();
    // Ids start at the current Unix time in seconds and then count up by one, so two ids taken
    // within the same second still differ.
    EXPECT_EQ(first, uint64_t(platform::unixSeconds()));
    EXPECT_EQ(root->getMsgID(), first + 1);

    root->initAndAddNotification();
    auto& center = platform::NotificationCenter::defaultCenter();
    // Only the text "false" clears the flag; "true", an unknown word and a post without an object
    // set it. The "false" entries in between clear it again, so each true result comes from its
    // own post and not from the one before.
    for (auto [object, expected] : { std::pair<std::any, bool> { std::string("false"), false }, { std::string("true"), true },
             { std::string("false"), false }, { std::string("maybe"), true }, { std::string("false"), false }, { std::any(), true } }) {
        center.post("NetWorkisavailable", object);
        EXPECT_EQ(root->getNetStatus(), expected);
    }

    // The second call reuses the alert that is already up. Calls are not counted either: the first
    // hide ends the wait and the second finds nothing to do.
    root->ShowWaitting("请稍候");
    root->ShowWaitting("请稍候");
    EXPECT_EQ(platform::ui::AlertView::visibleAlerts().size(), 1u);
    root->HideWaitting();
    root->HideWaitting();
    // Time for the closing animation; the alert is checked only after it.
    advance(1);
    EXPECT_EQ(root->waitingAlert(), nullptr);
    root->ShowMessage("一");
    root->ShowMessage("二");
    // Messages stack, unlike the waiting alert. A total of two also shows that the waiting alert
    // has left the screen.
    EXPECT_EQ(platform::ui::AlertView::visibleAlerts().size(), 2u);
}

TEST_F(CatalogueTest, ChatShowsHideTheBannerOfTheirConversation)
{
    BannerState banner;
    int hidden = 0;
    // The hook returns the local variable by reference capture, so assigning it in the loop
    // changes what the root sees on its next Show.
    hooks.banner = [&] { return banner; };
    hooks.hideBanner = [&] { ++hidden; };
    g_settings.phoneBound = 1;
    // The banner describes the conversation it announces, shown and hides are the results expected
    // from the Show named in the row.
    struct Case { const char* name; BannerState banner; const char* show; ScreenArgs args; bool shown; int hides; };
    FriendInfo friendA {};
    setFixedText(friendA.username, "13800000002");
    // A friend's chat hides the banner when the names match. A group chat goes by the group
    // number: 7 against 7 hides, 8 against 7 does not, whatever name the banner carries. An empty
    // banner is left alone by a friend's chat but hidden by the SMS screen. A talk Show without a
    // friend record is refused and hides nothing.
    std::vector<Case> cases = {
        { "same friend", { "13800000002", 0, 0 }, "ShowTalkView::", { friendA, false }, true, 1 },
        { "other friend", { "13800000003", 0, 0 }, "ShowTalkView::", { friendA, false }, true, 0 },
        { "no peer, one-to-one", {}, "ShowTalkView::", { friendA, false }, true, 0 },
        { "no record", { "13800000002", 0, 0 }, "ShowTalkView::", {}, false, 0 },
        { "group 7", { "13800000002", 4, 7 }, "ShowClusterTalkView:", { 7 }, true, 1 },
        { "group 8", { "13800000002", 4, 7 }, "ShowClusterTalkView:", { 8 }, true, 0 },
        { "sms, no peer", {}, "ShowMurrexSMSView:", { std::string("10086") }, true, 1 },
        { "sms, other", { "10010", 0, 0 }, "ShowMurrexSMSView:", { std::string("10086") }, true, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before the Show, which reads the banner through the hook; the counter restarts so
        // that each row is judged alone.
        banner = c.banner;
        hidden = 0;
        EXPECT_EQ(root->show(c.show, c.args), c.shown);
        EXPECT_EQ(hidden, c.hides);
        settle();
        // Brings the stack back to the tab screen, so the next row does not start on top of this
        // one's chat.
        root->PopAllViews();
    }
    // Without a bound phone the SMS Show opens the bind screen and leaves
    // the banner alone.
    g_settings.phoneBound = 0;
    // The same empty banner that the SMS row above hides with a bound phone, so a count of 0 here
    // comes from the refused Show.
    banner = {};
    hidden = 0;
    EXPECT_FALSE(root->show("ShowMurrexSMSView:", { std::string("10086") }));
    EXPECT_EQ(hidden, 0);
}

TEST(ScreenCatalogueText, NameCardRemainingLength)
{
    EXPECT_EQ(ScreenCatalogue::nameCardRemainingLength("", 0, 0), 50);
    // The two letters count one each and the bracketed code counts as one, not four: 50 - 3 = 47.
    EXPECT_EQ(ScreenCatalogue::nameCardRemainingLength("ab[e1]", 0, 1), 47);
    // The length is in UTF-16 units: one for each Chinese character and two for the emoji, 4 in
    // all, where the UTF-8 text has 10 bytes.
    EXPECT_EQ(ScreenCatalogue::nameCardRemainingLength("你好😀", 0, 0), 50 - 4);
    std::string longText(60, 'x');
    // Text over the limit gives a negative remainder, 50 - 60 = -10, instead of stopping at 0.
    EXPECT_EQ(ScreenCatalogue::nameCardRemainingLength(longText, 0, 0), -10);
}

namespace {
// The smallest concrete screen on the base class, used to look at the bar the base builds without
// the root or a view stack.
class OwnBarScreen final : public BaseNewViewController {
public:
    int backs { 0 };
    void onGoBack() override { ++backs; }
};
}

TEST_F(CatalogueTest, OwnBarScreensHaveTheTaggedBarAndBackButton)
{
    auto screen = make<OwnBarScreen>();
    screen->view()->setFrame(Rect(0, 0, 320, 568));
    platform::ui::View* bar = nullptr;
    // Searches only the direct children of the view, so the bar must be added to the screen's view
    // itself.
    for (auto& v : screen->view()->subviews())
        if (v->tag() == BaseNewViewController::kBarTag)
            bar = v.get();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->frame().size.height, 64);
    ASSERT_NE(screen->customNavigationItem().leftBarButtonItem(), nullptr);
}

TEST_F(CatalogueTest, MissingRegistrationsAreRefusedNotCrashed)
{
    // Catalogue rows whose subsystem has not registered, and names the
    // catalogue does not know at all: each is refused, nothing is pushed,
    // and its Hide pops nothing.
    struct Case {
        const char* show;
        ScreenArgs args;
        const char* hide;
    };
    const Case cases[] = {
        { "ShowAboutView", {}, "HideAboutView" },
        { "ShowSettingView", {}, "HideSettingView" },
        { "ShowRechargeView", {}, "HideRechargeView" },
        { "ShowNoSuchScreen", {}, "HideNoSuchScreen" },
        { "", {}, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.show);
        // Taken anew for each row, so the comparison concerns this Show and Hide alone.
        size_t depth = root->stackDepth();
        ViewController* current = root->getCurrentView();
        EXPECT_FALSE(root->show(c.show, c.args));
        settle();
        EXPECT_EQ(root->stackDepth(), depth);
        // The Hide follows a Show that pushed nothing, so it must leave the current screen where
        // it was, even for an empty name.
        root->hide(c.hide);
        settle();
        EXPECT_EQ(root->getCurrentView(), current);
    }
}

TEST_F(CatalogueTest, ProximityMonitorGoesOffOnceTheSensorIsUncovered)
{
    root->initAndAddNotification();
    auto& sensor = platform::ProximitySensor::shared();
    // Nothing near: off at once.
    sensor.setMonitoringEnabled(true);
    root->disableProximityMonitor();
    EXPECT_FALSE(sensor.isMonitoringEnabled());
    // At the ear: stays on (the screen stays dark) until the phone moves away.
    sensor.setMonitoringEnabled(true);
    sensor.setNear(true);
    // With something near, the request is remembered instead of carried out; the sensor's next
    // uncovered report completes it.
    root->disableProximityMonitor();
    EXPECT_TRUE(sensor.isMonitoringEnabled());
    sensor.setNear(false);
    EXPECT_FALSE(sensor.isMonitoringEnabled());
    // Later changes leave a new monitoring alone.
    sensor.setMonitoringEnabled(true);
    // The same near and away sequence as before, now without a pending request: the earlier one
    // was used up when it switched the monitoring off.
    sensor.setNear(true);
    sensor.setNear(false);
    EXPECT_TRUE(sensor.isMonitoringEnabled());
    // The sensor object is shared, so monitoring is switched off again for the tests that follow.
    sensor.setMonitoringEnabled(false);
}

TEST_F(CatalogueTest, TheRotationTestScreenTurnsItselfAndGoesBack)
{
    // Registered after the root was built and loaded: the root looks makers up when a Show is
    // called.
    registerTestRotateScreen(registry);
    ASSERT_TRUE(root->show("TestRotateViewController", {}));
    settle();
    auto* screen = dynamic_cast<TestRotateViewController*>(root->getCurrentView());
    ASSERT_NE(screen, nullptr);
    // Loaded, it rotated once: a deep orange its white title reads on (the
    // view stack then lays it out as every pushed screen).
    EXPECT_EQ(screen->view()->backgroundColor().toARGB32(), platform::ui::Color::rgb(183, 92, 0).toARGB32());
    EXPECT_EQ(screen->supportedInterfaceOrientations(), TestRotateViewController::kAllOrientations);
    // Whole numbers are written without a decimal point, while 548.5 keeps its fraction. The log
    // lines of the rotation use this text form.
    EXPECT_EQ(TestRotateViewController::rectText(platform::ui::Rect(0, 20, 320, 548.5)), "{{0, 20}, {320, 548.5}}");

    // Sends the button's touch event, so the path from the button through the back action to the
    // pop is covered, not just the action.
    screen->backButton()->sendActions(platform::ui::ControlEvent::TouchUpInside);
    settle();
    EXPECT_EQ(root->getCurrentView(), root->tabController());
}

TEST(TestRotateViewController, LogsEachStepOfTheRotation)
{
    std::vector<std::string> lines;
    auto screen = make<TestRotateViewController>([&](const std::string& line) { lines.push_back(line); });
    screen->view()->setFrame(Rect(0, 0, 320, 568));
    // Drops anything logged while the view was created and given its frame, leaving only the
    // rotation's own lines.
    lines.clear();
    // The logged rectangle swaps its sides, from 320 by 568 to 568 by 320, with the origin left at
    // 0, 0.
    screen->willAnimateRotationToInterfaceOrientation(TestRotateViewController::kLandscapeRight, 0.25);
    EXPECT_EQ(lines, (std::vector<std::string> { "TestRotateViewController", "current rect = {{0, 0}, {320, 568}}",
                         "after current rect = {{0, 0}, {568, 320}}" }));
    // Without a root, the back action only logs.
    screen->goBack();
    EXPECT_EQ(lines.back(), "TestRotateViewController");
}

// Screens kept for the run were made on one account's records: when another
// account signs in they go (the one on the stack stays until it is left),
// and the start-up screens are made again for the next account.
TEST_F(CatalogueTest, AnAccountSwitchDropsTheKeptScreens)
{
    // Nothing has been shown yet: the talk screen was made at start-up, when SetUp loaded the
    // root.
    ViewController* talk = root->slotScreen("_talkView");
    ASSERT_NE(talk, nullptr);
    EXPECT_EQ(created["ShowTalkView::"], 1);
    // The steps up to the switch prepare the different cases: a kept catalogue page and a kept
    // page with its maker's rules, both off the stack, and a contact page still on it.
    ASSERT_TRUE(root->show("showPerSonalCenter", {}));
    settle();
    root->hide("hidePerSonCenter");
    settle();
    ASSERT_TRUE(root->show("ShowOwnPage", {}));
    settle();
    root->hide("HideOwnPage");
    settle();
    ASSERT_TRUE(root->show("ShowContactInfo::", { std::string("a") }));
    settle();
    CataloguePage* shown = top();
    ASSERT_NE(root->slotScreen("perSonalControl"), nullptr);

    // Empties the slots of pages that are off the stack, including the start-up talk screen, but
    // builds nothing; that is left to the separate call below.
    root->forgetAccountScreens();
    EXPECT_EQ(root->slotScreen("perSonalControl"), nullptr) << "the personal centre outlived its account";
    EXPECT_EQ(root->slotScreen("ShowOwnPage"), nullptr);
    EXPECT_EQ(root->slotScreen("_talkView"), nullptr);
    EXPECT_EQ(root->slotScreen("_contactInfoView"), shown) << "the screen on the stack was taken away under the user";
    root->makeStartUpScreens();
    EXPECT_NE(root->slotScreen("_talkView"), nullptr);
    // The count of 2 shows a newly built talk screen, not the earlier one put back in its slot.
    EXPECT_EQ(created["ShowTalkView::"], 2);

    ASSERT_TRUE(root->show("showPerSonalCenter", {}));
    EXPECT_EQ(created["showPerSonalCenter"], 2) << "the next account was shown the previous one's personal centre";
}
