// Multi-line text editing and measuring.
#include "platform/ui/TextView.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/Text.h"
#include "platform/ui/Unicode.h"

#include "platform/foundation/NotificationCenter.h"

#include <cmath>

namespace murrex::platform::ui {

TextView::TextView()
{
    m_style.font = Font(17);
    m_style.lineBreak = LineBreakMode::WordWrap;
    setBackgroundColor(Color::whiteColor());
}

TextView::TextView(Rect frame)
    : TextView()
{
    setFrame(frame);
}

void TextView::setText(std::string text)
{
    m_text = sanitizedUtf8(text);
    updateContentSize();
}

double TextView::lineHeight() const { return m_style.font.lineHeight(); }

double TextView::contentHeight() const
{
    double width = std::max(1.0, bounds().width() - m_inset.left - m_inset.right);
    // An empty text (or one ending in a newline) still has a line to type on.
    std::string measured = m_text.empty() || m_text.back() == '\n' ? m_text + " " : m_text;
    double h = text::measure(measured, m_style, { width, 0 }).height;
    return std::ceil(h + m_inset.top + m_inset.bottom);
}

Size TextView::sizeThatFits(Size size) const
{
    double width = size.width > 0 ? size.width : bounds().width();
    double inner = std::max(1.0, width - m_inset.left - m_inset.right);
    std::string measured = m_text.empty() || m_text.back() == '\n' ? m_text + " " : m_text;
    double h = text::measure(measured, m_style, { inner, 0 }).height;
    return { width, std::ceil(h + m_inset.top + m_inset.bottom) };
}

void TextView::updateContentSize()
{
    setContentSize({ bounds().width(), contentHeight() });
    setNeedsDisplay();
}

bool TextView::becomeFirstResponder()
{
    if (isFirstResponder())
        return true;
    if (!canBecomeFirstResponder() || (m_delegate && !m_delegate->textViewShouldBeginEditing(*this)))
        return false;
    if (!ScrollView::becomeFirstResponder())
        return false;
    Keyboard::shared().inputDidBegin();
    if (m_delegate)
        m_delegate->textViewDidBeginEditing(*this);
    setNeedsDisplay();
    return true;
}

bool TextView::resignFirstResponder()
{
    if (!isFirstResponder())
        return true;
    if (m_delegate && !m_delegate->textViewShouldEndEditing(*this))
        return false;
    if (!ScrollView::resignFirstResponder())
        return false;
    Keyboard::shared().inputDidEnd();
    if (m_delegate)
        m_delegate->textViewDidEndEditing(*this);
    setNeedsDisplay();
    return true;
}

void TextView::replace(TextRange range, const std::string& replacementIn)
{
    std::string replacement = sanitizedUtf8(replacementIn);
    if (m_delegate && !m_delegate->shouldChangeText(*this, range, replacement))
        return;
    m_text = replaceUtf16Range(m_text, range.location, range.length, replacement);
    updateContentSize();
    // Keep the end (where typing happens) in view.
    Point hi = maximumOffset();
    if (contentOffset().y < hi.y)
        setContentOffset({ contentOffset().x, hi.y });
    if (m_delegate)
        m_delegate->textViewDidChange(*this);
    NotificationCenter::defaultCenter().post(kTextViewTextDidChangeNotification, std::string(m_text));
}

void TextView::insertText(const std::string& text)
{
    if (!m_editable || text.empty())
        return;
    replace({ utf16Length(m_text), 0 }, text);
}

void TextView::deleteBackward()
{
    if (!m_editable || m_text.empty())
        return;
    size_t len = utf16Length(m_text);
    size_t lastLen = len - utf16Length(dropLastCharacter(m_text));
    replace({ len - lastLen, lastLen }, "");
}

bool TextView::canPerformAction(const std::string& action) const
{
    if (action == "copy" || action == "selectAll")
        return !m_text.empty();
    if (action == "paste")
        return m_editable && Pasteboard::general().hasString();
    return false;
}

void TextView::performAction(const std::string& action)
{
    if (action == "copy")
        Pasteboard::general().setString(m_text);
    else if (action == "paste")
        insertText(Pasteboard::general().string());
}

void TextView::draw(GraphicsContext& g)
{
    Rect r(m_inset.left, m_inset.top, bounds().width() - m_inset.left - m_inset.right, contentHeight() - m_inset.top - m_inset.bottom);
    if (m_text.empty() && !m_placeholder.empty()) {
        TextStyle p = m_style;
        p.color = Color::white(0.7);
        g.drawText(m_placeholder, r, p);
    } else {
        g.drawText(m_text, r, m_style);
    }
    ScrollView::draw(g);
}

void TextView::touchesEnded(const Touches& touches)
{
    if (m_editable && !isFirstResponder())
        becomeFirstResponder();
    else
        ScrollView::touchesEnded(touches);
}

}
