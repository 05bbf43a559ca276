// The on-screen keyboard: it shows while a text input is first responder
// and announces itself with notifications whose object is a KeyboardInfo.
// While it shows, a KeyboardPanel is drawn where it stands (a window of
// its own above the application's, taking no touches).
#pragma once

#include "platform/ui/Animator.h"
#include "platform/ui/Forward.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/KeyboardKinds.h"

#include <string>

namespace murrex::platform::ui {

inline constexpr const char* kKeyboardWillShowNotification = "KeyboardWillShow";
inline constexpr const char* kKeyboardDidShowNotification = "KeyboardDidShow";
inline constexpr const char* kKeyboardWillHideNotification = "KeyboardWillHide";
inline constexpr const char* kKeyboardDidHideNotification = "KeyboardDidHide";
inline constexpr const char* kTextFieldTextDidChangeNotification = "TextFieldTextDidChange";
inline constexpr const char* kTextViewTextDidChangeNotification = "TextViewTextDidChange";

// A text input the keyboard serves: the keys it asks for. The keyboard
// shows those of the first responder when it is one.
class KeyboardInput {
public:
    virtual ~KeyboardInput() = default;
    virtual KeyboardType keyboardType() const = 0;
    virtual ReturnKeyType returnKeyType() const = 0;
};

struct KeyboardInfo {
    Rect beginFrame;
    Rect endFrame;
    double duration { 0.25 };
    AnimationCurve curve { AnimationCurve::EaseInOut };
};

class Keyboard {
public:
    static Keyboard& shared();
    bool isVisible() const { return m_visible; }
    // Where the keyboard is (or would be) on screen.
    Rect frame() const;
    double height() const { return 216; }
    // The primary language of the active input mode ("zh-Hans" for the
    // simplified-Chinese keyboard, the phone's default here).
    const std::string& primaryLanguage() const { return m_primaryLanguage; }
    void setPrimaryLanguage(std::string language) { m_primaryLanguage = std::move(language); }

    // Called by text inputs as they gain and lose first responder.
    void inputDidBegin();
    void inputDidEnd();

    // The window that draws the keys while the keyboard shows.
    Window* panelWindow() const { return m_window.get(); }

private:
    void showPanel();
    void hidePanel();

    bool m_visible { false };
    std::string m_primaryLanguage { "zh-Hans" };
    Ref<Window> m_window;
    Ref<KeyboardPanel> m_panel;
};

}
