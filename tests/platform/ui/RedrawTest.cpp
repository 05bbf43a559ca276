// Redrawing only what changed: after each kind of change, the kept screen
// (updated in place, clipped to the changed areas) must be pixel for pixel
// the screen drawn afresh from the same tree, and a change that touches
// one small view must not redraw the whole screen.
#include "UiFixture.h"

#include "platform/ui/GraphicsContext.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/StatusBar.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TextView.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "tests/support/TempDir.h"

#include <algorithm>
#include <cairo.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>

using namespace murrex::platform::ui;
using murrex::test::UiTest;

namespace {

// A custom view whose drawing reaches a little past its bounds.
class Ring : public View {
public:
    using View::View;
    // Changing the colour alone does not mark the view for drawing, so the change that sets it
    // also calls setNeedsDisplay.
    Color ink { Color::blue() };
    // The negative inset moves the ellipse 3 points outside the bounds on each side, and the width
    // of the line adds to that. Ring is 30 by 30, so its path measures 36 by 36, and an update
    // that cleared only the bounds would leave old ink around the edge.
    void draw(GraphicsContext& g) override { g.strokeEllipse(bounds().inset(-3, -3), ink, 2); }
};

class Rows : public TableViewDataSource {
public:
    int numberOfRows(TableView&, int) override { return 40; }
    // A dequeued cell still carries the texts of the row it last showed, so both labels are set on
    // each call, whether the cell is new or reused.
    Ref<TableViewCell> cellForRow(TableView& table, IndexPath path) override
    {
        auto cell = table.dequeueReusableCell("row");
        if (!cell)
            cell = make<TableViewCell>(TableViewCellStyle::Subtitle, "row");
        cell->textLabel()->setText("第 " + std::to_string(path.row) + " 行 row");
        // Even rows set an empty string instead of skipping the call. Otherwise a cell that last
        // showed row 3 and now serves row 4 would keep the detail text of row 3.
        cell->detailTextLabel()->setText(path.row % 2 ? "明天见 see you" : "");
        return cell;
    }
};

// The table is given the address of the rows member, so a Scene has to stay where it was built: a
// copy's table would still point at the rows of the first one. The references are kept so that a
// change can reach one view directly.
struct Scene {
    Ref<Window> window;
    Ref<Label> title;
    Ref<Label> attributed;
    Ref<View> card;      // shadowed, rounded, bordered
    Ref<View> clipper;   // clips a child that hangs out
    Ref<View> hanging;
    Ref<Ring> ring;
    Ref<View> faded;
    Ref<ImageView> picture;
    Ref<TableView> table;
    Ref<TextView> notes;
    Rows rows;

