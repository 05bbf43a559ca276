// Text helpers.
#include "Classes/webapi/TextHelpers.h"

#include <cctype>
#include <cstdint>

namespace murrex {

// Checks, measures, trims, escapes, splits and rewrites text as plain bytes, with no state between
// calls. Text results are new strings, except that trimming returns a view into the caller's
// bytes, which have to outlive it. The UTF-8 check rebuilds the code point of each multi-byte
// sequence, since the bit patterns alone would let through C0 80, a two-byte form of 0. A sequence
// cut off at the end is refused, and empty text is valid.
bool isValidUtf8(std::string_view bytes)
{
    size_t i = 0;
    while (i < bytes.size()) {
        auto c = static_cast<unsigned char>(bytes[i]);
        size_t extra = 0;
        uint32_t cp = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (i + extra >= bytes.size())
            return false;
        for (size_t k = 1; k <= extra; ++k) {
            auto cc = static_cast<unsigned char>(bytes[i + k]);
            if ((cc & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Overlong forms, surrogates and values above U+10FFFF.
        if ((extra == 1 && cp < 0x80) || (extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000)
            || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
            return false;
        i += extra + 1;
    }
    return true;
}

// Counts code points by skipping continuation bytes (10xxxxxx). It doesn't validate: a stray
// continuation byte simply adds nothing.
size_t utf8Length(std::string_view text)
{
    size_t n = 0;
    for (unsigned char c : text) {
        if ((c & 0xC0) != 0x80)
            ++n;
    }
    return n;
}

std::string_view trimWhitespace(std::string_view text)
{
    auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

char hexDigitUpper(unsigned value)
{
    value &= 15;
    return static_cast<char>(value < 10 ? '0' + value : 'A' + value - 10);
}

// Only ASCII letters and digits pass unchanged, so '-' becomes %2D and a two-byte character
// becomes two escapes.
std::string escapeUrlComponent(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size() * 3);
    for (char ch : bytes) {
        auto c = static_cast<unsigned char>(ch);
        if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
            out.push_back(ch);
        } else if (c == ' ' || c == '\t' || c == '\v' || c == '\f') {
            // Line breaks are kept as bytes below, so a multi-line text
            // arrives with its lines.
            out.push_back('+');
        } else {
            out.push_back('%');
            out.push_back(hexDigitUpper(c >> 4));
            out.push_back(hexDigitUpper(c & 15));
        }
    }
    return out;
}

// Takes what lies between the first match of the key and the next CRLF, so the key has to include
// the colon: "Length:" on "Length: 42\r\n" gives "42". Case matters, and a value with no CRLF
// after it comes back empty, like a missing key.
std::string headerFieldValue(std::string_view message, std::string_view key)
{
    if (key.empty())
        return {};
    size_t at = message.find(key);
    if (at == std::string_view::npos)
        return {};
    size_t from = at + key.size();
    size_t end = message.find("\r\n", from);
    if (end == std::string_view::npos)
        return {};
    return std::string(trimWhitespace(message.substr(from, end - from)));
}

// Drops the characters instead of escaping them, so "a<b" becomes "ab" and xmlUnescape can't
// restore it.
std::string stripXmlSpecialChars(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c != '&' && c != '"' && c != '\'' && c != '<' && c != '>')
            out.push_back(c);
    }
    return out;
}

// Output is not scanned again, so "&amp;lt;" gives "&lt;" and no further. An ampersand that starts
// none of the listed entities is copied as it is.
std::string xmlUnescape(std::string_view text)
{
    static constexpr std::pair<std::string_view, char> kEntities[] = {
        { "&lt;", '<' }, { "&gt;", '>' }, { "&amp;", '&' }, { "&apos;", '\'' }, { "&quot;", '"' },
    };
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '&') {
            bool replaced = false;
            for (auto& [entity, ch] : kEntities) {
                if (text.substr(i, entity.size()) == entity) {
                    out.push_back(ch);
                    i += entity.size();
                    replaced = true;
                    break;
                }
            }
            if (replaced)
                continue;
        }
        out.push_back(text[i++]);
    }
    return out;
}

namespace {

size_t findIgnoringCase(std::string_view text, std::string_view needle, size_t from)
{
    if (needle.empty() || needle.size() > text.size())
        return std::string_view::npos;
    for (size_t i = from; i + needle.size() <= text.size(); ++i) {
        size_t k = 0;
        // The casts matter because tolower is undefined for the negative values a signed char
        // gives for bytes above 0x7F.
        while (k < needle.size()
            && std::tolower(static_cast<unsigned char>(text[i + k])) == std::tolower(static_cast<unsigned char>(needle[k])))
            ++k;
        if (k == needle.size())
            return i;
    }
    return std::string_view::npos;
}

}

// Keeps empty pieces: "a,,b" gives "a", "" and "b", and empty text gives one empty piece.
std::vector<std::string> splitAll(std::string_view text, std::string_view separator)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        size_t at = text.find(separator, start);
        if (at == std::string_view::npos) {
            parts.emplace_back(text.substr(start));
            return parts;
        }
        parts.emplace_back(text.substr(start, at - start));
        start = at + separator.size();
    }
}

// Differs from splitAll in ignoring case and in its ends: empty text gives no pieces, and "a,"
// gives just "a". A separator found right at the start of a piece ends the splitting, with the
// rest kept whole: "a,,b" gives "a" and ",b".
std::vector<std::string> splitString(std::string_view text, std::string_view separator)
{
    std::vector<std::string> pieces;
    size_t p = 0;
    while (p < text.size()) {
        size_t at = findIgnoringCase(text, separator, p);
        if (at == std::string_view::npos || at == p) {
            pieces.emplace_back(text.substr(p));
            break;
        }
        pieces.emplace_back(text.substr(p, at - p));
        p = at + separator.size();
    }
    return pieces;
}

std::string replaceAll(std::string text, std::string_view from, std::string_view to)
{
    if (from.empty())
        return text;
    size_t at = 0;
    while ((at = text.find(from, at)) != std::string::npos) {
        text.replace(at, from.size(), to);
        // Stepping over the inserted text lets the replacement contain the searched text: "a" to
        // "aa" turns "aba" into "aabaa" and ends.
        at += to.size();
    }
    return text;
}

}
