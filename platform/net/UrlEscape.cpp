/*
 * Percent-encodes and decodes URL text byte by byte, so a UTF-8 character of two bytes becomes two
 * escapes. buildQuery escapes each name and value before it adds the separators, and appendQuery
 * puts that result into a URL ahead of its fragment. escapeUrlText takes a whole URL and leaves
 * separators alone, so an & inside a value would still split it there.
 */
#include "platform/net/UrlEscape.h"

namespace murrex::platform {

namespace {

const char kHex[] = "0123456789ABCDEF";

bool isUnreserved(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~';
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

void appendEscaped(std::string& out, unsigned char c)
{
    out += '%';
    out += kHex[c >> 4];
    out += kHex[c & 15];
}

}

std::string escapeQueryValue(std::string_view value)
{
    std::string out;
    out.reserve(value.size() * 3);
    for (unsigned char c : value) {
        if (isUnreserved(c))
            out += static_cast<char>(c);
        else
            appendEscaped(out, c);
    }
    return out;
}

std::string unescapeQueryValue(std::string_view text, bool plusIsSpace)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        // Both digits must lie inside the text: in "%2" the test 0 + 2 < 2 fails and the percent
        // sign is copied as it is. "%2B" gives 2 * 16 + 11 = 43, a plus sign, which the continue
        // keeps from becoming a blank.
        if (c == '%' && i + 2 < text.size()) {
            int hi = hexValue(text[i + 1]);
            int lo = hexValue(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out += static_cast<char>(hi * 16 + lo);
                i += 2;
                continue;
            }
        }
        out += plusIsSpace && c == '+' ? ' ' : c;
    }
    return out;
}

std::string buildQuery(const FormFields& fields)
{
    std::string out;
    for (const auto& [name, value] : fields) {
        if (!out.empty())
            out += '&';
        out += escapeQueryValue(name);
        out += '=';
        out += escapeQueryValue(value);
    }
    return out;
}

std::string appendQuery(std::string url, const FormFields& fields)
{
    if (fields.empty())
        return url;
    std::string query = buildQuery(fields);
    // The fragment comes off before the search for '?', so a question mark inside it isn't taken
    // for a query. "/a?x=1#top" with b=2 becomes "/a?x=1&b=2#top".
    auto hash = url.find('#');
    std::string fragment;
    if (hash != std::string::npos) {
        fragment = url.substr(hash);
        url.resize(hash);
    }
    if (url.find('?') == std::string::npos)
        url += '?';
    else if (url.back() != '?' && url.back() != '&')
        url += '&';
    return url + query + fragment;
}

std::string escapeUrlText(std::string_view url)
{
    std::string out;
    out.reserve(url.size());
    for (size_t i = 0; i < url.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(url[i]);
        // Only the percent sign is copied here; the next two passes copy its digits. "100%" has no
        // digits after the sign and becomes "100%25".
        if (c == '%' && i + 2 < url.size() && hexValue(url[i + 1]) >= 0 && hexValue(url[i + 2]) >= 0) {
            out += '%';
            continue;
        }
        bool illegal = c <= 0x20 || c >= 0x7f || c == '"' || c == '<' || c == '>' || c == '\\' || c == '^' || c == '`'
            || c == '{' || c == '|' || c == '}' || c == '%';
        if (illegal)
            appendEscaped(out, c);
        else
            out += static_cast<char>(c);
    }
    return out;
}

}
