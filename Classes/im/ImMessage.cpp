/*
 * Composes and reads the line-based text messages of the IM protocol. A message starts with its
 * Type line, and each add appends one "key: value" line ending in CRLF, in call order. Reading
 * goes the other way: a field is looked up by key as text, then turned into a number by lenient
 * parsers that stop at the first non-digit. Case-blind comparison and size-limited base64 decoding
 * complete the set.
 */
#include "Classes/im/ImMessage.h"

#include "Classes/webapi/Base64.h"
#include "Classes/webapi/TextHelpers.h"

#include <algorithm>
#include <cctype>
#include <limits>

namespace murrex::im {

namespace {

// Drops what would break the line structure of a message.
std::string lineSafe(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c != '\r' && c != '\n' && c != '\0')
            out.push_back(c);
    }
    return out;
}

bool isTrimmed(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }


}

ImMessage::ImMessage(std::string_view type)
{
    appendLine("Type", ": ", type);
}

// Key and value are cleaned but the separator is written as given, so it must not contain a line
// break.
void ImMessage::appendLine(std::string_view key, std::string_view separator, std::string_view value)
{
    m_text += lineSafe(key);
    m_text += separator;
    m_text += lineSafe(value);
    m_text += "\r\n";
}

ImMessage& ImMessage::add(std::string_view key, std::string_view value)
{
    appendLine(key, ": ", value);
    return *this;
}

ImMessage& ImMessage::add(std::string_view key, int64_t value) { return add(key, std::to_string(value)); }
ImMessage& ImMessage::add(std::string_view key, uint64_t value) { return add(key, std::to_string(value)); }

// Same as add but with no space after the colon, giving "key:value".
ImMessage& ImMessage::addTight(std::string_view key, std::string_view value)
{
    appendLine(key, ":", value);
    return *this;
}

ImMessage& ImMessage::addTight(std::string_view key, int64_t value) { return addTight(key, std::to_string(value)); }

// The colon is part of the search key, so callers pass the bare name.
std::string imValue(std::string_view message, std::string_view key)
{
    std::string withColon(key);
    withColon += ':';
    return headerFieldValue(message, withColon);
}

// Skips leading white space, takes one optional sign and reads digits up to the first other
// character: " -42abc" gives -42. Text without digits gives 0.
int64_t leadingInteger(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && isTrimmed(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    int64_t value = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        const int digit = text[i] - '0';
        // Tested before multiplying, since signed overflow is undefined. A number out of range is
        // pinned to the nearest limit.
        if (value > (std::numeric_limits<int64_t>::max() - digit) / 10)
            return negative ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

// A minus sign is not accepted here, so "-5" stops at once and gives 0.
uint64_t leadingUnsigned(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && isTrimmed(text[i]))
        ++i;
    if (i < text.size() && text[i] == '+')
        ++i;
    uint64_t value = 0;
    constexpr uint64_t limit = std::numeric_limits<uint64_t>::max() / 10;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        if (value > limit)
            return std::numeric_limits<uint64_t>::max();
        value = value * 10 + static_cast<uint64_t>(text[i] - '0');
    }
    return value;
}

int64_t imIntValue(std::string_view message, std::string_view key) { return leadingInteger(imValue(message, key)); }
uint64_t imUnsignedValue(std::string_view message, std::string_view key) { return leadingUnsigned(imValue(message, key)); }

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    // The size check comes first because std::equal reads b for the full length of a.
    return a.size() == b.size()
        && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

bool containsIgnoringCase(std::string_view text, std::string_view part)
{
    auto it = std::search(text.begin(), text.end(), part.begin(), part.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
    // An empty part is found in any text. The extra test matters when the text is empty too, as
    // the search then returns its end.
    return it != text.end() || part.empty();
}

// Clears out first, so after a failure it is empty rather than holding an earlier result.
bool base64Decode(std::string_view text, size_t limit, std::string& out)
{
    out.clear();
    std::string decoded(static_cast<size_t>(base64DecodedSize(text.size())), '\0');
    // Passed in as the room available and read back as the bytes really written, hence the resize
    // below.
    size_t size = decoded.size();
    if (!base64DecodeBytes(text.data(), text.size(), reinterpret_cast<unsigned char*>(decoded.data()), size))
        return false;
    decoded.resize(size);
    // The limit applies to the decoded bytes, not to the base64 text; exactly limit bytes still
    // pass.
    if (decoded.size() > limit)
        return false;
    out = std::move(decoded);
    return true;
}

}
