// Emoji codes inside message text, and the two emoji sets behind them.
//
// An emoji travels as a short code: "[/" + name + "]" for a still emoji
// ([/微笑]) and "[/" + name + "_GIF]" for an animated one ([/微笑_GIF]).
// Positions and lengths count UTF-16 units, as the input bars do. The
// keyboards insert codes at the caret and delete whole codes; the bubbles
// find the codes in received text and draw the image each one names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace murrex::emoji {

inline constexpr int kStillCount = 51;
inline constexpr int kAnimatedCount = 102;
// Keys on one keyboard page (the 18th place is the delete key).
inline constexpr int kKeysPerPage = 17;
// The code lengths the delete key tries, in order ("emojiLengthArray").
inline constexpr int kCodeLengths[] = { 4, 5, 6, 8, 9, 10 };
// A caret location at or above this is no caret at all.
inline constexpr int64_t kNoLocation = 2147483647;

enum class Set { Still, Animated };

int count(Set set);
// The emoji's name at a keyboard index, or empty outside the set.
std::string_view name(Set set, int index);
// "[/微笑]" or "[/微笑_GIF]"; empty outside the set.
std::string code(Set set, int index);
// "emo01.png" .. "emo51.png", "emo01.gif" .. "emo102.gif".
std::string imageFile(Set set, int index);
// A colour-emoji character that draws the emoji (the artwork of its image).
std::string_view glyph(Set set, int index);

// The keyboard index of a code of the set, if it is one.
std::optional<int> indexOfCode(Set set, std::string_view code);
// A code of either set ("isEmojiStrByString").
bool isEmojiCode(std::string_view text);
bool isAnimatedCode(std::string_view text);
// Code -> image file over both sets, the dictionary the bubbles draw from.
std::optional<std::string> imageFileForCode(std::string_view code);
// Image file ("emo07.png", "emo07.gif") -> glyph; empty for other names.
std::string_view glyphForImageFile(std::string_view file);

// The four resource lists, by resource name: "emojiIndex" (index text ->
// still code), "emoji" (still code -> image file), "QQEmojiIndex" (index
// text -> animated code), "QQEmoji" (animated code -> image file). Any
// other name gives an empty list.
const std::map<std::string, std::string>& resourceList(std::string_view resource);

// Every code-shaped text of a message ("[/" word characters or CJK "]"),
// in order; only those that are codes of a set are emoji.
std::vector<std::string> codeShapedTexts(std::string_view text);
// How many entries are animated codes ("QQEmojiStrCountInArray").
int animatedCodeCount(const std::vector<std::string>& texts);
// The chat input bar takes no third animated code.
inline constexpr int kMaxAnimatedCodesInChat = 2;

// How many UTF-16 units the delete key removes before the location
// ("isDelegateEmojiWithText"): a whole code that ends there, else one.
int32_t deleteCount(std::string_view text, int64_t location);

// An edit of an input's text and caret. A selection location of kNoLocation
// or more means the input has no caret.
struct Edit {
    std::string text;
    int64_t selectionLocation { 0 };
    int64_t selectionLength { 0 };
};
// The code inserted at the caret (appended without one); the caret ends
// behind it. An empty text becomes the code and keeps its selection.
Edit insertCode(const Edit& before, std::string_view code);
// The delete key: the delete count's units before the caret go; the caret
// moves back by as many. Nothing happens to an empty text or without caret.
Edit deleteBeforeCaret(const Edit& before);

}

namespace murrex::platform::ui {
class Image;
}

namespace murrex::emoji {

// The picture of an emoji image file ("emo07.png", "emo43.gif"): its glyph
// drawn with the colour emoji font, square, size points wide; null for
// other names. Drawn once per name and size.
platform::ui::Image imageForFile(std::string_view file, double size = 30);

}
