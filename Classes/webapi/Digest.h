// Digests as hex text: MD5 for request signatures, account keys and cache
// names, SHA-1 for the web cache and payment signatures.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace murrex {

// MD5 of the text's bytes up to its first NUL, as 32 lower-case hex digits.
std::string md5HexString(std::string_view text);
// MD5 of all the given bytes (NULs included), lower-case hex.
std::string md5HexOfBytes(std::string_view bytes);
// SHA-1 of the bytes before the first NUL, as 40 lower-case hex digits.
std::string sha1HexString(const char* bytes);

// Writes 2n hex digits (high nibble first) and a NUL into out (2n + 1 bytes).
void hexEncodeBytes(const unsigned char* in, char* out, size_t n);
// "0"-"9" for 0-9, "a"-"f" for 10-15.
char nibbleHexDigit(unsigned value);

}
