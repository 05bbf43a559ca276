/*
 * Checks how view controller containers pass appearance calls to their screens, and how a content
 * request's state decides whether to ask again. Most container tests put recording screens under
 * one window, run a transition, then compare the whole log, so a missing, extra or misplaced call
 * fails. Animated transitions are checked before and after advancing time, while unanimated ones
 * are checked as soon as the call returns. Other tests look at frames, view unloading, the bar's
 * styling hook and its item layout. The request test needs no window.
 */
#include "UiFixture.h"

#include "platform/ui/Appearance.h"
#include "platform/ui/Button.h"
#include "platform/ui/ContentLoad.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

using namespace murrex::platform::ui;
using murrex::test::UiTest;

namespace {

// Records its life-cycle calls into a shared log.
class Recorder : public ViewController {
public:
    // The title is set from m_name, not from name, because name has already been moved from when
    // the body runs.
    Recorder(std::string name, std::vector<std::string>& log) : m_name(std::move(name)), m_log(log) { setTitle(m_name); }
    void viewDidLoad() override { m_log.push_back(m_name + ".didLoad"); }
    // The animated flag is dropped, so an animated and an unanimated transition leave the same
    // entries and differ only in when these arrive.
    void viewWillAppear(bool) override { m_log.push_back(m_name + ".willAppear"); }
    void viewDidAppear(bool) override { m_log.push_back(m_name + ".didAppear"); }
    void viewWillDisappear(bool) override { m_log.push_back(m_name + ".willDisappear"); }
    void viewDidDisappear(bool) override { m_log.push_back(m_name + ".didDisappear"); }
    void viewDidUnload() override { m_log.push_back(m_name + ".didUnload"); }

private:
    std::string m_name;
    // A reference, so recorders given the same vector interleave their entries in call order, and
    // one log.clear() starts a fresh sequence for all of them.
    std::vector<std::string>& m_log;
};

using Log = std::vector<std::string>;

}

// GoogleTest builds a new fixture for each test, so every test starts with its own window and an
// empty log.
class Controllers : public UiTest {
protected:
    Ref<Window> window = make<Window>();
    Log log;
};

TEST_F(Controllers, PushAndPopCallTheLifeCycleInOrder)
{
    auto a = make<Recorder>("A", log);
    auto nav = make<NavigationController>(a);
    window->setRootViewController(nav);
    window->makeKeyAndVisible();
    EXPECT_EQ(log, (Log { "A.didLoad", "A.willAppear", "A.didAppear" }));

    log.clear();
    auto b = make<Recorder>("B", log);
    // An animated push loads B and sends both "will" calls before it returns. The two "did" calls
    // wait for the slide to end, so the log is compared again after advance(1).
    nav->pushViewController(b, true);
    EXPECT_EQ(log, (Log { "B.didLoad", "A.willDisappear", "B.willAppear" }));
    advance(1);
    EXPECT_EQ(log, (Log { "B.didLoad", "A.willDisappear", "B.willAppear", "A.didDisappear", "B.didAppear" }));
    EXPECT_EQ(nav->topViewController(), b.get());
    EXPECT_EQ(b->navigationController(), nav.get());
    EXPECT_EQ(b->view()->frame().y(), 64); // below the bar and the status bar
    ASSERT_NE(nav->navigationBar()->backButton(), nullptr);
    EXPECT_FALSE(nav->navigationBar()->backButton()->isHidden());

    log.clear();
    // Without animation all four calls have run by the time the pop returns, so no advance is
    // needed here.
    nav->popViewController(false);
    EXPECT_EQ(log, (Log { "B.willDisappear", "A.willAppear", "B.didDisappear", "A.didAppear" }));
    EXPECT_EQ(b->parentViewController(), nullptr);
    EXPECT_EQ(b->view()->superview(), nullptr);

    // A push while a slide is running finishes the slide first.
    log.clear();
    auto c = make<Recorder>("C", log);
    auto d = make<Recorder>("D", log);
    nav->pushViewController(c, true);
    // Pushed while C is still sliding in. The first five entries expected below close C's
    // transition completely, up to C.didAppear, before D even loads; the two sequences never mix.
    nav->pushViewController(d, true);
    advance(1);
    EXPECT_EQ(nav->viewControllers().size(), 3u);
    EXPECT_EQ(log, (Log { "C.didLoad", "A.willDisappear", "C.willAppear", "A.didDisappear", "C.didAppear", "D.didLoad", "C.willDisappear", "D.willAppear",
                       "C.didDisappear", "D.didAppear" }));
    log.clear();
    // Removes C and D in one step, hence the size of 2. C was already covered by D and had its
    // didDisappear then, so only D and A get calls.
    auto popped = nav->popToRootViewController(false);
    EXPECT_EQ(popped.size(), 2u);
    EXPECT_EQ(log, (Log { "D.willDisappear", "A.willAppear", "D.didDisappear", "A.didAppear" }));
}

