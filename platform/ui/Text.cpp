// Text measuring on the shared layout engine.
#include "platform/ui/Text.h"
#include "platform/ui/Unicode.h"
#include "platform/ui/internal/TextEngine.h"

#include <cmath>

namespace murrex::platform::ui::text {

// Measures text and translates between points, UTF-16 indices and boxes. The functions first get a
// layout of the text at a width, shared for measuring and hit tests or made afresh for the caret,
// and then ask Pango about it. Pango counts bytes of UTF-8 and its own units, while callers use
// UTF-16 indices and points, so results are converted on the way in and out. Those conversions use
// the text held by the layout, since its byte offsets refer to that string.
Size measure(std::string_view s, const Font& font)
{
    TextStyle style;
    style.font = font;
    style.numberOfLines = 1;
    return layoutSize(*sharedLayout(s, style, 0));
}

Size measure(std::string_view s, const TextStyle& style, Size box)
{
    return layoutSize(*sharedLayout(s, style, box.width));
}

Size measure(const AttributedString& s, const TextStyle& base, Size box)
{
    return layoutSize(*sharedLayout(s, base, box.width));
}

// sharedFittedLayout fills in both the width and the layout handle, so it has to run before the
// result is built. The height comes from that same handle and is rounded up: 20.3 becomes 21.
Size measureFitted(const AttributedString& s, const TextStyle& base, double width)
{
    double fitted = 0;
    // The layout at the fitted width: the one just made, when it is kept
    // for that width too.
    std::shared_ptr<const LayoutHandle> atFitted;
    (void)sharedFittedLayout(s, base, width, fitted, &atFitted);
    return { fitted, std::ceil(layoutSize(*atFitted).height) };
}

int lineCount(std::string_view s, const TextStyle& style, double width)
{
    return pango_layout_get_line_count(sharedLayout(s, style, width)->layout);
}

std::vector<Rect> runDelegateBoxes(const AttributedString& s, const TextStyle& base, double width)
{
    std::vector<Rect> out;
    // Held to the end of the function, because h and the text view below point into the layout it
    // owns.
    auto shared = sharedLayout(s, base, width);
    const LayoutHandle& h = *shared;
    const std::string_view valid = pango_layout_get_text(h.layout);
    PangoLayoutIter* it = pango_layout_get_iter(h.layout);
    do {
        PangoLayoutRun* run = pango_layout_iter_get_run_readonly(it);
        // Pango reports a null run at the end of a line. The continue jumps to the loop condition,
        // which still moves the iterator on.
        if (!run)
            continue;
        // The box of the last run that reserves one here (as attributesAt
        // merges them), without merging the rest of the attributes.
        const size_t index = utf16IndexOfUtf8(valid, size_t(run->item->offset));
        const RunDelegate* delegate = nullptr;
        // Searched from the back, so where runs overlap the later one wins.
        for (auto r = s.runs().rbegin(); r != s.runs().rend() && !delegate; ++r)
            if (r->attributes.runDelegate && index >= r->range.location && index < r->range.end())
                delegate = &*r->attributes.runDelegate;
        if (!delegate)
            continue;
        PangoRectangle logical;
        pango_layout_iter_get_run_extents(it, nullptr, &logical);
        double baseline = pango_layout_iter_get_baseline(it) / double(PANGO_SCALE);
        const RunDelegate& r = *delegate;
        // Pango supplies the x and the baseline; the size is the delegate's. A baseline at 20 with
        // ascent 12 and descent 4 gives a box from 8, 16 high.
        out.emplace_back(logical.x / double(PANGO_SCALE), baseline - r.ascent, r.width, r.ascent + r.descent);
    } while (pango_layout_iter_next_run(it));
    pango_layout_iter_free(it);
    return out;
}

std::optional<std::string> linkAt(const AttributedString& s, const TextStyle& base, double width, Point p)
{
    auto shared = sharedLayout(s, base, width);
    const LayoutHandle& h = *shared;
    int index = 0, trailing = 0;
    // A point outside the text has no link. trailing is ignored, as what counts is the character
    // under the point and not the nearest caret position.
    if (!pango_layout_xy_to_index(h.layout, int(p.x * PANGO_SCALE), int(p.y * PANGO_SCALE), &index, &trailing))
        return std::nullopt;
    std::string valid = pango_layout_get_text(h.layout);
    return s.attributesAt(utf16IndexOfUtf8(valid, size_t(index))).link;
}

Rect caretRect(std::string_view s, const TextStyle& style, double width, size_t utf16Index)
{
    LayoutHandle h = makeLayout(s, style, width);
    std::string valid = pango_layout_get_text(h.layout);
    size_t byte = utf8OffsetOfUtf16(valid, utf16Index);
    PangoRectangle strong;
    pango_layout_get_cursor_pos(h.layout, int(byte), &strong, nullptr);
    double height = strong.height / double(PANGO_SCALE);
    // A caret without a height of its own takes the font's line height, so it can still be seen.
    if (height <= 0)
        height = style.font.lineHeight();
    return { strong.x / double(PANGO_SCALE), strong.y / double(PANGO_SCALE), 0, height };
}

size_t caretIndexAt(std::string_view s, const TextStyle& style, double width, Point p)
{
    LayoutHandle h = makeLayout(s, style, width);
    std::string valid = pango_layout_get_text(h.layout);
    int index = 0, trailing = 0;
    // The return value is ignored on purpose: for a point outside the text Pango still gives the
    // nearest position.
    pango_layout_xy_to_index(h.layout, int(p.x * PANGO_SCALE), int(p.y * PANGO_SCALE), &index, &trailing);
    // trailing counts characters after index: move past them.
    const char* at = valid.c_str() + index;
    for (int i = 0; i < trailing && *at; ++i)
        at = g_utf8_next_char(at);
    return utf16IndexOfUtf8(valid, size_t(at - valid.c_str()));
}

TextRange backwardDeletionRange(std::string_view text, TextRange selection)
{
    TextRange at = selection;
    if (at.location == kTextNotFound)
        at = { utf16Length(text), 0 };
    if (at.length > 0 || at.location == 0)
        return at;
    std::string before(text.substr(0, utf8OffsetOfUtf16(text, at.location)));
    // Measures the last character by dropping it. For a caret at 3 after "a😀" the lengths are 3
    // and 1, so the result is location 1, length 2.
    size_t lastLen = utf16Length(before) - utf16Length(dropLastCharacter(before));
    return { at.location - lastLen, lastLen };
}

}
