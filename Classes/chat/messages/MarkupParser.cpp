// One pass over the markup: cut into (text, tag) pieces, append each text in
// the current style, let font tags change the style and img tags append a
// placeholder run. Nothing in the markup can stop the parse.
#include "Classes/chat/messages/MarkupParser.h"

#include "platform/foundation/Regex.h"

#include <charconv>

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

// Every match of a value pattern, applied in order: the last one wins.
template<typename Apply>
void eachValue(const Regex& pattern, std::string_view body, Apply apply)
{
    for (const auto& m : pattern.allMatches(body))
        apply(m.group(body));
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

    for (const auto& piece : p.pieces.allMatches(markup)) {
        std::string_view whole = piece.group(markup, 0);
        if (whole.empty())
            continue;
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
            eachValue(p.strokeColor, body, [&](std::string_view v) {
                if (v == "none") {
                    strokeWidth = 0;
                } else {
                    strokeWidth = chatForm ? -2.0f : -3.0f;
                    // A word that names no colour keeps the current one.
                    if (auto c = namedColor(v))
                        strokeColor = *c;
                }
            });
            eachValue(p.color, body, [&](std::string_view v) {
                if (auto c = namedColor(v))
                    color = *c;
            });
            eachValue(p.face, body, [&](std::string_view v) { font = std::string(v); });
        } else if (body.starts_with("img")) {
            InlineImageEntry entry;
            eachValue(p.width, body, [&](std::string_view v) { entry.width = leadingInteger(v); });
            eachValue(p.height, body, [&](std::string_view v) { entry.height = leadingInteger(v); });
            eachValue(p.src, body, [&](std::string_view v) { entry.fileName = std::string(v); });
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
