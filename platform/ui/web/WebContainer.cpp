// litehtml's host on cairo and Pango.
#include "platform/ui/web/WebContainer.h"

#include "platform/ui/Font.h"
#include "platform/ui/internal/Cairo.h"
#include "platform/ui/internal/TextEngine.h"

#include <litehtml/el_text.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

namespace murrex::platform::ui::web {

namespace {

// Decodes the UTF-8 character that starts at `at`, which must be inside s, and puts its size in
// bytes in length. Malformed or cut-off input gives 0xFFFD with length 1, so a caller that
// advances by length makes progress on bad bytes too.
char32_t codePointAt(std::string_view s, size_t at, size_t& length)
{
    auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
    unsigned char c = byte(at);
    length = 1;
    if (c < 0x80)
        return c;
    // The lead byte tells the sequence length; a stray continuation byte (0x80 to 0xBF) gives 0
    // and is refused on the next line, as is a sequence that would run past the end.
    size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
    if (n == 0 || at + n > s.size())
        return 0xFFFD;
    // Drops the length bits of the lead byte, then each following byte adds six bits. For E4 B8
    // AD, n is 3 and the mask 0x0F leaves 4; then 0x138, then 0x4E2D.
    char32_t v = c & (0xFF >> (n + 1));
    for (size_t i = 1; i < n; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80)
            return 0xFFFD;
        v = (v << 6) | (byte(at + i) & 0x3F);
    }
    length = n;
    return v;
}

// True for kana, Han ideographs and Hangul syllables, the characters split_text makes words of
// their own. The long vowel mark 0x30FC is in this range and in closingMark as well: after another
// such character it is taken as a closing mark, so it stays on that character's line.
bool breaksAround(char32_t c)
{
    return (c >= 0x3040 && c <= 0x30FF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF)
        || (c >= 0xAC00 && c <= 0xD7AF);
}

// Marks that must stay with the character before them. split_text asks this only right after a
// character that breaks around; elsewhere a mark simply joins the running word.
bool closingMark(char32_t c)
{
    static constexpr char32_t kClosing[] = { U',', U'.', U';', U':', U'?', U'!', U')', U']', U'}', U'%', 0x2019, 0x201D, 0x2026, 0x2014, 0x00B7,
        0x3001, 0x3002, 0x3009, 0x300B, 0x300D, 0x300F, 0x3011, 0x3015, 0x3017, 0x301E, 0xFF01, 0xFF09, 0xFF0C, 0xFF0E, 0xFF1A, 0xFF1B, 0xFF1F,
        0xFF3D, 0xFF5D, 0xFF5E, 0x30FC };
    return std::find(std::begin(kClosing), std::end(kClosing), c) != std::end(kClosing);
}

// Marks that must stay with the character after them; split_text holds them back until it sees
// what follows.
bool openingMark(char32_t c)
{
    static constexpr char32_t kOpening[] = { U'(', U'[', U'{', 0x2018, 0x201C, 0x3008, 0x300A, 0x300C, 0x300E, 0x3010, 0x3014, 0x3016, 0xFF08,
        0xFF3B, 0xFF5B };
    return std::find(std::begin(kOpening), std::end(kOpening), c) != std::end(kOpening);
}


// Beyond this many words of one font the cache starts afresh: a page that
// keeps writing new text must not grow without end.
constexpr size_t kMaxWordsPerFont = 20000;

cairo_t* cairoOf(litehtml::uint_ptr hdc) { return reinterpret_cast<cairo_t*>(hdc); }

void setColor(cairo_t* cr, const litehtml::web_color& c)
{
    cairo_set_source_rgba(cr, c.red / 255.0, c.green / 255.0, c.blue / 255.0, c.alpha / 255.0);
}

// A rectangle with its own radius at each corner (CSS border-radius).
void cornerPath(cairo_t* cr, const litehtml::position& p, const litehtml::border_radiuses& r)
{
    double x = p.x, y = p.y, w = p.width, h = p.height;
    // Corners are circular: the larger of the two CSS radii is used, held to half the shorter side
    // so that neighbouring arcs cannot overlap. A radius of 30 on a box of 100 by 40 becomes 20.
    auto clampR = [&](int v) { return std::clamp(double(v), 0.0, std::min(w, h) / 2); };
    double tl = clampR(std::max(r.top_left_x, r.top_left_y));
    double tr = clampR(std::max(r.top_right_x, r.top_right_y));
    double br = clampR(std::max(r.bottom_right_x, r.bottom_right_y));
    double bl = clampR(std::max(r.bottom_left_x, r.bottom_left_y));
    // Starts a separate outline without clearing the path, so no line is drawn from an earlier
    // point and draw_borders can put two outlines into one path. From here the corners run
    // clockwise, and cairo_arc itself adds the straight edge from the previous corner.
    cairo_new_sub_path(cr);
    if (tl > 0)
        cairo_arc(cr, x + tl, y + tl, tl, M_PI, 1.5 * M_PI);
    else
        cairo_move_to(cr, x, y);
    if (tr > 0)
        cairo_arc(cr, x + w - tr, y + tr, tr, 1.5 * M_PI, 2 * M_PI);
    else
        cairo_line_to(cr, x + w, y);
    if (br > 0)
        cairo_arc(cr, x + w - br, y + h - br, br, 0, 0.5 * M_PI);
    else
        cairo_line_to(cr, x + w, y + h);
    if (bl > 0)
        cairo_arc(cr, x + bl, y + h - bl, bl, 0.5 * M_PI, M_PI);
    else
        cairo_line_to(cr, x, y + h);
    cairo_close_path(cr);
}

bool hasRadius(const litehtml::border_radiuses& r)
{
    return r.top_left_x || r.top_left_y || r.top_right_x || r.top_right_y || r.bottom_right_x || r.bottom_right_y || r.bottom_left_x
        || r.bottom_left_y;
}

bool sameColor(const litehtml::web_color& a, const litehtml::web_color& b)
{
    return a.red == b.red && a.green == b.green && a.blue == b.blue && a.alpha == b.alpha;
}

bool drawn(const litehtml::border& b) { return b.width > 0 && b.style != litehtml::border_style_none && b.style != litehtml::border_style_hidden; }

// Takes the largest value that still fits, again and again; the pairs such as 900 and 4 stand in
// the table, so no subtraction rule is needed. 1994 gives m, cm, xc, iv. Numbers outside 1 to 3999
// are pulled to the nearer end.
std::string roman(int n, bool upper)
{
    static const std::pair<int, const char*> kDigits[] = { { 1000, "m" }, { 900, "cm" }, { 500, "d" }, { 400, "cd" }, { 100, "c" }, { 90, "xc" },
        { 50, "l" }, { 40, "xl" }, { 10, "x" }, { 9, "ix" }, { 5, "v" }, { 4, "iv" }, { 1, "i" } };
    std::string out;
    n = std::clamp(n, 1, 3999);
    for (auto& [value, text] : kDigits)
        for (; n >= value; n -= value)
            out += text;
    if (upper)
        for (char& c : out)
            c = char(c - 'a' + 'A');
    return out;
}

// Counts a to z, then aa, ab and so on: there is no zero digit, hence the n - 1 in both places. 28
// gives 27 % 26 = 1, a b, then n = 27 / 26 = 1, an a in front: "ab". Anything below 1 counts as 1.
std::string alphabetic(int n, bool upper)
{
    std::string out;
    for (n = std::max(1, n); n > 0; n = (n - 1) / 26)
        out.insert(out.begin(), char((upper ? 'A' : 'a') + (n - 1) % 26));
    return out;
}

}

