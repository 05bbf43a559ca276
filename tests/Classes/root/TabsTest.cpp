#include "RootFixture.h"

#include "Classes/root/MurrexViewController.h"
#include "Classes/root/TabController.h"
#include "Classes/shell/TabPanel.h"

#include "platform/device/Keychain.h"
#include "platform/kits/analytics/Analytics.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/View.h"

#include <fstream>

using namespace murrex;
using namespace murrex::test;
using platform::ui::make;
using platform::ui::Point;
using platform::ui::Rect;

namespace {

class TabsTest : public RootTest {
protected:
    void SetUp() override
    {
        RootTest::SetUp();
        platform::Keychain::shared().remove(TabPanel::discoverSeenKey());
        dialPadHooks() = {};
        dialPadHooks().keypadVisible = [this] { return keypad; };
        scope.observe("nfhidekeypadview", [this](const platform::Notification&) { ++toggles; });
        scope.observe("ForceReloadFindMenuDataNotification", [this](const platform::Notification&) { ++reloads; });
    }
    void TearDown() override
    {
        dialPadHooks() = {};
        TabScreenQueries::groupUnreadTotal() = {};
        RootTest::TearDown();
    }
    std::shared_ptr<TabPanel> bar()
    {
        auto panel = make<TabPanel>(Rect(0, 519, 320, 49));
        for (const char* text : { "电话", "消息", "联系人", "发现", "更多" })
            panel->AddTab("D_3_n.png", "D_3_h.png", text);
        return panel;
    }
    bool keypad { false };
    int toggles { 0 };
    int reloads { 0 };
    platform::ObserverScope scope;
};

}

TEST_F(TabsTest, BadgeTexts)
{
    for (auto [count, text] : { std::pair { 0, "" }, { -3, "" }, { 1, "1" }, { 9, "9" }, { 10, "9  " }, { 250, "9  " } })
        EXPECT_EQ(TabPanel::badgeText(count), text) << count;
}

TEST_F(TabsTest, HitTestNeedsTheFirstDrawing)
{
    auto panel = bar();
    EXPECT_EQ(panel->TabHitTest(Point(100, 20)), -1);
    platform::ui::Renderer::renderView(*panel);
    EXPECT_EQ(panel->TabHitTest(Point(10, 20)), 0);
    EXPECT_EQ(panel->TabHitTest(Point(100, 20)), 1);
    EXPECT_EQ(panel->TabHitTest(Point(319, 48)), 4);
    EXPECT_EQ(panel->TabHitTest(Point(100, 60)), -1);
}

TEST_F(TabsTest, DialReTapTogglesTheKeypadAtMostEveryHalfSecond)
{
    auto panel = bar();
    panel->SetCurSel(0); // the keypad is hidden: switching to dial shows it
    EXPECT_EQ(toggles, 1);
    EXPECT_EQ(panel->tabs()[0].normal, "D_1_downs.png");
    advance(1);
    keypad = true;
    panel->SetCurSel(0);
    EXPECT_EQ(toggles, 2);
    EXPECT_EQ(panel->tabs()[0].normal, "D_1_ups.png");
    advance(0.3);
    panel->SetCurSel(0);
    EXPECT_EQ(toggles, 2);
    advance(0.3);
    panel->SetCurSel(0);
    EXPECT_EQ(toggles, 3);
    panel->reclickDailButton(2, true);
    EXPECT_EQ(toggles, 3);
}

TEST_F(TabsTest, DiscoverDotGoesForGood)
{
    EXPECT_FALSE(TabPanel::discoverSeen());
    auto panel = bar();
    panel->SetCurSel(1);
    panel->SetCurSel(3);
    EXPECT_EQ(reloads, 1);
    panel->SetCurSel(3); // already selected: no second reload
    EXPECT_EQ(reloads, 1);
    EXPECT_TRUE(TabPanel::discoverSeen());
    panel->SetCurSel(1);
    panel->SetCurSel(3);
    EXPECT_EQ(reloads, 2); // reselecting it reloads the menu again; the dot stays gone
    EXPECT_TRUE(TabPanel::discoverSeen());

    // Another account on the phone has its own dot.
    setFixedText(g_settings.account, "13800000002");
    platform::Keychain::shared().remove(TabPanel::discoverSeenKey());
    EXPECT_EQ(TabPanel::discoverSeenKey(), "com.murrex.hideFoundKey.13800000002");
    EXPECT_FALSE(TabPanel::discoverSeen());
    setFixedText(g_settings.account, "13800000001");
    EXPECT_TRUE(TabPanel::discoverSeen());
}

TEST_F(TabsTest, MessagesBadgeSumsTheUnreadCounts)
{
    for (uint64_t id : { 1, 2, 3 }) {
        TalkMsg m {};
        setFixedText(m.from, "13800000002");
        setFixedText(m.body, "嗨");
        m.msgId = id;
        m.type = TalkMsgTypeTalk;
        m_store->AddRecentTalk(m, 0, true);
    }
    m_store->AddRecentSMS("10086", 0, "短信", 1, true);
    m_store->AddRecentSMS("10086", 0, "短信", 2, true);
    TabScreenQueries::groupUnreadTotal() = [] { return 4; };
    ScreenContext context;
    context.store = m_store.get();
    auto tabs = make<TabController>(context);
    tabs->view();
    EXPECT_EQ(tabs->messageBadgeCount(), 3 + 2 + 4);
    EXPECT_EQ(tabs->tabPanel()->tabs()[1].tipcount, 9);
    TabScreenQueries::groupUnreadTotal() = [] { return 5; };
    platform::NotificationCenter::defaultCenter().post("fjkek5746nnmmm");
    EXPECT_EQ(tabs->tabPanel()->tabs()[1].tipcount, 10);

    // The first tab is shown at once; switching creates each root once.
    EXPECT_EQ(tabs->shownTab(), 0);
    EXPECT_EQ(tabs->pageName(), "DialControllerView");
    tabs->showMainView(1);
    ViewController* messages = tabs->tabRoot(1);
    tabs->showMainView(1);
    EXPECT_EQ(tabs->tabRoot(1), messages);
    EXPECT_EQ(tabs->pageName(), "MessageController");
    EXPECT_EQ(tabs->tabPanel()->GetCurSel(), 1);
}

