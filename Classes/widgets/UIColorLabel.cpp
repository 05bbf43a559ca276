// The fragment is repainted by drawing the whole text a second time inside
// a clip of the fragment's columns, 1.03 points narrower so the next
// character's edge keeps the text colour.
#include "Classes/widgets/UIColorLabel.h"

#include "Classes/widgets/KeywordHighlight.h"

#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Text.h"

namespace murrex {

using namespace platform::ui;

std::optional<Rect> UIColorLabel::fragmentClip() const
{
    if (m_frText.empty())
        return std::nullopt;
    const size_t at = text().find(m_frText);
    if (at == std::string::npos)
        return std::nullopt;
    const double x = textX(bounds().width(), text::measure(text(), font()).width);
    const double prefix = text::measure(std::string_view(text()).substr(0, at), font()).width;
    const double width = text::measure(m_frText, font()).width;
    return Rect(x + prefix, 0, width - 1.03, bounds().height());
}

void UIColorLabel::draw(GraphicsContext& context)
{
    const Size size = text::measure(text(), font());
    const double x = textX(bounds().width(), size.width);
    const double y = (bounds().height() - size.height) / 2;
    TextStyle style;
    style.font = font();
    style.color = textColor();
    style.numberOfLines = 1;
    const Rect where(x, y, size.width + 1, size.height);
    context.drawText(text(), where, style);
    if (auto clip = fragmentClip()) {
        context.save();
        context.clip(*clip);
        style.color = keywordHighlightGreen();
        context.drawText(text(), where, style);
        context.restore();
    }
}

}
