// One pass over the markup: cut into (text, tag) pieces, append each text in
// the current style, let font tags change the style and img tags append a
// placeholder run. Nothing in the markup can stop the parse.
#include "Classes/chat/messages/MarkupParser.h"

#include "platform/foundation/Regex.h"

#include <charconv>
#include <map>

namespace murrex {

using namespace platform::ui;
using platform::Regex;

namespace {

struct Patterns {
    Regex pieces;
    Regex strokeColor, color, face, width, height, src;
};

const Patterns& chatPatterns()
{
    static const Patterns p {
        *Regex::compile(R"((.*?)(<[^>]+>|\Z))", Regex::CaseInsensitive | Regex::DotMatchesAll),
        *Regex::compile(R"((?<=strokeColor=['"])\w+)"),
        *Regex::compile(R"((?<=color=['"])\w+)"),
        *Regex::compile(R"((?<=face=['"])[^['"]]+)"),
        *Regex::compile(R"((?<=width=['"])[^['"]]+)"),
        *Regex::compile(R"((?<=height=['"])[^['"]]+)"),
        *Regex::compile(R"((?<=src=['"])[^['"]]+)"),
    };
    return p;
}

const Patterns& plainPatterns()
{
    static const Patterns p {
        *Regex::compile(R"((.*?)(<[^>]+>|\z))", Regex::CaseInsensitive | Regex::DotMatchesAll),
        *Regex::compile(R"((?<=strokeColor=")\w+)"),
        *Regex::compile(R"((?<=color=")\w+)"),
        *Regex::compile(R"((?<=face=")[^"]+)"),
        *Regex::compile(R"((?<=width=")[^"]+)"),
        *Regex::compile(R"((?<=height=")[^"]+)"),
        *Regex::compile(R"((?<=src=")[^"]+)"),
    };
    return p;
}

// The values each attribute pattern finds in a tag body, in order.
struct TagValues {
    std::vector<std::string> strokeColor, color, face, width, height, src;
};

std::vector<std::string> valuesOf(const Regex& pattern, std::string_view body)
{
    std::vector<std::string> out;
    for (const auto& m : pattern.allMatches(body))
        out.emplace_back(m.group(body));
    return out;
}

// The same few tag bodies come back in every bubble (the builder's font
// prefix, the emoji img tags), and the look-behind patterns cost a regex
// step per character: their answers are kept per body.
const TagValues& tagValues(const Patterns& p, bool chatForm, std::string_view body)
{
    static thread_local std::map<std::pair<bool, std::string>, TagValues, std::less<>> cache;
    auto key = std::make_pair(chatForm, std::string(body));
    if (auto it = cache.find(key); it != cache.end())
        return it->second;
    if (cache.size() >= 512)
        cache.clear();
    TagValues v;
    if (body.starts_with("font")) {
        v.strokeColor = valuesOf(p.strokeColor, body);
        v.color = valuesOf(p.color, body);
        v.face = valuesOf(p.face, body);
    } else {
        v.width = valuesOf(p.width, body);
        v.height = valuesOf(p.height, body);
        v.src = valuesOf(p.src, body);
    }
    return cache.emplace(std::move(key), std::move(v)).first->second;
}

int32_t leadingInteger(std::string_view value)
{
    int32_t n = 0;
    auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
    (void)end;
    return ec == std::errc() ? n : 0;
}

std::string replaceAllOf(std::string text, std::string_view from, std::string_view to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

}

std::optional<Color> MarkupParser::namedColor(std::string_view word)
{
    static const std::pair<const char*, Color> names[] = {
        { "black", Color::black() },
        { "darkGray", Color::darkGray() },
        { "lightGray", Color::lightGray() },
        { "white", Color::whiteColor() },
        { "gray", Color::gray() },
        { "red", Color::red() },
        { "green", Color::green() },
        { "blue", Color::blue() },
        { "cyan", Color { 0, 1, 1, 1 } },
        { "yellow", Color::yellow() },
        { "magenta", Color { 1, 0, 1, 1 } },
        { "orange", Color::orange() },
        { "purple", Color { 0.5, 0, 0.5, 1 } },
        { "brown", Color { 0.6, 0.4, 0.2, 1 } },
        { "clear", Color::clear() },
    };
    for (const auto& [name, color] : names) {
        if (word == name)
            return color;
    }
    return std::nullopt;
}

std::string MarkupParser::escapedString(std::string_view text)
{
    return replaceAllOf(replaceAllOf(std::string(text), "&lt", "<"), "&gt", ">");
}

std::string MarkupParser::escapeMarkup(std::string_view text)
{
    return replaceAllOf(replaceAllOf(std::string(text), "<", "&lt"), ">", "&gt");
}

std::vector<std::string_view> MarkupParser::piecesByPattern(std::string_view markup, bool chatForm)
{
    const Patterns& p = chatForm ? chatPatterns() : plainPatterns();
    std::vector<std::string_view> out;
    for (const auto& m : p.pieces.allMatches(markup)) {
        std::string_view whole = m.group(markup, 0);
        if (!whole.empty())
            out.push_back(whole);
    }
    return out;
}

namespace {

// Where "\Z" first matches: the end, or before a line break that ends the
// text (\n, \r, \r\n, U+0085, U+2028, U+2029; also a form feed or a
// vertical tab, which ICU counts as line ends).
size_t endBeforeFinalLineBreak(std::string_view s)
{
    const size_t n = s.size();
    if (n >= 2 && s.substr(n - 2) == "\r\n")
        return n - 2;
    if (n >= 1 && (s[n - 1] == '\n' || s[n - 1] == '\r' || s[n - 1] == '\f' || s[n - 1] == '\v'))
        return n - 1;
    if (n >= 2 && s.substr(n - 2) == "\xC2\x85")
        return n - 2;
    if (n >= 3 && (s.substr(n - 3) == "\xE2\x80\xA8" || s.substr(n - 3) == "\xE2\x80\xA9"))
        return n - 3;
    return n;
}

}

std::vector<std::string_view> MarkupParser::pieces(std::string_view markup, bool chatForm)
{
    // A piece ends at the first "<" whose first ">" leaves at least one
    // character between them (the tag), else at the end anchor. A final
    // line break can hold no tag, so tags all start before the anchor.
    std::vector<std::string_view> out;
    const size_t end = chatForm ? endBeforeFinalLineBreak(markup) : markup.size();
    size_t pos = 0;
    while (pos < end) {
        size_t tagEnd = std::string_view::npos;
        for (size_t lt = markup.find('<', pos); lt < end; lt = markup.find('<', lt + 1)) {
            size_t gt = markup.find('>', lt + 1);
            if (gt == std::string_view::npos)
                break;
            if (gt >= lt + 2) {
                tagEnd = gt + 1;
                break;
            }
        }
        if (tagEnd == std::string_view::npos) {
            out.push_back(markup.substr(pos, end - pos));
            break;
        }
        out.push_back(markup.substr(pos, tagEnd - pos));
        pos = tagEnd;
    }
    // The anchor does not match between "\r" and "\n": the "\n" of a final
    // "\r\n" is read as a piece of its own.
    if (chatForm && end + 2 == markup.size() && markup.substr(end) == "\r\n")
        out.push_back(markup.substr(end + 1));
    return out;
}

AttributedString MarkupParser::attrStringFromMarkup(std::string_view markup, bool isContainImage)
{
    return parse(markup, true, isContainImage);
}

AttributedString MarkupParser::attrStringFromMarkup(std::string_view markup)
{
    return parse(markup, false, false);
}

AttributedString MarkupParser::parse(std::string_view markup, bool chatForm, bool isContainImage)
{
    const Patterns& p = chatForm ? chatPatterns() : plainPatterns();
    AttributedString result;
    const bool dotPlaceholder = chatForm && isContainImage;

    for (std::string_view whole : pieces(markup, chatForm)) {
        // The text, then everything between the first and the second "<".
        size_t lt = whole.find('<');
        std::string_view text = whole.substr(0, lt);
        std::string_view body;
        if (lt != std::string_view::npos) {
            body = whole.substr(lt + 1);
            body = body.substr(0, body.find('<'));
        }

        if (!text.empty()) {
            TextAttributes a;
            a.color = color;
            a.font = Font::named(font, kMarkupFontSize);
            a.strokeColor = strokeColor;
            a.strokeWidth = strokeWidth;
            result.append(chatForm ? escapedString(text) : std::string(text), a);
        }

        if (body.starts_with("font")) {
            const TagValues& values = tagValues(p, chatForm, body);
            for (std::string_view v : values.strokeColor) {
                if (v == "none") {
                    strokeWidth = 0;
                } else {
                    strokeWidth = chatForm ? -2.0f : -3.0f;
                    // A word that names no colour keeps the current one.
                    if (auto c = namedColor(v))
                        strokeColor = *c;
                }
            }
            for (std::string_view v : values.color) {
                if (auto c = namedColor(v))
                    color = *c;
            }
            for (const std::string& v : values.face)
                font = v;
        } else if (body.starts_with("img")) {
            const TagValues& values = tagValues(p, chatForm, body);
            InlineImageEntry entry;
            for (std::string_view v : values.width)
                entry.width = leadingInteger(v);
            for (std::string_view v : values.height)
                entry.height = leadingInteger(v);
            for (const std::string& v : values.src)
                entry.fileName = v;
            entry.location = result.length();

            RunDelegate run;
            run.width = entry.width;
            run.ascent = entry.height;
            run.descent = 0;
            run.tag = entry.fileName;
            TextAttributes a;
            a.runDelegate = run;
            if (dotPlaceholder)
                a.color = Color::clear();
            result.append(dotPlaceholder ? "." : " ", a);
            images.push_back(std::move(entry));
        }
    }

    if (chatForm) {
        TextAttributes closing;
        if (isContainImage)
            closing.color = Color::clear();
        result.append(isContainImage ? "." : " ", closing);
    }
    return result;
}

}