    Scene()
    {
        window = make<Window>();
        window->setBackgroundColor(Color::whiteColor());
        window->makeKeyAndVisible();
        title = make<Label>(Rect(10, 24, 200, 30));
        title->setFont(Font(18));
        title->setText("你好 hello");
        window->addSubview(title);
        attributed = make<Label>(Rect(10, 56, 300, 40));
        AttributedString text("送你");
        text.appendRunDelegate({ 20, 16, 4, Image::filled({ 20, 20 }, Color::red()), "gift" });
        TextAttributes green;
        green.color = Color::green();
        text.append("礼物 http://example.com", green);
        attributed->setAttributedText(text);
        attributed->setNumberOfLines(2);
        window->addSubview(attributed);
        card = make<View>(Rect(220, 20, 80, 60));
        card->setBackgroundColor(Color::rgb(250, 240, 200));
        card->setCornerRadius(8);
        card->setBorderWidth(2);
        card->setBorderColor(Color::red());
        // The shadow is offset by 2 and 3 points and blurred, so it paints outside the card's
        // frame. Moving, hiding or removing the card must therefore clean up more than the frame
        // itself.
        card->setShadow(Color::black().withAlpha(0.5), { 2, 3 }, 4);
        window->addSubview(card);
        clipper = make<View>(Rect(20, 100, 100, 60));
        clipper->setBackgroundColor(Color::rgb(200, 220, 255));
        clipper->setClipsToBounds(true);
        window->addSubview(clipper);
        // In the clipper's coordinates this child spans 70 to 130 across and 30 to 90 down, while
        // its parent is 100 by 60. The last 30 points are cut off both ways, and they must appear
        // when clipping is turned off.
        hanging = make<View>(Rect(70, 30, 60, 60));
        hanging->setBackgroundColor(Color::rgb(30, 120, 30));
        clipper->addSubview(hanging);
        ring = make<Ring>(Rect(150, 110, 30, 30));
        window->addSubview(ring);
        faded = make<View>(Rect(200, 100, 60, 60));
        faded->setBackgroundColor(Color::red());
        faded->setAlpha(0.5);
        // This label has to stay the first subview of the faded view: the change to a child of a
        // faded view takes subviews()[0] and casts it to a Label without checking.
        auto inner = make<Label>(Rect(5, 5, 50, 20));
        inner->setText("半透明");
        faded->addSubview(inner);
        window->addSubview(faded);
        picture = make<ImageView>(Rect(270, 110, 40, 40));
        picture->setImage(Image::filled({ 8, 8 }, Color::blue()));
        window->addSubview(picture);
        table = make<TableView>(Rect(0, 180, 320, 300));
        // The table gets a plain pointer to a member of this Scene, not a counted reference.
        table->setDataSource(&rows);
        window->addSubview(table);
        notes = make<TextView>(Rect(0, 484, 320, 84));
        std::string lines;
        for (int i = 0; i < 12; ++i)
            lines += "第 " + std::to_string(i) + " 行 line\n";
        notes->setText(lines);
        window->addSubview(notes);
    }
};

// Equal but for antialiasing: cairo rasterises a stroke that the clip of a
// redrawn area cuts through a little differently from a whole one (up to
// ten levels on a few edge pixels). A stale pixel is far further off: the
// changes below all change colours boldly.
int channelGap(uint32_t a, uint32_t b)
{
    // The result is the largest gap of the four 8-bit channels, not their sum. For 0xFF0000FF
    // against 0xFF00FF00 two channels differ by 255 each, and the gap is 255.
    int gap = 0;
    // Shifts of 0, 8, 16 and 24 cover all four bytes, alpha included. The casts to int come before
    // the subtraction because an unsigned difference would wrap round instead of going negative.
    for (int shift = 0; shift < 32; shift += 8)
        gap = std::max(gap, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
    return gap;
}

// The text behind where is written only on a mismatch, so a caller who passes an empty string can
// later read "still empty" as "the pictures matched".
bool samePixels(const Image& a, const Image& b, std::string* where)
{
    if (a.pixelWidth() != b.pixelWidth() || a.pixelHeight() != b.pixelHeight()) {
        *where = "sizes differ";
        return false;
    }
    // The scan goes row by row and stops at the first pixel whose gap is over 16, so the report
    // names the topmost difference. A gap of exactly 16 still passes, which leaves room above the
    // ten levels that antialiasing can cause.
    for (int y = 0; y < a.pixelHeight(); ++y)
        for (int x = 0; x < a.pixelWidth(); ++x)
            if (channelGap(a.pixel(x, y), b.pixel(x, y)) > 16) {
                char text[96];
                std::snprintf(text, sizeof text, "first difference at %d,%d: %08x, afresh %08x", x, y, a.pixel(x, y), b.pixel(x, y));
                *where = text;
                return false;
            }
    return true;
}

// The name labels failures through SCOPED_TRACE. A false local only leaves the size of the redrawn
// area unchecked; it does not claim that the area is large.
struct Change {
    const char* name;
    std::function<void(Scene&)> apply;
    bool local; // touches a small part of the screen only
};

}

TEST_F(UiTest, RedrawingWhatChangedMatchesAFullRedraw)
{
    // The bar has to be showing, or the status bar style change at the end of the list would have
    // nothing to draw.
    StatusBar::shared().setHidden(false);
    const std::vector<Change> changes = {
        { "label text", [](Scene& s) { s.title->setText("再见 bye"); }, true },
        { "label colour", [](Scene& s) { s.title->setTextColor(Color::red()); }, true },
        { "label font", [](Scene& s) { s.title->setFont(Font(12)); }, true },
        { "label narrower", [](Scene& s) { s.title->setFrame(Rect(10, 24, 60, 30)); }, true },
        { "attributed text", [](Scene& s) { s.attributed->setText("plain now"); }, true },
        { "view moved", [](Scene& s) { s.card->setCenter({ 120, 60 }); }, false },
        { "view resized", [](Scene& s) { s.card->setBounds(Rect(0, 0, 40, 30)); }, true },
        { "background colour", [](Scene& s) { s.card->setBackgroundColor(Color::green()); }, true },
        { "border", [](Scene& s) { s.card->setBorderWidth(0); }, true },
        { "hidden", [](Scene& s) { s.card->setHidden(true); }, true },
        { "removed", [](Scene& s) { s.card->removeFromSuperview(); }, true },
        { "added", [](Scene& s) {
             auto badge = make<View>(Rect(290, 10, 20, 20));
             badge->setBackgroundColor(Color::red());
             // Half of the 20 point side as corner radius makes the badge a circle. It overlaps
             // the card's top right corner, so the card beneath must be drawn again as well.
             badge->setCornerRadius(10);
             s.window->addSubview(badge);
         }, false },
        { "moved to another parent", [](Scene& s) { s.faded->addSubview(s.card); }, false },
        { "child moved inside a clipping parent", [](Scene& s) { s.hanging->setCenter({ 20, 20 }); }, true },
        { "clipping turned off", [](Scene& s) { s.clipper->setClipsToBounds(false); }, true },
        { "custom drawing changed", [](Scene& s) { s.ring->ink = Color::red(); s.ring->setNeedsDisplay(); }, true },
        { "turned", [](Scene& s) { s.ring->setTransform(AffineTransform::makeRotation(0.7).scaled(1.5, 1.5)); }, true },
        { "faded further", [](Scene& s) { s.faded->setAlpha(0.2); }, true },
        { "faded out", [](Scene& s) { s.faded->setAlpha(0); }, true },
        { "child of a faded view", [](Scene& s) { static_cast<Label*>(s.faded->subviews()[0].get())->setText("改"); }, true },
        { "brought to front", [](Scene& s) { s.window->sendSubviewToBack(s.card.get()); }, false },
        { "image", [](Scene& s) { s.picture->setImage(Image::filled({ 8, 8 }, Color::green())); }, true },
        { "tint", [](Scene& s) { s.window->setTintColor(Color::red()); }, false },
        { "table scrolled", [](Scene& s) { s.table->setContentOffset({ 0, 130 }); }, false },
        { "text view scrolled", [](Scene& s) { s.notes->setContentOffset({ 0, 60 }); }, true },
        { "shadow", [](Scene& s) { s.card->setShadow(Color::red(), { 6, 6 }, 2); }, true },
        { "table reloaded", [](Scene& s) { s.table->reloadData(); }, false },
        { "status bar style", [](Scene&) { StatusBar::shared().setStyle(StatusBarStyle::LightContent); }, false },
    };
    // Each change gets a new Scene on a reset screen, so changes never build on one another and
    // can be reordered or removed freely.
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        Screen::main().reset();
        // The status bar is shared between the rounds, so its style is put back by hand; a new
        // Scene does not touch it.
        StatusBar::shared().setStyle(StatusBarStyle::Default);
        Scene scene;
        // This first update draws the new scene and uses up everything pending from building it.
        // Without it, the area measured after the change would include the whole setup.
        Renderer::updateScreen(2);
        EXPECT_TRUE(Renderer::updateScreen(2).isEmpty()) << "nothing changed, nothing drawn";
        change.apply(scene);
        // The area is taken before the pictures below are rendered, so it belongs to this one
        // change.
        PixelRect drawn = Renderer::updateScreen(2);
        EXPECT_FALSE(drawn.isEmpty());
        // The limit is a quarter of the screen, 181760 pixels. The notes view, 640 by 168 pixels,
        // stays under it with 107520, while the table, 640 by 600, would exceed it with 384000.
        if (change.local) {
            EXPECT_LT(drawn.width * drawn.height, 640 * 1136 / 4) << drawn.x << "," << drawn.y << " " << drawn.width << "x" << drawn.height;
        }
        std::string where;
        Image kept = Renderer::renderScreen(2), afresh = Renderer::renderWholeScreen(2);
        EXPECT_TRUE(samePixels(kept, afresh, &where)) << where;
        // Pictures are written only when the variable names a directory and the comparison failed.
        // The file names are fixed, so a later failing change overwrites the pair of an earlier
        // one.
        if (const char* dump = std::getenv("MURREX_REDRAW_DUMP"); dump && !where.empty()) {
            kept.writePNG(std::string(dump) + "/kept.png");
            afresh.writePNG(std::string(dump) + "/afresh.png");
        }
    }
}