// A switch of account drops every tab's root, with what was pushed on it
// and where it stood; the next account starts on the first tab, made
// anew, and each other tab is made anew on its first showing.
TEST_F(TabsTest, ASwitchOfAccountStartsEveryTabAfresh)
{
    ScreenContext context;
    context.store = m_store.get();
    auto tabs = make<TabController>(context);
    tabs->view();
    tabs->showMainView(3);
    tabs->showMainView(4);
    ViewController* more = tabs->tabRoot(4);
    ASSERT_TRUE(more);
    std::weak_ptr<ViewController> discover = tabs->tabRoot(3)->ref();
    platform::ui::View* moreView = more->view();
    std::weak_ptr<ViewController> moreKept = more->ref();

    tabs->forgetAccountTabs();
    for (int i = 0; i < TabController::kTabCount; ++i)
        EXPECT_FALSE(tabs->tabRoot(i)) << i;
    EXPECT_TRUE(discover.expired()) << "nothing of the last account's tabs is kept";
    EXPECT_TRUE(moreKept.expired());
    for (auto& sub : tabs->view()->subviews())
        EXPECT_NE(sub.get(), moreView);

    tabs->showAccountTabs();
    EXPECT_EQ(tabs->shownTab(), 0);
    EXPECT_EQ(tabs->tabPanel()->GetCurSel(), 0);
    EXPECT_TRUE(tabs->tabRoot(0));
    EXPECT_FALSE(tabs->tabRoot(4)) << "made on its first showing";
    tabs->showMainView(4);
    EXPECT_TRUE(tabs->tabRoot(4));
    EXPECT_FALSE(tabs->tabRoot(4)->view()->isHidden());
}

// An account signed out on the dial tab: the sign-out's showing of the
// dial tab it is on is a re-tap, which takes the keypad down and turns the
// tab's icon to the keypad's "up" arrow. The next account's bar is the one a
// start shows, nothing chosen before its first tab and the keypad's icon
// as at a start.
TEST_F(TabsTest, ASwitchAfterASignOutOnTheDialTabShowsTheBarAsAtAStart)
{
    ScreenContext context;
    context.store = m_store.get();
    auto tabs = make<TabController>(context);
    tabs->view();
    const TabPanel::Entry atStart = tabs->tabPanel()->tabs()[0];
    advance(1);
    keypad = true;
    tabs->showMainView(0);
    ASSERT_EQ(tabs->tabPanel()->tabs()[0].normal, "D_1_ups.png");
    keypad = false; // the last account's dial pad is gone with its tab

    tabs->forgetAccountTabs();
    tabs->showAccountTabs();
    EXPECT_EQ(tabs->tabPanel()->GetCurSel(), 0);
    EXPECT_EQ(tabs->tabPanel()->tabs()[0].normal, atStart.normal);
    EXPECT_EQ(tabs->tabPanel()->tabs()[0].hover, atStart.hover);
}

// A tab's showing is counted as a new user's click only while the root's
// sign-in says the user has just signed up; the tab bar reaches the root
// only through the query it owns, which the root fills.
TEST_F(TabsTest, NewUsersTabShowingsAreCounted)
{
    g_settings.password[0] = 0; // no automatic login
    ScreenRegistry registry;
    RootHooks hooks;
    auto root = make<MurrexViewController>(MurrexViewController::Services { &registry, m_store.get(), nullptr, &m_im, &hooks });
    ScreenContext context;
    context.store = m_store.get();
    auto tabs = make<TabController>(context);
    tabs->view();
    auto clicks = [] {
        std::ifstream in(platform::Analytics::shared().file());
        int count = 0;
        for (std::string line; std::getline(in, line);)
            count += line.find("newUserClickContactButton") != std::string::npos;
        return count;
    };
    int before = clicks();
    tabs->showMainView(2);
    EXPECT_EQ(clicks(), before);
    root->signIn().setIsNewUser(true);
    tabs->showMainView(2);
    EXPECT_EQ(clicks(), before + 1);
    root.reset();
    tabs->showMainView(2);
    EXPECT_EQ(clicks(), before + 1) << "with the root gone nobody is a new user";
}

TEST_F(TabsTest, UpdateAlertTextsSitOnTheLeft)
{
    ScreenContext context;
    auto tabs = make<TabController>(context);
    tabs->view();
    tabs->ShowMessageUp("1. 新功能\n2. 修复问题");
    auto alerts = platform::ui::AlertView::visibleAlerts();
    ASSERT_FALSE(alerts.empty());
    int labels = 0;
    for (auto& sub : alerts.back()->subviews())
        if (auto* label = dynamic_cast<platform::ui::Label*>(sub.get())) {
            ++labels;
            EXPECT_EQ(label->textAlignment(), platform::ui::TextAlignment::Left) << label->text();
        }
    EXPECT_GE(labels, 2);
    alerts.back()->dismissWithClickedButtonIndex(platform::ui::AlertView::kNoButton, false);
}