// One cached text of one font. The width is filled in when the word is measured, the layout only
// when it is first drawn. It owns its layout reference, so it must not be copied.
struct WebContainer::Word {
    int width { 0 };
    PangoLayout* layout { nullptr };
    ~Word()
    {
        if (layout)
            g_object_unref(layout);
    }
    Word() = default;
    Word(const Word&) = delete;
    Word& operator=(const Word&) = delete;
};

// What a litehtml font handle points to. It owns its description, its measuring layout and its
// cached words, and the words' layouts go with it.
struct WebContainer::FontEntry {
    PangoFontDescription* description { nullptr };
    unsigned decoration { 0 };
    litehtml::font_metrics metrics;
    // One layout reused for measuring every word of the font: word() overwrites its text each
    // time, so nothing may rely on what it holds between calls.
    PangoLayout* measurer { nullptr };
    std::unordered_map<std::string, std::unique_ptr<Word>> words;
    ~FontEntry()
    {
        words.clear();
        if (measurer)
            g_object_unref(measurer);
        if (description)
            pango_font_description_free(description);
    }
};

WebContainer::WebContainer(WebResources& resources)
    : m_resources(resources)
{
}

// Defined here because Word and FontEntry are complete types only in this file, and destroying the
// font list needs them complete.
WebContainer::~WebContainer() = default;

size_t WebContainer::cachedWords() const
{
    size_t n = 0;
    for (auto& f : m_fonts)
        n += f->words.size();
    return n;
}

