// Label layout: measure with the text engine, centre vertically, draw.
#include "platform/ui/Label.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Text.h"

#include <cmath>

namespace murrex::platform::ui {

Label::Label()
{
    m_style.numberOfLines = 1;
    m_style.lineBreak = LineBreakMode::TruncateTail;
    setUserInteractionEnabled(false);
}

Label::Label(Rect frame)
    : Label()
{
    setFrame(frame);
}

void Label::setText(std::string text)
{
    m_text = std::move(text);
    m_attributed.reset();
    setNeedsDisplay();
}

void Label::setFont(const Font& font) { m_style.font = font; setNeedsDisplay(); }
void Label::setTextColor(const Color& color) { m_style.color = color; setNeedsDisplay(); }
void Label::setTextAlignment(TextAlignment a) { m_style.alignment = a; setNeedsDisplay(); }
void Label::setNumberOfLines(int lines) { m_style.numberOfLines = std::max(0, lines); setNeedsDisplay(); }
void Label::setLineBreakMode(LineBreakMode mode) { m_style.lineBreak = mode; setNeedsDisplay(); }
void Label::setLineSpacing(double spacing) { m_style.lineSpacing = spacing; setNeedsDisplay(); }

void Label::setAttributedText(AttributedString text)
{
    m_text = text.string();
    m_attributed = std::move(text);
    setNeedsDisplay();
}

Font Label::fittedFont() const
{
    if (!m_adjustsFontSize || m_style.numberOfLines != 1 || m_text.empty())
        return m_style.font;
    double width = bounds().width();
    double size = m_style.font.size();
    double minimum = m_minimumFontSize > 0 ? std::min(size, m_minimumFontSize) : size * m_minimumScale;
    while (size > minimum && text::measure(m_text, m_style.font.withSize(size)).width > width)
        size -= 0.5;
    return m_style.font.withSize(std::max(size, minimum));
}

TextStyle Label::style() const
{
    TextStyle s = m_style;
    s.font = fittedFont();
    if (m_highlighted)
        s.color = highlightedTextColor();
    return s;
}

Size Label::sizeThatFits(Size size) const
{
    TextStyle s = m_style;
    double width = m_style.numberOfLines == 1 ? 0 : size.width;
    Size measured = m_attributed ? text::measure(*m_attributed, s, { width, 0 }) : text::measure(m_text, s, { width, 0 });
    return { std::ceil(measured.width), std::ceil(measured.height) };
}

Rect Label::textRect() const
{
    TextStyle s = style();
    Rect b = bounds();
    Size measured = m_attributed ? text::measure(*m_attributed, s, b.size) : text::measure(m_text, s, b.size);
    double h = measured.height;
    // One line stays centred even in a frame lower than its line box, as on
    // the phone: the glyphs fit where the leading does not. Of several lines,
    // those that do not fit are cut at the bottom.
    bool oneLine = s.numberOfLines == 1 || h <= s.font.lineHeight() + s.lineSpacing + 0.5;
    double y = b.y() + (oneLine ? (b.height() - h) / 2 : std::max(0.0, (b.height() - h) / 2));
    if (m_baselineAdjustment != BaselineAdjustment::AlignCenters && s.font.size() < m_style.font.size() && !m_attributed) {
        // Shrunk to fit: place it against where the full-size line would sit.
        TextStyle full = m_style;
        double fullHeight = text::measure(m_text, full, b.size).height;
        double fullTop = b.y() + std::max(0.0, (b.height() - fullHeight) / 2);
        y = m_baselineAdjustment == BaselineAdjustment::None ? fullTop : fullTop + m_style.font.ascender() - s.font.ascender();
    }
    return { b.x(), y, b.width(), h };
}

void Label::draw(GraphicsContext& g)
{
    if (m_text.empty())
        return;
    TextStyle s = style();
    Rect r = textRect();
    g.save();
    g.clip(bounds().inset(-2, 0));
    if (!m_shadowColor.isClear()) {
        TextStyle shadow = s;
        shadow.color = m_shadowColor;
        Rect sr = r.offset(m_shadowOffset.width, m_shadowOffset.height);
        if (m_attributed)
            g.drawText(*m_attributed, sr, shadow);
        else
            g.drawText(m_text, sr, shadow);
    }
    if (m_attributed)
        g.drawText(*m_attributed, r, s);
    else
        g.drawText(m_text, r, s);
    g.restore();
}

std::string Label::textForSearch() const { return m_text.empty() ? View::textForSearch() : m_text; }

std::optional<std::string> Label::linkAt(Point p) const
{
    if (!m_attributed)
        return std::nullopt;
    Rect r = textRect();
    return text::linkAt(*m_attributed, style(), r.width(), p - r.origin);
}

void Label::touchesEnded(const Touches& touches)
{
    if (onLinkTapped && !touches.empty()) {
        if (auto link = linkAt(touches.front()->locationIn(this))) {
            onLinkTapped(*link);
            return;
        }
    }
    View::touchesEnded(touches);
}

}
