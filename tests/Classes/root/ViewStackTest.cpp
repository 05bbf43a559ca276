/*
 * Drives a navigation stack of empty screens through pushes and pops, and checks frames, view
 * parents, depth and the report of popped screens. Each test starts from a fixture whose bottom
 * screen is pushed without animation, then slides or flips others over it. Time moves only through
 * advance(), and a slide takes 0.4 seconds. Calls made while one runs are dropped, so the tests
 * step past it before the next push or pop.
 */
#include "RootFixture.h"

#include "Classes/root/MyNavController.h"

#include "platform/ui/View.h"

using namespace murrex;
using namespace murrex::test;
using platform::ui::make;
using platform::ui::Rect;

namespace {

// The class name is part of the text expected from PrintViews below.
class Page final : public ViewController { };

// Notes each popped screen after the base class has handled it, so a test can tell when the report
// came and for which screen. The pointers do not own the screens; the fixture's references keep
// them alive.
class Stack final : public MyNavController {
public:
    std::vector<ViewController*> popped;
    void OnViewPopped(ViewController* screen) override
    {
        MyNavController::OnViewPopped(screen);
        popped.push_back(screen);
    }
};

// Holds its own references to the screens, so a popped one can still be asked for its frame. The
// stack's view gets its size before the first push, because the expected frames are all worked out
// from 320 by 568.
struct Fixture {
    std::shared_ptr<Stack> stack = make<Stack>();
    Ref<ViewController> bottom = make<Page>();
    Ref<ViewController> a = make<Page>();
    Ref<ViewController> b = make<Page>();
    Fixture()
    {
        stack->view()->setFrame(Rect(0, 0, 320, 568));
        stack->PushView(&bottom, false);
    }
};

}

TEST_F(RootTest, SidePushAndPopFramesForEveryKind)
{
    // "covered" is where the lower screen goes on a push, "leave" where the upper one goes on its
    // pop, on the opposite side. For kind 3 with the flag these are x = -320 and x = 320. Without
    // the flag the covered screen stays in place, but the leaving side is the same. Kind 7 moves
    // neither, yet the animation still runs its full time.
    struct Case { int kind; bool flag; Rect covered; Rect leave; };
    const Rect stackFrame(0, 0, 320, 568);
    for (const Case& c : { Case { 0, true, Rect(0, 568, 320, 568), Rect(0, -568, 320, 568) },
             Case { 1, true, Rect(0, -568, 320, 568), Rect(0, 568, 320, 568) },
             Case { 2, true, Rect(320, 0, 320, 568), Rect(-320, 0, 320, 568) },
             Case { 3, true, Rect(-320, 0, 320, 568), Rect(320, 0, 320, 568) },
             Case { 1, false, stackFrame, Rect(0, 568, 320, 568) },
             Case { 3, false, stackFrame, Rect(320, 0, 320, 568) },
             Case { 7, true, stackFrame, stackFrame } }) {
        SCOPED_TRACE(std::to_string(c.kind) + (c.flag ? " flag" : " no flag"));
        Fixture f;
        f.stack->PushViewEx(&f.a, c.kind, c.flag);
        EXPECT_TRUE(f.stack->isAnimating());
        EXPECT_EQ(f.stack->getCurrentView(), f.a.get());
        EXPECT_EQ(f.a->view()->frame(), stackFrame);
        // The frames already hold their final values while the slide is running, so they can be
        // checked before any time passes.
        EXPECT_EQ(f.bottom->view()->frame(), c.covered);
        // 0.39 and then 0.02 seconds put the two checks just before and just after the end at 0.4.
        advance(0.39);
        EXPECT_TRUE(f.stack->isAnimating());
        advance(0.02);
        EXPECT_FALSE(f.stack->isAnimating());
        // The covered screen leaves the hierarchy when the slide ends.
        EXPECT_EQ(f.bottom->view()->superview(), nullptr);
        EXPECT_EQ(f.a->view()->superview(), f.stack->view());

        // The pop is given no kind or flag: the side it leaves by follows from how the screen was
        // pushed.
        f.stack->PopViewEx(&f.a);
        EXPECT_EQ(f.stack->getCurrentView(), f.bottom.get());
        EXPECT_EQ(f.a->view()->frame(), c.leave);
        EXPECT_EQ(f.bottom->view()->frame(), stackFrame);
        EXPECT_EQ(f.bottom->view()->superview(), f.stack->view());
        EXPECT_TRUE(f.stack->popped.empty()); // reported after the slide
        advance(0.41);
        ASSERT_EQ(f.stack->popped.size(), 1u);
        EXPECT_EQ(f.stack->popped[0], f.a.get());
        EXPECT_EQ(f.a->view()->superview(), nullptr);
        EXPECT_EQ(f.stack->stackDepth(), 1u);
    }
}

