// Pango layouts for plain and attributed text.
//
// Font sizes are absolute (user-space units), metrics hinting is off and the
// context's transform is the identity, so a layout has the same size at any
// scale it is drawn at: the number a label measures is the number it draws.
#include "platform/ui/internal/TextEngine.h"
#include "platform/ui/Unicode.h"
#include "platform/ui/internal/Cairo.h"

#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <list>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace murrex::platform::ui {

namespace {

PangoContext* sharedContext()
{
    // One per thread: Pango contexts are not shared across threads.
    thread_local PangoContext* context = [] {
        PangoFontMap* map = pango_cairo_font_map_new();
        PangoContext* ctx = pango_font_map_create_context(map);
        g_object_unref(map);
        cairo_font_options_t* options = cairo_font_options_create();
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
        cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
        pango_cairo_context_set_font_options(ctx, options);
        cairo_font_options_destroy(options);
        // Sizes are absolute, so the resolution changes no glyph; at Pango's
        // own 96 the pattern a font is looked up by is the one Pango's font
        // metrics look it up by too (each line's height asks for them), so
        // each size and weight is matched and sorted once, not twice.
        pango_cairo_context_set_resolution(ctx, 96);
        pango_context_set_round_glyph_positions(ctx, FALSE);
        return ctx;
    }();
    return context;
}

std::string validText(std::string_view text)
{
    // Valid UTF-8 without a NUL is what the sanitizing below leaves as it
    // was (most texts): copied as it is.
    if (g_utf8_validate(text.data(), gssize(text.size()), nullptr))
        return std::string(text);
    std::string s = sanitizedUtf8(text);
    if (!g_utf8_validate(s.data(), gssize(s.size()), nullptr)) {
        gchar* fixed = g_utf8_make_valid(s.data(), gssize(s.size()));
        s = fixed;
        g_free(fixed);
    }
    return s;
}

}

PangoContext* sharedPangoContext() { return sharedContext(); }

void openPinnedFaces()
{
    PangoContext* context = sharedContext();
    for (Font::Weight weight : { Font::Weight::Regular, Font::Weight::Bold }) {
        PangoFontDescription* desc = newFontDescription(Font(17, weight));
        // Held for the run: the face stays open with the font.
        if (PangoFont* font = pango_context_load_font(context, desc); font && PANGO_IS_CAIRO_FONT(font))
            (void)pango_cairo_font_get_scaled_font(PANGO_CAIRO_FONT(font));
        pango_font_description_free(desc);
    }
}

namespace {

int pangoUnits(double v) { return int(std::lround(v * PANGO_SCALE)); }

void applyStyle(PangoLayout* layout, const TextStyle& style, double width, bool hasText)
{
    PangoFontDescription* desc = newFontDescription(style.font);
    pango_layout_set_font_description(layout, desc);
    pango_font_description_free(desc);
    switch (style.alignment) {
    case TextAlignment::Center: pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER); break;
    case TextAlignment::Right: pango_layout_set_alignment(layout, PANGO_ALIGN_RIGHT); break;
    case TextAlignment::Justified: pango_layout_set_justify(layout, TRUE); break;
    default: pango_layout_set_alignment(layout, PANGO_ALIGN_LEFT); break;
    }
    if (style.lineSpacing > 0)
        pango_layout_set_spacing(layout, pangoUnits(style.lineSpacing));
    bool wraps = width > 0 && style.numberOfLines != 1;
    bool truncates = style.lineBreak == LineBreakMode::TruncateHead || style.lineBreak == LineBreakMode::TruncateTail
        || style.lineBreak == LineBreakMode::TruncateMiddle;
    if (width > 0 && (wraps || truncates))
        pango_layout_set_width(layout, pangoUnits(width));
    pango_layout_set_wrap(layout, style.lineBreak == LineBreakMode::CharWrap ? PANGO_WRAP_CHAR : PANGO_WRAP_WORD_CHAR);
    if (truncates && width > 0 && hasText) {
        PangoEllipsizeMode mode = style.lineBreak == LineBreakMode::TruncateHead ? PANGO_ELLIPSIZE_START
            : style.lineBreak == LineBreakMode::TruncateMiddle                  ? PANGO_ELLIPSIZE_MIDDLE
                                                                                : PANGO_ELLIPSIZE_END;
        pango_layout_set_ellipsize(layout, mode);
        // A negative height is a line count for ellipsizing.
        pango_layout_set_height(layout, style.numberOfLines > 0 ? -style.numberOfLines : -1000);
    }
}

