// Case-insensitive search by simple case folding, code point by code point,
// so the found range maps straight back onto the original text.
#include "Classes/widgets/KeywordHighlight.h"

#include "platform/ui/Unicode.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace murrex {

using namespace platform::ui;

// Finds a keyword in a text and builds attributed strings that colour it. The search folds both
// strings into code points, compares them position by position and uses the recorded UTF-16 starts
// to turn a match into a text range. Both text builders add the whole-text colour first and the
// font last, and skip whatever the style leaves unset, so a caller that wants defaults has to fill
// them in beforehand.
Color keywordHighlightGreen() { return Color::rgb(27, 129, 0); }

namespace {

// The two vectors run in parallel, one entry per code point. For "a😀b" the starts are 0, 1, 3 and
// the length is 4, because the emoji takes two UTF-16 units.
struct Folded {
    std::vector<UChar32> points;
    std::vector<size_t> utf16Start; // UTF-16 index of each code point
    size_t utf16Length { 0 };
};

Folded fold(std::string_view text)
{
    Folded out;
    int32_t i = 0;
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    const auto n = static_cast<int32_t>(text.size());
    while (i < n) {
        UChar32 c;
        // Moves i past at least one byte even on ill-formed input, so the loop ends; a negative c
        // marks the bad sequence, which then counts as one U+FFFD.
        U8_NEXT(s, i, n, c);
        if (c < 0)
            c = 0xFFFD;
        // Simple folding gives one code point for one, which keeps the indexes aligned with the
        // original. Full folding would turn "ß" into "ss" and shift everything after it.
        out.points.push_back(u_foldCase(c, U_FOLD_CASE_DEFAULT));
        out.utf16Start.push_back(out.utf16Length);
        // Measured on the unfolded c, since the ranges must fit the original text and not its
        // folded form.
        out.utf16Length += U16_LENGTH(c);
    }
    return out;
}

}

std::optional<TextRange> firstKeywordRange(std::string_view text, std::string_view keyword)
{
    if (keyword.empty() || text.empty())
        return std::nullopt;
    const Folded hay = fold(text);
    const Folded needle = fold(keyword);
    if (needle.points.empty() || needle.points.size() > hay.points.size())
        return std::nullopt;
    for (size_t start = 0; start + needle.points.size() <= hay.points.size(); ++start) {
        if (std::equal(needle.points.begin(), needle.points.end(), hay.points.begin() + long(start))) {
            const size_t last = start + needle.points.size();
            // A match that reaches the end has no following start to read. Searching "b" in "a😀b"
            // gives start 2 and last 3, so the end is the total length 4 and the range is { 3, 1
            // }.
            const size_t end = last < hay.points.size() ? hay.utf16Start[last] : hay.utf16Length;
            return TextRange { hay.utf16Start[start], end - hay.utf16Start[start] };
        }
    }
    return std::nullopt;
}

void KeywordStyle::set(std::optional<Color> text, std::optional<Color> keyword, std::optional<Font> f)
{
    textColor = text.value_or(Color::black());
    keywordColor = keyword.value_or(Color::whiteColor());
    font = f.value_or(Font::systemFont(16));
}

// Fills gaps only. After set() there are none left, so a keyword colour that set() made white
// stays white here.
void KeywordStyle::fillDefaults()
{
    if (!textColor)
        textColor = Color::black();
    if (!keywordColor)
        keywordColor = keywordHighlightGreen();
    if (!font)
        font = Font::systemFont(16);
}

AttributedString keywordAttributedText(std::string_view text, std::string_view keyword, const KeywordStyle& style)
{
    AttributedString out { std::string(text) };
    const TextRange whole { 0, out.length() };
    if (style.textColor)
        out.addAttributes(whole, TextAttributes { .color = style.textColor });
    // Has to follow the whole-text colour, which covers the same characters. Without a match the
    // text keeps its single colour.
    if (auto range = firstKeywordRange(text, keyword); range && style.keywordColor)
        out.addAttributes(*range, TextAttributes { .color = style.keywordColor });
    if (style.font)
        out.addAttributes(whole, TextAttributes { .font = style.font });
    return out;
}

AttributedString matchPositionsAttributedText(std::string_view text, const std::vector<size_t>& positions, const KeywordStyle& style)
{
    AttributedString out { std::string(text) };
    const size_t length = out.length();
    if (style.textColor)
        out.addAttributes({ 0, length }, TextAttributes { .color = style.textColor });
    if (style.keywordColor) {
        for (size_t pos : positions) {
            // The dial pad computes the positions from the same text; one
            // outside it is skipped rather than coloured past the end.
            if (pos < length)
                out.addAttributes({ pos, 1 }, TextAttributes { .color = style.keywordColor });
        }
    }
    if (style.font)
        out.addAttributes({ 0, length }, TextAttributes { .font = style.font });
    return out;
}

}
