// UTF-8 / UTF-16 bookkeeping. Malformed bytes count as one unit each, so
// nothing here ever reads past the end.
#include "platform/ui/Unicode.h"

namespace murrex::platform::ui {

namespace {

// Length in bytes and in UTF-16 units of the sequence at s[i].
void step(std::string_view s, size_t i, size_t& bytes, size_t& units)
{
    unsigned char c = s[i];
    // The top bits of the lead byte give the length: 0xE2 >> 4 is 14, so 3 bytes. A stray
    // continuation byte falls through to 1.
    size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    // A sequence cut off by the end is taken byte by byte: a final E2 82 counts as two units.
    if (i + n > s.size())
        n = 1;
    for (size_t k = 1; k < n; ++k) {
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) {
            n = 1;
            break;
        }
    }
    bytes = n;
    // Four-byte characters lie above U+FFFF and take a surrogate pair in UTF-16.
    units = n == 4 ? 2 : 1;
}

}

size_t utf16Length(std::string_view s)
{
    size_t units = 0;
    for (size_t i = 0; i < s.size();) {
        size_t b, u;
        step(s, i, b, u);
        i += b;
        units += u;
    }
    return units;
}

size_t utf8OffsetOfUtf16(std::string_view s, size_t index)
{
    size_t units = 0;
    size_t i = 0;
    while (i < s.size()) {
        size_t b, u;
        step(s, i, b, u);
        if (units + u > index)
            break;
        units += u;
        i += b;
    }
    return i;
}

// An offset inside a character counts that character whole: offset 1 in a two-byte "é" gives 1.
size_t utf16IndexOfUtf8(std::string_view s, size_t offset)
{
    size_t units = 0;
    for (size_t i = 0; i < s.size() && i < offset;) {
        size_t b, u;
        step(s, i, b, u);
        i += b;
        units += u;
    }
    return units;
}

// Both ends move back to character starts, so a range covering half a surrogate pair removes
// nothing of it.
std::string replaceUtf16Range(std::string_view s, size_t location, size_t length, std::string_view replacement)
{
    size_t from = utf8OffsetOfUtf16(s, location);
    size_t to = utf8OffsetOfUtf16(s, location + length);
    std::string out(s.substr(0, from));
    out += replacement;
    out += s.substr(to);
    return out;
}

// Drops one code point, so a separate combining accent goes without its letter. Empty text stays
// empty.
std::string dropLastCharacter(std::string_view s)
{
    size_t last = 0;
    for (size_t i = 0; i < s.size();) {
        size_t b, u;
        step(s, i, b, u);
        last = i;
        i += b;
    }
    return std::string(s.substr(0, last));
}

std::string sanitizedUtf8(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        size_t b, u;
        step(s, i, b, u);
        unsigned char c = s[i];
        // A lone byte from 0x80 up is what step() reports for malformed input; each gets its own
        // U+FFFD.
        if (b == 1 && c >= 0x80)
            out += "\xEF\xBF\xBD";
        else
            out.append(s.substr(i, b));
        i += b;
    }
    return out;
}

}