// numberOfLines without an ellipsis cuts after the last whole line.
void limitLines(LayoutHandle& h, const TextStyle& style)
{
    if (style.numberOfLines <= 0 || pango_layout_is_ellipsized(h.layout))
        return;
    int lines = pango_layout_get_line_count(h.layout);
    if (lines <= style.numberOfLines)
        return;
    PangoLayoutIter* it = pango_layout_get_iter(h.layout);
    for (int i = 0; i < style.numberOfLines - 1; ++i)
        pango_layout_iter_next_line(it);
    int y0, y1;
    pango_layout_iter_get_line_yrange(it, &y0, &y1);
    pango_layout_iter_free(it);
    h.visibleHeight = y1 / double(PANGO_SCALE);
}

PangoAttribute* ranged(PangoAttribute* attr, size_t start, size_t end)
{
    attr->start_index = guint(start);
    attr->end_index = guint(end);
    return attr;
}

uint16_t channel(double v) { return uint16_t(std::clamp(v, 0.0, 1.0) * 65535); }

}

PangoFontDescription* newFontDescription(const Font& font)
{
    PangoFontDescription* desc = pango_font_description_new();
    pango_font_description_set_family(desc, font.family().c_str());
    PangoWeight w = PANGO_WEIGHT_NORMAL;
    switch (font.weight()) {
    case Font::Weight::Light: w = PANGO_WEIGHT_LIGHT; break;
    case Font::Weight::Medium: w = PANGO_WEIGHT_MEDIUM; break;
    case Font::Weight::Bold: w = PANGO_WEIGHT_BOLD; break;
    case Font::Weight::Regular: break;
    }
    pango_font_description_set_weight(desc, w);
    if (font.isItalic())
        pango_font_description_set_style(desc, PANGO_STYLE_ITALIC);
    pango_font_description_set_absolute_size(desc, std::max(1.0, font.size()) * PANGO_SCALE);
    return desc;
}

// Character wrapping may break between any two characters, except where
// the line-breaking rules keep punctuation with its neighbour: no line
// starts with a closing mark (CL, CP, EX, IS, NS, CJ, IN, PO and final
// quotes, "，" "。" "）" "”") and none ends with an opening one (OP and
// initial quotes, "（" "“"). Each such pair is joined by an attribute that
// allows no break inside it.
bool startsNoLine(gunichar c)
{
    switch (g_unichar_break_type(c)) {
    case G_UNICODE_BREAK_CLOSE_PUNCTUATION:
    case G_UNICODE_BREAK_CLOSE_PARANTHESIS:
    case G_UNICODE_BREAK_EXCLAMATION:
    case G_UNICODE_BREAK_INFIX_SEPARATOR:
    case G_UNICODE_BREAK_NON_STARTER:
    case G_UNICODE_BREAK_CONDITIONAL_JAPANESE_STARTER:
    case G_UNICODE_BREAK_INSEPARABLE:
    case G_UNICODE_BREAK_POSTFIX:
        return true;
    case G_UNICODE_BREAK_QUOTATION:
        return g_unichar_type(c) == G_UNICODE_FINAL_PUNCTUATION;
    default:
        return c == 0x00B7; // the middle dot of names
    }
}

bool endsNoLine(gunichar c)
{
    GUnicodeBreakType type = g_unichar_break_type(c);
    return type == G_UNICODE_BREAK_OPEN_PUNCTUATION
        || (type == G_UNICODE_BREAK_QUOTATION && g_unichar_type(c) == G_UNICODE_INITIAL_PUNCTUATION);
}

namespace {

// What the rules above say of a character: bit 0, it starts no line; bit 1,
// it ends none. ASCII from a table made from them once.
uint8_t breakRulesOf(gunichar c)
{
    auto rules = [](gunichar u) { return uint8_t((startsNoLine(u) ? 1 : 0) | (endsNoLine(u) ? 2 : 0)); };
    static const std::array<uint8_t, 128> ascii = [&] {
        std::array<uint8_t, 128> table {};
        for (gunichar u = 0; u < table.size(); ++u)
            table[u] = rules(u);
        return table;
    }();
    return c < ascii.size() ? ascii[c] : rules(c);
}

}

