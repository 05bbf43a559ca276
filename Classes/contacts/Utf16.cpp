/*
 * Converts text between UTF-8 and UTF-16 one character at a time, keeping no state between calls.
 * Both conversions from UTF-8 run the same loop: decode reads a character and moves the index on,
 * append16 writes it as one or two units. They differ in whether a malformed byte is replaced or
 * ends the conversion.
 */
#include "Classes/contacts/Utf16.h"

namespace murrex::contacts {

namespace {

// Decodes one character at i; false (i moved by one) when malformed.
bool decode(std::string_view s, size_t& i, char32_t& out)
{
    unsigned char c = static_cast<unsigned char>(s[i]);
    // The lead byte gives the length: 110xxxxx is 2, 1110xxxx is 3, 11110xxx is 4. A stray
    // continuation byte, or 0xF8 and up, gives 0.
    size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (len == 0 || i + len > s.size()) {
        ++i;
        return false;
    }
    char32_t v = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
    for (size_t k = 1; k < len; ++k) {
        unsigned char d = static_cast<unsigned char>(s[i + k]);
        if ((d & 0xC0) != 0x80) {
            // Just one byte is skipped, so the byte that broke the sequence is read again as a
            // possible start.
            ++i;
            return false;
        }
        v = v << 6 | (d & 0x3F);
    }
    // The smallest value for each length: C0 80 would decode to 0, below 0x80, and is refused as
    // overlong.
    static constexpr char32_t kMin[] = { 0, 0, 0x80, 0x800, 0x10000 };
    if (v < kMin[len] || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) {
        ++i;
        return false;
    }
    i += len;
    out = v;
    return true;
}

void append16(std::u16string& out, char32_t v)
{
    if (v < 0x10000) {
        out += static_cast<char16_t>(v);
    } else {
        // U+1F600 leaves 0xF600 here: the top ten bits, 0x3D, give 0xD83D and the low ten, 0x200,
        // give 0xDE00.
        v -= 0x10000;
        out += static_cast<char16_t>(0xD800 | (v >> 10));
        out += static_cast<char16_t>(0xDC00 | (v & 0x3FF));
    }
}

}

std::u16string utf16FromUtf8(std::string_view text)
{
    std::u16string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        char32_t v = 0xFFFD;
        if (!decode(text, i, v))
            v = 0xFFFD;
        append16(out, v);
    }
    return out;
}

std::optional<std::u16string> strictUtf16FromUtf8(std::string_view text)
{
    std::u16string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        char32_t v = 0;
        if (!decode(text, i, v))
            return std::nullopt;
        append16(out, v);
    }
    return out;
}

std::string utf8FromUtf16(std::u16string_view text)
{
    std::string out;
    // Three bytes a unit is the most needed, as a surrogate pair takes four for its two units.
    out.reserve(text.size() * 3);
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t v = text[i];
        if (v >= 0xD800 && v <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            v = 0x10000 + ((v - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (v >= 0xD800 && v <= 0xDFFF) {
            continue;
        }
        if (v < 0x80) {
            out += static_cast<char>(v);
        } else if (v < 0x800) {
            out += static_cast<char>(0xC0 | (v >> 6));
            out += static_cast<char>(0x80 | (v & 0x3F));
        } else if (v < 0x10000) {
            out += static_cast<char>(0xE0 | (v >> 12));
            out += static_cast<char>(0x80 | ((v >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (v & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (v >> 18));
            out += static_cast<char>(0x80 | ((v >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((v >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (v & 0x3F));
        }
    }
    return out;
}

}
