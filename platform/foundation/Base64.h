// Base64 of byte data (RFC 4648, standard alphabet, padded).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace murrex::platform {

std::string base64Encode(std::string_view bytes);
// Line breaks and blanks are skipped; any other character outside the
// alphabet, or a length that cannot be Base64, gives std::nullopt.
std::optional<std::string> base64Decode(std::string_view text);

}