void keepPunctuationWithNeighbours(PangoAttrList* list, const std::string& text)
{
    // Pairs that overlap (a character joined to both neighbours, as in
    // "好，。") share one attribute over their union: no break inside it
    // either way. Pairs that only touch stay apart, for the break between
    // them is allowed. Each character is looked up once.
    const char* begin = text.c_str();
    const char* end = begin + text.size();
    const char* previous = nullptr;
    uint8_t rulesBefore = 0;
    guint joinStart = 0, joinEnd = 0;
    auto flush = [&] {
        if (joinEnd > joinStart) {
            PangoAttribute* join = pango_attr_allow_breaks_new(FALSE);
            join->start_index = joinStart;
            join->end_index = joinEnd;
            pango_attr_list_insert(list, join);
        }
    };
    for (const char* p = begin; p < end;) {
        const unsigned char lead = static_cast<unsigned char>(*p);
        const char* next = lead < 0x80 ? p + 1 : g_utf8_next_char(p);
        const uint8_t rules = breakRulesOf(lead < 0x80 ? gunichar(lead) : g_utf8_get_char(p));
        if (previous && ((rules & 1) || (rulesBefore & 2))) {
            const guint from = guint(previous - begin), to = guint(next - begin);
            if (from < joinEnd) {
                joinEnd = to;
            } else {
                flush();
                joinStart = from;
                joinEnd = to;
            }
        }
        previous = p;
        rulesBefore = rules;
        p = next;
    }
    flush();
}

// Text is drawn as written: a line broken inside a word (character
// wrapping, or a word longer than the line) ends where it breaks, without
// the hyphen Pango would otherwise add there. The attribute covers the
// whole text, whatever is laid over it.
static std::atomic<bool> g_hyphensPlanted { false };

void plantHyphensAtBreaks(bool planted) { g_hyphensPlanted = planted; }

static void addNothingAtBreaks(PangoAttrList* list)
{
    if (g_hyphensPlanted)
        return;
    PangoAttribute* plain = pango_attr_insert_hyphens_new(FALSE);
    plain->start_index = PANGO_ATTR_INDEX_FROM_TEXT_BEGINNING;
    plain->end_index = PANGO_ATTR_INDEX_TO_TEXT_END;
    pango_attr_list_insert(list, plain);
}

LayoutHandle makeLayout(std::string_view text, const TextStyle& style, double width)
{
    LayoutHandle h;
    h.layout = pango_layout_new(sharedContext());
    std::string valid = validText(text);
    applyStyle(h.layout, style, width, !valid.empty());
    pango_layout_set_text(h.layout, valid.data(), int(valid.size()));
    PangoAttrList* list = pango_attr_list_new();
    addNothingAtBreaks(list);
    if (style.lineBreak == LineBreakMode::CharWrap)
        keepPunctuationWithNeighbours(list, valid);
    pango_layout_set_attributes(h.layout, list);
    pango_attr_list_unref(list);
    limitLines(h, style);
    return h;
}

std::vector<std::string> drawnLines(PangoLayout* layout)
{
    std::vector<std::string> lines;
    const char* text = pango_layout_get_text(layout);
    for (GSList* l = pango_layout_get_lines_readonly(layout); l; l = l->next) {
        const auto* line = static_cast<const PangoLayoutLine*>(l->data);
        std::string drawn(text + line->start_index, size_t(std::max(0, line->length)));
        for (GSList* r = line->runs; r; r = r->next) {
            const auto* run = static_cast<const PangoGlyphItem*>(r->data);
            if (run && run->item && (run->item->analysis.flags & PANGO_ANALYSIS_FLAG_NEED_HYPHEN))
                drawn += "\xE2\x80\x90"; // the hyphen (U+2010) shaped onto the run's end
        }
        lines.push_back(std::move(drawn));
    }
    return lines;
}

namespace {

// The UTF-8 offset of every UTF-16 index of a valid text, and of its end: a
// run's range is found without walking the text from its start each time.
std::vector<size_t> utf8OffsetsOfUtf16(const std::string& valid)
{
    std::vector<size_t> offsets;
    offsets.reserve(valid.size() + 1);
    for (size_t i = 0; i < valid.size();) {
        const unsigned char lead = static_cast<unsigned char>(valid[i]);
        const size_t bytes = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        offsets.push_back(i);
        if (bytes == 4)
            offsets.push_back(i); // the second half of a surrogate pair
        i += bytes;
    }
    offsets.push_back(valid.size());
    return offsets;
}

// Whether the text ends with a line break: the empty line after it takes
// the layout's own font, not that of the text's attributes.
bool endsWithLineBreak(const std::string& valid)
{
    if (valid.empty())
        return false;
    const gchar* last = g_utf8_find_prev_char(valid.c_str(), valid.c_str() + valid.size());
    switch (g_unichar_break_type(g_utf8_get_char(last))) {
    case G_UNICODE_BREAK_MANDATORY:
    case G_UNICODE_BREAK_CARRIAGE_RETURN:
    case G_UNICODE_BREAK_LINE_FEED:
    case G_UNICODE_BREAK_NEXT_LINE:
        return true;
    default:
        return false;
    }
}

}

