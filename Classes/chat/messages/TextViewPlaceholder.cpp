// The slide-to-switch hint over the chat input.
#include "Classes/chat/messages/TextViewPlaceholder.h"

#include "platform/foundation/Log.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/MenuController.h"
#include "platform/ui/Touch.h"

namespace murrex {

using namespace platform::ui;

namespace {
constexpr double kSlide = 10;
}

TextViewPlaceholder::TextViewPlaceholder(Rect frame)
    : View(frame)
{
    setBackgroundColor(Color::clear());
    m_label = make<Label>(Rect(10, 0, frame.width() - 10, frame.height()));
    m_label->setTextColor(Color::lightGray());
    m_label->setFont(Font(16));
    m_label->setBackgroundColor(Color::clear());
    m_label->setText(kTracelessHint);
    addSubview(m_label);
    addGestureRecognizer(make<LongPressGestureRecognizer>([this](GestureRecognizer& g) {
        if (g.state() == GestureState::Began)
            longPressEvent();
    }));
}

void TextViewPlaceholder::setPlaceHolderText(const std::string& text) { m_label->setText(text); }

void TextViewPlaceholder::touchesBegan(const Touches& touches)
{
    if (touches.empty())
        return;
    m_startPoint = m_endPoint = touches.front()->locationIn(this);
}

void TextViewPlaceholder::touchesMoved(const Touches& touches)
{
    if (!touches.empty())
        m_endPoint = touches.front()->locationIn(this);
}

void TextViewPlaceholder::touchesEnded(const Touches& touches)
{
    if (!touches.empty())
        m_endPoint = touches.front()->locationIn(this);
    if (!m_delegate)
        return;
    double dx = m_endPoint.x - m_startPoint.x;
    if (dx > kSlide)
        m_delegate->RightSlidingTextViewPlaceholder(*this);
    else if (-dx > kSlide)
        m_delegate->LeftSlidingTextViewPlaceholder(*this);
    else if (m_delegate->clickSlidingTextViewPlaceholder(*this))
        showMenu();
}

void TextViewPlaceholder::longPressEvent()
{
    if (m_delegate)
        m_delegate->clickSlidingTextViewPlaceholder(*this);
    showMenu();
}

void TextViewPlaceholder::showMenu()
{
    auto& menu = MenuController::shared();
    menu.setMenuVisible(false);
    menu.setMenuItems({ { "粘帖", "menuItem1Action" } });
    if (superview())
        menu.setTargetRect(Rect(8, 6, 10, 10), superview());
    menu.setMenuVisible(true, true);
}

void TextViewPlaceholder::performAction(const std::string& action)
{
    if (action == "menuItem1Action")
        platform::logDebug("TextViewPlaceholder", "menuItem1Action");
}

}
