#include "Classes/im/ImMessage.h"

#include <openssl/evp.h>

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

int base64Digit(unsigned char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

}

ImMessage::ImMessage(std::string_view type)
{
    appendLine("Type", ": ", type);
}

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

ImMessage& ImMessage::addTight(std::string_view key, std::string_view value)
{
    appendLine(key, ":", value);
    return *this;
}

ImMessage& ImMessage::addTight(std::string_view key, int64_t value) { return addTight(key, std::to_string(value)); }

std::string imValue(std::string_view message, std::string_view key)
{
    std::string needle(key);
    needle += ':';
    size_t at = message.find(needle);
    if (at == std::string_view::npos)
        return {};
    size_t start = at + needle.size();
    size_t end = message.find("\r\n", start);
    if (end == std::string_view::npos)
        return {};
    std::string_view value = message.substr(start, end - start);
    while (!value.empty() && isTrimmed(value.front()))
        value.remove_prefix(1);
    while (!value.empty() && isTrimmed(value.back()))
        value.remove_suffix(1);
    return std::string(value);
}

int64_t leadingInteger(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && isTrimmed(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    int64_t value = 0;
    constexpr int64_t limit = std::numeric_limits<int64_t>::max() / 10;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        if (value > limit)
            return negative ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
        value = value * 10 + (text[i] - '0');
    }
    return negative ? -value : value;
}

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
    return it != text.end() || part.empty();
}

std::string base64Encode(std::string_view bytes)
{
    std::string out(4 * ((bytes.size() + 2) / 3), '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), reinterpret_cast<const unsigned char*>(bytes.data()),
        static_cast<int>(bytes.size()));
    out.resize(static_cast<size_t>(std::max(n, 0)));
    return out;
}

bool base64Decode(std::string_view text, size_t limit, std::string& out)
{
    out.clear();
    std::string decoded;
    decoded.reserve(text.size() * 3 / 4);
    uint32_t buffer = 0;
    int bits = 0;
    for (char c : text) {
        if (c == '=')
            break;
        int digit = base64Digit(static_cast<unsigned char>(c));
        if (digit < 0)
            continue;
        buffer = (buffer << 6) | static_cast<uint32_t>(digit);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            decoded.push_back(static_cast<char>((buffer >> bits) & 0xFF));
        }
    }
    if (decoded.size() > limit)
        return false;
    out = std::move(decoded);
    return true;
}

std::string md5Hex(std::string_view text)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr);
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < length; ++i) {
        out.push_back(hex[digest[i] >> 4]);
        out.push_back(hex[digest[i] & 0xF]);
    }
    return out;
}

bool isValidUtf8(std::string_view text)
{
    size_t i = 0;
    while (i < text.size()) {
        auto c = static_cast<unsigned char>(text[i]);
        size_t extra;
        uint32_t cp;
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
        if (i + extra >= text.size())
            return false;
        for (size_t k = 1; k <= extra; ++k) {
            auto d = static_cast<unsigned char>(text[i + k]);
            if ((d & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (d & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF.
        if ((extra == 1 && cp < 0x80) || (extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000) || cp > 0x10FFFF
            || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

}