LayoutHandle makeLayout(const AttributedString& text, const TextStyle& baseIn, double width)
{
    TextStyle base = baseIn;
    if (text.lineSpacing() > 0)
        base.lineSpacing = text.lineSpacing();
    LayoutHandle h;
    h.layout = pango_layout_new(sharedContext());
    std::string valid = validText(text.string());
    applyStyle(h.layout, base, width, !valid.empty());
    pango_layout_set_text(h.layout, valid.data(), int(valid.size()));
    const std::vector<size_t> offsets = utf8OffsetsOfUtf16(valid);
    auto offsetOf = [&](size_t index) { return index < offsets.size() ? offsets[index] : valid.size(); };
    const auto& runs = text.runs();
    // A font over the whole text (a chat's text font) is the layout's own,
    // as Pango would merge it over the base font, rather than an attribute
    // every run of the text is matched against; the font runs before it are
    // all beneath it.
    size_t fontsFrom = 0;
    if (!valid.empty() && !endsWithLineBreak(valid)) {
        for (size_t i = runs.size(); i-- > 0;) {
            const auto& run = runs[i];
            if (run.attributes.font && run.range.location == 0 && offsetOf(run.range.end()) >= valid.size()) {
                PangoFontDescription* whole = newFontDescription(*run.attributes.font);
                PangoFontDescription* under = newFontDescription(base.font);
                pango_font_description_merge(whole, under, FALSE);
                pango_layout_set_font_description(h.layout, whole);
                pango_font_description_free(under);
                pango_font_description_free(whole);
                fontsFrom = i + 1;
                break;
            }
        }
    }
    PangoAttrList* list = pango_attr_list_new();
    for (size_t i = 0; i < runs.size(); ++i) {
        const auto& run = runs[i];
        size_t s = offsetOf(run.range.location);
        size_t e = offsetOf(run.range.end());
        if (e <= s)
            continue;
        auto& a = run.attributes;
        if (a.font && i >= fontsFrom) {
            PangoFontDescription* d = newFontDescription(*a.font);
            if (fontsFrom > 0) {
                // What the run's font leaves unset comes from the base font,
                // then the context's, as it would with the base font the
                // layout's own, not from the whole text's font.
                PangoFontDescription* under = newFontDescription(base.font);
                pango_font_description_merge(d, under, FALSE);
                pango_font_description_merge(d, pango_context_get_font_description(sharedContext()), FALSE);
                pango_font_description_free(under);
            }
            pango_attr_list_change(list, ranged(pango_attr_font_desc_new(d), s, e));
            pango_font_description_free(d);
        }
        if (a.color) {
            pango_attr_list_change(list, ranged(pango_attr_foreground_new(channel(a.color->r), channel(a.color->g), channel(a.color->b)), s, e));
            if (a.color->a < 1)
                pango_attr_list_change(list, ranged(pango_attr_foreground_alpha_new(std::max<uint16_t>(1, channel(a.color->a))), s, e));
        }
        if (a.strokeWidth && *a.strokeWidth > 0) // outline only: the fill goes
            pango_attr_list_change(list, ranged(pango_attr_foreground_alpha_new(1), s, e));
        if (a.underline)
            pango_attr_list_change(list, ranged(pango_attr_underline_new(*a.underline ? PANGO_UNDERLINE_SINGLE : PANGO_UNDERLINE_NONE), s, e));
        if (a.kern)
            pango_attr_list_change(list, ranged(pango_attr_letter_spacing_new(pangoUnits(*a.kern)), s, e));
        if (a.runDelegate) {
            auto& r = *a.runDelegate;
            PangoRectangle box { 0, -pangoUnits(r.ascent), pangoUnits(r.width), pangoUnits(r.ascent + r.descent) };
            pango_attr_list_insert(list, ranged(pango_attr_shape_new(&box, &box), s, e));
        }
    }
    addNothingAtBreaks(list);
    if (base.lineBreak == LineBreakMode::CharWrap)
        keepPunctuationWithNeighbours(list, valid);
    pango_layout_set_attributes(h.layout, list);
    pango_attr_list_unref(list);
    limitLines(h, base);
    return h;
}

Size layoutSize(const LayoutHandle& h)
{
    PangoRectangle logical;
    pango_layout_get_extents(h.layout, nullptr, &logical);
    double height = h.visibleHeight >= 0 ? h.visibleHeight : logical.height / double(PANGO_SCALE);
    // The width is that of the widest line, not the wrap width.
    double width = 0;
    for (GSList* l = pango_layout_get_lines_readonly(h.layout); l; l = l->next) {
        PangoRectangle r;
        pango_layout_line_get_extents(static_cast<PangoLayoutLine*>(l->data), nullptr, &r);
        width = std::max(width, r.width / double(PANGO_SCALE));
    }
    return { std::ceil(width * 1000) / 1000, height };
}

