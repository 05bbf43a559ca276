// The TEA cipher of short texts exchanged with the service: telephone and
// user numbers in parameters and replies, device identity in registration.
//
// TEA with 16 cycles on little-endian words, chained over a padded frame
// ([0xA8 | f][f + 2 fill bytes][text][7 zero bytes]) and written as hex with
// the LOW nibble of each byte first. Keys are the first 16 bytes of a text
// of at least 16 characters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace murrex {

struct TeaKey {
    uint32_t k[4];
};
// The first 16 bytes of key, little-endian; nullopt for a shorter key.
std::optional<TeaKey> teaKeyFromText(std::string_view key);

void teaEncryptBlock(unsigned char block[8], const TeaKey& key);
void teaDecryptBlock(unsigned char block[8], const TeaKey& key);

// Frame size for n plaintext bytes.
size_t teaFrameSize(size_t n);
// Frames and enciphers n bytes into out (teaFrameSize(n) bytes). False when
// n is 0.
bool teaEncryptBytes(const unsigned char* in, size_t n, const TeaKey& key, unsigned char* out, size_t& outLength);
// Deciphers and unwraps a frame; false when the length is no positive
// multiple of 8, the trailing 7 bytes are not zero or the fill is too long.
bool teaDecryptBytes(const unsigned char* in, size_t length, const TeaKey& key, unsigned char* out, size_t& outLength);

char hexDigitChar(unsigned value);
// 0-15 for "0"-"9", "a"-"f", "A"-"F"; 0 for any other character.
unsigned hexDigitValue(char c);

// Hex text of the enciphered text; empty for an empty text or a key shorter
// than 16 characters.
std::string teaEncryptHexString(std::string_view text, std::string_view key);
// The deciphered text; the input unchanged when it is no valid ciphertext
// under the key (so a field that arrives in the clear passes through).
std::string teaDecryptHexString(std::string_view hex, std::string_view key);

}
