// UTF-8 text measured and cut in UTF-16 units, the way the screens' text code
// counts (ranges from text fields, attributed runs, length limits).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace murrex::platform::ui {

size_t utf16Length(std::string_view utf8);
// Byte offset of a UTF-16 index (clamped to the text; an index inside a
// surrogate pair moves to the start of that character).
size_t utf8OffsetOfUtf16(std::string_view utf8, size_t utf16Index);
size_t utf16IndexOfUtf8(std::string_view utf8, size_t byteOffset);
// Replaces a UTF-16 range; out-of-range parts are clamped.
std::string replaceUtf16Range(std::string_view utf8, size_t location, size_t length, std::string_view replacement);
// Drops the last character (not the last byte).
std::string dropLastCharacter(std::string_view utf8);
// Invalid sequences become U+FFFD, so any bytes can be shown.
std::string sanitizedUtf8(std::string_view bytes);

}