void drawLayout(cairo_t* cr, const LayoutHandle& h, const Rect& rect)
{
    cairo_save(cr);
    if (h.visibleHeight >= 0) {
        cairo_rectangle(cr, rect.x() - 2, rect.y(), rect.width() + 4, h.visibleHeight);
        cairo_clip(cr);
    }
    // Alignment is applied by Pango inside the wrap width; without one, the
    // caller's rect supplies it.
    double x = rect.x();
    if (pango_layout_get_width(h.layout) < 0) {
        Size s = layoutSize(h);
        PangoAlignment a = pango_layout_get_alignment(h.layout);
        if (a == PANGO_ALIGN_CENTER)
            x += (rect.width() - s.width) / 2;
        else if (a == PANGO_ALIGN_RIGHT)
            x += rect.width() - s.width;
    }
    cairo_move_to(cr, x, rect.y());
    pango_cairo_show_layout(cr, h.layout);
    cairo_restore(cr);
}

namespace {

// Numbers go into a key as their bytes, sizes to a ten-thousandth of a
// point and colours to a hundred-thousandth: formatting them as text cost
// more than the lookups they serve.
void appendWhole(std::string& key, long long v) { key.append(reinterpret_cast<const char*>(&v), sizeof v); }
void appendFixed(std::string& key, double v, double unit = 1e4)
{
    const double scaled = v * unit;
    if (std::fabs(scaled) < 9e18) {
        appendWhole(key, std::llround(scaled));
        return;
    }
    // Past what a whole number holds (an unbounded width): the value itself.
    key.push_back('~');
    key.append(reinterpret_cast<const char*>(&v), sizeof v);
}

// The style's part of a key, the wrap width last (a layout kept at another
// width too takes the same key with only the width changed).
void appendStyleKey(std::string& key, const TextStyle& style, double width)
{
    key.append(style.font.family()).push_back('\0');
    appendFixed(key, style.font.size());
    appendWhole(key, int(style.font.weight()));
    appendWhole(key, int(style.font.isItalic()));
    appendWhole(key, int(style.alignment));
    appendWhole(key, int(style.lineBreak));
    appendWhole(key, style.numberOfLines);
    appendFixed(key, style.lineSpacing);
    appendFixed(key, width);
}

// Everything of an attributed text that its layout holds: the text, the
// line spacing and each run's range, font, colour, outline, underline,
// spacing and reserved box (a link or an inline picture only marks a range).
void appendAttributedKey(std::string& key, const AttributedString& text)
{
    key.append(text.string()).push_back('\0');
    appendFixed(key, text.lineSpacing());
    for (const auto& run : text.runs()) {
        const auto& a = run.attributes;
        key.push_back('|');
        appendWhole(key, (long long)run.range.location);
        appendWhole(key, (long long)run.range.length);
        if (a.font) {
            key.push_back('f');
            appendFixed(key, a.font->size());
            appendWhole(key, int(a.font->weight()));
            appendWhole(key, int(a.font->isItalic()));
            key.append(a.font->family()).push_back('\0');
        }
        if (a.color) {
            key.push_back('c');
            for (double channel : { a.color->r, a.color->g, a.color->b, a.color->a })
                appendFixed(key, channel, 1e5);
        }
        if (a.strokeWidth) {
            key.push_back('s');
            appendFixed(key, *a.strokeWidth);
        }
        if (a.underline)
            key += *a.underline ? "u1" : "u0";
        if (a.kern) {
            key.push_back('k');
            appendFixed(key, *a.kern);
        }
        if (a.runDelegate) {
            key.push_back('d');
            appendFixed(key, a.runDelegate->width);
            appendFixed(key, a.runDelegate->ascent);
            appendFixed(key, a.runDelegate->descent);
        }
    }
    key.push_back('\0');
}

// Least recently used layouts by everything that shapes them. A key is
// held once, by its entry in the order; the index points into it, and each
// lookup hashes the key once.
class LayoutCache {
public:
    explicit LayoutCache(size_t capacity) : m_capacity(capacity) { m_index.reserve(capacity + 1); }

    template<typename Make>
    std::shared_ptr<const LayoutHandle> get(std::string&& key, const Make& make)
    {
        const size_t hash = std::hash<std::string_view> {}(key);
        if (auto it = m_index.find(Key { key, hash }); it != m_index.end()) {
            m_order.splice(m_order.begin(), m_order, it->second);
            return it->second->layout;
        }
        return insert(std::move(key), hash, std::make_shared<LayoutHandle>(make()));
    }