// Returns a pointer to a FontEntry as the handle. A request with the same size, weight class,
// slant and decoration gets the same entry, and with it the words already measured.
litehtml::uint_ptr WebContainer::create_font(const litehtml::tchar_t* faceName, int size, int weight, litehtml::font_style italic,
    unsigned int decoration, litehtml::font_metrics* fm)
{
    (void)faceName; // one pinned family, as everywhere in the interface
    // CSS weights fall into four classes: 300 is Light, 400 Regular, 600 Medium and 700 Bold.
    // Sizes below 1 are raised to 1.
    Font::Weight w = weight < 350 ? Font::Weight::Light : weight < 550 ? Font::Weight::Regular : weight < 650 ? Font::Weight::Medium : Font::Weight::Bold;
    Font font(std::max(1, size), w, italic == litehtml::fontStyleItalic);
    // The decoration is part of the key because draw_text reads it from the entry: underlined and
    // plain text of the same face need separate entries.
    std::string key = font.description() + (font.isItalic() ? " italic" : "") + "/" + std::to_string(decoration);
    if (auto it = m_fontsByKey.find(key); it != m_fontsByKey.end()) {
        if (fm)
            *fm = it->second->metrics;
        return reinterpret_cast<litehtml::uint_ptr>(it->second);
    }
    auto entry = std::make_unique<FontEntry>();
    entry->description = newFontDescription(font);
    entry->decoration = decoration;
    PangoContext* context = sharedPangoContext();
    PangoFontMetrics* metrics = pango_context_get_metrics(context, entry->description, nullptr);
    // Pango measures in units of 1/PANGO_SCALE; litehtml lays out in whole pixels, so each metric
    // is rounded to the nearest one.
    int ascent = int(std::lround(pango_font_metrics_get_ascent(metrics) / double(PANGO_SCALE)));
    int descent = int(std::lround(pango_font_metrics_get_descent(metrics) / double(PANGO_SCALE)));
    pango_font_metrics_unref(metrics);
    entry->measurer = pango_layout_new(context);
    pango_layout_set_font_description(entry->measurer, entry->description);
    // The inked height of a real "x" serves as the x height; half the ascent stands in when
    // nothing is inked.
    pango_layout_set_text(entry->measurer, "x", 1);
    PangoRectangle ink;
    pango_layout_get_pixel_extents(entry->measurer, &ink, nullptr);
    entry->metrics.ascent = ascent;
    entry->metrics.descent = descent;
    // The sum of the two rounded values, so a line box of this height holds exactly the ascent
    // above the baseline and the descent below it.
    entry->metrics.height = ascent + descent;
    entry->metrics.x_height = ink.height > 0 ? ink.height : std::max(1, ascent / 2);
    // Has litehtml draw the blanks of decorated text as well, so that an underline does not stop
    // between words.
    entry->metrics.draw_spaces = decoration != litehtml::font_decoration_none;
    if (fm)
        *fm = entry->metrics;
    // m_fonts owns the entry; the key map and litehtml only borrow its address, which stays the
    // same when the vector grows because the entry lives on the heap.
    FontEntry* raw = entry.get();
    m_fonts.push_back(std::move(entry));
    m_fontsByKey[key] = raw;
    return reinterpret_cast<litehtml::uint_ptr>(raw);
}

void WebContainer::delete_font(litehtml::uint_ptr)
{
    // Kept for the next layout of the page; freed with the container.
}

// Finds the text among the font's words, or measures and stores it. The reference lasts until the
// cache is emptied, which a later call for a new text can do, so use it before asking for another
// word of the same font.
WebContainer::Word& WebContainer::word(FontEntry& font, const char* text)
{
    auto it = font.words.find(text);
    if (it != font.words.end())
        return *it->second;
    // Drops the whole cache at once, drawn layouts included; words still in use are measured again
    // when next asked for.
    if (font.words.size() >= kMaxWordsPerFont)
        font.words.clear();
    auto word = std::make_unique<Word>();
    size_t length = std::strlen(text);
    pango_layout_set_text(font.measurer, text, int(length));
    PangoRectangle logical;
    // The logical extent is the advance, not the ink: a blank has no ink but still needs its
    // width, and words set side by side need their side bearings.
    pango_layout_get_extents(font.measurer, nullptr, &logical);
    word->width = int(std::lround(logical.width / double(PANGO_SCALE)));
    Word& ref = *word;
    font.words.emplace(text, std::move(word));
    return ref;
}

// A missing font or an empty text measures 0 and is not entered in the cache.
int WebContainer::text_width(const litehtml::tchar_t* text, litehtml::uint_ptr font)
{
    if (!font || !text || !*text)
        return 0;
    return word(*reinterpret_cast<FontEntry*>(font), text).width;
}

