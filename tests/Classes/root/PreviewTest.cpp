/*
 * Drives PreviewController, a set of five pages turned by swiping, by calling its touch handlers
 * directly. The swipe helper sends one begin, one move and one end, then finishes the animations,
 * so the page can be read at once. The tests compare the page, the page dots and the number of
 * times the delegate was called. Artwork is registered and installed in SetUp because the pages
 * are checked for drawn images.
 */
#include "RootFixture.h"

#include "Classes/shell/Artwork.h"
#include "Classes/root/PreviewController.h"

#include "platform/ui/Animator.h"
#include "platform/ui/Screen.h"

#include <algorithm>

using namespace murrex;
using namespace murrex::test;
using platform::ui::make;
using platform::ui::Point;
using platform::ui::Size;

namespace {

class PreviewTest : public RootTest {
protected:
    void SetUp() override
    {
        RootTest::SetUp();
        PreviewController::registerArtwork();
        ArtworkTable::shared().install();
    }
    std::shared_ptr<PreviewController> preview(bool withDelegate = true)
    {
        // The delegate only counts its calls. It captures the fixture, so a controller must not be
        // used after the test has ended. Without a delegate an empty function is passed.
        auto controller = make<PreviewController>(withDelegate ? std::function<void(PreviewController&)>([this](PreviewController&) { ++finished; })
                                                               : std::function<void(PreviewController&)> {});
        // Called for its effect, not its result: the view exists before a test looks at the pages.
        controller->view();
        return controller;
    }
    void swipe(PreviewController& c, double fromX, double toX)
    {
        c.selfViewTouchBegin(Point(fromX, 200));
        c.selfViewTouchMoved(Point(toX, 200));
        c.selfViewTouchEnd();
        // Runs the page animation to its end, so that the next swipe starts from a settled page.
        platform::ui::Animator::finishAll();
    }
    int finished { 0 };
};

TEST_F(PreviewTest, BuildsFivePagesWithDotsAndExitCorner)
{
    auto c = preview();
    ASSERT_EQ(c->pages().size(), 5u);
    EXPECT_EQ(c->page(), 0);
    EXPECT_EQ(c->pageControl()->numberOfPages(), 5);
    EXPECT_EQ(c->exitButton()->frame().origin.x, c->view()->frame().size.width - 80);
    EXPECT_EQ(c->exitButton()->frame().size.width, 80);
    // All five pages exist from the start, but the clip view holds just one of them.
    EXPECT_EQ(c->clipView()->subviews().size(), 1u);
    for (auto& page : c->pages()) {
        EXPECT_FALSE(page->isUserInteractionEnabled());
        EXPECT_TRUE(page->upImageView()->image()) << "caption drawn";
        EXPECT_TRUE(page->downImageView()->image()) << "picture drawn";
    }
}

TEST_F(PreviewTest, SwipeRules)
{
    struct Step {
        double from, to;
        int pageAfter;
        // Counted from the start of the case, not for this step alone.
        int finishedAfter;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    // A swipe needs 10 points: 200 to 191 is 9 and is ignored, 200 to 190 is 10 and turns the
    // page. In the last case four swipes reach index 4, and the fifth leaves the page there and
    // calls the delegate.
    const Case cases[] = {
        { "9 points change nothing", { { 200, 191, 0, 0 } } },
        { "10 points left page forward", { { 200, 190, 1, 0 } } },
        { "rightward on the first page does nothing", { { 100, 200, 0, 0 } } },
        { "forward then back", { { 200, 100, 1, 0 }, { 100, 200, 0, 0 } } },
        { "past the last page ends it",
            { { 200, 100, 1, 0 }, { 200, 100, 2, 0 }, { 200, 100, 3, 0 }, { 200, 100, 4, 0 }, { 200, 100, 4, 1 } } },
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // The counter belongs to the fixture, which lives through all the cases.
        finished = 0;
        auto c = preview();
        for (const Step& s : k.steps) {
            swipe(*c, s.from, s.to);
            EXPECT_EQ(c->page(), s.pageAfter);
            EXPECT_EQ(finished, s.finishedAfter);
            EXPECT_EQ(c->pageControl()->currentPage(), c->page());
        }
    }
}

TEST_F(PreviewTest, TapWithoutMoveIsJudgedAgainstTheLastMove)
{
    auto c = preview();
    swipe(*c, 200, 100); // page 1, last move at x 100
    // No move follows, so the end is measured against the x of 100 left by the swipe: 100 - 115 =
    // -15, a leftward 15 points, which turns to page 2.
    c->selfViewTouchBegin(Point(115, 300));
    c->selfViewTouchEnd();
    platform::ui::Animator::finishAll();
    EXPECT_EQ(c->page(), 2);
    // Here 100 - 85 = 15 points to the right, so the page goes back to 1.
    c->selfViewTouchBegin(Point(85, 300));
    c->selfViewTouchEnd();
    platform::ui::Animator::finishAll();
    EXPECT_EQ(c->page(), 1);
}

TEST_F(PreviewTest, ExitCornerNeedsADelegate)
{
    auto silent = preview(false);
    silent->exitButton()->sendActions(platform::ui::ControlEvent::TouchUpInside);
    // Four swipes reach the last page. The fifth would end the preview, but with no delegate to
    // call it changes nothing.
    for (int i = 0; i < 5; ++i)
        swipe(*silent, 200, 100);
    EXPECT_EQ(silent->page(), 4);
    EXPECT_EQ(finished, 0);
    auto c = preview();
    swipe(*c, 200, 100);
    // Leaving by the corner works from page 1 as well, without reaching the last page.
    c->exitButton()->sendActions(platform::ui::ControlEvent::TouchUpInside);
    EXPECT_EQ(finished, 1);
}

TEST_F(PreviewTest, CaptionOffsetFollowsScreenHeight)
{
    // The picture's top is the height less 376: 192 on a 568-point screen and 104 on a 480-point
    // one.
    for (auto [height, top] : { std::pair { 568.0, 65.0 }, std::pair { 480.0, 31.0 } }) {
        // The size is set before the controller is built, so that its layout is made for this
        // height.
        platform::ui::Screen::main().setSize(Size(320, height));
        auto c = preview();
        EXPECT_EQ(c->pages()[0]->upImageView()->frame().origin.y, top) << height;
        EXPECT_EQ(c->pages()[0]->downImageView()->frame().origin.y, height - 376) << height;
    }
}

// The pages keep the artwork's cyan; the captions are dark on it. A pixel
// of a caption's ink is dark where it is drawn whole (its alpha full).
TEST_F(PreviewTest, PagesStandOnTheArtworksCyanWithDarkCaptions)
{
    auto c = preview();
    EXPECT_EQ(c->view()->backgroundColor(), platform::ui::Color::rgb(31, 196, 228));
    EXPECT_EQ(c->clipView()->backgroundColor(), platform::ui::Color::rgb(31, 196, 228));
    for (auto& page : c->pages()) {
        const platform::ui::Image& caption = page->upImageView()->image();
        int inked = 0, light = 0;
        for (uint32_t argb : caption.pixels()) {
            if ((argb >> 24) != 0xff)
                continue;
            ++inked;
            // The brightest of the three channels is compared, so a colour that is strong in only
            // one of them also counts as light. A value of exactly 0x40 still counts as dark.
            int brightest = std::max({ int((argb >> 16) & 0xff), int((argb >> 8) & 0xff), int(argb & 0xff) });
            if (brightest > 0x40)
                ++light;
        }
        // Without this a blank caption would pass, since with no ink there are no light pixels
        // either.
        EXPECT_GT(inked, 100) << "the caption has text";
        EXPECT_EQ(light, 0) << "the caption's text is dark";
    }
}

}