TEST_F(UiTest, RedrawFollowsAnAnimationFrameByFrame)
{
    Scene scene;
    // The scene is drawn once before the animation starts, so the frames below update an existing
    // screen instead of painting a first one.
    Renderer::updateScreen(2);
    Animator::animate(1.0, 0, AnimationCurve::Linear, [&] {
        // The card travels from the top right to the lower left while its size, alpha and colour
        // change too, so each frame has to clean the place the card has just left as well as draw
        // the new one.
        scene.card->setFrame(Rect(20, 300, 120, 80));
        scene.card->setAlpha(0.4);
        scene.card->setBackgroundColor(Color::blue());
    });
    // Six steps of 0.2 bring the clock to 1.2, past the animation's 1.0, so the comparison also
    // covers the finished state.
    for (int step = 0; step < 6; ++step) {
        advance(0.2);
        std::string where;
        EXPECT_TRUE(samePixels(Renderer::renderScreen(2), Renderer::renderWholeScreen(2), &where)) << "step " << step << ": " << where;
    }
}

TEST_F(UiTest, PushAndPopRedrawTheWholeScreen)
{
    auto window = make<Window>();
    auto root = make<ViewController>();
    auto nav = make<NavigationController>(root);
    window->setRootViewController(nav);
    window->makeKeyAndVisible();
    Renderer::updateScreen(2);
    auto next = make<ViewController>();
    next->view()->setBackgroundColor(Color::green());
    // Without animation the new view is in place at once, so a single update must cover the whole
    // switch.
    nav->pushViewController(next, false);
    // 640 by 1136 pixels is the full screen of 320 by 568 points at scale 2.
    EXPECT_EQ(Renderer::updateScreen(2), (PixelRect { 0, 0, 640, 1136 }));
    // A second update with no change between must find nothing left to draw; the push may not
    // leave views marked.
    PixelRect again = Renderer::updateScreen(2);
    EXPECT_TRUE(again.isEmpty()) << again.x << "," << again.y << " " << again.width << "x" << again.height;
    nav->popViewController(false);
    EXPECT_EQ(Renderer::updateScreen(2), (PixelRect { 0, 0, 640, 1136 }));
    std::string where;
    EXPECT_TRUE(samePixels(Renderer::renderScreen(2), Renderer::renderWholeScreen(2), &where)) << where;
}