void WebContainer::draw_text(litehtml::uint_ptr hdc, const litehtml::tchar_t* text, litehtml::uint_ptr handle, litehtml::web_color color,
    const litehtml::position& pos)
{
    if (!handle || !text || !*text)
        return;
    cairo_t* cr = cairoOf(hdc);
    auto& font = *reinterpret_cast<FontEntry*>(handle);
    Word& w = word(font, text);
    // The first drawing of a word builds its layout and later ones reuse it. The colour is not
    // stored in it: it is set on the context below, so one layout serves every colour.
    if (!w.layout) {
        w.layout = pango_layout_new(sharedPangoContext());
        pango_layout_set_font_description(w.layout, font.description);
        pango_layout_set_text(w.layout, text, -1);
    }
    // litehtml places the word's box; the baseline sits the font's descent
    // above its bottom.
    double baseline = pos.bottom() - font.metrics.descent;
    // Pango draws from the layout's top left corner, so the top is worked back from the baseline.
    // With a box bottom of 120, a descent of 5 and a layout baseline of 18, the baseline is 115
    // and the top 97.
    double top = baseline - pango_layout_get_baseline(w.layout) / double(PANGO_SCALE);
    cairo_save(cr);
    applyClips(cr);
    setColor(cr, color);
    cairo_move_to(cr, pos.x, top);
    pango_cairo_show_layout(cr, w.layout);
    if (font.decoration) {
        double thickness = std::max(1.0, font.metrics.height / 14.0);
        cairo_set_line_width(cr, thickness);
        auto line = [&](double y) {
            cairo_move_to(cr, pos.x, y);
            cairo_line_to(cr, pos.x + w.width, y);
            cairo_stroke(cr);
        };
        // The decoration is a set of bits, so one text can get several lines. The stroke is
        // centred on y: with a thickness of 2 the underline covers from 2 to 4 below the baseline.
        if (font.decoration & litehtml::font_decoration_underline)
            line(baseline + thickness * 1.5);
        if (font.decoration & litehtml::font_decoration_linethrough)
            line(baseline - font.metrics.x_height / 2.0);
        if (font.decoration & litehtml::font_decoration_overline)
            line(baseline - font.metrics.ascent);
    }
    cairo_restore(cr);
}

// CSS counts 72 points and 96 pixels to the inch, so 12pt becomes 16px.
int WebContainer::pt_to_px(int pt) const { return int(std::lround(pt * 96.0 / 72.0)); }

const litehtml::tchar_t* WebContainer::get_default_font_name() const { return Font::kPinnedFamily; }

void WebContainer::draw_list_marker(litehtml::uint_ptr hdc, const litehtml::list_marker& marker)
{
    cairo_t* cr = cairoOf(hdc);
    // A marker picture takes precedence; when its address does not resolve or no image comes back,
    // the marker type is drawn instead.
    if (!marker.image.empty()) {
        std::string url = m_resources.resolve(marker.image, marker.baseurl ? marker.baseurl : "");
        if (const Image* image = url.empty() ? nullptr : m_resources.image(url)) {
            paintImage(cr, *image, Rect(marker.pos.x, marker.pos.y, marker.pos.width, marker.pos.height));
            return;
        }
    }
    const auto& p = marker.pos;
    cairo_save(cr);
    applyClips(cr);
    setColor(cr, marker.color);
    switch (marker.marker_type) {
    case litehtml::list_style_type_none:
        break;
    case litehtml::list_style_type_circle:
        cairo_set_line_width(cr, 1);
        // Half the line width is taken off the radius so the stroke's outer edge stays inside the
        // box: a width of 8 gives a radius of 3.5, stroked from 3 to 4.
        cairo_arc(cr, p.x + p.width / 2.0, p.y + p.height / 2.0, std::max(1.0, p.width / 2.0 - 0.5), 0, 2 * M_PI);
        cairo_stroke(cr);
        break;
    case litehtml::list_style_type_disc:
        cairo_arc(cr, p.x + p.width / 2.0, p.y + p.height / 2.0, p.width / 2.0, 0, 2 * M_PI);
        cairo_fill(cr);
        break;
    case litehtml::list_style_type_square:
        cairo_rectangle(cr, p.x, p.y, p.width, p.height);
        cairo_fill(cr);
        break;
    // The remaining types are written as text with a full stop after it and need the marker's
    // font; without one nothing is drawn.
    default: {
        if (!marker.font)
            break;
        std::string text;
        switch (marker.marker_type) {
        case litehtml::list_style_type_lower_roman: text = roman(marker.index, false); break;
        case litehtml::list_style_type_upper_roman: text = roman(marker.index, true); break;
        case litehtml::list_style_type_lower_alpha:
        case litehtml::list_style_type_lower_latin: text = alphabetic(marker.index, false); break;
        case litehtml::list_style_type_upper_alpha:
        case litehtml::list_style_type_upper_latin: text = alphabetic(marker.index, true); break;
        case litehtml::list_style_type_decimal_leading_zero: text = (marker.index < 10 ? "0" : "") + std::to_string(marker.index); break;
        default: text = std::to_string(marker.index); break;
        }
        text += '.';
        // The number stands to the left of the item, ending a blank before it.
        int width = text_width(text.c_str(), marker.font);
        auto& font = *reinterpret_cast<FontEntry*>(marker.font);
        // The text ends a quarter of the font height before the marker box's right edge. With x
        // 10, width 20, text 12 wide and height 16, it starts at 10 + 20 - 12 - 4 = 14 and ends at
        // 26, four short of 30.
        litehtml::position box(p.x + p.width - width - font.metrics.height / 4, p.y, width, p.height);
        box.height = font.metrics.height;
        box.y = p.y + p.height - box.height + font.metrics.descent / 2;
        // draw_text saves the context and applies the clips itself, so this state is given back
        // first; the return then skips the restore at the end, which would be one too many.
        cairo_restore(cr);
        draw_text(hdc, text.c_str(), marker.font, marker.color, box);
        return;
    }
    }
    cairo_restore(cr);
}

