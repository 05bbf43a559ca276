/*
 * Shows the hint label and turns finished touches into delegate calls. A touch is judged only when
 * it ends, by the horizontal distance between its first and last point: a swipe goes to one of the
 * two sliding callbacks, and the rest counts as a tap. A tap or a long press also reports a click
 * and can open the paste menu.
 */
#include "Classes/chat/messages/TextViewPlaceholder.h"

#include "platform/foundation/Log.h"
#include "platform/ui/MenuController.h"
#include "platform/ui/Touch.h"

namespace murrex {

using namespace platform::ui;

TextViewPlaceholder::TextViewPlaceholder(Rect frame) : View(frame)
{
    setBackgroundColor(Color::clear());
    m_label = make<Label>(Rect { 10, 0, frame.width() - 10, frame.height() });
    m_label->setTextColor(Color::hex(0x757575));
    m_label->setFont(Font::named("Helvetica", 16));
    m_label->setBackgroundColor(Color::clear());
    m_label->setText("无痕模式(滑动切换模式)");
    addSubview(m_label);
    auto press = make<LongPressGestureRecognizer>([this](GestureRecognizer& r) { longPressEvent(r); });
    press->setDelegate(this);
    addGestureRecognizer(press);
}

void TextViewPlaceholder::touchesBegan(const Touches& touches)
{
    // Both points are set, so a touch that never moves has distance 0 and ends as a tap.
    if (!touches.empty())
        m_start = m_end = touches.front()->locationIn(this);
}

void TextViewPlaceholder::touchesMoved(const Touches& touches)
{
    if (!touches.empty())
        m_end = touches.front()->locationIn(this);
}

void TextViewPlaceholder::touchesEnded(const Touches& touches)
{
    if (!touches.empty())
        m_end = touches.front()->locationIn(this);
    if (!m_delegate)
        return;
    // A distance of exactly 10 is still a tap, 11 is a swipe to the right. Vertical movement is
    // ignored.
    switch (swipeDirection(m_end.x - m_start.x)) {
    case 1:
        m_delegate->RightSlidingTextViewPlaceholder(*this);
        break;
    case -1:
        m_delegate->LeftSlidingTextViewPlaceholder(*this);
        break;
    default:
        if (m_delegate->clickSlidingTextViewPlaceholder(*this))
            showMenu();
        break;
    }
}

void TextViewPlaceholder::longPressEvent(GestureRecognizer& recognizer)
{
    // The recognizer reports several states for one press; acting on the first only keeps the menu
    // from opening again.
    if (recognizer.state() != GestureState::Began)
        return;
    becomeFirstResponder();
    // Unlike a tap, a long press ignores the answer and shows the menu even when the input had no
    // focus before.
    if (m_delegate)
        m_delegate->clickSlidingTextViewPlaceholder(*this);
    showMenu();
}

void TextViewPlaceholder::showMenu()
{
    auto& menu = MenuController::shared();
    menu.setMenuVisible(false);
    menu.setMenuItems({ { "粘帖", "menuItem1Action" } });
    menu.setTargetRect({ 8, 6, 10, 10 }, superview() ? superview() : this);
    menu.setMenuVisible(true, true);
    m_menuShown = true;
}

void TextViewPlaceholder::performAction(const std::string& action)
{
    // The paste item pastes nothing: the input takes text from the keyboard.
    if (action == "menuItem1Action")
        platform::logDebug("ui", "menuItem1Action");
}

}
