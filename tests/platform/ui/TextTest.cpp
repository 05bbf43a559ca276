#include "UiFixture.h"

#include "platform/ui/Font.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Label.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Text.h"
#include "platform/ui/Unicode.h"
#include "platform/ui/internal/TextEngine.h"

#include <cairo.h>

#include <cmath>
#include <functional>

using namespace murrex::platform::ui;

namespace {

// The rightmost column (in points) that has any ink.
double inkRight(const Image& img)
{
    for (int x = img.pixelWidth() - 1; x >= 0; --x)
        for (int y = 0; y < img.pixelHeight(); ++y)
            if ((img.pixel(x, y) >> 24) > 0x40)
                return (x + 1) / img.scale();
    return 0;
}

}

TEST(Text, Utf16Ranges)
{
    std::string s = "a中😀b";
    EXPECT_EQ(utf16Length(s), 5u);
    EXPECT_EQ(utf8OffsetOfUtf16(s, 2), 4u);
    EXPECT_EQ(replaceUtf16Range(s, 2, 2, "x"), "a中xb");
    EXPECT_EQ(dropLastCharacter("中文"), "中");
    EXPECT_EQ(sanitizedUtf8("a\xff"), "a\xEF\xBF\xBD");
    EXPECT_EQ(replaceUtf16Range("ab", 5, 3, "c"), "abc");
}

TEST(Text, MeasuredWidthIsDrawnWidth)
{
    for (std::string s : { "Hello, world", "你好，世界！欢迎使用", "混合 Mixed 文本 123" }) {
        Font font(17);
        Size measured = text::measure(s, font);
        auto label = make<Label>(Rect(0, 0, 400, 40));
        label->setFont(font);
        label->setText(s);
        Image img = Renderer::renderView(*label, 2);
        double right = inkRight(img);
        // Ink ends inside the measured box and close to its edge.
        EXPECT_LE(right, measured.width + 1) << s;
        EXPECT_GE(right, measured.width - 3) << s;
        EXPECT_GT(measured.height, font.size());
    }
}

TEST(Text, WrapsAndCountsLines)
{
    TextStyle style;
    style.font = Font(15);
    std::string s = "这是一段很长的中文文字，用来检查换行是否按照给定的宽度进行。";
    Size one = text::measure(s, style.font);
    Size wrapped = text::measure(s, style, { 100, 0 });
    EXPECT_LE(wrapped.width, 100);
    EXPECT_GT(wrapped.height, one.height * 2);
    int lines = text::lineCount(s, style, 100);
    EXPECT_GE(lines, 3);
    style.numberOfLines = 2;
    Size two = text::measure(s, style, { 100, 0 });
    EXPECT_NEAR(two.height, wrapped.height / lines * 2, 2);
}

TEST(Text, LineHeightIsEachFontsOwnLineAskedInTurns)
{
    // Kept line heights belong to their font: sizes, weights and slants
    // asked in turns (twice round) each give their own line.
    const Font fonts[] = { Font(12), Font(30), Font::boldSystemFont(12), Font::italicSystemFont(12), Font(12, Font::Weight::Light), Font(12, Font::Weight::Medium), Font(12.5) };
    for (int round = 0; round < 2; ++round)
        for (const Font& font : fonts)
            EXPECT_DOUBLE_EQ(font.lineHeight(), text::measure("Ag", font).height) << font.description() << " round " << round;
    EXPECT_GT(Font(30).lineHeight(), Font(12).lineHeight() * 2);
}

