// A label for list rows: one text colour, one keyword colour and a font,
// with the first case-insensitive keyword match or single characters at
// given positions in the keyword colour; optionally with emoji images.
#pragma once

#include "Classes/widgets/KeywordHighlight.h"

#include "platform/ui/Label.h"

namespace murrex {

class CustomLabel : public platform::ui::Label {
public:
    using Label::Label;
    const char* className() const override { return "CustomLabel"; }

    void cnv_setUIlabelTextColor(std::optional<platform::ui::Color> textColor, std::optional<platform::ui::Color> keywordColor,
        std::optional<platform::ui::Font> font);
    void cnv_setUILabelText(std::string_view text, std::string_view keyword);
    // With emoji: the text is cut to 30 UTF-16 units (a conversation
    // preview) and handed to the chat markup builder for inline images.
    void cnv_setUILabelText(std::string_view text, std::string_view keyword, bool addEmoji);
    void cnv_setMultiUILabelText(std::string_view text, const std::vector<size_t>& matchPositions);

    const KeywordStyle& keywordStyle() const { return m_style; }
    void set_strColor(const platform::ui::Color& c) { m_style.textColor = c; }
    void set_keyColor(const platform::ui::Color& c) { m_style.keywordColor = c; }
    void set_font(const platform::ui::Font& f) { m_style.font = f; }

    static constexpr size_t kEmojiPreviewLength = 30;

private:
    KeywordStyle m_style;
};

}
