// Only the font and the line spacing apply: the label's own colour,
// alignment and line breaks are not part of this layout.
#include "Classes/widgets/TextLayoutLabel.h"

#include "platform/ui/GraphicsContext.h"

namespace murrex {

using namespace platform::ui;

void TextLayoutLabel::draw(GraphicsContext& context)
{
    TextStyle style;
    style.font = font();
    style.color = Color::black();
    style.lineSpacing = double(m_linesSpacing);
    context.save();
    context.clip(bounds());
    context.drawText(text(), Rect(0, 0, bounds().width(), bounds().height()), style);
    context.restore();
}

}
