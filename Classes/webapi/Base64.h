// Base64 (RFC 4648, standard alphabet) over caller buffers and over texts.
//
// The buffer functions allocate nothing: IM message bodies and registration
// data are encoded into fixed buffers sized by base64EncodedSize, which keeps
// room for a CR LF after every 72 characters although none are written, and
// always room for the terminating NUL.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace murrex {

// Capacity the encoder requires for n input bytes: the line-break estimate,
// at least 4 * ceil(n / 3) + 1.
int32_t base64EncodedSize(size_t n);
// Capacity the decoder requires for n input characters: 3 * ceil(n / 4).
int32_t base64DecodedSize(size_t n);

// Encodes n bytes into out. size is the capacity on entry and the number of
// characters written (4 * ceil(n / 3)) on success; a NUL follows them. False, with nothing written and size unchanged, when
// the capacity is below base64EncodedSize(n).
bool base64EncodeBytes(const void* in, size_t n, char* out, size_t& size);
// Decodes n characters into out, which is first filled with '.' bytes.
// White space and every byte outside the alphabet are skipped; "=" ends the
// data. size is the capacity on entry and the byte count on success. False
// when the capacity is below base64DecodedSize(n).
bool base64DecodeBytes(const char* in, size_t n, unsigned char* out, size_t& size);

// The text's bytes in padded Base64 without line breaks.
std::string base64EncodeString(std::string_view text);
// The bytes of a padded Base64 text as a UTF-8 text; nullopt when the text
// is no valid Base64 or its bytes are no valid UTF-8.
std::optional<std::string> base64DecodeString(std::string_view text);
// The bytes of a padded Base64 text (binary allowed); nullopt when invalid.
std::optional<std::string> base64DecodeData(std::string_view text);

}
