// UTF-8 and UTF-16 for the search core's 16-bit texts. Malformed UTF-8
// becomes U+FFFD; unpaired surrogates are left out of UTF-8.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace murrex::contacts {

std::u16string utf16FromUtf8(std::string_view text);
std::string utf8FromUtf16(std::u16string_view text);
// None when the text is not valid UTF-8.
std::optional<std::u16string> strictUtf16FromUtf8(std::string_view text);

}
