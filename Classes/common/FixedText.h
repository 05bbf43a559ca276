// Texts inside fixed character arrays of the stored records.
//
// The records keep texts zero-terminated in arrays of a set size. Writing
// always cuts to fit and terminates (at a UTF-8 character boundary, so a cut
// never leaves half a character); reading never runs past the array, even
// when a damaged file left no terminator.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

namespace murrex {

// Largest prefix of text that fits in limit bytes without splitting a
// UTF-8 sequence.
inline size_t utf8PrefixLength(std::string_view text, size_t limit)
{
    if (text.size() <= limit)
        return text.size();
    size_t n = limit;
    // Step back over continuation bytes (10xxxxxx) to a lead byte.
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
        --n;
    return n;
}

template<size_t N>
void setFixedText(char (&dst)[N], std::string_view text)
{
    static_assert(N > 0);
    size_t n = utf8PrefixLength(text, N - 1);
    // An empty view may carry no pointer at all (a NULL column reads as
    // one), and memcpy must not be handed a null source even for 0 bytes.
    if (n > 0)
        std::memcpy(dst, text.data(), n);
    std::memset(dst + n, 0, N - n);
}

template<size_t N>
std::string_view fixedText(const char (&src)[N])
{
    return std::string_view(src, strnlen(src, N));
}

template<size_t N>
std::string fixedString(const char (&src)[N])
{
    return std::string(fixedText(src));
}

}
