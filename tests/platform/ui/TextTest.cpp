#include "UiFixture.h"

#include "platform/ui/Font.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Label.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Text.h"
#include "platform/ui/Unicode.h"
#include "platform/ui/internal/TextEngine.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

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

// An attributed text keeps its UTF-16 length as it grows: whatever the
// pieces, it is the length of the whole text, a character split between
// two pieces (or left unfinished) counted as the whole text counts it.
TEST(Text, AttributedLengthIsTheWholeTextsAsItGrows)
{
    const std::vector<std::vector<std::string>> cases = {
        { "a", "中", "😀", "" },
        { "\xE4\xB8", "\xAD", "b" }, // 中 split after its second byte
        { "\xF0\x9F", "\x98\x80" }, // 😀 split in half
        { "\xE4", "\xB8", "\xAD\xE4" }, // split twice, then one left unfinished
        { "\xE4\xB8", "c" }, // unfinished, then a character of its own
    };
    for (const auto& pieces : cases) {
        AttributedString grown(pieces.front());
        std::string whole = pieces.front();
        for (size_t i = 1; i < pieces.size(); ++i) {
            if (i % 2)
                grown.append(pieces[i]);
            else
                grown.append(AttributedString(pieces[i]));
            whole += pieces[i];
            EXPECT_EQ(grown.length(), utf16Length(whole)) << testing::PrintToString(whole);
        }
        EXPECT_EQ(grown.string(), whole);
    }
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
        { "an ASCII comma takes the character before it down", "一二三四,五六", four, 3, 1 },
        { "an ASCII bracket goes down with what it opens", "一二三(四)", four, 3, 1 },
        { "an ASCII letter breaks as an ideograph does", "一二三四a五", four, 3, 0 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(lineOf(c.text, c.width, c.index), c.line) << c.what;
}

// Text is drawn as written: however a line-break mode breaks a text laid
// out narrow, each line draws only its own part of the text (no hyphen
// where a word is split), plain or attributed.
TEST(Text, EveryLineBreakModeBreaksWithoutAddingCharacters)
{
    const std::string texts[] = { "hello back from the window", "supercalifragilisticexpialidocious", "混合 Mixed 文本 window 123" };
    const LineBreakMode modes[] = { LineBreakMode::WordWrap, LineBreakMode::CharWrap, LineBreakMode::Clip, LineBreakMode::TruncateHead,
        LineBreakMode::TruncateTail, LineBreakMode::TruncateMiddle };
    for (const std::string& text : texts)
        for (LineBreakMode mode : modes)
            for (double width : { 40.0, 61.0, 97.0 }) {
                TextStyle style;
                style.font = Font(17);
                style.lineBreak = mode;
                style.numberOfLines = 0;
                AttributedString attributed(text, TextAttributes { .font = Font(17) });
                attributed.addAttributes({ 0, 5 }, TextAttributes { .color = Color::rgb(0, 0, 255) });
                for (bool plain : { true, false }) {
                    LayoutHandle h = plain ? makeLayout(text, style, width) : makeLayout(attributed, style, width);
                    std::vector<std::string> lines = drawnLines(h.layout);
                    SCOPED_TRACE(text + " at " + std::to_string(int(width)) + " points, mode " + std::to_string(int(mode))
                        + (plain ? ", plain" : ", attributed"));
                    ASSERT_FALSE(lines.empty());
                    std::string whole;
                    for (const std::string& line : lines) {
                        EXPECT_NE(text.find(line), std::string::npos) << "a line draws \"" << line << "\"";
                        whole += line;
                    }
                    EXPECT_EQ(whole, text);
                }
            }
}

// What the layout check reads: a layout left to Pango's own defaults puts a
// hyphen where character wrapping splits a word, and its drawn lines say so.
TEST(Text, DrawnLinesShowAHyphenALayoutWouldAdd)
{
    PangoLayout* layout = pango_layout_new(sharedPangoContext());
    PangoFontDescription* desc = newFontDescription(Font(17));
    pango_layout_set_font_description(layout, desc);
    pango_font_description_free(desc);
    pango_layout_set_text(layout, "hello back from the window", -1);
    pango_layout_set_wrap(layout, PANGO_WRAP_CHAR);
    pango_layout_set_width(layout, int(text::measure("hello back from the wind", Font(17)).width) * PANGO_SCALE);
    std::vector<std::string> lines = drawnLines(layout);
    g_object_unref(layout);
    ASSERT_GE(lines.size(), 2u);
    const std::string hyphen = "\xE2\x80\x90";
    EXPECT_TRUE(lines[0].ends_with(hyphen)) << lines[0];
    std::string whole;
    for (const std::string& line : lines)
        whole += line.ends_with(hyphen) ? line.substr(0, line.size() - hyphen.size()) : line;
    EXPECT_EQ(whole, "hello back from the window");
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
        { "natural alignment", "see you at the meeting by noon when you get there, thanks", TextAlignment::Natural, true },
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

namespace murrex::platform::ui {
// The line-breaking rules of character wrapping (TextEngine.cpp).
bool startsNoLine(gunichar c);
bool endsNoLine(gunichar c);
}

namespace {

// The straightforward layout of an attributed text: the base font the
// layout's own, every run's attributes as Pango attributes over its range,
// and one attribute joining each pair of characters the line-breaking rules
// keep together.
PangoLayout* everyRunsOwnLayout(const AttributedString& text, const TextStyle& base, double width)
{
    PangoLayout* layout = pango_layout_new(sharedPangoContext());
    PangoFontDescription* desc = newFontDescription(base.font);
    pango_layout_set_font_description(layout, desc);
    pango_font_description_free(desc);
    pango_layout_set_wrap(layout, PANGO_WRAP_CHAR);
    pango_layout_set_width(layout, int(width * PANGO_SCALE));
    const std::string& s = text.string();
    pango_layout_set_text(layout, s.data(), int(s.size()));
    PangoAttrList* list = pango_attr_list_new();
    PangoAttribute* plain = pango_attr_insert_hyphens_new(FALSE); // as drawn: nothing added at a break
    pango_attr_list_insert(list, plain);
    auto ranged = [](PangoAttribute* a, size_t from, size_t to) {
        a->start_index = guint(from);
        a->end_index = guint(to);
        return a;
    };
    auto channel = [](double v) { return uint16_t(std::clamp(v, 0.0, 1.0) * 65535); };
    for (const auto& run : text.runs()) {
        const size_t from = utf8OffsetOfUtf16(s, run.range.location), to = utf8OffsetOfUtf16(s, run.range.end());
        const auto& a = run.attributes;
        if (a.font) {
            PangoFontDescription* d = newFontDescription(*a.font);
            pango_attr_list_change(list, ranged(pango_attr_font_desc_new(d), from, to));
            pango_font_description_free(d);
        }
        if (a.color) {
            pango_attr_list_change(list, ranged(pango_attr_foreground_new(channel(a.color->r), channel(a.color->g), channel(a.color->b)), from, to));
            if (a.color->a < 1)
                pango_attr_list_change(list, ranged(pango_attr_foreground_alpha_new(std::max<uint16_t>(1, channel(a.color->a))), from, to));
        }
        if (a.underline)
            pango_attr_list_change(list, ranged(pango_attr_underline_new(*a.underline ? PANGO_UNDERLINE_SINGLE : PANGO_UNDERLINE_NONE), from, to));
        if (a.runDelegate) {
            const auto& r = *a.runDelegate;
            PangoRectangle box { 0, -int(std::lround(r.ascent * PANGO_SCALE)), int(std::lround(r.width * PANGO_SCALE)),
                int(std::lround((r.ascent + r.descent) * PANGO_SCALE)) };
            pango_attr_list_insert(list, ranged(pango_attr_shape_new(&box, &box), from, to));
        }
    }
    const char* previous = nullptr;
    for (const char* p = s.c_str(); p < s.c_str() + s.size(); p = g_utf8_next_char(p)) {
        if (previous && (startsNoLine(g_utf8_get_char(p)) || endsNoLine(g_utf8_get_char(previous))))
            pango_attr_list_insert(list, ranged(pango_attr_allow_breaks_new(FALSE), previous - s.c_str(), g_utf8_next_char(p) - s.c_str()));
        previous = p;
    }
    pango_layout_set_attributes(layout, list);
    pango_attr_list_unref(list);
    return layout;
}

// Everything a layout draws, run by run: where each line starts, each
// run's glyphs, their advances and offsets, its place, its colour and
// underline.
std::string drawnOf(PangoLayout* layout)
{
    std::string out;
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    out += "size " + std::to_string(logical.width) + "x" + std::to_string(logical.height) + "\n";
    PangoLayoutIter* it = pango_layout_get_iter(layout);
    do {
        PangoLayoutLine* line = pango_layout_iter_get_line_readonly(it);
        PangoLayoutRun* run = pango_layout_iter_get_run_readonly(it);
        if (!run) {
            out += "line end at " + std::to_string(line->start_index + line->length) + "\n";
            continue;
        }
        PangoRectangle r;
        pango_layout_iter_get_run_extents(it, nullptr, &r);
        out += "run " + std::to_string(run->item->offset) + "+" + std::to_string(run->item->length) + " at " + std::to_string(r.x) + ","
            + std::to_string(r.y) + " " + std::to_string(r.width) + "x" + std::to_string(r.height) + " baseline "
            + std::to_string(pango_layout_iter_get_baseline(it)) + ":";
        for (int i = 0; i < run->glyphs->num_glyphs; ++i) {
            const PangoGlyphInfo& g = run->glyphs->glyphs[i];
            out += " " + std::to_string(g.glyph) + "/" + std::to_string(g.geometry.width) + "/" + std::to_string(g.geometry.x_offset) + "/"
                + std::to_string(g.geometry.y_offset);
        }
        for (GSList* l = run->item->analysis.extra_attrs; l; l = l->next) {
            const auto* a = static_cast<const PangoAttribute*>(l->data);
            if (a->klass->type == PANGO_ATTR_FOREGROUND) {
                const PangoColor& c = reinterpret_cast<const PangoAttrColor*>(a)->color;
                out += " colour " + std::to_string(c.red) + "," + std::to_string(c.green) + "," + std::to_string(c.blue);
            } else if (a->klass->type == PANGO_ATTR_FOREGROUND_ALPHA || a->klass->type == PANGO_ATTR_UNDERLINE) {
                out += " " + std::to_string(a->klass->type) + "=" + std::to_string(reinterpret_cast<const PangoAttrInt*>(a)->value);
            }
        }
        PangoFontDescription* font = pango_font_describe(run->item->analysis.font);
        char* name = pango_font_description_to_string(font);
        out += std::string(" font ") + name + "\n";
        g_free(name);
        pango_font_description_free(font);
    } while (pango_layout_iter_next_run(it));
    pango_layout_iter_free(it);
    return out;
}

}

// The text engine gives Pango fewer attributes than a text's runs name (a
// font over the whole text becomes the layout's own, overlapping joins of
// punctuation become one): what it lays out must be what every run's own
// attributes lay out, line for line and glyph for glyph, in the same
// colours and fonts.
TEST(Text, FewerAttributesLayOutWhatEveryRunsOwnLaysOut)
{
    const Font chat = Font::named("STHeitiSC-Light", 16);
    // A chat bubble's text: the markup's runs, its font over the whole text,
    // the clear closing dot; links and a picture box where the case asks.
    auto bubble = [&](const std::string& body, const std::function<void(AttributedString&)>& more = {}) {
        AttributedString s;
        TextAttributes markup;
        markup.font = Font::named("Palatino-Roman", 11);
        markup.color = Color::black();
        s.append(body, markup);
        if (more)
            more(s);
        TextAttributes closing;
        closing.color = Color::clear();
        s.append(".", closing);
        TextAttributes whole;
        whole.font = chat;
        s.addAttributes({ 0, s.length() }, whole);
        return s;
    };
    auto link = [](size_t from, size_t length) {
        return [=](AttributedString& s) {
            TextAttributes a;
            a.link = "tel:1";
            a.color = Color::rgb(0, 84, 166);
            a.underline = true;
            s.addAttributes({ from, length }, a);
        };
    };
    auto picture = [](AttributedString& s) {
        TextAttributes a;
        a.runDelegate = RunDelegate { 23, 23, 0, {}, "smile.png" };
        a.color = Color::clear();
        s.append(".", a);
        s.append("好的。");
    };
    struct Case {
        const char* what;
        AttributedString text;
    };
    AttributedString italicOverWhole = bubble("今天晚上，一起吃饭吗？see you there.");
    {
        TextAttributes italic;
        italic.font = Font(16, Font::Weight::Bold, true);
        italicOverWhole.addAttributes({ 2, 6 }, italic);
    }
    AttributedString italicWhole("斜体的字，后面是正常的。");
    {
        TextAttributes a;
        a.font = Font(15, Font::Weight::Regular, true);
        italicWhole.addAttributes({ 0, italicWhole.length() }, a);
        TextAttributes b;
        b.font = Font(15);
        italicWhole.addAttributes({ 3, 4 }, b);
    }
    AttributedString lineBreakAtEnd("两行字，\n");
    {
        TextAttributes a;
        a.font = Font(20);
        lineBreakAtEnd.addAttributes({ 0, lineBreakAtEnd.length() }, a);
    }
    const Case cases[] = {
        { "CJK stops and commas", bubble("好的，七点在老地方见。别迟到了！今天天气不错，我们去爬山吧。") },
        { "joins that overlap", bubble("他说：“你好。”然后走了（真的）。。。“（好）”，，明天见") },
        { "punctuation at every place a line could end", bubble("一二三四，。五六七八（九十）一二三四！？五六七八”“九十") },
        { "a web address and a number styled as links", bubble("see http://example.com/p12 ，谢谢。 call 13912345678.", link(4, 22)) },
        { "a picture box between texts", bubble("今天晚上一起吃饭吗", picture) },
        { "a partial font over the whole-text font", italicOverWhole },
        { "an italic whole-text font under a plain run", italicWhole },
        { "a text that ends with a line break", lineBreakAtEnd },
    };
    TextStyle base;
    base.font = Font(17);
    base.lineBreak = LineBreakMode::CharWrap;
    for (const Case& c : cases) {
        for (double width : { 181.0, 97.0, 41.0 }) {
            SCOPED_TRACE(std::string(c.what) + " at " + std::to_string(int(width)));
            LayoutHandle lean = makeLayout(c.text, base, width);
            PangoLayout* reference = everyRunsOwnLayout(c.text, base, width);
            EXPECT_EQ(drawnOf(lean.layout), drawnOf(reference));
            g_object_unref(reference);
        }
    }
}