// Only asks the resources for the image and ignores the answer; measuring and drawing ask again by
// the same resolved address.
void WebContainer::load_image(const litehtml::tchar_t* src, const litehtml::tchar_t* baseurl, bool)
{
    std::string url = m_resources.resolve(src ? src : "", baseurl ? baseurl : "");
    if (!url.empty())
        m_resources.image(url);
}

void WebContainer::get_image_size(const litehtml::tchar_t* src, const litehtml::tchar_t* baseurl, litehtml::size& sz)
{
    // An image that cannot be had reports a size of zero rather than leaving sz as it came.
    sz.width = sz.height = 0;
    std::string url = m_resources.resolve(src ? src : "", baseurl ? baseurl : "");
    if (const Image* image = url.empty() ? nullptr : m_resources.image(url)) {
        Size s = image->size();
        sz.width = int(std::lround(s.width));
        sz.height = int(std::lround(s.height));
    }
}

void WebContainer::draw_background(litehtml::uint_ptr hdc, const litehtml::background_paint& bg)
{
    cairo_t* cr = cairoOf(hdc);
    cairo_save(cr);
    applyClips(cr);
    if (hasRadius(bg.border_radius))
        cornerPath(cr, bg.clip_box, bg.border_radius);
    else
        cairo_rectangle(cr, bg.clip_box.x, bg.clip_box.y, bg.clip_box.width, bg.clip_box.height);
    // The box, rounded or not, becomes a clip for both the colour and the picture. cairo_clip also
    // clears the path, so the rectangle added for the picture starts clean.
    cairo_clip(cr);
    if (bg.color.alpha) {
        setColor(cr, bg.color);
        cairo_paint(cr);
    }
    const Image* image = nullptr;
    if (!bg.image.empty()) {
        std::string url = m_resources.resolve(bg.image, bg.baseurl);
        image = url.empty() ? nullptr : m_resources.image(url);
    }
    cairo_surface_t* surface = image ? surfaceOf(*image) : nullptr;
    if (surface && bg.image_size.width > 0 && bg.image_size.height > 0) {
        // One tile is the picture scaled to the box's image size, placed at
        // the computed position, repeated as background-repeat says.
        int pw = cairo_image_surface_get_width(surface);
        int ph = cairo_image_surface_get_height(surface);
        double tw = bg.image_size.width, th = bg.image_size.height;
        cairo_pattern_t* pattern = cairo_pattern_create_for_surface(surface);
        cairo_matrix_t m;
        // A pattern matrix maps from the page to the picture, so the scale is picture over tile
        // and the position is subtracted first. With a picture 200 wide, a tile of 50 and a
        // position of 30, x 30 maps to 0 and x 80 to 200.
        cairo_matrix_init_scale(&m, pw / tw, ph / th);
        cairo_matrix_translate(&m, -bg.position_x, -bg.position_y);
        cairo_pattern_set_matrix(pattern, &m);
        // Cairo repeats a pattern in both directions or in neither; repeating along one axis comes
        // from filling a strip just one tile high or wide, as chosen below.
        cairo_pattern_set_extend(pattern, bg.repeat == litehtml::background_repeat_no_repeat ? CAIRO_EXTEND_NONE : CAIRO_EXTEND_REPEAT);
        cairo_set_source(cr, pattern);
        const auto& c = bg.clip_box;
        switch (bg.repeat) {
        case litehtml::background_repeat_no_repeat: cairo_rectangle(cr, bg.position_x, bg.position_y, tw, th); break;
        case litehtml::background_repeat_repeat_x: cairo_rectangle(cr, c.x, bg.position_y, c.width, th); break;
        case litehtml::background_repeat_repeat_y: cairo_rectangle(cr, bg.position_x, c.y, tw, c.height); break;
        default: cairo_rectangle(cr, c.x, c.y, c.width, c.height); break;
        }
        cairo_fill(cr);
        // Gives up our own reference; the context holds another for as long as the pattern is its
        // source.
        cairo_pattern_destroy(pattern);
    }
    cairo_restore(cr);
}

