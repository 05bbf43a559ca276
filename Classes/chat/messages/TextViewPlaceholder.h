// The hint that lies over the chat's growing text input: it shows the
// traceless-mode hint, turns a horizontal slide of more than 10 points into
// a left or right slide report, a tap into focusing the input, and a long
// press into the paste menu. It only reports; the input and the chat screen
// decide.
#pragma once

#include "platform/ui/Label.h"
#include "platform/ui/View.h"

#include <string>

namespace murrex {

class TextViewPlaceholder;

class TextViewPlaceholderDelegate {
public:
    virtual ~TextViewPlaceholderDelegate() = default;
    virtual void LeftSlidingTextViewPlaceholder(TextViewPlaceholder&) = 0;
    virtual void RightSlidingTextViewPlaceholder(TextViewPlaceholder&) = 0;
    // True when the input already had the keyboard focus.
    virtual bool clickSlidingTextViewPlaceholder(TextViewPlaceholder&) = 0;
};

class TextViewPlaceholder : public platform::ui::View {
public:
    explicit TextViewPlaceholder(platform::ui::Rect frame);
    const char* className() const override { return "TextViewPlaceholder"; }

    platform::ui::Label* placeHolderLabel() const { return m_label.get(); }
    void setPlaceHolderText(const std::string& text);
    TextViewPlaceholderDelegate* delegate() const { return m_delegate; }
    void setDelegate(TextViewPlaceholderDelegate* d) { m_delegate = d; }

    void touchesBegan(const platform::ui::Touches& touches) override;
    void touchesMoved(const platform::ui::Touches& touches) override;
    void touchesEnded(const platform::ui::Touches& touches) override;
    bool canBecomeFirstResponder() const override { return false; }
    bool canPerformAction(const std::string&) const override { return true; }
    void performAction(const std::string& action) override;

    // The paste menu over the input.
    void showMenu();
    void longPressEvent();

    static constexpr const char* kTracelessHint = "无痕模式(滑动切换模式)";

private:
    platform::ui::Ref<platform::ui::Label> m_label;
    platform::ui::Point m_startPoint;
    platform::ui::Point m_endPoint;
    TextViewPlaceholderDelegate* m_delegate { nullptr };
};

}
