// The keyword rule of list rows: the first case-insensitive occurrence of a
// search keyword takes the keyword colour. Ranges count UTF-16 units.
#pragma once

#include "platform/ui/AttributedString.h"

#include <optional>
#include <string_view>
#include <vector>

namespace murrex {

// RGB(38, 180, 0): the green of keywords and repainted fragments.
platform::ui::Color keywordHighlightGreen();

// The first case-insensitive occurrence of keyword in text; none for an
// empty keyword or no match.
std::optional<platform::ui::TextRange> firstKeywordRange(std::string_view text, std::string_view keyword);

// The colours and font a keyword label draws with; unset values are missing.
struct KeywordStyle {
    std::optional<platform::ui::Color> textColor;
    std::optional<platform::ui::Color> keywordColor;
    std::optional<platform::ui::Font> font;

    // Stores the three values the way cnv_setUIlabelTextColor does: a
    // missing text colour is black, a missing keyword colour white, a
    // missing font the 16-point system font.
    void set(std::optional<platform::ui::Color> text, std::optional<platform::ui::Color> keyword, std::optional<platform::ui::Font> f);
    // Missing values as a text is shown: black, green, system 16.
    void fillDefaults();
};

// The text coloured as a whole, its first keyword match in the keyword
// colour, the font over everything.
platform::ui::AttributedString keywordAttributedText(std::string_view text, std::string_view keyword, const KeywordStyle& style);
// The characters at the given UTF-16 positions in the keyword colour.
platform::ui::AttributedString matchPositionsAttributedText(std::string_view text, const std::vector<size_t>& positions, const KeywordStyle& style);

}