TEST(Text, CharacterWrappingKeepsPunctuationWithItsNeighbour)
{
    TextStyle style;
    style.font = Font(14);
    style.lineBreak = LineBreakMode::CharWrap;
    double lineHeight = text::measure("一", style, { 0, 0 }).height;
    // Which line (0, 1, ...) the character at a UTF-16 index is drawn on.
    auto lineOf = [&](const char* text, double width, size_t index) {
        return int(text::caretRect(text, style, width, index).y() / lineHeight + 0.5);
    };
    double four = text::measure("一二三四", style.font).width + 1;
    struct Case {
        const char* what;
        const char* text;
        double width;
        size_t index;
        int line;
    };
    const Case cases[] = {
        { "ideographs fill the line", "一二三四五六", four, 3, 0 },
        { "a stop takes the character before it down", "一二三四。五六", four, 3, 1 },
        { "a bracket goes down with what it opens", "一二三（四）", four, 3, 1 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(lineOf(c.text, c.width, c.index), c.line) << c.what;
}

TEST(Text, RunDelegateReservesItsBoxAndLinksAreFound)
{
    AttributedString s("看");
    s.appendRunDelegate({ 30, 20, 4, {}, "sticker" });
    TextAttributes link;
    link.link = "murrex://profile/1";
    s.append("链接", link);
    TextStyle base;
    base.font = Font(16);
    auto boxes = text::runDelegateBoxes(s, base, 0);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_DOUBLE_EQ(boxes[0].width(), 30);
    EXPECT_DOUBLE_EQ(boxes[0].height(), 24);
    Size plain = text::measure(AttributedString("看链接"), base, {});
    Size with = text::measure(s, base, {});
    EXPECT_NEAR(with.width - plain.width, 30, 0.5);
    double linkX = boxes[0].maxX() + 5;
    auto found = text::linkAt(s, base, 0, { linkX, with.height / 2 });
    ASSERT_TRUE(found);
    EXPECT_EQ(*found, "murrex://profile/1");
    EXPECT_FALSE(text::linkAt(s, base, 0, { 2, with.height / 2 }));
}

// Attributed texts are laid out once for measuring, placing and drawing:
// each variant that lays out otherwise than the first must get a layout of
// its own, never the first one's.
TEST(Text, AttributedLayoutsDifferWhereverTheTextLaysOutOtherwise)
{
    TextStyle base;
    base.font = Font(16);
    auto variant = [](const std::function<void(AttributedString&)>& change, RunDelegate box = { 20, 16, 4, {}, "sticker" }) {
        AttributedString s("一二三四五六七八九十");
        s.appendRunDelegate(box);
        change(s);
        return s;
    };
    auto same = [](AttributedString&) { };
    const AttributedString first = variant(same);
    const Size wide = text::measure(first, base, {});
    const Size wrapped = text::measure(first, base, { 80, 0 });
    EXPECT_EQ(text::measure(variant(same), base, {}), wide) << "the same text again";
    struct Case {
        const char* name;
        std::function<void(AttributedString&)> change;
        RunDelegate box;
        bool wider, taller;
    } cases[] = {
        { "a larger font on a run", [](AttributedString& s) { TextAttributes a; a.font = Font(20); s.addAttributes({ 0, 2 }, a); }, { 20, 16, 4, {}, "sticker" }, true, true },
        { "letter spacing", [](AttributedString& s) { TextAttributes a; a.kern = 2; s.addAttributes({ 0, 4 }, a); }, { 20, 16, 4, {}, "sticker" }, true, false },
        { "a wider reserved box", same, { 40, 16, 4, {}, "sticker" }, true, false },
        { "a taller reserved box", same, { 20, 40, 4, {}, "sticker" }, false, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Size changed = text::measure(variant(c.change, c.box), base, {});
        EXPECT_EQ(changed.width > wide.width + 0.5, c.wider);
        EXPECT_EQ(changed.height > wide.height + 0.5, c.taller);
    }
    // Line spacing and the wrap width.
    AttributedString spaced = first;
    spaced.setLineSpacing(6);
    EXPECT_GT(text::measure(spaced, base, { 80, 0 }).height, wrapped.height);
    EXPECT_GT(wrapped.height, wide.height);

    // The colour of a run is drawn from the layout: a label in another
    // colour draws in its own.
    auto drawn = [&](Color color) {
        AttributedString s("一二三");
        TextAttributes a;
        a.color = color;
        s.addAttributes({ 0, 3 }, a);
        auto label = make<Label>(Rect(0, 0, 60, 20));
        label->setAttributedText(s);
        Image img = Renderer::renderView(*label, 2);
        for (int y = 0; y < img.pixelHeight(); ++y)
            for (int x = 0; x < img.pixelWidth(); ++x)
                if ((img.pixel(x, y) >> 24) == 0xFF)
                    return img.pixel(x, y) & 0xFFFFFFu;
        return 0u;
    };
    EXPECT_EQ(drawn(Color::red()), 0xFF0000u);
    EXPECT_EQ(drawn(Color::blue()), 0x0000FFu);
}

TEST(Text, LabelSizeToFitAndShrink)
{
    auto label = make<Label>(Rect(0, 0, 10, 10));
    label->setText("通话记录");
    label->setFont(Font(17));
    label->sizeToFit();
    EXPECT_NEAR(label->bounds().width(), std::ceil(text::measure("通话记录", Font(17)).width), 0.01);
    label->setFrame(Rect(0, 0, 40, 20));
    label->setAdjustsFontSizeToFitWidth(true);
    EXPECT_LT(label->fittedFont().size(), 17);
    EXPECT_GE(label->fittedFont().size(), 17 * 0.5);
}

TEST(Text, KeptGlyphOutlinesDrawAsTheStrokedPath)
{
    // Outlined text (as every chat bubble has) is stroked glyph by glyph
    // into kept masks; drawn under a transform that is not an upright scale,
    // the run's path is stroked directly. Both must show the same outline.
    AttributedString text;
    TextAttributes a;
    a.font = Font::systemFont(15);
    a.color = Color::black();
    a.strokeColor = Color::gray();
    a.strokeWidth = -2.0f;
    text.append("早上好 Good morning, 今天一起去公园吗？", a);
    TextStyle style;
    style.font = Font::systemFont(15);
    style.numberOfLines = 0;
    const Rect box(3.3, 2.6, 150, 80);
    auto drawIt = [&](bool direct) {
        return Image::drawn({ 160, 90 }, [&](GraphicsContext& g) {
            cairo_t* cr = g.cairo();
            if (direct) {
                // A shear far below a pixel: the transform is no longer an
                // upright scale, so nothing is taken from the kept masks.
                cairo_matrix_t m;
                cairo_get_matrix(cr, &m);
                m.xy = 1e-9;
                cairo_set_matrix(cr, &m);
            }
            g.drawText(text, box, style);
        }, 2);
    };
    const Image kept = drawIt(false), again = drawIt(false), direct = drawIt(true);
    ASSERT_EQ(kept.pixelWidth(), direct.pixelWidth());
    long differing = 0, ink = 0;
    int worst = 0;
    for (int y = 0; y < kept.pixelHeight(); ++y)
        for (int x = 0; x < kept.pixelWidth(); ++x) {
            EXPECT_EQ(kept.pixel(x, y), again.pixel(x, y));
            const uint32_t p = kept.pixel(x, y), q = direct.pixel(x, y);
            ink += (q >> 24) > 0x40;
            // Compared premultiplied: a colour under no coverage is no difference.
            auto channel = [](uint32_t px, int shift) { return shift == 24 ? int(px >> 24) : int((px >> shift) & 0xFF) * int(px >> 24) / 255; };
            int d = 0;
            for (int shift = 0; shift < 32; shift += 8)
                d = std::max(d, std::abs(channel(p, shift) - channel(q, shift)));
            worst = std::max(worst, d);
            differing += d > 48;
        }
    ASSERT_GT(ink, 500);
    // Glyphs land within an eighth of a pixel of their place: edges may
    // differ a little, never a stroke missing or doubled.
    EXPECT_LT(differing, ink / 50) << "worst channel difference " << worst;
    EXPECT_LT(worst, 64);
}

// A text fitted to its widest line is laid out once: the layout at the
// fitted width is the one measured at the wider width, when its lines are
// left aligned and left to right; otherwise it is laid out anew there.
TEST(Text, AFittedTextIsLaidOutOnceWhenItsLinesStandAtTheLeft)
{
    struct Case {
        const char* what;
        std::string text;
        TextAlignment alignment;
        bool oneLayout;
    };
    const std::vector<Case> cases {
        { "left-aligned CJK lines", "这个周末天气不错，我们去爬山吧，顺便拍点照片回来，记得带上相机", TextAlignment::Left, true },
        { "natural alignment", "see you at the meeting at noon when you get there, thanks", TextAlignment::Natural, true },
        { "centred lines", "这个周末天气不错，我们去爬山吧，顺便拍点照片回来，记得带上相机", TextAlignment::Center, false },
        { "right-to-left lines", "שלום לכולם, נתראה מחר בבוקר ליד הבית של המשפחה", TextAlignment::Left, false },
    };
    for (const auto& c : cases) {
        TextStyle style;
        style.font = Font(16);
        style.alignment = c.alignment;
        style.lineBreak = LineBreakMode::CharWrap;
        const AttributedString text(c.text);
        double fitted = 0;
        const auto wide = sharedFittedLayout(text, style, 181, fitted);
        ASSERT_GT(fitted, 0) << c.what;
        ASSERT_LT(fitted, 181) << c.what;
        EXPECT_EQ(sharedLayout(text, style, fitted) == wide, c.oneLayout) << c.what;
        // What is measured at the fitted width is what a label of that size draws.
        const Size size = text::measureFitted(text, style, 181);
        EXPECT_EQ(size.width, fitted) << c.what;
        EXPECT_EQ(size.height, std::ceil(layoutSize(*sharedLayout(text, style, fitted)).height)) << c.what;
    }
}