    // Keeps a layout under a key of its own (unless one is kept there).
    std::shared_ptr<const LayoutHandle> put(std::string&& key, std::shared_ptr<const LayoutHandle> layout)
    {
        const size_t hash = std::hash<std::string_view> {}(key);
        if (auto it = m_index.find(Key { key, hash }); it != m_index.end())
            return it->second->layout;
        return insert(std::move(key), hash, std::move(layout));
    }

private:
    struct Entry {
        std::string key;
        size_t hash;
        std::shared_ptr<const LayoutHandle> layout;
    };
    // A key as the index sees it: the text of an entry's key (or of the key
    // looked up) with its hash.
    struct Key {
        std::string_view text;
        size_t hash;
        bool operator==(const Key& o) const { return hash == o.hash && text == o.text; }
    };
    struct KeyHash {
        size_t operator()(const Key& k) const { return k.hash; }
    };

    std::shared_ptr<const LayoutHandle> insert(std::string&& key, size_t hash, std::shared_ptr<const LayoutHandle> layout)
    {
        if (m_capacity > 0 && m_order.size() >= m_capacity) {
            // Full: the least recently used entry goes, and the new one takes
            // over its place in the order and in the index, allocating
            // nothing (a chat builds a bubble after another, each new).
            const auto last = std::prev(m_order.end());
            auto node = m_index.extract(Key { last->key, last->hash });
            m_order.splice(m_order.begin(), m_order, last);
            Entry& entry = m_order.front();
            entry.key.swap(key);
            entry.hash = hash;
            entry.layout = layout;
            node.key() = Key { entry.key, hash };
            node.mapped() = m_order.begin();
            m_index.insert(std::move(node));
            return layout;
        }
        m_order.push_front(Entry { std::move(key), hash, layout });
        m_index.emplace(Key { m_order.front().key, hash }, m_order.begin());
        if (m_order.size() > m_capacity) {
            const Entry& last = m_order.back();
            m_index.erase(Key { last.key, last.hash });
            m_order.pop_back();
        }
        return layout;
    }

    size_t m_capacity;
    std::list<Entry> m_order;
    std::unordered_map<Key, std::list<Entry>::iterator, KeyHash> m_index;
};

}

std::shared_ptr<const LayoutHandle> sharedLayout(std::string_view text, const TextStyle& style, double width)
{
    thread_local LayoutCache cache(512);
    std::string key;
    key.reserve(text.size() + style.font.family().size() + 80);
    key.append(text).push_back('\0');
    appendStyleKey(key, style, width);
    return cache.get(std::move(key), [&] { return makeLayout(text, style, width); });
}

namespace {

// Room for a page of a chat (15 bubbles, each kept at its width and at its
// fitted width, one layout under both keys): the bubbles a chat draws are
// the ones it built last. No more than that: a layout let go soon after it
// was made gives its memory back while the processor's cache still holds
// it, and the next bubble's layout takes it (with 128 keys, a layout was let
// go 64 bubbles after it was made, and bench_chat_bubbles ran up to a
// tenth of its floor slower).
LayoutCache& attributedLayouts()
{
    thread_local LayoutCache cache(32);
    return cache;
}

std::string attributedKey(const AttributedString& text, const TextStyle& base, double width)
{
    std::string key;
    key.reserve(text.string().size() + text.runs().size() * 64 + 112);
    appendAttributedKey(key, text);
    appendStyleKey(key, base, width);
    return key;
}

// The key of the same text and style at another width.
std::string atWidth(std::string key, double fromWidth, double width)
{
    std::string from;
    appendFixed(from, fromWidth);
    key.resize(key.size() - from.size());
    appendFixed(key, width);
    return key;
}

std::shared_ptr<const LayoutHandle> attributedLayout(std::string key, const AttributedString& text, const TextStyle& base, double width)
{
    return attributedLayouts().get(std::move(key), [&] { return makeLayout(text, base, width); });
}

}

std::shared_ptr<const LayoutHandle> sharedLayout(const AttributedString& text, const TextStyle& base, double width)
{
    // A chat's bubbles: each measured at its widest, its pictures placed and
    // its text drawn at the width it takes, all from one layout (see
    // sharedFittedLayout).
    return attributedLayout(attributedKey(text, base, width), text, base, width);
}

