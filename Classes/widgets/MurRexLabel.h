// The keyword rule on a plain label (the contact rows in search mode).
#pragma once

#include "Classes/widgets/KeywordHighlight.h"

#include "platform/ui/Label.h"

namespace murrex {

// Shows a text with its first keyword match in a separate colour. The style is kept between calls,
// so one styling call serves later texts, but it does not recolour a text already shown.
class MurRexLabel : public platform::ui::Label {
public:
    using Label::Label;
    const char* className() const override { return "MurRexLabel"; }

    void cnv_setUIlabelTextColor(std::optional<platform::ui::Color> textColor, std::optional<platform::ui::Color> keywordColor,
        std::optional<platform::ui::Font> font)
    {
        m_style.set(textColor, keywordColor, font);
    }
    void cnv_setUILabelText(std::string_view text, std::string_view keyword)
    {
        // Fills the stored style itself, not a copy. An unstyled label gets a green keyword, while
        // one styled without a keyword colour already holds white.
        m_style.fillDefaults();
        setAttributedText(keywordAttributedText(text, keyword, m_style));
    }
    const KeywordStyle& keywordStyle() const { return m_style; }

private:
    KeywordStyle m_style;
};

}
