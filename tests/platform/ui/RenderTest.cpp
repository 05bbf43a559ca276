/*
 * Builds small view trees, renders them to an Image without a visible screen, and checks single
 * pixels or counts of coloured ones. Frames are given in points while pixels are read at the
 * render scale, so at scale 2 a point such as (20, 100) is looked up at (40, 200). Packed pixels
 * compare as alpha, red, green, blue from the high byte down. The animation test also moves the
 * fixture's clock with advance between two renders.
 */
#include "UiFixture.h"

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/PageControl.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/StatusBar.h"
#include "platform/ui/Text.h"
#include "platform/ui/Window.h"
#include "tests/support/TempDir.h"

#include "platform/foundation/File.h"

#include <cstdlib>

using namespace murrex::platform::ui;
using murrex::test::UiTest;

namespace {

// The alpha test keeps transparent pixels, whose colour channels may be zero, from counting as
// ink.
bool isDark(Color c) { return c.a > 0.5 && c.r < 0.4 && c.g < 0.4 && c.b < 0.4; }

// A 10x10 point bubble: a red 3-point border round a white middle.
Image bubble()
{
    std::vector<uint32_t> px(20 * 20);
    // Six pixels are 3 points at scale 2, so columns and rows 6 to 13 stay white.
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            px[y * 20 + x] = (x < 6 || y < 6 || x >= 14 || y >= 14) ? 0xFFFF0000u : 0xFFFFFFFFu;
    return Image::fromPixels(20, 20, px, 2);
}

}

TEST_F(UiTest, ScreenWithChineseTextImageAndStretchedImage)
{
    auto window = make<Window>();
    window->setBackgroundColor(Color::whiteColor());
    window->makeKeyAndVisible();

    auto label = make<Label>(Rect(20, 40, 280, 40));
    label->setFont(Font(28));
    label->setText("你好，世界");
    label->setTextColor(Color::black());
    window->addSubview(label);

    auto photo = make<ImageView>(Rect(20, 100, 60, 60));
    photo->setImage(Image::filled({ 10, 10 }, Color::blue()));
    window->addSubview(photo);

    auto stretched = make<ImageView>(Rect(100, 100, 200, 60));
    stretched->setImage(bubble().stretchable(EdgeInsets { 3, 3, 3, 3 }));
    window->addSubview(stretched);

    auto rounded = make<View>(Rect(20, 200, 100, 100));
    rounded->setBackgroundColor(Color::green());
    rounded->setCornerRadius(50);
    rounded->setAlpha(0.5);
    window->addSubview(rounded);

    StatusBar::shared().setHidden(false);
    Image shot = Renderer::renderScreen(2);
    ASSERT_EQ(shot.pixelWidth(), 640);
    ASSERT_EQ(shot.pixelHeight(), 1136);

    // Text: some dark pixels inside the label, none beside it.
    int dark = 0;
    // The label's frame, doubled: x from 40 to 599 and y from 80 to 159.
    for (int y = 80; y < 160; ++y)
        for (int x = 40; x < 600; ++x)
            dark += isDark(shot.colorAt(x, y));
    EXPECT_GT(dark, 500);
    // Pixel 620 lies past the label's right edge at 600.
    EXPECT_FALSE(isDark(shot.colorAt(620, 120)));
    // The image fills its view.
    EXPECT_EQ(shot.pixel(100, 260), 0xFF0000FFu);
    // The stretched image keeps a 3-point red border and a wide white middle.
    EXPECT_EQ(shot.pixel(202, 260), 0xFFFF0000u);
    EXPECT_EQ(shot.pixel(400, 260), 0xFFFFFFFFu);
    EXPECT_EQ(shot.pixel(400, 202), 0xFFFF0000u);
    EXPECT_EQ(shot.pixel(597, 260), 0xFFFF0000u);
    // Half-transparent green circle over white; its corner stays white.
    Color mid = shot.colorAt(140, 500);
    // Half green over white leaves green at 0.5 + 0.5 = 1 and brings red down to 0 + 0.5.
    EXPECT_NEAR(mid.g, 1.0, 0.02);
    EXPECT_NEAR(mid.r, 0.5, 0.05);
    // A radius of half the 100-point side makes a circle, so a pixel just inside the frame's
    // corner at (40, 400) is not covered.
    EXPECT_EQ(shot.pixel(42, 402), 0xFFFFFFFFu);

    murrex::test::TempDir dir;
    // Setting the variable to a directory keeps a copy of the picture there; the checked write
    // goes to the temporary directory either way.
    if (const char* keep = std::getenv("MURREX_KEEP_SCREENSHOTS"))
        Renderer::writeScreenshot(std::filesystem::path(keep) / "render-test.png");
    ASSERT_TRUE(Renderer::writeScreenshot(dir / "screen.png"));
    Image back = Image::fromFile(dir / "screen.png");
    EXPECT_EQ(back.pixel(400, 260), 0xFFFFFFFFu);
}

