// Measuring text. The same layout engine draws it (GraphicsContext::drawText),
// so a label sized by these numbers always fits what it shows.
#pragma once

#include "platform/ui/AttributedString.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/TextStyle.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace murrex::platform::ui::text {

// One line, unwrapped.
Size measure(std::string_view text, const Font& font);
// Within a box: wraps at box.width (0: never), honours numberOfLines and
// lineSpacing; the height is not clipped to box.height.
Size measure(std::string_view text, const TextStyle& style, Size box);
Size measure(const AttributedString& text, const TextStyle& base, Size box);
// The text's size fitted within `width`: the width of its widest line and
// the height, both rounded up to whole points. Its layout at that width is
// the one measured (see sharedFittedLayout): a label of the size draws it.
Size measureFitted(const AttributedString& text, const TextStyle& base, double width);
int lineCount(std::string_view text, const TextStyle& style, double width);

// Where the run delegates of a laid-out text sit, relative to its top left.
std::vector<Rect> runDelegateBoxes(const AttributedString& text, const TextStyle& base, double width);
// Where a caret before the UTF-16 index stands (x, top of its line, height
// of its line), relative to the text's top left; an index past the end
// stands after the last character.
Rect caretRect(std::string_view text, const TextStyle& style, double width, size_t utf16Index);
// The UTF-16 index of the caret position nearest to a point (relative to
// the text's top left): a tap on the right half of a character goes after it.
size_t caretIndexAt(std::string_view text, const TextStyle& style, double width, Point point);
// What a backspace removes: the selection when there is one, else the whole
// character before the caret (both halves of a surrogate pair); no caret
// counts as a caret at the end. Length 0: nothing to remove.
TextRange backwardDeletionRange(std::string_view text, TextRange selection);

// The link under a point (relative to the text's top left), if any.
std::optional<std::string> linkAt(const AttributedString& text, const TextStyle& base, double width, Point point);

}
