// Chained TEA, 16 cycles, little-endian words: each block is enciphered as
// E(P ^ C') ^ X' (C' the previous cipher block, X' the previous block fed
// to the cipher) over the frame [0xA8 | f][f + 2 fill][text][7 zeros].
#include "testing/service/TeaText.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

namespace murrex::testing {

namespace {

constexpr uint32_t kDelta = 0x9E3779B9;
constexpr int kCycles = 16;
using Block = std::array<uint8_t, 8>;
using Key = std::array<uint32_t, 4>;

uint32_t load(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

void store(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Takes the first 16 bytes as four words and ignores what follows; a shorter text gives no key.
std::optional<Key> keyOf(std::string_view text)
{
    if (text.size() < 16)
        return std::nullopt;
    Key key;
    for (int i = 0; i < 4; ++i)
        key[i] = load(reinterpret_cast<const uint8_t*>(text.data()) + 4 * i);
    return key;
}

Block encipher(Block b, const Key& k)
{
    uint32_t y = load(b.data()), z = load(b.data() + 4), sum = 0;
    for (int i = 0; i < kCycles; ++i) {
        sum += kDelta;
        y += ((z << 4) + k[0]) ^ (z + sum) ^ ((z >> 5) + k[1]);
        z += ((y << 4) + k[2]) ^ (y + sum) ^ ((y >> 5) + k[3]);
    }
    store(b.data(), y);
    store(b.data() + 4, z);
    return b;
}

// Runs the steps of encipher backwards: z is restored before y, because its last change used the
// final y. The sum starts where encipher left it, 0x9E3779B9 * 16 modulo 2^32 = 0xE3779B90, and
// falls back to 0.
Block decipher(Block b, const Key& k)
{
    uint32_t y = load(b.data()), z = load(b.data() + 4), sum = kDelta * kCycles;
    for (int i = 0; i < kCycles; ++i) {
        z -= ((y << 4) + k[2]) ^ (y + sum) ^ ((y >> 5) + k[3]);
        y -= ((z << 4) + k[0]) ^ (z + sum) ^ ((z >> 5) + k[1]);
        sum -= kDelta;
    }
    store(b.data(), y);
    store(b.data() + 4, z);
    return b;
}

int nibble(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

}

std::optional<std::string> teaOpenHex(std::string_view hex, std::string_view keyText)
{
    auto key = keyOf(keyText);
    // Sixteen hex digits make one 8-byte block; a partial block cannot be deciphered.
    if (!key || hex.empty() || hex.size() % 16 != 0)
        return std::nullopt;
    std::vector<uint8_t> bytes(hex.size() / 2);
    for (size_t i = 0; i < bytes.size(); ++i) {
        // The first digit is the low nibble: "8a" reads as 0xA8.
        int low = nibble(hex[2 * i]), high = nibble(hex[2 * i + 1]);
        if (low < 0 || high < 0)
            return std::nullopt;
        bytes[i] = static_cast<uint8_t>(low | high << 4);
    }
    std::vector<uint8_t> frame(bytes.size());
    Block prevCipher {}, prevFed {};
    for (size_t at = 0; at < bytes.size(); at += 8) {
        Block c;
        std::memcpy(c.data(), bytes.data() + at, 8);
        Block x;
        // Solves the chaining for the plain block, P = D(C ^ X') ^ C'. Both previous blocks start
        // as zeros, so the first block is changed by the cipher alone.
        for (int i = 0; i < 8; ++i)
            x[i] = c[i] ^ prevFed[i];
        Block fed = decipher(x, *key);
        for (int i = 0; i < 8; ++i)
            frame[at + i] = fed[i] ^ prevCipher[i];
        prevCipher = c;
        prevFed = fed;
    }
    // The low three bits hold the fill, and the text starts at fill + 3. The size check keeps that
    // start from passing the seven closing zeros: 16 bytes with fill 6 give an empty text, not
    // nullopt, while 8 bytes are refused. A frame has at least one block, so size - 7 below cannot
    // wrap.
    size_t fill = frame[0] & 7;
    if ((frame[0] & 0xF8) != 0xA8 || frame.size() < fill + 10)
        return std::nullopt;
    for (size_t i = frame.size() - 7; i < frame.size(); ++i)
        if (frame[i] != 0)
            return std::nullopt;
    return std::string(frame.begin() + static_cast<long>(fill + 3), frame.end() - 7);
}

std::string teaSealHex(std::string_view text, std::string_view keyText)
{
    auto key = keyOf(keyText);
    if (!key || text.empty())
        return {};
    // Rounds the frame up to whole blocks. A text of 5 bytes needs 15, so fill is 1 and the frame
    // 16: 0xA9 first, filler at 1 to 3, text at 4 to 8, zeros at 9 to 15.
    size_t fill = (8 - (text.size() + 10) % 8) % 8;
    std::vector<uint8_t> frame(text.size() + 10 + fill, 0);
    frame[0] = static_cast<uint8_t>(0xA8 | fill);
    // teaOpenHex skips these bytes without looking at their values.
    for (size_t i = 1; i < fill + 3; ++i)
        frame[i] = static_cast<uint8_t>(0x30 + i);
    std::memcpy(frame.data() + fill + 3, text.data(), text.size());
    std::string hex;
    static const char* digits = "0123456789abcdef";
    Block prevCipher {}, prevFed {};
    for (size_t at = 0; at < frame.size(); at += 8) {
        Block fed;
        for (int i = 0; i < 8; ++i)
            fed[i] = frame[at + i] ^ prevCipher[i];
        Block c = encipher(fed, *key);
        // This must come before c is written and kept: the next block chains on the finished
        // cipher block, as teaOpenHex sees it, and on fed as it went into the cipher.
        for (int i = 0; i < 8; ++i)
            c[i] ^= prevFed[i];
        for (uint8_t byte : c) {
            hex += digits[byte & 15];
            hex += digits[byte >> 4];
        }
        prevCipher = c;
        prevFed = fed;
    }
    return hex;
}

}