std::shared_ptr<const LayoutHandle> sharedFittedLayout(const AttributedString& text, const TextStyle& base, double width, double& fitted,
    std::shared_ptr<const LayoutHandle>* atFitted)
{
    // The key is made once: at the fitted width it differs only in the width.
    const std::string key = attributedKey(text, base, width);
    auto layout = attributedLayout(key, text, base, width);
    fitted = std::ceil(layoutSize(*layout).width);
    auto anew = [&] {
        if (atFitted)
            *atFitted = fitted == width ? layout : attributedLayout(atWidth(key, width, fitted), text, base, fitted);
        return layout;
    };
    if (!(width > 0 && fitted > 0 && fitted < width) || layout->visibleHeight >= 0 || pango_layout_is_ellipsized(layout->layout)
        || (base.alignment != TextAlignment::Left && base.alignment != TextAlignment::Natural))
        return anew();
    // Left to right in every line, so that the lines stand at the left
    // edge whatever the wrap width (a right-to-left paragraph is aligned
    // to the right of it).
    for (GSList* l = pango_layout_get_lines_readonly(layout->layout); l; l = l->next)
        if (static_cast<PangoLayoutLine*>(l->data)->resolved_dir != PANGO_DIRECTION_LTR)
            return anew();
    auto kept = attributedLayouts().put(atWidth(key, width, fitted), layout);
    if (atFitted)
        *atFitted = kept;
    return kept;
}

void drawText(cairo_t* cr, std::string_view text, const TextStyle& style, const Rect& rect)
{
    auto h = sharedLayout(text, style, rect.width());
    cairo_set_source_rgba(cr, style.color.r, style.color.g, style.color.b, style.color.a);
    drawLayout(cr, *h, rect);
}

void drawAttributedText(cairo_t* cr, const AttributedString& text, const TextStyle& base, const Rect& rect)
{
    auto h = sharedLayout(text, base, rect.width());
    drawAttributedLayout(cr, *h, text, base, rect);
}

namespace {

// A run's glyph outlines stroked straight onto the target.
void strokeRun(cairo_t* cr, PangoLayoutRun* run, double x, double baseline, double lineWidth, const Color& c)
{
    cairo_save(cr);
    cairo_move_to(cr, x, baseline);
    pango_cairo_glyph_string_path(cr, run->item->analysis.font, run->glyphs);
    cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a);
    cairo_set_line_width(cr, lineWidth);
    cairo_stroke(cr);
    cairo_restore(cr);
}

// Glyph outlines, stroked once into coverage masks and kept. Stroking an
// outline is far dearer than drawing the glyph (cairo keeps the glyph's
// pixels, never its stroke), and a chat strokes the text of every bubble:
// the mask of a glyph is kept by its font, the line width, the scale and
// where it falls within a pixel (in quarters), and copied from then on.
class OutlineCache {
public:
    ~OutlineCache() { clear(); }

    // Strokes the glyphs of a run whose origin is (x, y) in user space; false
    // when the transform is not an upright scale or a glyph has no outline,
    // for the caller to stroke the run's path itself.
    bool stroke(cairo_t* cr, PangoFont* font, const PangoGlyphString* glyphs, double x, double y, double lineWidth, const Color& c)
    {
        cairo_matrix_t m;
        cairo_get_matrix(cr, &m);
        if (m.xy != 0 || m.yx != 0 || m.xx <= 0 || m.yy <= 0 || !PANGO_IS_CAIRO_FONT(font))
            return false;
        cairo_scaled_font_t* scaled = pango_cairo_font_get_scaled_font(PANGO_CAIRO_FONT(font));
        if (!scaled || cairo_scaled_font_status(scaled) != CAIRO_STATUS_SUCCESS)
            return false;
        for (int i = 0; i < glyphs->num_glyphs; ++i)
            if (glyphs->glyphs[i].glyph & PANGO_GLYPH_UNKNOWN_FLAG)
                return false;
        cairo_save(cr);
        cairo_identity_matrix(cr);
        cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a);
        int advance = 0;
        for (int i = 0; i < glyphs->num_glyphs; ++i) {
            const PangoGlyphInfo& g = glyphs->glyphs[i];
            const double gx = x + (advance + g.geometry.x_offset) / double(PANGO_SCALE);
            const double gy = y + g.geometry.y_offset / double(PANGO_SCALE);
            advance += g.geometry.width;
            if (g.glyph == PANGO_GLYPH_EMPTY)
                continue;
            // Where the glyph's origin falls on the device, to a quarter pixel.
            const double qx = std::floor((m.xx * gx + m.x0) * 4 + 0.5) / 4, qy = std::floor((m.yy * gy + m.y0) * 4 + 0.5) / 4;
            const double px = std::floor(qx), py = std::floor(qy);
            const Key key { scaled, g.glyph, std::lround(lineWidth * 1024), m.xx, m.yy, int((qx - px) * 4), int((qy - py) * 4) };
            const Mask& mask = maskFor(key);
            if (mask.surface)
                cairo_mask_surface(cr, mask.surface, px - mask.originX, py - mask.originY);
        }
        cairo_restore(cr);
        return true;
    }

