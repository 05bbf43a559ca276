/*
 * Checks the animator by stepping the fixture's clock and comparing two states of a view: the
 * model, which block animations set to its final value at once, and the presentation, which moves
 * with time. Completion handlers record whether an animation ran to its end or was cut short, and
 * their order is checked too. The animator's state is static and shared by all views, so a test
 * that switches a setting has to put it back.
 */
#include "UiFixture.h"

#include "platform/ui/PulsingHaloView.h"
#include "platform/ui/View.h"

#include <cmath>

using namespace murrex::platform::ui;
using murrex::test::UiTest;

TEST_F(UiTest, CompletionsComeInEndTimeOrderWithFinishedFlags)
{
    auto a = make<View>(Rect(0, 0, 10, 10));
    auto b = make<View>(Rect(0, 0, 10, 10));
    std::vector<std::string> log;
    Animator::animate(0.5, [&] { a->setAlpha(0.2); }, [&](bool f) { log.push_back(std::string("a ") + (f ? "done" : "cut")); });
    Animator::animate(0.2, [&] { b->setCenter({ 100, 100 }); }, [&](bool f) { log.push_back(std::string("b ") + (f ? "done" : "cut")); });
    EXPECT_DOUBLE_EQ(a->alpha(), 0.2); // the model is final at once
    // The steps add up to the exact end times: 0.19 is just short of b's 0.2, the next 0.01
    // reaches it, and 0.3 more reaches a's 0.5.
    advance(0.19);
    EXPECT_TRUE(log.empty());
    // The centre starts at 5 and heads for 100. Only the open range is checked, so the test does
    // not depend on the default curve.
    EXPECT_GT(Animator::presentation(*b).center.x, 5);
    EXPECT_LT(Animator::presentation(*b).center.x, 100);
    advance(0.01);
    EXPECT_EQ(log, (std::vector<std::string> { "b done" }));
    advance(0.3);
    EXPECT_EQ(log, (std::vector<std::string> { "b done", "a done" }));
    EXPECT_FALSE(Animator::hasAnimations());
}

TEST_F(UiTest, AnInterruptedAnimationReportsNotFinished)
{
    auto v = make<View>(Rect(0, 0, 10, 10));
    std::vector<std::string> log;
    // A linear curve makes the half-way point exact: from 5 to 105, the centre is at 55 after 0.5
    // seconds.
    Animator::animate(1.0, 0, AnimationCurve::Linear, [&] { v->setCenter({ 105, 5 }); }, [&](bool f) { log.push_back(f ? "first done" : "first cut"); });
    advance(0.5);
    // Animating the same property again cuts the first animation, and its completion runs with
    // false inside this call, before the clock moves.
    Animator::animate(1.0, 0, AnimationCurve::Linear, [&] { v->setCenter({ 5, 5 }); }, [&](bool f) { log.push_back(f ? "second done" : "second cut"); });
    EXPECT_EQ(log, (std::vector<std::string> { "first cut" }));
    // The second starts from where the first had got to.
    EXPECT_NEAR(Animator::presentation(*v).center.x, 55, 0.5);
    advance(1.0);
    EXPECT_EQ(log, (std::vector<std::string> { "first cut", "second done" }));

    Animator::animate(1.0, [&] { v->setAlpha(0); }, [&](bool f) { log.push_back(f ? "third done" : "third cut"); });
    Animator::removeAllAnimations(*v);
    EXPECT_EQ(log.back(), "third cut");
}

TEST_F(UiTest, BeginCommitBlocksReportTheirIdsAndDelaysHold)
{
    auto v = make<View>(Rect(0, 0, 10, 10));
    std::vector<std::string> stopped;
    Animator::beginAnimations("slide");
    Animator::setAnimationDuration(0.3);
    Animator::setAnimationDelay(0.2);
    Animator::setAnimationDidStop([&](const std::string& id, bool finished, void*) { stopped.push_back(id + (finished ? "+" : "-")); });
    v->setFrame(Rect(100, 0, 10, 10));
    Animator::commitAnimations();
    // The delay of 0.2 and the duration of 0.3 end the block at 0.5. The steps reach 0.1, then
    // 0.49 with nothing reported, then 0.5.
    advance(0.1);
    EXPECT_NEAR(Animator::presentation(*v).center.x, 5, 0.01); // still waiting out the delay
    advance(0.39);
    EXPECT_TRUE(stopped.empty());
    advance(0.01);
    EXPECT_EQ(stopped, (std::vector<std::string> { "slide+" }));
}

