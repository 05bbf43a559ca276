// Tagged-reply readers.
#include "Classes/webapi/XmlReply.h"

#include <cctype>
#include <cstdlib>

namespace murrex {

namespace {

// Reads values out of tagged text by plain searching, without building a tree. xmlTagValue cuts
// the text between two marks, and xmlTag and xmlTagInt build on it; both attribute readers share
// rawAttribute and differ only in how they clean the raw value. Offsets found behind start are
// turned back into offsets of the full text before they are reported, so a caller can pass end as
// the next start.
void setEnd(int32_t* end, int64_t value)
{
    if (end)
        *end = static_cast<int32_t>(value);
}

size_t findMarkupIgnoringCase(std::string_view text, std::string_view needle, size_t from)
{
    // Adding on the left avoids an unsigned subtraction that would wrap when the needle is longer
    // than the text.
    for (size_t i = from; i + needle.size() <= text.size(); ++i) {
        size_t k = 0;
        while (k < needle.size()
            && std::tolower(static_cast<unsigned char>(text[i + k])) == std::tolower(static_cast<unsigned char>(needle[k])))
            ++k;
        if (k == needle.size())
            return i;
    }
    return std::string_view::npos;
}

// The raw attribute value (steps shared by both attribute readers).
bool rawAttribute(std::string_view text, std::string_view element, std::string_view attribute, int32_t start,
    int32_t* end, std::string& value)
{
    // Set first, so each early return leaves -1 behind.
    setEnd(end, -1);
    if (start < 0 || static_cast<size_t>(start) > text.size() || element.empty())
        return false;
    std::string_view rest = text.substr(static_cast<size_t>(start));
    std::string opening = "<" + std::string(element);
    size_t open = rest.find(opening);
    if (open == std::string_view::npos)
        return false;
    size_t close = rest.find('>', open);
    if (close == std::string_view::npos)
        return false;
    std::string_view e = rest.substr(open, close - open + 1);
    // Set before the attribute is looked for, so a loop over a list can move on past an element
    // that lacks it.
    setEnd(end, int64_t(start) + int64_t(close) + 1);
    size_t name = e.find(element);
    if (name == std::string_view::npos || attribute.empty())
        return false;
    // The leading blank keeps "id" from matching inside "uid". In <item id="7" name="x"> the match
    // is at 5, the raw value runs from 8 to the blank at 12, and end is 22.
    std::string needle = " " + std::string(attribute);
    size_t at = findMarkupIgnoringCase(e, needle, name + element.size());
    if (at == std::string_view::npos)
        return false;
    size_t from = at + needle.size();
    size_t blank = e.find(' ', from);
    value = std::string(e.substr(from, blank == std::string_view::npos ? std::string_view::npos : blank - from));
    return true;
}

std::string removeChars(std::string_view value, std::string_view chars)
{
    std::string out;
    for (char c : value) {
        if (chars.find(c) == std::string_view::npos)
            out.push_back(c);
    }
    return out;
}

}

std::string xmlTagValue(std::string_view text, std::string_view openTag, std::string_view closeTag, int32_t start,
    int32_t* end)
{
    setEnd(end, -1);
    if (start < 0 || static_cast<size_t>(start) > text.size() || openTag.empty() || closeTag.empty())
        return {};
    std::string_view rest = text.substr(static_cast<size_t>(start));
    size_t open = rest.find(openTag);
    if (open == std::string_view::npos)
        return {};
    size_t close = rest.find(closeTag);
    if (close == std::string_view::npos)
        return {};
    // Moves to the last overlapping match: in "[[a]]]" with "]]" the close goes from 3 to 4, the
    // value is "a]" and end is 6. A found mark is not empty, so close + 1 stays within the text.
    while (rest.compare(close + 1, closeTag.size(), closeTag) == 0)
        ++close;
    int64_t valueStart = int64_t(open) + int64_t(openTag.size());
    int64_t length = int64_t(close) - valueStart;
    // The closing mark is searched from start, so it can lie before the opening one; that reads as
    // not found and end stays -1.
    if (length < 0)
        return {};
    setEnd(end, int64_t(start) + int64_t(close) + int64_t(closeTag.size()));
    return std::string(rest.substr(static_cast<size_t>(valueStart), static_cast<size_t>(length)));
}

std::string xmlAttributeValue(std::string_view text, std::string_view element, std::string_view attribute,
    int32_t start, int32_t* end)
{
    std::string value;
    if (!rawAttribute(text, element, attribute, start, end, value))
        return {};
    return removeChars(value, "=\" ");
}

std::string xmlAttributeValueKeepingEquals(std::string_view text, std::string_view element,
    std::string_view attribute, int32_t start, int32_t* end)
{
    std::string value;
    if (!rawAttribute(text, element, attribute, start, end, value))
        return {};
    // Only the "=" between name and value is dropped: a raw ="u?a=1" gives u?a=1 here, but u?a1
    // from xmlAttributeValue.
    if (!value.empty() && value[0] == '=')
        value.erase(0, 1);
    return removeChars(value, "\" ");
}

std::string xmlTag(std::string_view text, std::string_view tagName)
{
    std::string name(tagName);
    // The mark must match exactly, so an opening tag that carries attributes is not found.
    return xmlTagValue(text, "<" + name + ">", "</" + name + ">");
}

int32_t xmlTagInt(std::string_view text, std::string_view tagName, int32_t fallback)
{
    std::string value = xmlTag(text, tagName);
    if (value.empty())
        return fallback;
    // strtol reads leading digits, so "12px" gives 12; text without digits gives 0, not the
    // fallback.
    return static_cast<int32_t>(std::strtol(value.c_str(), nullptr, 10));
}

}