// A root screen that opens its first screen while its own view loads (the
// app's root pushing the entry screen) leaves that screen on top.
TEST_F(Controllers, ScreenPushedWhileTheFirstViewLoadsIsTheOneShown)
{
    class Opener : public ViewController {
    public:
        Ref<ViewController> next = make<ViewController>();
        // Pushes from inside the navigation controller's own showing of its root. This relies on
        // navigationController() being set before the root's view loads.
        void viewDidLoad() override { navigationController()->pushViewController(next, false); }
    };
    auto root = make<Opener>();
    auto nav = make<NavigationController>(root);
    window->setRootViewController(nav);
    window->makeKeyAndVisible();
    advance(1);

    EXPECT_EQ(nav->topViewController(), root->next.get());
    View* shown = root->next->view();
    ASSERT_NE(shown->superview(), nullptr);
    // The last subview is the one in front, so being present in the container is not enough: the
    // pushed view must also be the topmost.
    EXPECT_EQ(shown->superview()->subviews().back().get(), shown);
    EXPECT_EQ(root->view()->window(), nullptr); // the root's view is off screen, not drawn over it
}

TEST_F(Controllers, PresentAndDismissModally)
{
    auto a = make<Recorder>("A", log);
    window->setRootViewController(a);
    window->makeKeyAndVisible();
    log.clear();
    auto m = make<Recorder>("M", log);
    bool presented = false, dismissed = false;
    // The completion belongs to the end of the animation: it must not have run when the call
    // returns, only after time has advanced.
    a->presentViewController(m, true, [&] { presented = true; });
    EXPECT_FALSE(presented);
    advance(1);
    EXPECT_TRUE(presented);
    EXPECT_EQ(log, (Log { "M.didLoad", "A.willDisappear", "M.willAppear", "A.didDisappear", "M.didAppear" }));
    EXPECT_EQ(a->presentedViewController(), m.get());
    EXPECT_EQ(m->presentingViewController(), a.get());

    log.clear();
    // The presented screen dismisses itself. Without animation the completion and all four
    // appearance calls come before the return.
    m->dismissViewController(false, [&] { dismissed = true; });
    EXPECT_TRUE(dismissed);
    EXPECT_EQ(log, (Log { "M.willDisappear", "A.willAppear", "M.didDisappear", "A.didAppear" }));
    EXPECT_EQ(a->presentedViewController(), nullptr);
    EXPECT_EQ(m->view()->superview(), nullptr);
}

TEST_F(Controllers, TabsSwitchAppearanceAndHideTheBarForPushedScreens)
{
    auto a = make<Recorder>("A", log);
    auto b = make<Recorder>("B", log);
    auto navB = make<NavigationController>(b);
    auto tabs = make<TabBarController>();
    tabs->setViewControllers({ a, navB });
    window->setRootViewController(tabs);
    window->makeKeyAndVisible();
    // B is absent from the log because a tab's view is loaded only when the tab is first selected.
    EXPECT_EQ(log, (Log { "A.didLoad", "A.willAppear", "A.didAppear" }));
    log.clear();
    tabs->setSelectedIndex(1);
    // The call is made on the tab controller, yet B sits inside navB, so this also checks that the
    // navigation controller hands appearance calls on to its top screen.
    EXPECT_EQ(log, (Log { "B.didLoad", "A.willDisappear", "B.willAppear", "A.didDisappear", "B.didAppear" }));
    EXPECT_FALSE(tabs->isTabBarHidden());
    auto detail = make<Recorder>("Detail", log);
    // Set before the push, since the bar's visibility is checked straight after it.
    detail->setHidesBottomBarWhenPushed(true);
    navB->pushViewController(detail, false);
    EXPECT_TRUE(tabs->isTabBarHidden());
}

// A tab root kept for the run and shown again by unhiding its view (as the
// app's tab screen does), whose top screen puts itself at the top of the
// screen each time it appears: every showing ends below the bar, as the
// first one did.
TEST_F(Controllers, AScreenShownAgainIsLaidOutByItsContainerAsTheFirstTime)
{
    class Pinned : public ViewController {
    public:
        // Puts the view at y 0, while the container's content starts at y 64. The test passes only
        // if the container lays the view out again after this call.
        void viewWillAppear(bool) override { view()->setFrame(Rect(0, 0, 320, 519)); }
    };
    auto pinned = make<Pinned>();
    auto nav = make<NavigationController>(pinned);
    auto root = make<ViewController>();
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    root->addChildViewController(nav);
    nav->beginAppearanceTransition(true, false);
    root->view()->addSubview(nav->view()->ref());
    nav->endAppearanceTransition();
    window->layoutIfNeeded();
    const Rect first = pinned->view()->frame();
    EXPECT_EQ(first, nav->contentFrame());
    EXPECT_EQ(first.y(), 64);

    for (int showing = 2; showing <= 3; ++showing) {
        SCOPED_TRACE(showing);
        // Hiding and showing are each wrapped in a begin/end pair, which takes the place of a
        // container transition. Only the hidden flag changes in between, so the new layout cannot
        // depend on the view being added again.
        nav->beginAppearanceTransition(false, false);
        nav->view()->setHidden(true);
        nav->endAppearanceTransition();
        nav->beginAppearanceTransition(true, false);
        nav->view()->setHidden(false);
        nav->endAppearanceTransition();
        window->layoutIfNeeded();
        EXPECT_EQ(pinned->view()->frame(), first);
    }
}

