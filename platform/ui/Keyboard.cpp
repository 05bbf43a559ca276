// Keyboard visibility and its notifications.
#include "platform/ui/Keyboard.h"
#include "platform/ui/KeyboardPanel.h"
#include "platform/ui/Responder.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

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

// Above the application's windows, below alerts and the status bar's.
constexpr double kKeyboardWindowLevel = WindowLevel::StatusBar - 1;

void Keyboard::showPanel()
{
    if (!m_window) {
        m_window = make<Window>(frame());
        m_window->setWindowLevel(kKeyboardWindowLevel);
        // The panel takes the touches that land on it, as the phone's
        // keyboard does, so none reach the rows and controls it covers.
        m_panel = make<KeyboardPanel>();
        m_panel->setAutoresizingMask(Autoresizing::FlexibleSize);
        m_window->addSubview(m_panel);
    }
    KeyboardType type = KeyboardType::Default;
    ReturnKeyType returnKey = ReturnKeyType::Default;
    Responder* r = Responder::firstResponder();
    if (auto* input = dynamic_cast<KeyboardInput*>(r)) {
        type = input->keyboardType();
        returnKey = input->returnKeyType();
    }
    m_window->setFrame(frame());
    m_panel->setFrame(m_window->bounds());
    m_panel->setKind(type, returnKey);
    if (!m_window->isOnScreen()) {
        // Shown without taking the key window from the application.
        Window* key = Screen::main().keyWindow();
        m_window->makeKeyAndVisible();
        if (key && key != m_window.get())
            key->makeKey();
    }
}

void Keyboard::hidePanel()
{
    if (m_window)
        m_window->close();
}

void Keyboard::inputDidBegin()
{
    showPanel();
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
        hidePanel();
        Rect begin = frame();
        KeyboardInfo info { begin, begin.offset(0, begin.height()) };
        auto& center = NotificationCenter::defaultCenter();
        center.post(kKeyboardWillHideNotification, info);
        center.post(kKeyboardDidHideNotification, info);
    });
}

}