void WebContainer::draw_borders(litehtml::uint_ptr hdc, const litehtml::borders& b, const litehtml::position& p, bool)
{
    cairo_t* cr = cairoOf(hdc);
    cairo_save(cr);
    applyClips(cr);
    // True only when the left side is drawn and the other three match it in width, colour and
    // style, so that one shape in one colour can stand for all four.
    bool same = drawn(b.left) && b.left.width == b.top.width && b.left.width == b.right.width && b.left.width == b.bottom.width
        && sameColor(b.left.color, b.top.color) && sameColor(b.left.color, b.right.color) && sameColor(b.left.color, b.bottom.color) && b.left.style == b.top.style
        && b.left.style == b.right.style && b.left.style == b.bottom.style;
    if (same && hasRadius(b.radius) && b.left.style == litehtml::border_style_solid) {
        // One rounded outline: the outer edge minus the inner edge.
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
        cornerPath(cr, p, b.radius);
        litehtml::position inner(p.x + b.left.width, p.y + b.top.width, p.width - b.left.width - b.right.width, p.height - b.top.width - b.bottom.width);
        litehtml::border_radiuses r = b.radius;
        int bw = b.left.width;
        // The inner radius is the outer one less the border width, never below 0, which keeps the
        // band equally thick round the corner: radius 10 with width 3 gives 7.
        for (int* v : { &r.top_left_x, &r.top_left_y, &r.top_right_x, &r.top_right_y, &r.bottom_right_x, &r.bottom_right_y, &r.bottom_left_x,
                 &r.bottom_left_y })
            *v = std::max(0, *v - bw);
        // When the borders use up the whole box there is no hole to cut, and the outer shape is
        // filled entirely.
        if (inner.width > 0 && inner.height > 0)
            cornerPath(cr, inner, r);
        setColor(cr, b.left.color);
        cairo_fill(cr);
        cairo_restore(cr);
        return;
    }
    // Each side a trapezoid, mitred into its neighbours; dotted and dashed
    // sides a stroked line along their middle.
    struct Side {
        const litehtml::border& border;
        double x0, y0, x1, y1, x2, y2, x3, y3; // outer start, outer end, inner end, inner start
        double mx0, my0, mx1, my1;             // the middle line
    };
    double l = b.left.width, t = b.top.width, r = b.right.width, bo = b.bottom.width;
    double x = p.x, y = p.y, w = p.width, h = p.height;
    // Neighbouring sides share the slanted edge from the outer to the inner corner, so they meet
    // without overlapping. For a box at 0,0, 100 wide, with a left width of 2 and a top width of
    // 4, both the top and the left side use the edge from (0,0) to (2,4).
    Side sides[] = {
        { b.top, x, y, x + w, y, x + w - r, y + t, x + l, y + t, x, y + t / 2, x + w, y + t / 2 },
        { b.right, x + w, y, x + w, y + h, x + w - r, y + h - bo, x + w - r, y + t, x + w - r / 2, y, x + w - r / 2, y + h },
        { b.bottom, x + w, y + h, x, y + h, x + l, y + h - bo, x + w - r, y + h - bo, x + w, y + h - bo / 2, x, y + h - bo / 2 },
        { b.left, x, y + h, x, y, x + l, y + t, x + l, y + h - bo, x + l / 2, y + h, x + l / 2, y },
    };
    for (auto& s : sides) {
        if (!drawn(s.border))
            continue;
        setColor(cr, s.border.color);
        if (s.border.style == litehtml::border_style_dotted || s.border.style == litehtml::border_style_dashed) {
            double width = s.border.width;
            // A single entry serves for both the stroke and the gap: a dashed side 2 wide runs 6
            // on and 6 off, a dotted one 2 and 2.
            double dash[] = { s.border.style == litehtml::border_style_dotted ? width : width * 3 };
            cairo_set_dash(cr, dash, 1, 0);
            cairo_set_line_width(cr, width);
            cairo_move_to(cr, s.mx0, s.my0);
            cairo_line_to(cr, s.mx1, s.my1);
            cairo_stroke(cr);
            // Back to solid lines, so the dash does not carry over to a later stroke under the
            // same saved state.
            cairo_set_dash(cr, nullptr, 0, 0);
            continue;
        }
        cairo_move_to(cr, s.x0, s.y0);
        cairo_line_to(cr, s.x1, s.y1);
        cairo_line_to(cr, s.x2, s.y2);
        cairo_line_to(cr, s.x3, s.y3);
        cairo_close_path(cr);
        cairo_fill(cr);
    }
    cairo_restore(cr);
}

void WebContainer::set_caption(const litehtml::tchar_t* caption) { m_resources.setCaption(caption ? caption : ""); }