// The kept screen's pixel, as the window would copy it (unpremultiplied
// alpha aside: the screen is opaque).
uint32_t keptPixel(int x, int y)
{
    // The coordinates are pixels, not points, and are not checked against the surface, so callers
    // must stay inside it.
    auto* surface = static_cast<cairo_surface_t*>(Renderer::screenSurface());
    // Cairo gives the stride in bytes and may pad rows, so the row is found on the byte pointer
    // before the data is read as 32-bit pixels.
    const unsigned char* row = cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
    return reinterpret_cast<const uint32_t*>(row)[x];
}

// A picture decoded when drawn never holds up a screen update: its
// stand-in shows until a worker has decoded it, and then only its view is
// drawn again. A file broken past its header (a download cut short) keeps
// the stand-in where the screen would otherwise show an empty box. A
// screenshot waits for the pictures instead.
TEST_F(UiTest, APictureDecodedWhenDrawnShowsItsStandInUntilItsPixelsAreReady)
{
    murrex::test::TempDir dir;
    const auto whole = dir / "whole@2x.png";
    ASSERT_TRUE(Image::filled({ 20, 15 }, Color::blue(), 2).writePNG(whole));
    const Image standIn = Image::filled({ 10, 10 }, Color::green(), 2);
    struct Case {
        const char* name;
        std::filesystem::path file;
        uint32_t settled;
    };
    const Case cases[] = {
        { "a whole picture", whole, 0xFF0000FFu },
        { "a picture cut after its header", murrex::test::testDataDir() / "pictures" / "cut-after-header@2x.png", 0xFF00FF00u },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Screen::main().reset();
        auto window = make<Window>();
        window->setBackgroundColor(Color::whiteColor());
        window->makeKeyAndVisible();
        // The label is content that must be left alone. It lies between 24 and 54 points down, so
        // redrawing it would pull the drawn area above the limit checked below.
        auto label = make<Label>(Rect(10, 24, 200, 30));
        label->setText("你好 hello");
        window->addSubview(label);
        auto view = make<ImageView>(Rect(100, 200, 20, 15));
        const Image picture = Image::fromFileWhenDrawn(c.file, standIn);
        // This holds for the cut file too, since its header can still be read.
        ASSERT_FALSE(picture.isNull());
        EXPECT_EQ(picture.size(), Size(20, 15)) << "the size from the header, before any pixels";
        view->setImage(picture);
        window->addSubview(view);

        Renderer::updateScreen(2);
        // The view covers pixels 200 to 240 across and 400 to 430 down, so this point lies near
        // its middle, away from the edges.
        EXPECT_EQ(keptPixel(220, 414), 0xFF00FF00u) << "the first frame shows the stand-in";
        EXPECT_EQ(Renderer::picturesAwaited(), 1u);
        // The wait runs the main run loop until the view is marked for drawing. The limit of 20
        // seconds turns a picture that never arrives into a failure instead of a hang.
        ASSERT_TRUE(murrex::platform::RunLoop::main().runUntil([&] { return view->needsDisplay(); }, std::chrono::seconds(20)))
            << "the view is drawn again once the worker has decoded the picture";
        // The count also drops to zero for the cut file: a failed decode ends the wait just as a
        // good one does.
        EXPECT_EQ(Renderer::picturesAwaited(), 0u);
        const PixelRect drawn = Renderer::updateScreen(2);
        EXPECT_EQ(keptPixel(220, 414), c.settled);
        // These four limits allow 8 points of margin on each side of the view, so the area must
        // start at or after pixel 184 across and 384 down and measure at most 72 by 62 pixels.
        EXPECT_GE(drawn.x, 2 * (100 - 8));
        EXPECT_GE(drawn.y, 2 * (200 - 8));
        EXPECT_LE(drawn.width, 2 * (20 + 16)) << "only the picture's view is drawn again";
        EXPECT_LE(drawn.height, 2 * (15 + 16));
        std::string where;
        EXPECT_TRUE(samePixels(Renderer::renderScreen(2), Renderer::renderWholeScreen(2), &where)) << where;

        // The second view loads the file anew and gets no update or wait before the screenshot, so
        // the right colour can only come from renderScreen waiting for the decoding. Pixel 320
        // falls in the middle of its 300 to 340 range.
        auto another = make<ImageView>(Rect(150, 200, 20, 15));
        another->setImage(Image::fromFileWhenDrawn(c.file, standIn));
        window->addSubview(another);
        EXPECT_EQ(Renderer::renderScreen(2).pixel(320, 414), c.settled) << "a screenshot shows the decoded picture";
    }
}

