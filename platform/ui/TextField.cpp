// One-line text editing at the caret, the way a phone keyboard types.
#include "platform/ui/TextField.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/Text.h"
#include "platform/ui/Unicode.h"

#include "platform/foundation/NotificationCenter.h"

#include <algorithm>

namespace murrex::platform::ui {

namespace {
// Edits one line of text with a caret or selection counted in UTF-16 units. Typing, pasting,
// deleting and cutting all end in replace, which asks the delegate, changes the text and then
// reports it; setText, clear and clearing at the start of editing write the text directly.
// lineAsDrawn works out the text, its slide and the caret together, and both draw and drawnText
// use its result. textRect supplies the room for that line and depends on side views placed by
// layoutSubviews.
constexpr double kClearSize = 19;
constexpr double kPadding = 7;

// A small bullet per character: a dot the size of a letter's body, not of
// the whole line.
std::string masked(const std::string& text)
{
    std::string out;
    // One bullet for each UTF-16 unit, so an index into the real text is also valid in the masked
    // one; caretOffset relies on this. A character made of a surrogate pair shows two bullets.
    for (size_t i = 0, n = utf16Length(text); i < n; ++i)
        out += "•";
    return out;
}

// Room kept right of the caret when the text is scrolled to show it.
constexpr double kCaretRoom = 4;

// How far text WIDTH wide, its caret BEFORE from its start, slides left in
// a field ROOM wide: 0 when it fits.
double scrollFor(double width, double room, double before)
{
    double overflow = width - room;
    if (overflow <= 0)
        return 0;
    // Text 300 wide in a room of 200 with the caret at its end slides by 104, which puts the caret
    // at 196. With the caret at 50 the value is negative and clamps to 0, showing the start.
    return std::clamp(before - room + kCaretRoom, 0.0, overflow + kCaretRoom);
}
}

TextField::TextField()
{
    m_style.font = Font(17);
    m_style.numberOfLines = 1;
    m_style.lineBreak = LineBreakMode::TruncateTail;
}

TextField::TextField(Rect frame)
    : TextField()
{
    setFrame(frame);
}

// Setting text from code puts the caret at the end and does not ask the delegate, send
// EditingChanged or post the notification.
void TextField::setText(std::string text)
{
    m_text = sanitizedUtf8(text);
    m_selection = { utf16Length(m_text), 0 };
    setNeedsDisplay();
}

void TextField::setSelectedRange(TextRange range)
{
    size_t len = utf16Length(m_text);
    if (range.location != kTextNotFound) {
        // The location is clamped first because the room for the length depends on it. In a text
        // of 5 units, location 3 with length 10 becomes 3 and 2. A location of kTextNotFound is
        // kept and is read elsewhere as a caret at the end.
        range.location = std::min(range.location, len);
        range.length = std::min(range.length, len - range.location);
    } else {
        range.length = 0;
    }
    m_selection = range;
    setNeedsDisplay();
}

std::string TextField::shownText() const
{
    return m_secure ? masked(m_text) : m_text;
}

void TextField::setLeftView(Ref<View> view, TextFieldViewMode mode)
{
    if (m_leftView)
        m_leftView->removeFromSuperview();
    m_leftView = std::move(view);
    m_leftMode = mode;
    if (m_leftView)
        addSubview(m_leftView);
    setNeedsLayout();
}

void TextField::setRightView(Ref<View> view, TextFieldViewMode mode)
{
    if (m_rightView)
        m_rightView->removeFromSuperview();
    m_rightView = std::move(view);
    m_rightMode = mode;
    if (m_rightView)
        addSubview(m_rightView);
    setNeedsLayout();
}

// A field that already has focus returns at once, so the callbacks are not repeated. The delegate
// can refuse before any state changes, and the keyboard is told only after the base class has
// accepted.
bool TextField::becomeFirstResponder()
{
    if (isFirstResponder())
        return true;
    if (!canBecomeFirstResponder() || (m_delegate && !m_delegate->textFieldShouldBeginEditing(*this)))
        return false;
    if (!Control::becomeFirstResponder())
        return false;
    // Cleared before the delegate hears that editing began, so it finds the field empty. No
    // EditingChanged is sent for this.
    if (m_clearsOnBegin) {
        m_text.clear();
        m_selection = {};
    }
    Keyboard::shared().inputDidBegin();
    if (m_delegate)
        m_delegate->textFieldDidBeginEditing(*this);
    sendActions(ControlEvent::EditingDidBegin);
    setNeedsDisplay();
    // Side views may be shown only while editing or only outside it, so a change of focus needs a
    // layout.
    setNeedsLayout();
    return true;
}

// Mirrors becomeFirstResponder. If the delegate refuses, the field keeps its focus and the
// keyboard is not told of an end.
bool TextField::resignFirstResponder()
{
    if (!isFirstResponder())
        return true;
    if (m_delegate && !m_delegate->textFieldShouldEndEditing(*this))
        return false;
    if (!Control::resignFirstResponder())
        return false;
    Keyboard::shared().inputDidEnd();
    if (m_delegate)
        m_delegate->textFieldDidEndEditing(*this);
    sendActions(ControlEvent::EditingDidEnd);
    setNeedsDisplay();
    setNeedsLayout();
    return true;
}

// The delegate is given the cleaned replacement, the very string that would be inserted, and its
// refusal leaves text and caret untouched.
void TextField::replace(TextRange range, const std::string& replacementIn)
{
    std::string replacement = sanitizedUtf8(replacementIn);
    if (m_delegate && !m_delegate->shouldChangeCharacters(*this, range, replacement))
        return;
    m_text = replaceUtf16Range(m_text, range.location, range.length, replacement);
    // The caret lands after the inserted text: in "hello", replacing 3 units from 1 with "ey"
    // gives "heyo" and a caret at 3.
    m_selection = { std::min(range.location + utf16Length(replacement), utf16Length(m_text)), 0 };
    setNeedsDisplay();
    // Sent after both text and selection are updated, so handlers read the new state.
    sendActions(ControlEvent::EditingChanged);
    NotificationCenter::defaultCenter().post(kTextFieldTextDidChangeNotification, std::string(m_text));
}

void TextField::insertText(const std::string& text)
{
    // Lines typed at once: each newline is a press of the return key.
    size_t start = 0;
    // start may equal the size after a final newline; that last round finds an empty part and ends
    // the loop. No newline reaches the text.
    while (start <= text.size()) {
        size_t nl = text.find('\n', start);
        std::string part = text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
        if (!part.empty()) {
            // Read anew for every part, since the previous part or a return handler may have moved
            // the caret.
            TextRange at = m_selection;
            if (at.location == kTextNotFound || at.location > utf16Length(m_text))
                at = { utf16Length(m_text), 0 };
            replace(at, part);
        }
        if (nl == std::string::npos)
            break;
        // Keeps the field alive through the calls below, in which a handler may drop it.
        auto keep = ref();
        bool ok = !m_delegate || m_delegate->textFieldShouldReturn(*this);
        if (ok)
            sendActions(ControlEvent::EditingDidEndOnExit);
        start = nl + 1;
    }
}

void TextField::deleteBackward()
{
    if (m_text.empty())
        return;
    // Returns the whole selection, or the character before the caret. With the caret at the start
    // the length is 0 and the delegate is not asked.
    TextRange range = text::backwardDeletionRange(m_text, m_selection);
    if (range.length > 0)
        replace(range, "");
}

// Has its own delegate question and does not pass through replace, so it reports the change
// itself.
void TextField::clear()
{
    if (m_delegate && !m_delegate->textFieldShouldClear(*this))
        return;
    m_text.clear();
    m_selection = {};
    setNeedsDisplay();
    sendActions(ControlEvent::EditingChanged);
    NotificationCenter::defaultCenter().post(kTextFieldTextDidChangeNotification, std::string());
}

bool TextField::canPerformAction(const std::string& action) const
{
    if (action == "copy" || action == "cut")
        return !m_text.empty() && !m_secure;
    if (action == "paste")
        return Pasteboard::general().hasString();
    if (action == "selectAll")
        return !m_text.empty();
    return false;
}

void TextField::performAction(const std::string& action)
{
    if (action == "copy" && !m_secure)
        Pasteboard::general().setString(m_text);
    else if (action == "cut" && !m_secure) {
        // Copied before the removal. The delegate may still refuse the removal in replace, and
        // then the text stays while the pasteboard already holds it.
        Pasteboard::general().setString(m_text);
        replace({ 0, utf16Length(m_text) }, "");
    } else if (action == "paste")
        insertText(Pasteboard::general().string());
}

bool TextField::showsClearButton() const
{
    if (m_text.empty())
        return false;
    switch (m_clearMode) {
    case TextFieldViewMode::Always: return true;
    case TextFieldViewMode::WhileEditing: return isEditing();
    case TextFieldViewMode::UnlessEditing: return !isEditing();
    case TextFieldViewMode::Never: return false;
    }
    return false;
}

double TextField::caretOffset(const std::string& shown) const
{
    // With no text the shown string may be the placeholder, which must not move the caret.
    if (m_text.empty())
        return 0;
    // With a selection the caret stands at its end. The index comes from the real text but is
    // applied to the shown one.
    size_t at = m_selection.location == kTextNotFound ? utf16Length(m_text) : m_selection.end();
    return text::measure(shown.substr(0, utf8OffsetOfUtf16(shown, at)), m_style.font).width;
}

double TextField::textScroll() const
{
    if (!isEditing() || m_text.empty())
        return 0;
    std::string shown = shownText();
    return scrollFor(text::measure(shown, m_style.font).width, textRect().width(), caretOffset(shown));
}

TextField::Line TextField::lineAsDrawn() const
{
    Rect r = textRect();
    bool empty = m_text.empty();
    TextStyle style = m_style;
    if (empty)
        style.color = m_placeholderColor;
    std::string shown = empty ? m_placeholder : shownText();
    Size s = text::measure(shown, style.font);
    if (shown.empty())
        s.height = style.font.lineHeight(); // the caret's line
    // Centred in the text's own rect, which a subclass may put on a line of
    // its own (a token field's second row).
    Rect line(r.x(), r.midY() - s.height / 2, r.width(), s.height);
    // Where the caret stands, and how far the text slides to show it:
    // measured once a frame, on the text drawn.
    const double before = isEditing() ? caretOffset(shown) : 0;
    // Text slides only while it is edited. Outside editing the usual style applies, with its tail
    // truncated.
    const double scroll = isEditing() && !empty ? scrollFor(s.width, r.width(), before) : 0;
    Line out { { shown, style, line, r }, line, r.x() };
    if (empty && isEditing() && style.alignment != TextAlignment::Center && style.alignment != TextAlignment::Right) {
        // While the field is edited and empty the caret stands at the text's
        // start: the placeholder moves over by the caret's room rather than
        // lying under it.
        out.run.rect = Rect(line.x() + kCaretRoom, line.y(), std::max(0.0, line.width() - kCaretRoom), line.height());
    } else if (isEditing() && !empty && s.width > r.width()) {
        // Text wider than the field, being edited, slides left under the
        // field's edge, whole, as far as the caret needs.
        out.run.style.alignment = TextAlignment::Left;
        // Tail truncation would put an ellipsis where the user is typing; here the clip rectangle
        // cuts the text off instead.
        out.run.style.lineBreak = LineBreakMode::Clip;
        out.run.rect = Rect(r.x() - scroll, line.y(), s.width + 1, line.height());
    }
    // Text that fits follows its alignment, so the caret counts from where the text starts: 100
    // wide, centred in a room from 0 to 200, it starts at 50, and a caret at its end stands at
    // 150. Wider text falls through to the last case, which takes off the slide.
    if (!empty && style.alignment == TextAlignment::Center && s.width <= r.width())
        out.caretX = r.midX() - s.width / 2 + before;
    else if (!empty && style.alignment == TextAlignment::Right && s.width <= r.width())
        out.caretX = r.maxX() - s.width + before;
    else if (!empty)
        out.caretX = r.x() + std::min(before - scroll, r.width() - 2);
    return out;
}

// Gives the same run that draw paints, so a secure field yields bullets and an empty one its
// placeholder.
std::vector<TextRun> TextField::drawnText() const
{
    Line l = lineAsDrawn();
    if (l.run.text.empty())
        return {};
    return { l.run };
}

Rect TextField::textRect() const
{
    Rect b = bounds();
    double left = m_borderStyle == TextBorderStyle::None ? 0 : kPadding;
    double right = b.width() - left;
    auto shows = [&](TextFieldViewMode m) {
        return m == TextFieldViewMode::Always || (m == TextFieldViewMode::WhileEditing && isEditing()) || (m == TextFieldViewMode::UnlessEditing && !isEditing());
    };
    // A visible side view replaces the padding on its side. Its frame is read as it stands, so the
    // result is right only once layoutSubviews has placed it.
    if (m_leftView && shows(m_leftMode))
        left = m_leftView->frame().maxX();
    if (m_rightView && shows(m_rightMode))
        right = m_rightView->frame().minX();
    // In a bordered field 200 wide the text runs from 7 to 193; the clear button takes 25, leaving
    // it to end at 168. draw then puts the circle from 171 to 190.
    if (showsClearButton())
        right -= kClearSize + 6;
    return { left, b.y(), std::max(0.0, right - left), b.height() };
}

void TextField::layoutSubviews()
{
    Rect b = bounds();
    auto shows = [&](TextFieldViewMode m) {
        return m == TextFieldViewMode::Always || (m == TextFieldViewMode::WhileEditing && isEditing()) || (m == TextFieldViewMode::UnlessEditing && !isEditing());
    };
    if (m_leftView) {
        Rect f = m_leftView->frame();
        // Side views keep their own size and are centred vertically. They are hidden, not removed,
        // so that they can come back when editing starts or ends.
        m_leftView->setFrame(Rect(0, (b.height() - f.height()) / 2, f.width(), f.height()));
        m_leftView->setHidden(!shows(m_leftMode));
    }
    if (m_rightView) {
        Rect f = m_rightView->frame();
        m_rightView->setFrame(Rect(b.width() - f.width(), (b.height() - f.height()) / 2, f.width(), f.height()));
        m_rightView->setHidden(!shows(m_rightMode));
    }
}

void TextField::draw(GraphicsContext& g)
{
    Rect b = bounds();
    if (m_background)
        g.drawImage(m_background, b);
    switch (m_borderStyle) {
    case TextBorderStyle::RoundedRect:
        g.fillRoundedRect(b, 5, Color::whiteColor());
        // The half point inset keeps the one point stroke inside the bounds.
        g.strokeRoundedRect(b.inset(0.5, 0.5), 5, Color::white(0.8), 1);
        break;
    case TextBorderStyle::Line:
    case TextBorderStyle::Bezel:
        g.setStrokeColor(Color::white(0.4));
        g.strokeRect(b.inset(0.5, 0.5));
        break;
    case TextBorderStyle::None:
        break;
    }
    Rect r = textRect();
    Line l = lineAsDrawn();
    g.save();
    // lineAsDrawn fills in the clip in every case, so it can be read directly. It hides text that
    // has slid past the field's edge.
    g.clip(*l.run.clip);
    g.drawText(l.run.text, l.run.rect, l.run.style);
    if (isEditing())
        g.fillRect(Rect(l.caretX + 1, l.line.y(), 2, l.line.height()), tintColor());
    // The clip must end before the clear button is drawn, because that button lies to the right of
    // the text rectangle.
    g.restore();
    if (showsClearButton()) {
        Rect c(r.maxX() + 3, b.midY() - kClearSize / 2, kClearSize, kClearSize);
        g.fillEllipse(c, Color::white(0.75));
        g.drawLine({ c.x() + 6, c.y() + 6 }, { c.maxX() - 6, c.maxY() - 6 }, Color::whiteColor(), 1.5);
        g.drawLine({ c.maxX() - 6, c.y() + 6 }, { c.x() + 6, c.maxY() - 6 }, Color::whiteColor(), 1.5);
    }
}

void TextField::touchesEnded(const Touches& touches)
{
    // Read before the base class runs, since the actions it sends could change the focus.
    bool wasEditing = isEditing();
    Control::touchesEnded(touches);
    if (touches.empty() || !isEnabled())
        return;
    Point p = touches.front()->locationIn(this);
    // The tap area starts at the end of the text, a little wider than the circle. It is tested
    // before focusing, so clearing an unfocused field does not start editing.
    if (showsClearButton() && p.x >= textRect().maxX()) {
        clear();
        return;
    }
    // A tap focuses the field and leaves its caret where it was (at the end
    // after setText); the caret moves by setSelectedRange.
    if (!wasEditing && bounds().contains(p))
        becomeFirstResponder();
}

// Secure text is not given out; such a field answers with its placeholder, or with the
// accessibility label if that is empty.
std::string TextField::textForSearch() const
{
    if (!m_text.empty() && !m_secure)
        return m_text;
    if (!m_placeholder.empty())
        return m_placeholder;
    return accessibilityLabel();
}

}