void WebContainer::set_base_url(const litehtml::tchar_t* base_url) { m_resources.setBaseURL(base_url ? base_url : ""); }

void WebContainer::link(const std::shared_ptr<litehtml::document>&, const litehtml::element::ptr&) { }

void WebContainer::on_anchor_click(const litehtml::tchar_t*, const litehtml::element::ptr&)
{
    // Taps are hit-tested by the page itself (scripts first, then links).
}

void WebContainer::set_cursor(const litehtml::tchar_t*) { }

// Chinese, Japanese and Korean text wraps between any two characters, but a
// closing mark (，。」) never starts a line and an opening one (“《) never
// ends one: each such character is a word of its own, together with the
// marks that touch it. Other text breaks at white space only, each space a
// word of its own as the engine expects.
void WebContainer::split_text(const char* text, const std::function<void(const litehtml::tchar_t*)>& on_word,
    const std::function<void(const litehtml::tchar_t*)>& on_space)
{
    const std::string_view s(text);
    std::string word;
    // Hands over the word gathered so far, if there is one. The pointer is good only during the
    // callback, since the buffer is cleared straight after it.
    auto flush = [&] {
        if (!word.empty())
            on_word(word.c_str());
        word.clear();
    };
    size_t at = 0, length = 0;
    while (at < s.size()) {
        const char c = s[at];
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f') {
            flush();
            // The blank is passed on as the character it was, so a newline or tab is still
            // recognisable to the engine.
            const char space[2] = { c, 0 };
            on_space(space);
            ++at;
            continue;
        }
        // Opening marks, then a character broken around, then closing marks.
        size_t end = at;
        // Looks ahead without consuming anything yet. “中文”。 becomes two words: “中 first, then 文
        // with both closing marks.
        while (end < s.size() && openingMark(codePointAt(s, end, length)))
            end += length;
        if (end < s.size() && breaksAround(codePointAt(s, end, length))) {
            end += length;
            while (end < s.size() && closingMark(codePointAt(s, end, length)))
                end += length;
            // Ends any other text gathered before it, so "abc中" gives "abc" and then "中" and may
            // wrap between them.
            flush();
            word.assign(s.substr(at, end - at));
            flush();
            at = end;
            continue;
        }
        // Reached by other text, and by opening marks with no such character after them, as in
        // "(abc": only the one character at `at` is taken. It is decoded again because the
        // look-ahead left length at the size of a later character.
        codePointAt(s, at, length);
        word.append(s.substr(at, length));
        at += length;
    }
    flush();
}

void WebContainer::transform_text(litehtml::tstring& text, litehtml::text_transform tt)
{
    if (text.empty() || tt == litehtml::text_transform_none)
        return;
    // GLib's case functions require valid UTF-8; text that is not valid is left as it came.
    if (!g_utf8_validate(text.data(), gssize(text.size()), nullptr))
        return;
    gchar* changed = nullptr;
    if (tt == litehtml::text_transform_uppercase) {
        changed = g_utf8_strup(text.data(), gssize(text.size()));
    } else if (tt == litehtml::text_transform_lowercase) {
        changed = g_utf8_strdown(text.data(), gssize(text.size()));
    } else if (tt == litehtml::text_transform_capitalize) {
        // Only the first character is raised and the rest is kept. The string is rebuilt rather
        // than patched because upper case can take more bytes or characters: ß becomes SS.
        const gchar* second = g_utf8_next_char(text.data());
        gchar* first = g_utf8_strup(text.data(), second - text.data());
        text = std::string(first) + std::string(second);
        g_free(first);
        return;
    }
    if (changed) {
        // The result belongs to us: it is copied into text before being freed.
        text = changed;
        g_free(changed);
    }
}

void WebContainer::import_css(litehtml::tstring& text, const litehtml::tstring& url, litehtml::tstring& baseurl)
{
    std::string resolved = m_resources.resolve(url, baseurl);
    const std::string* sheet = resolved.empty() ? nullptr : m_resources.styleSheet(resolved);
    // text is replaced in any case: a sheet that cannot be had counts as an empty one. baseurl
    // then becomes the sheet's own address, so that relative addresses inside it resolve against
    // the sheet and not the page.
    text = sheet ? *sheet : std::string();
    if (!resolved.empty())
        baseurl = resolved;
}

void WebContainer::set_clip(const litehtml::position& pos, const litehtml::border_radiuses& radius, bool valid_x, bool valid_y)
{
    // Kept on a stack and applied by every drawing call until litehtml
    // takes it back: an axis that does not clip reaches far out.
    litehtml::position p = pos;
    // The free axis spans -1000000 to 1000000, so the entry can still be applied as an ordinary
    // rectangle.
    if (!valid_x) {
        p.x = -1000000;
        p.width = 2000000;
    }
    if (!valid_y) {
        p.y = -1000000;
        p.height = 2000000;
    }
    m_clips.push_back({ p, radius });
}