TEST_F(UiTest, ALabelKeepsItsLayoutUntilTextFontOrWidthChange)
{
    auto window = make<Window>();
    window->setBackgroundColor(Color::whiteColor());
    window->makeKeyAndVisible();
    auto label = make<Label>(Rect(10, 40, 120, 40));
    label->setNumberOfLines(0);
    label->setText("一段会换行的文字 that wraps");
    window->addSubview(label);
    // The call matters here, not the picture: it makes the label lay out its text at width 120, so
    // there is an old layout that the narrower frame has to replace.
    Image before = Renderer::renderScreen(2);
    // Narrower: the text wraps again, as a fresh label of that width draws it.
    label->setFrame(Rect(10, 40, 60, 80));
    // This label has never had another width, so its layout at 60 points is the reference for the
    // reused one.
    auto fresh = make<Label>(Rect(10, 40, 60, 80));
    fresh->setNumberOfLines(0);
    fresh->setText("一段会换行的文字 that wraps");
    Image narrowed = Renderer::renderView(*label);
    // Comparing the text rectangles catches a wrong wrap directly, without the tolerance that the
    // pixel comparison allows.
    EXPECT_EQ(label->textRect(), fresh->textRect());
    Image expected = Renderer::renderView(*fresh);
    std::string where;
    EXPECT_TRUE(samePixels(narrowed, expected, &where)) << where;
    // New text and a new font are laid out anew.
    label->setFont(Font(20));
    fresh->setFont(Font(20));
    EXPECT_EQ(label->textRect(), fresh->textRect());
    label->setText("短");
    fresh->setText("短");
    EXPECT_EQ(label->textRect(), fresh->textRect());
    EXPECT_TRUE(samePixels(Renderer::renderView(*label), Renderer::renderView(*fresh), &where)) << where;
    (void)before;
}
