// The chat's light markup: a font tag sets the style of the text after it,
// an img tag reserves a box for an inline picture. The parser turns markup
// into an attributed string whose pictures are one-character runs with a
// run delegate exactly as wide and tall as the tag says, and lists where
// each of them lies so the label can lay the picture over it.
#pragma once

#include "platform/ui/AttributedString.h"
#include "platform/ui/Color.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace murrex {

struct InlineImageEntry {
    int32_t width { 0 };
    int32_t height { 0 };
    std::string fileName;
    size_t location { 0 }; // UTF-16 index of the placeholder in the result
    bool operator==(const InlineImageEntry&) const = default;
};

class MarkupParser {
public:
    // The style of the following text; it lasts from tag to tag and from
    // call to call on one parser.
    std::string font { "ArialMT" };
    platform::ui::Color color { platform::ui::Color::black() };
    platform::ui::Color strokeColor { platform::ui::Color::whiteColor() };
    float strokeWidth { 0 };
    // One entry per img tag, in text order; every call appends.
    std::vector<InlineImageEntry> images;

    // The chat's form: "'" or '"' around values, "&lt"/"&gt" unescaped,
    // a trailing line break dropped. With containImage the placeholder and
    // the closing character are a transparent "."; without, a blank.
    platform::ui::AttributedString attrStringFromMarkup(std::string_view markup, bool isContainImage);
    // The plain form: '"' only, text kept as written, outline width -3.
    platform::ui::AttributedString attrStringFromMarkup(std::string_view markup);

    // "&lt" → "<", then "&gt" → ">" (a ";" after them stays).
    static std::string escapedString(std::string_view text);
    // The builder's counterpart: "<" → "&lt", ">" → "&gt".
    static std::string escapeMarkup(std::string_view text);

    // The colour a markup colour word names ("gray", "darkGray"...), if any.
    static std::optional<platform::ui::Color> namedColor(std::string_view word);

    // The markup cut into pieces, each the text up to the next tag and
    // that tag, or the text up to the end: what the piece pattern
    // "(.*?)(<[^>]+>|\Z)" finds ("\z" in the plain form), walked by hand
    // because the pattern costs a regex step per character.
    static std::vector<std::string_view> pieces(std::string_view markup, bool chatForm);
    // The same cut by the pattern itself (tests and the fuzz target compare).
    static std::vector<std::string_view> piecesByPattern(std::string_view markup, bool chatForm);

    // The point size the parser sets its text in; the builders set their
    // own font over the result.
    static constexpr double kMarkupFontSize = 24;

private:
    platform::ui::AttributedString parse(std::string_view markup, bool chatForm, bool isContainImage);
};

}