void WebContainer::del_clip()
{
    // A removal without a matching set_clip is ignored, since popping an empty vector is
    // undefined.
    if (!m_clips.empty())
        m_clips.pop_back();
}

// Narrows the context to the intersection of all the clips on the stack. cairo_clip can only
// shrink the region, so callers save the context before and restore it after. Call it before
// building a path: it would take in and then clear whatever path is pending.
void WebContainer::applyClips(cairo_t* cr) const
{
    for (auto& [pos, radius] : m_clips) {
        if (hasRadius(radius))
            cornerPath(cr, pos, radius);
        else
            cairo_rectangle(cr, pos.x, pos.y, pos.width, pos.height);
        cairo_clip(cr);
    }
}

void WebContainer::get_client_rect(litehtml::position& client) const
{
    Size v = m_resources.viewport();
    client = litehtml::position(0, 0, int(v.width), int(v.height));
}

std::shared_ptr<litehtml::element> WebContainer::create_element(const litehtml::tchar_t* tag, const litehtml::string_map& attributes,
    const std::shared_ptr<litehtml::document>& doc)
{
    // A null result leaves the element to litehtml, which then makes its own kind for the tag.
    if (std::strcmp(tag, "input") != 0)
        return nullptr;
    // A form field shows what it holds, as the text inside its box: the
    // value (typed or set by a script), the placeholder in grey while it is
    // empty, a dot per character of a password, a mark for a box; buttons
    // their caption. The element keeps its tag and attributes, so the
    // page's own style rules still find it.
    auto attribute = [&](const char* name) -> std::string {
        auto it = attributes.find(name);
        return it == attributes.end() ? std::string() : it->second;
    };
    std::string type = attribute("type");
    // Lower-cased because the comparisons below are exact, so type="CheckBox" is recognised too.
    for (char& c : type)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    if (type == "hidden" || type == "image" || type == "file")
        return nullptr;
    auto field = std::make_shared<litehtml::html_tag>(doc);
    if (type.empty())
        field->set_attr("type", "text"); // what a missing type means
    bool checked = attributes.count("checked") > 0;
    std::string shown;
    bool placeholder = false;
    if (type == "checkbox") {
        shown = checked ? "\u2611" : "\u2610";
    } else if (type == "radio") {
        shown = checked ? "\u25c9" : "\u25cb";
    } else if (type == "submit" || type == "reset" || type == "button") {
        // The presence of the value decides, not its content: a submit button with an empty value
        // stays blank instead of getting the default caption.
        shown = attributes.count("value") ? attribute("value") : type == "submit" ? "提交" : type == "reset" ? "重置" : "";
    } else {
        shown = attribute("value");
        if (type == "password") {
            size_t characters = 0;
            // Counts the bytes that start a character and skips UTF-8 continuation bytes: "é1" is
            // three bytes but two dots.
            for (unsigned char c : shown)
                characters += (c & 0xC0) != 0x80;
            shown.clear();
            for (size_t i = 0; i < characters; ++i)
                shown += "\u2022";
        }
        // Checked after the password has become dots, so an empty password field shows its
        // placeholder as readable text.
        if (shown.empty()) {
            shown = attribute("placeholder");
            placeholder = true;
        }
    }
    // With nothing to show, the field is still returned, just without a text child.
    if (shown.empty())
        return field;
    auto text = std::make_shared<litehtml::el_text>(shown.c_str(), doc);
    if (placeholder) {
        // The grey sits on a span of its own, so it colours the placeholder without touching the
        // field's own style. The span is built by hand here, so its tag name and style are set by
        // hand too.
        auto grey = std::make_shared<litehtml::html_tag>(doc);
        grey->set_tagName("span");
        grey->set_attr("style", "color: #a9a9a9");
        grey->appendChild(text);
        field->appendChild(grey);
    } else {
        field->appendChild(text);
    }
    return field;
}

void WebContainer::get_media_features(litehtml::media_features& media) const
{
    Size v = m_resources.viewport();
    media.type = litehtml::media_type_screen;
    // Page and device sizes are both the viewport, cut to whole units as in get_client_rect, so
    // media queries and layout work from the same width.
    media.width = int(v.width);
    media.height = int(v.height);
    media.device_width = int(v.width);
    media.device_height = int(v.height);
    media.color = 8;
    media.color_index = 256;
    media.monochrome = 0;
    // In dots per inch: twice the 96 of a CSS pixel.
    media.resolution = 192; // two pixels to the point
}

void WebContainer::get_language(litehtml::tstring& language, litehtml::tstring& culture) const
{
    // Fixed values, whatever language the page itself declares.
    language = "zh";
    culture = "zh-CN";
}

}
