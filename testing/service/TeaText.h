// The TEA texts of the web API as the service reads and writes them: peer
// numbers enciphered under the account key (md5 of account and password,
// its first 16 characters), sent as hex with the low nibble first.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace murrex::testing {

// nullopt when the text is no valid ciphertext under the key.
std::optional<std::string> teaOpenHex(std::string_view hex, std::string_view key);
// Empty for an empty text or a key shorter than 16 characters.
std::string teaSealHex(std::string_view text, std::string_view key);

}