TEST_F(Controllers, MemoryWarningUnloadsOnlyHiddenViews)
{
    auto a = make<Recorder>("A", log);
    auto nav = make<NavigationController>(a);
    window->setRootViewController(nav);
    window->makeKeyAndVisible();
    auto b = make<Recorder>("B", log);
    nav->pushViewController(b, false);
    log.clear();
    // A is covered by B and loses its view but stays on the stack, so the pop below can bring it
    // back.
    nav->didReceiveMemoryWarning();
    EXPECT_EQ(log, (Log { "A.didUnload" }));
    EXPECT_FALSE(a->isViewLoaded());
    EXPECT_TRUE(b->isViewLoaded());
    log.clear();
    nav->popViewController(false);
    // The view loads again before it appears.
    EXPECT_EQ(log, (Log { "A.didLoad", "B.willDisappear", "A.willAppear", "B.didDisappear", "A.didAppear" }));
}

TEST_F(Controllers, GlobalHookStylesEveryNewNavigationController)
{
    // The hook applies to controllers built after it is added; the colour is checked right after
    // construction, with no window involved.
    Appearance::addNavigationControllerHook([](NavigationController& nav) { nav.navigationBar()->setBarTintColor(Color::hex(0x1e90ff)); });
    auto nav = make<NavigationController>(make<Recorder>("A", log));
    EXPECT_EQ(nav->navigationBar()->barTintColor(), Color::hex(0x1e90ff));
    // Hooks are global, so one left behind would also style controllers in later tests of the same
    // process. A failed EXPECT above does not stop the test, so this line is still reached.
    Appearance::clearHooks();
    auto plain = make<NavigationController>();
    EXPECT_NE(plain->navigationBar()->barTintColor(), Color::hex(0x1e90ff));
}

TEST_F(Controllers, BarItemsWithCustomViewsAndFixedSpaces)
{
    auto a = make<Recorder>("A", log);
    auto nav = make<NavigationController>(a);
    window->setRootViewController(nav);
    window->makeKeyAndVisible();
    int taps = 0;
    auto custom = make<View>(Rect(0, 0, 30, 30));
    a->navigationItem().setRightBarButtonItems({ make<BarButtonItem>("编辑", BarButtonStyle::Plain, [&](BarButtonItem&) { ++taps; }), BarButtonItem::fixedSpace(20),
        make<BarButtonItem>(custom) });
    // Item views have meaningful frames only after layout, so it is forced before they are read.
    nav->view()->layoutIfNeeded();
    auto& views = nav->navigationBar()->itemViews();
    // ASSERT rather than EXPECT, because the indexing below would run past the end of a shorter
    // list.
    ASSERT_EQ(views.size(), 3u);
    EXPECT_EQ(views[2].get(), custom.get());
    // From the right edge inwards: the button, a 20-point gap, the custom view.
    Rect button = views[0]->frame(), space = views[1]->frame(), cv = views[2]->frame();
    // The 0.01 absorbs rounding: with the gap ending at 250, a button starting at 250 passes and
    // one starting at 249.9, overlapping it, fails.
    EXPECT_GT(button.minX(), space.maxX() - 0.01);
    EXPECT_NEAR(space.width(), 20, 0.01);
    EXPECT_GT(space.minX(), cv.maxX() - 0.01);
    // The first item in the list counts as the right bar button item, and it is the one carrying
    // the tap action.
    a->navigationItem().rightBarButtonItem()->trigger();
    EXPECT_EQ(taps, 1);
}

// A screen's request across its showings: asked at the first showing and
// again after a failure, never twice while one waits nor after a good
// answer; an answer overtaken by a later request is dropped.
TEST(ContentLoadTest, AShowingAsksAgainOnlyAfterAFailure)
{
    ContentLoad load;
    EXPECT_TRUE(load.shouldAsk());
    // begin() returns a token for this request, which finish() needs to tell its answer from that
    // of another request.
    uint64_t first = load.begin();
    EXPECT_FALSE(load.shouldAsk());
    // The result says that the answer was accepted, not that it was good: a failure of the current
    // request also gives true.
    EXPECT_TRUE(load.finish(first, false));
    EXPECT_EQ(load.state(), ContentLoad::State::Failed);
    EXPECT_TRUE(load.shouldAsk());

    uint64_t second = load.begin();
    // Beginning again while the second request waits makes its token stale. Its good answer is
    // then refused and the load keeps waiting for the third.
    uint64_t third = load.begin();
    EXPECT_FALSE(load.finish(second, true));
    EXPECT_TRUE(load.waiting());
    EXPECT_TRUE(load.finish(third, true));
    EXPECT_FALSE(load.shouldAsk());
    // A late second answer of the same request changes nothing.
    EXPECT_FALSE(load.finish(third, false));
    EXPECT_EQ(load.state(), ContentLoad::State::Loaded);
}
