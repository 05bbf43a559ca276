// Multi-line text with an adjustable line spacing (5 points unless set),
// drawn in black: the help page's answers.
#pragma once

#include "platform/ui/Label.h"

namespace murrex {

class TextLayoutLabel : public platform::ui::Label {
public:
    TextLayoutLabel() = default;
    explicit TextLayoutLabel(platform::ui::Rect frame) : Label(frame) { }
    const char* className() const override { return "TextLayoutLabel"; }

    int64_t linesSpacing() const { return m_linesSpacing; }
    void setLinesSpacing(int64_t spacing) { m_linesSpacing = spacing; setNeedsDisplay(); }
    void draw(platform::ui::GraphicsContext& context) override;

private:
    int64_t m_linesSpacing { 5 };
};

}
