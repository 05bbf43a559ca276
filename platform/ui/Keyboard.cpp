// Keyboard visibility and its notifications.
#include "platform/ui/Keyboard.h"
#include "platform/ui/Responder.h"
#include "platform/ui/Screen.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"

namespace murrex::platform::ui {

Keyboard& Keyboard::shared()
{
    static Keyboard keyboard;
    return keyboard;
}

Rect Keyboard::frame() const
{
    Rect s = Screen::main().bounds();
    return { 0, s.height() - height(), s.width(), height() };
}

void Keyboard::inputDidBegin()
{
    if (m_visible)
        return;
    m_visible = true;
    Rect end = frame();
    KeyboardInfo info { end.offset(0, end.height()), end };
    auto& center = NotificationCenter::defaultCenter();
    center.post(kKeyboardWillShowNotification, info);
    center.post(kKeyboardDidShowNotification, info);
}

void Keyboard::inputDidEnd()
{
    if (!m_visible)
        return;
    // Focus moving from one field to the next keeps the keyboard up: only
    // hide when nothing took first responder by the end of this turn.
    RunLoop::main().post([this] {
        if (!m_visible || Responder::firstResponder())
            return;
        m_visible = false;
        Rect begin = frame();
        KeyboardInfo info { begin, begin.offset(0, begin.height()) };
        auto& center = NotificationCenter::defaultCenter();
        center.post(kKeyboardWillHideNotification, info);
        center.post(kKeyboardDidHideNotification, info);
    });
}

}
