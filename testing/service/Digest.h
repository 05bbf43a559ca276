// MD5 digests and Base64 as the wire formats use them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace murrex::testing {

// 32 lower-case hex digits of the MD5 of the bytes.
std::string md5Hex(std::string_view bytes);

// Standard Base64 with padding, no line breaks.
std::string base64Encode(std::string_view bytes);
// Decodes standard Base64; blanks and line breaks are skipped. Empty on
// any other character or a bad length.
std::optional<std::string> base64Decode(std::string_view text);

}
