// Multi-line text editing and measuring.
#include "platform/ui/TextView.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/Text.h"
#include "platform/ui/Unicode.h"

#include "platform/foundation/NotificationCenter.h"

#include <algorithm>
#include <cmath>

namespace murrex::platform::ui {

// Edits and draws one block of text whose caret and ranges are counted in UTF-16 units while
// m_text itself is UTF-8. Typing, deleting and pasting all end in replace(), which asks the
// delegate, rewrites the text, moves the caret, updates the content size, scrolls and then reports
// the change. Layout questions go to the text:: functions with the same style and the width of
// textBox(), so that caret placement and drawing agree on where lines break. Starting and ending
// editing ask the delegate first and tell it last, with the Keyboard informed in between.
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

// The text is cleaned before it is counted, so the caret index fits what is stored. A text set
// this way is not announced to the delegate or by notification.
void TextView::setText(std::string text)
{
    m_text = sanitizedUtf8(text);
    m_selection = { utf16Length(m_text), 0 };
    updateContentSize();
}

void TextView::setSelectedRange(TextRange range)
{
    // With 5 units of text, {3, 10} becomes {3, 2} and {9, 4} becomes {5, 0}. The location is
    // limited first, so len - range.location cannot wrap below zero.
    size_t len = utf16Length(m_text);
    if (range.location != kTextNotFound) {
        range.location = std::min(range.location, len);
        range.length = std::min(range.length, len - range.location);
    } else {
        range.length = 0;
    }
    // An unchanged range stops here, so a delegate that sets the same selection again from its
    // callback does not loop.
    if (range == m_selection)
        return;
    m_selection = range;
    setNeedsDisplay();
    if (m_delegate)
        m_delegate->textViewDidChangeSelection(*this);
}

Rect TextView::textBox() const
{
    // The width stays at least 1 even when the insets are wider than the view, so the text is not
    // laid out in a zero or negative width.
    return { m_inset.left, m_inset.top, std::max(1.0, bounds().width() - m_inset.left - m_inset.right), contentHeight() - m_inset.top - m_inset.bottom };
}

Rect TextView::caretRect() const
{
    Rect box = textBox();
    // For a selection the caret stands at its end; with no caret it is measured at the end of the
    // text, where typing would append.
    size_t at = m_selection.location == kTextNotFound ? utf16Length(m_text) : m_selection.end();
    Rect r = text::caretRect(m_text, m_style, box.width(), at);
    return { box.x() + r.x(), box.y() + r.y(), 2, r.height() };
}

// Follows the end of the range, not its start, and leaves the offset alone if that line is already
// in view. In a view 100 high at offset 0, a line whose bottom plus inset is 130 moves the offset
// to 30, if maximumOffset() allows it.
void TextView::scrollRangeToVisible(TextRange range)
{
    Rect box = textBox();
    Rect r = text::caretRect(m_text, m_style, box.width(), std::min(range.end(), utf16Length(m_text)));
    double top = box.y() + r.y();
    double bottom = top + r.height() + m_inset.bottom;
    Point offset = contentOffset();
    if (top < offset.y)
        offset.y = std::max(0.0, top - m_inset.top);
    else if (bottom > offset.y + bounds().height())
        offset.y = std::min(maximumOffset().y, bottom - bounds().height());
    if (offset.y != contentOffset().y)
        setContentOffset(offset);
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
    // A width of 0 or less stands for the view's present width. The width is handed back as it
    // came; the height alone follows the text.
    double width = size.width > 0 ? size.width : bounds().width();
    double inner = std::max(1.0, width - m_inset.left - m_inset.right);
    std::string measured = m_text.empty() || m_text.back() == '\n' ? m_text + " " : m_text;
    double h = text::measure(measured, m_style, { inner, 0 }).height;
    return { width, std::ceil(h + m_inset.top + m_inset.bottom) };
}

void TextView::updateContentSize()
{
    setContentSize({ bounds().width(), contentHeight() });
    // A text that got shorter (emptied after sending) is not left scrolled
    // past its end, with the caret above the view's top.
    Point offset = contentOffset();
    Point most = maximumOffset();
    if (offset.y > most.y || offset.x > most.x)
        setContentOffset({ std::min(offset.x, most.x), std::min(offset.y, most.y) });
    setNeedsDisplay();
}

bool TextView::becomeFirstResponder()
{
    // Already editing counts as success, without asking the delegate or telling the keyboard a
    // second time.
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
    // The delegate can refuse before anything has changed, so a refused end leaves editing as it
    // was.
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
    // The delegate sees the cleaned text, the same that would be inserted. Its refusal leaves
    // text, caret and scroll position untouched.
    if (m_delegate && !m_delegate->shouldChangeText(*this, range, replacement))
        return;
    m_text = replaceUtf16Range(m_text, range.location, range.length, replacement);
    // The caret goes behind the new text: replacing {1, 3} of "hello" by "ipp" gives 1 + 3 = 4. A
    // location past the end needs the second limit too: "de" put at 9 in "abc" makes "abcde",
    // min(9, 5) + 2 = 7, then 5.
    m_selection = { std::min(range.location, utf16Length(m_text)) + utf16Length(replacement), 0 };
    m_selection.location = std::min(m_selection.location, utf16Length(m_text));
    updateContentSize();
    // Keep the caret (where typing happens) in view.
    scrollRangeToVisible(m_selection);
    if (m_delegate)
        m_delegate->textViewDidChange(*this);
    NotificationCenter::defaultCenter().post(kTextViewTextDidChangeNotification, std::string(m_text));
}

void TextView::insertText(const std::string& text)
{
    if (!m_editable || text.empty())
        return;
    TextRange at = m_selection;
    // Without a caret the text is appended, as an empty range at the end.
    if (at.location == kTextNotFound || at.location > utf16Length(m_text))
        at = { utf16Length(m_text), 0 };
    replace(at, text);
}

void TextView::deleteBackward()
{
    if (!m_editable || m_text.empty())
        return;
    // With nothing to delete the range comes back empty and the delegate is not asked.
    TextRange range = text::backwardDeletionRange(m_text, m_selection);
    if (range.length > 0)
        replace(range, "");
}

bool TextView::canPerformAction(const std::string& action) const
{
    if (action == "copy" || action == "selectAll")
        return !m_text.empty();
    if (action == "paste")
        return m_editable && Pasteboard::general().hasString();
    return false;
}

// Pasting goes through insertText(), so it replaces the selection, can be refused by the delegate
// and does nothing in a read-only view.
void TextView::performAction(const std::string& action)
{
    if (action == "copy")
        Pasteboard::general().setString(m_text);
    else if (action == "paste")
        insertText(Pasteboard::general().string());
}

std::vector<TextRun> TextView::drawnText() const
{
    if (m_text.empty() && !m_placeholder.empty()) {
        TextStyle p = m_style;
        p.color = Color::white(0.7);
        return { { m_placeholder, p, textBox() } };
    }
    if (m_text.empty())
        return {};
    return { { m_text, m_style, textBox() } };
}

void TextView::draw(GraphicsContext& g)
{
    Rect r = textBox();
    for (const TextRun& run : drawnText())
        g.drawText(run.text, run.rect, run.style);
    if (isFirstResponder() && m_editable && m_selection.location != kTextNotFound) {
        if (m_selection.length > 0) {
            Rect a = text::caretRect(m_text, m_style, r.width(), m_selection.location);
            Rect b = text::caretRect(m_text, m_style, r.width(), m_selection.end());
            // The highlight is painted over the text, so it has to be translucent.
            Color tint = tintColor();
            tint.a = 0.25;
            // Within one line the highlight spans the two caret positions. Over several lines it
            // is one full-width band: with 20-high lines at y 0 and y 40 it is 60 high.
            if (a.y() == b.y())
                g.fillRect(Rect(r.x() + a.x(), r.y() + a.y(), b.x() - a.x(), a.height()), tint);
            else
                g.fillRect(Rect(r.x(), r.y() + a.y(), r.width(), b.maxY() - a.y()), tint);
        } else {
            Rect c = caretRect();
            // A caret at the right edge is pulled back inside: in a view 100 wide, x 99 becomes
            // 98.
            g.fillRect(Rect(std::min(c.x(), bounds().width() - 2), c.y(), 2, c.height()), tintColor());
        }
    }
    ScrollView::draw(g);
}

void TextView::touchesEnded(const Touches& touches)
{
    if (!m_editable) {
        ScrollView::touchesEnded(touches);
        return;
    }
    // The tap that begins editing keeps the caret (at the end after
    // setText); a tap while editing puts it where it landed.
    if (!touches.empty() && isFirstResponder()) {
        Point p = touches.front()->locationIn(this);
        Rect box = textBox();
        // The text engine counts from the corner of the text box, so the box's origin is taken off
        // the tap first.
        setSelectedRange({ text::caretIndexAt(m_text, m_style, box.width(), { p.x - box.x(), p.y - box.y() }), 0 });
    }
    if (!isFirstResponder())
        becomeFirstResponder();
    else
        ScrollView::touchesEnded(touches);
}

}
