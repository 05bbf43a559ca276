// Keyword rows and conversation previews. A reused row must lose the inline
// images of its previous text, so the emoji path clears them first.
#include "Classes/widgets/CustomLabel.h"

#include "Classes/widgets/WidgetHooks.h"

#include "platform/ui/Unicode.h"

#include <cstring>

namespace murrex {

using namespace platform::ui;

void CustomLabel::cnv_setUIlabelTextColor(std::optional<Color> textColor, std::optional<Color> keywordColor, std::optional<Font> font)
{
    m_style.set(textColor, keywordColor, font);
}

void CustomLabel::cnv_setUILabelText(std::string_view text, std::string_view keyword)
{
    // Defaults go in first, so a row that never set its colours or font still has a complete
    // style.
    m_style.fillDefaults();
    setAttributedText(keywordAttributedText(text, keyword, m_style));
}

void CustomLabel::cnv_setUILabelText(std::string_view text, std::string_view keyword, bool addEmoji)
{
    if (!addEmoji) {
        cnv_setUILabelText(text, keyword);
        return;
    }
    m_style.fillDefaults();
    std::string shown(text);
    // The limit counts UTF-16 units while substr counts bytes, so it is turned into a byte offset:
    // 40 Chinese characters of one unit and three bytes each are cut after 30, at byte 90.
    if (utf16Length(shown) > kEmojiPreviewLength)
        shown = shown.substr(0, utf8OffsetOfUtf16(shown, kEmojiPreviewLength));

    setAttributedText(AttributedString {});
    // The images are collected before one is removed, because removal changes the subview list
    // this loop walks.
    std::vector<View*> gifs;
    for (const auto& sub : subviews()) {
        if (std::strcmp(sub->className(), "TWGIFImageView") == 0)
            gifs.push_back(sub.get());
    }
    for (View* gif : gifs)
        gif->removeFromSuperview();

    // Without a builder hook the cut text still shows its keyword colour, just no images. The
    // dereferences rely on fillDefaults having left no style field empty.
    if (const auto& build = widgetHooks().buildEmojiText)
        build(shown, *m_style.textColor, std::string(keyword), *m_style.keywordColor, *this, *m_style.font);
    else
        setAttributedText(keywordAttributedText(shown, keyword, m_style));
}

void CustomLabel::cnv_setMultiUILabelText(std::string_view text, const std::vector<size_t>& matchPositions)
{
    m_style.fillDefaults();
    setAttributedText(matchPositionsAttributedText(text, matchPositions, m_style));
}

}
