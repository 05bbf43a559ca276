/*
 * Converts bytes to Base64 text and back. Encoding takes three bytes at a time as four 6-bit
 * symbols and pads the end; decoding gathers symbols in a bit buffer and gives no result on
 * malformed text. Both use the same alphabet, the decoder through a reverse table made at compile
 * time.
 */
#include "platform/foundation/Base64.h"

#include <array>
#include <cstdint>

namespace murrex::platform {

namespace {
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<int8_t, 256> reverseTable()
{
    std::array<int8_t, 256> table {};
    table.fill(-1);
    for (int i = 0; i < 64; ++i)
        table[static_cast<uint8_t>(kAlphabet[i])] = static_cast<int8_t>(i);
    return table;
}
constexpr auto kReverse = reverseTable();
}

std::string base64Encode(std::string_view bytes)
{
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        // The casts to uint8_t stop bytes from 0x80 up from being sign-extended over their
        // neighbours.
        uint32_t v = (uint8_t(bytes[i]) << 16) | (uint8_t(bytes[i + 1]) << 8) | uint8_t(bytes[i + 2]);
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    // One or two bytes remain: "M" becomes "TQ==", and two bytes give three symbols and one "=".
    if (size_t rest = bytes.size() - i) {
        uint32_t v = uint8_t(bytes[i]) << 16;
        if (rest == 2)
            v |= uint8_t(bytes[i + 1]) << 8;
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::optional<std::string> base64Decode(std::string_view text)
{
    std::string out;
    out.reserve(text.size() / 4 * 3);
    uint32_t acc = 0;
    int bits = 0;
    size_t symbols = 0, padding = 0;
    for (char c : text) {
        if (c == '\r' || c == '\n' || c == ' ' || c == '\t')
            continue;
        if (c == '=') {
            ++padding;
            continue;
        }
        int8_t v = kReverse[static_cast<uint8_t>(c)];
        if (v < 0 || padding)
            return std::nullopt; // outside the alphabet, or data after padding
        ++symbols;
        acc = (acc << 6) | static_cast<uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((acc >> bits) & 0xff);
        }
    }
    // A single left-over symbol holds 6 bits, too few for a byte. Padding may be missing, but if
    // present it must complete a group of four: "TQ" and "TQ==" decode, "TQ=" does not.
    if (symbols % 4 == 1 || padding > 2 || (padding && (symbols + padding) % 4))
        return std::nullopt;
    return out;
}

}