// Dropped calls are not queued either: after the slide the depth is still 2, and the push that
// follows brings it to exactly 3.
TEST_F(RootTest, PushDuringAnAnimationIsDropped)
{
    Fixture f;
    f.stack->PushViewEx(&f.a, 3, true);
    f.stack->PushViewEx(&f.b, 3, true);
    f.stack->PushView(&f.b, false);
    f.stack->PopViewEx(&f.a);
    f.stack->PopView(false);
    EXPECT_EQ(f.stack->stackDepth(), 2u);
    EXPECT_EQ(f.stack->getCurrentView(), f.a.get());
    advance(0.4);
    f.stack->PushViewEx(&f.b, 3, true);
    EXPECT_EQ(f.stack->stackDepth(), 3u);
    EXPECT_EQ(f.stack->PrintViews(), "1.Page\n2.Page\n3.Page\n");
}

TEST_F(RootTest, SidePopOfAScreenNotOnTopPopsNothing)
{
    Fixture f;
    f.stack->PushViewEx(&f.a, 3, true);
    advance(0.4);
    f.stack->PushViewEx(&f.b, 1, false);
    advance(0.4);
    // The first screen lies under the second, so this pop does nothing and starts no animation.
    // The empty reference below is ignored in the same way, and the depth stays 3.
    f.stack->PopViewEx(&f.a);
    EXPECT_FALSE(f.stack->isAnimating());
    EXPECT_EQ(f.stack->getCurrentView(), f.b.get());
    Ref<ViewController> empty;
    f.stack->PopViewEx(&empty);
    EXPECT_EQ(f.stack->stackDepth(), 3u);
    // Kind 1 without the flag: the screen below stayed in place, and came
    // back into view under the pop at once.
    f.stack->PopViewEx(&f.b);
    EXPECT_EQ(f.a->view()->frame(), Rect(0, 0, 320, 568));
    EXPECT_EQ(f.b->view()->frame(), Rect(0, 568, 320, 568));
}

TEST_F(RootTest, PlainPopWithoutAnimationReportsAtOnce)
{
    Fixture f;
    f.stack->PushViewEx(&f.a, 3, true);
    advance(0.4);
    f.stack->PushView(&f.b, true); // flip
    EXPECT_TRUE(f.stack->isAnimating());
    // The flip is over by 0.35 seconds, sooner than a slide.
    advance(0.35);
    EXPECT_FALSE(f.stack->isAnimating());
    f.stack->PopView(false);
    ASSERT_EQ(f.stack->popped.size(), 1u);
    EXPECT_EQ(f.stack->popped[0], f.b.get());
    EXPECT_FALSE(f.stack->isAnimating());
    f.stack->PopView(false);
    // The bottom screen can be popped like the others. With it gone, the three reports are the
    // second screen, the first and the bottom one.
    f.stack->PopView(false);
    EXPECT_EQ(f.stack->stackDepth(), 0u);
    f.stack->PopView(false); // an empty stack: nothing
    EXPECT_EQ(f.stack->popped.size(), 3u);
}

TEST_F(RootTest, ScreenPushedTwiceKeepsItsViewWhilePushedOnce)
{
    Fixture f;
    f.stack->PushViewEx(&f.a, 3, true);
    advance(0.4);
    f.stack->PushViewEx(&f.b, 3, true);
    advance(0.4);
    // The same screen now stands in the stack twice, at the second and fourth places. Popping the
    // upper one must leave the lower entry findable; removing that one from under the top then
    // leaves two screens.
    f.stack->PushViewEx(&f.a, 3, true);
    advance(0.4);
    EXPECT_TRUE(f.stack->FindInStack(f.a.get()));
    f.stack->PopView(false);
    EXPECT_EQ(f.stack->getCurrentView(), f.b.get());
    EXPECT_TRUE(f.stack->FindInStack(f.a.get()));
    f.stack->RemoveFromStack(f.a.get());
    EXPECT_FALSE(f.stack->FindInStack(f.a.get()));
    EXPECT_EQ(f.stack->stackDepth(), 2u);
}
