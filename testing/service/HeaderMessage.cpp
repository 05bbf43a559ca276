/*
 * Builds, reads and writes messages of "Key: value" lines, kept as an ordered list of pairs.
 * parse() cuts a text at its CR LF marks into m_fields, text() joins the pairs again, and the
 * editing methods change that one vector in place. Lookups scan it from the front and compare keys
 * by exact case, so a key may stand there twice and value() answers with the first.
 */
#include "testing/service/HeaderMessage.h"

#include <algorithm>

namespace murrex::testing {

namespace {

std::string_view trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

bool isControl(char c)
{
    auto u = static_cast<unsigned char>(c);
    // A tab passes as ordinary text. A lone CR or LF does not, so no stored field read by parse()
    // can contain a line break.
    return (u < 0x20 && c != '\t') || u == 0x7F;
}

}

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    // The sizes must match first, because std::equal reads as many characters of b as a has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

HeaderMessage::HeaderMessage(std::string_view type) { add("Type", type); }

std::optional<HeaderMessage> HeaderMessage::parse(std::string_view text)
{
    HeaderMessage message;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find("\r\n", start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(start, end - start);
        // On a last line without CR LF this moves past the end and stops the loop: "A: 1" gives
        // end 4 and start 6.
        start = end + 2;
        // Empty lines are skipped wherever they stand, so the end mark does not stop the reading.
        if (line.empty())
            continue;
        if (std::any_of(line.begin(), line.end(), isControl))
            return std::nullopt;
        // The first colon parts key from value, so "Time: 12:30" keeps "12:30" whole.
        size_t colon = line.find(':');
        if (colon == std::string_view::npos)
            return std::nullopt;
        std::string_view key = trim(line.substr(0, colon));
        if (key.empty() || key.find(' ') != std::string_view::npos)
            return std::nullopt;
        message.m_fields.emplace_back(key, trim(line.substr(colon + 1)));
    }
    if (message.m_fields.empty())
        return std::nullopt;
    return message;
}

std::string HeaderMessage::value(std::string_view key) const
{
    for (auto& [k, v] : m_fields)
        if (k == key)
            return v;
    return {};
}

bool HeaderMessage::has(std::string_view key) const
{
    return std::any_of(m_fields.begin(), m_fields.end(), [&](auto& field) { return field.first == key; });
}

HeaderMessage& HeaderMessage::add(std::string_view key, std::string_view value)
{
    m_fields.emplace_back(key, value);
    return *this;
}

HeaderMessage& HeaderMessage::add(std::string_view key, long long value) { return add(key, std::to_string(value)); }

HeaderMessage& HeaderMessage::set(std::string_view key, std::string_view value)
{
    for (auto& [k, v] : m_fields) {
        if (k == key) {
            v = value;
            return *this;
        }
    }
    return add(key, value);
}

HeaderMessage& HeaderMessage::insertAfter(std::string_view after, std::string_view key, std::string_view value)
{
    auto it = std::find_if(m_fields.begin(), m_fields.end(), [&](auto& field) { return field.first == after; });
    if (it == m_fields.end())
        return add(key, value);
    m_fields.emplace(it + 1, key, value);
    return *this;
}

HeaderMessage& HeaderMessage::remove(std::string_view key)
{
    // Takes out every line with the key, while set() changes just the first.
    std::erase_if(m_fields, [&](auto& field) { return field.first == key; });
    return *this;
}

std::string HeaderMessage::text() const
{
    std::string out;
    for (auto& [k, v] : m_fields) {
        out += k;
        out += ": ";
        out += v;
        out += "\r\n";
    }
    out += "\r\n";
    return out;
}

}
