// Attributed text as runs over UTF-16 ranges.
#include "platform/ui/AttributedString.h"
#include "platform/ui/Unicode.h"

namespace murrex::platform::ui {

// Builds text whose attributes lie beside it as a list of runs. The bytes are UTF-8 while ranges
// count UTF-16 units, so appendText() grows m_text and m_length together and the append methods go
// through it. Runs are added and not split or merged when they overlap; attributesAt() folds them
// in order when asked. This constructor counts m_length from m_text, which relies on m_text being
// declared first.
AttributedString::AttributedString(std::string text, TextAttributes attributes)
    : m_text(std::move(text))
    , m_length(utf16Length(m_text))
{
    m_runs.push_back({ { 0, length() }, std::move(attributes) });
}

void AttributedString::appendText(std::string_view text)
{
    m_text += text;
    // Counted on from the length so far, unless the new bytes begin inside
    // a character, which they may finish (then the whole is counted anew).
    if (!text.empty() && (static_cast<unsigned char>(text.front()) & 0xC0) == 0x80)
        m_length = utf16Length(m_text);
    else
        m_length += utf16Length(text);
}

void AttributedString::append(const std::string& text, TextAttributes attributes)
{
    // Taken before appendText(), which moves length() past the new text.
    size_t start = length();
    appendText(text);
    m_runs.push_back({ { start, utf16Length(text) }, std::move(attributes) });
}

void AttributedString::append(const AttributedString& other)
{
    size_t start = length();
    appendText(other.m_text);
    for (auto run : other.m_runs) {
        run.range.location += start;
        m_runs.push_back(std::move(run));
    }
    // Zero counts as unset here, so a spacing already chosen outlives the append.
    if (m_lineSpacing == 0)
        m_lineSpacing = other.m_lineSpacing;
}

void AttributedString::appendRunDelegate(RunDelegate run)
{
    TextAttributes a;
    a.runDelegate = std::move(run);
    append(kAttachmentCharacter, std::move(a));
}

void AttributedString::addAttributes(TextRange range, const TextAttributes& attributes)
{
    size_t len = length();
    if (range.location >= len)
        return;
    // The check above keeps this subtraction from wrapping. With 10 units of text, a range at 7 of
    // length 8 is cut to 3.
    range.length = std::min(range.length, len - range.location);
    m_runs.push_back({ range, attributes });
}

TextAttributes AttributedString::attributesAt(size_t index) const
{
    TextAttributes out;
    // Fields merge one by one: a later run replaces what it sets and leaves the rest. An underline
    // holding false is set too, so it turns off an earlier true.
    for (auto& run : m_runs) {
        if (index < run.range.location || index >= run.range.end())
            continue;
        auto& a = run.attributes;
        if (a.font) out.font = a.font;
        if (a.color) out.color = a.color;
        if (a.strokeColor) out.strokeColor = a.strokeColor;
        if (a.strokeWidth) out.strokeWidth = a.strokeWidth;
        if (a.link) out.link = a.link;
        if (a.underline) out.underline = a.underline;
        if (a.kern) out.kern = a.kern;
        if (a.runDelegate) out.runDelegate = a.runDelegate;
    }
    return out;
}

}