TEST_F(UiTest, KeyPathAnimationsAndFinishAll)
{
    auto v = make<View>(Rect(0, 0, 10, 10));
    bool done = false;
    KeyPathAnimation fade;
    fade.keyPath = "opacity";
    fade.from = 1.0;
    fade.to = 0.0;
    fade.duration = 1.0;
    fade.completion = [&](bool f) { done = f; };
    Animator::addAnimation(*v, fade, "fade");
    advance(0.5);
    EXPECT_NEAR(Animator::presentation(*v).alpha, 0.5, 0.01);
    EXPECT_DOUBLE_EQ(v->alpha(), 1.0); // a layer animation leaves the model alone
    // Finishing counts as a natural end, so the completion gets true. Removing the animation would
    // have reported false.
    Animator::finishAll();
    EXPECT_TRUE(done);
    EXPECT_TRUE(Animator::animationKeys(*v).empty());

    bool flipped = false;
    // The change block runs at once, so the model is red before any time passes, and only the flip
    // is spread over 0.4 seconds.
    Animator::transition(*v, 0.4, Transition::FlipFromLeft, [&] { v->setBackgroundColor(Color::red()); }, [&](bool f) { flipped = f; });
    EXPECT_EQ(v->backgroundColor(), Color::red());
    advance(0.2);
    EXPECT_LT(Animator::presentation(*v).transform.a, 0.1); // edge-on half-way
    advance(0.2);
    EXPECT_TRUE(flipped);
}

TEST_F(UiTest, ATurnAboutTheVerticalAxisNarrowsThenMirrorsAndHoldsItsEnd)
{
    auto v = make<View>(Rect(0, 0, 10, 10));
    KeyPathAnimation turn;
    // For a turn about the vertical axis the horizontal scale follows the cosine of the angle: 1
    // at 0, 0 at a quarter turn and -1 at a half turn. The vertical scale, d, stays 1.
    turn.keyPath = "transform.rotation.y";
    turn.from = 0.0;
    turn.to = M_PI;
    turn.duration = 0.5;
    turn.holdsEndValue = true;
    Animator::addAnimation(*v, turn, "transform");
    advance(0.25);
    EXPECT_LT(std::fabs(Animator::presentation(*v).transform.a), 0.05) << "edge-on half-way";
    // This reaches 0.75 seconds, past the 0.5 of the animation, so the mirrored state below is
    // there only because the end value is held.
    advance(0.5);
    EXPECT_NEAR(Animator::presentation(*v).transform.a, -1, 0.01) << "the back shows, mirrored, and stays";
    EXPECT_NEAR(Animator::presentation(*v).transform.d, 1, 0.01);
}

TEST_F(UiTest, APulsingHaloGrowsAndFadesForEverAndTakesNoTouches)
{
    auto halo = make<PulsingHaloView>();
    halo->setCenter({ 100, 200 });
    halo->setRadius(40);
    // Setting the radius after the centre resizes around it: 100 - 40 = 60, 200 - 40 = 160, and
    // each side is 2 * 40 = 80.
    EXPECT_EQ(halo->frame(), Rect(60, 160, 80, 80)) << "the centre stays";
    EXPECT_FALSE(halo->isUserInteractionEnabled());
    advance(1.5);
    EXPECT_NEAR(Animator::presentation(*halo).transform.a, 0.5, 0.01);
    EXPECT_LT(Animator::presentation(*halo).alpha, 0.45);
    // Half a minute more must not bring the pulse to an end.
    advance(30);
    EXPECT_TRUE(halo->isPulsing());
}

TEST_F(UiTest, DisabledAnimationsCompleteAtOnce)
{
    auto v = make<View>(Rect(0, 0, 10, 10));
    Animator::setAnimationsEnabled(false);
    bool finished = false;
    Animator::animate(1.0, [&] { v->setAlpha(0.5); }, [&](bool f) { finished = f; });
    // The switch is shared by all animations, so it goes back on right away. By then the
    // completion has already run, inside animate().
    Animator::setAnimationsEnabled(true);
    EXPECT_TRUE(finished);
    EXPECT_FALSE(Animator::hasAnimations(*v));
}

TEST_F(UiTest, AnEndedBlockLetsGoOfWhatItsCompletionHolds)
{
    // A dismissed screen held by a completion must go when the animation
    // ends, not when the next animation starts (or the program exits).
    auto screen = std::make_shared<int>(1);
    std::weak_ptr<int> watch = screen;
    auto v = make<View>(Rect(0, 0, 10, 10));
    bool ran = false;
    Animator::animate(0.3, [&] { v->setAlpha(0); }, [screen, &ran](bool) { ran = *screen == 1; });
    // The completion holds its own copy of the pointer. With the test's reference dropped, that
    // copy alone keeps the object alive, so the weak pointer shows exactly when the animator lets
    // go of it.
    screen.reset();
    EXPECT_FALSE(watch.expired());
    advance(0.5);
    EXPECT_TRUE(ran);
    EXPECT_TRUE(watch.expired());
}