private:
    struct Key {
        cairo_scaled_font_t* font;
        PangoGlyph glyph;
        long width; // 1024ths of a unit
        double xx, yy;
        int phaseX, phaseY; // quarters of a pixel
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        size_t operator()(const Key& k) const
        {
            size_t h = std::hash<const void*> {}(k.font);
            for (size_t v : { size_t(k.glyph), size_t(k.width), std::hash<double> {}(k.xx), std::hash<double> {}(k.yy), size_t(k.phaseX * 4 + k.phaseY) })
                h = h * 1000003u ^ v;
            return h;
        }
    };
    struct Mask {
        cairo_surface_t* surface { nullptr }; // A8; null for a glyph with nothing to stroke
        int originX { 0 }, originY { 0 }; // the glyph's origin in the mask, less its phase
    };

    const Mask& maskFor(const Key& key)
    {
        if (auto it = m_masks.find(key); it != m_masks.end())
            return it->second;
        if (m_masks.size() >= kCapacity)
            clear();
        Mask mask;
        cairo_glyph_t glyph { key.glyph, 0, 0 };
        cairo_text_extents_t e;
        cairo_scaled_font_glyph_extents(key.font, &glyph, 1, &e);
        const double lw = key.width / 1024.0;
        if (e.width > 0 && e.height > 0) {
            mask.originX = int(std::ceil((lw - e.x_bearing) * key.xx)) + 2;
            mask.originY = int(std::ceil((lw - e.y_bearing) * key.yy)) + 2;
            const int w = mask.originX + int(std::ceil((e.x_bearing + e.width + lw) * key.xx)) + 3;
            const int h = mask.originY + int(std::ceil((e.y_bearing + e.height + lw) * key.yy)) + 3;
            mask.surface = cairo_image_surface_create(CAIRO_FORMAT_A8, std::max(1, w), std::max(1, h));
            cairo_t* mc = cairo_create(mask.surface);
            cairo_translate(mc, mask.originX + key.phaseX / 4.0, mask.originY + key.phaseY / 4.0);
            cairo_scale(mc, key.xx, key.yy);
            cairo_set_scaled_font(mc, key.font);
            cairo_glyph_path(mc, &glyph, 1);
            cairo_set_line_width(mc, lw);
            cairo_stroke(mc);
            cairo_destroy(mc);
            cairo_surface_flush(mask.surface);
        }
        if (!m_fonts.contains(key.font))
            m_fonts.insert(cairo_scaled_font_reference(key.font)); // kept alive while its masks are
        return m_masks.emplace(key, mask).first->second;
    }

    void clear()
    {
        for (auto& [key, mask] : m_masks)
            if (mask.surface)
                cairo_surface_destroy(mask.surface);
        m_masks.clear();
        for (cairo_scaled_font_t* f : m_fonts)
            cairo_scaled_font_destroy(f);
        m_fonts.clear();
    }

    static constexpr size_t kCapacity = 4096;
    std::unordered_map<Key, Mask, KeyHash> m_masks;
    std::unordered_set<cairo_scaled_font_t*> m_fonts;
};

}

void drawAttributedLayout(cairo_t* cr, const LayoutHandle& h, const AttributedString& text, const TextStyle& base, const Rect& rect)
{
    cairo_set_source_rgba(cr, base.color.r, base.color.g, base.color.b, base.color.a);
    drawLayout(cr, h, rect);

    // Strokes and inline images go over the glyphs, run by run.
    std::string valid = pango_layout_get_text(h.layout);
    PangoLayoutIter* it = pango_layout_get_iter(h.layout);
    do {
        PangoLayoutRun* run = pango_layout_iter_get_run_readonly(it);
        if (!run)
            continue;
        size_t index = utf16IndexOfUtf8(valid, size_t(run->item->offset));
        TextAttributes a = text.attributesAt(index);
        PangoRectangle logical;
        pango_layout_iter_get_run_extents(it, nullptr, &logical);
        double x = rect.x() + logical.x / double(PANGO_SCALE);
        double baseline = rect.y() + pango_layout_iter_get_baseline(it) / double(PANGO_SCALE);
        if (a.runDelegate && a.runDelegate->image) {
            auto& r = *a.runDelegate;
            paintImage(cr, r.image, Rect(x, baseline - r.ascent, r.width, r.ascent + r.descent));
        } else if (a.strokeWidth && *a.strokeWidth != 0) {
            Color c = a.strokeColor.value_or(a.color.value_or(base.color));
            double size = a.font ? a.font->size() : base.font.size();
            const double lineWidth = std::fabs(*a.strokeWidth) * size / 100.0;
            thread_local OutlineCache outlines;
            if (!outlines.stroke(cr, run->item->analysis.font, run->glyphs, x, baseline, lineWidth, c))
                strokeRun(cr, run, x, baseline, lineWidth, c);
        }
    } while (pango_layout_iter_next_run(it));
    pango_layout_iter_free(it);
}

}