TEST_F(UiTest, RenderShowsAnimationInFlight)
{
    auto window = make<Window>();
    window->setBackgroundColor(Color::whiteColor());
    window->makeKeyAndVisible();
    auto box = make<View>(Rect(0, 100, 20, 20));
    box->setBackgroundColor(Color::red());
    window->addSubview(box);
    Animator::animate(1.0, 0, AnimationCurve::Linear, [&] { box->setFrame(Rect(200, 100, 20, 20)); });
    EXPECT_EQ(box->frame().x(), 200); // the model moves at once
    advance(0.5);
    // Halfway through a linear second the box is drawn at x = 100 to 119, though its frame already
    // says 200. Pixel 110 is therefore red and pixel 10, in its old place, is white again.
    Image shot = Renderer::renderScreen(1);
    EXPECT_EQ(shot.pixel(110, 110), 0xFFFF0000u);
    EXPECT_EQ(shot.pixel(10, 110), 0xFFFFFFFFu);
    // 0.5 + 0.6 passes the one-second end, so the box now stands at its final place.
    advance(0.6);
    shot = Renderer::renderScreen(1);
    EXPECT_EQ(shot.pixel(210, 110), 0xFFFF0000u);
}

TEST_F(UiTest, AttributedLabelDrawsInlineImagesInTheirReservedBox)
{
    auto label = make<Label>(Rect(0, 0, 300, 60));
    label->setBackgroundColor(Color::whiteColor());
    AttributedString text("送你");
    // Width 24, with 20 above the baseline and 4 below it, reserves exactly the 24 by 24 of the
    // image.
    text.appendRunDelegate({ 24, 20, 4, Image::filled({ 24, 24 }, Color::blue()), "gift" });
    TextAttributes red;
    red.color = Color::red();
    text.append("礼物", red);
    label->setAttributedText(text);
    Image shot = Renderer::renderView(*label, 2);
    TextStyle style = label->style();
    // Uses the label's own style and width, so the boxes come from the same line layout the label
    // draws.
    auto boxes = text::runDelegateBoxes(text, style, 300);
    ASSERT_EQ(boxes.size(), 1u);
    Size measured = text::measure(text, style, { 300, 0 });
    // The boxes are placed relative to the text, which the label centres in its 60 points; half of
    // the spare height has to be added.
    double top = (60 - measured.height) / 2;
    Point mid { boxes[0].midX(), top + boxes[0].midY() };
    EXPECT_EQ(shot.pixel(int(mid.x * 2), int(mid.y * 2)), 0xFF0000FFu);
    // Red ink after the box.
    int red_ = 0;
    for (int y = 0; y < 120; ++y)
        for (int x = int(boxes[0].maxX() * 2) + 2; x < 300; ++x) {
            Color c = shot.colorAt(x, y);
            red_ += c.r > 0.8 && c.g < 0.3 && c.b < 0.3;
        }
    EXPECT_GT(red_, 50);
}

TEST_F(UiTest, APageControlSizedToFitShowsEveryDot)
{
    auto window = make<Window>();
    window->setBackgroundColor(Color::blue());
    window->makeKeyAndVisible();
    for (int pages : { 1, 2, 5 }) {
        // Placed as a point and sized to its pages, as a screen of pages does.
        auto dots = make<PageControl>(Rect(0, 300, 1, 1));
        dots->setNumberOfPages(pages);
        dots->setCurrentPage(pages - 1);
        // The page count must be set first, as the fitted size depends on it.
        dots->sizeToFit();
        Rect frame = dots->frame();
        frame.origin.x = (320 - frame.size.width) / 2;
        dots->setFrame(frame);
        window->addSubview(dots);

        Image shot = Renderer::renderScreen(2);
        // Count the dots along the row through their middle; the current one
        // is white, the others a lighter blue.
        const int y = int((frame.midY()) * 2);
        int seen = 0, white = 0;
        bool inDot = false;
        for (int x = 0; x < 640; ++x) {
            Color c = shot.colorAt(x, y);
            bool lit = c.r > 0.2;
            // A dot is counted where a lit pixel follows an unlit one, so its width does not
            // matter. Its colour is read at that first pixel only, so a dot adds at most one to
            // white.
            if (lit && !inDot) {
                ++seen;
                white += c.r > 0.9 && c.g > 0.9;
            }
            inDot = lit;
        }
        EXPECT_EQ(seen, pages) << pages << " pages";
        EXPECT_EQ(white, 1) << pages << " pages";
        // The next pass puts its control on the same row, where leftover dots would be counted
        // too.
        dots->removeFromSuperview();
    }
}
