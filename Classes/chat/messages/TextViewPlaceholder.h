// The hint over the chat input in traceless mode: a horizontal swipe asks
// for the other mode, a tap focuses the input (a second tap offers a paste
// menu). It only reports to the input.
#pragma once

#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

namespace murrex {

class TextViewPlaceholder;

class TextViewPlaceholderDelegate {
public:
    virtual ~TextViewPlaceholderDelegate() = default;
    virtual void LeftSlidingTextViewPlaceholder(TextViewPlaceholder&) = 0;
    virtual void RightSlidingTextViewPlaceholder(TextViewPlaceholder&) = 0;
    // True when the input already had the focus.
    virtual bool clickSlidingTextViewPlaceholder(TextViewPlaceholder&) = 0;
};

class TextViewPlaceholder : public platform::ui::View, public platform::ui::GestureRecognizerDelegate {
public:
    explicit TextViewPlaceholder(platform::ui::Rect frame);
    const char* className() const override { return "TextViewPlaceholder"; }

    void setPlaceHolderText(const std::string& text) { m_label->setText(text); }
    platform::ui::Label* placeHolderLabel() const { return m_label.get(); }
    TextViewPlaceholderDelegate* delegate() const { return m_delegate; }
    void setDelegate(TextViewPlaceholderDelegate* d) { m_delegate = d; }

    void longPressEvent(platform::ui::GestureRecognizer& recognizer);
    void showMenu();
    bool menuShown() const { return m_menuShown; }

    bool canBecomeFirstResponder() const override { return true; }
    bool canPerformAction(const std::string&) const override { return true; }
    void performAction(const std::string& action) override;
    void touchesBegan(const platform::ui::Touches& touches) override;
    void touchesMoved(const platform::ui::Touches& touches) override;
    void touchesEnded(const platform::ui::Touches& touches) override;
    bool shouldRecognizeSimultaneously(platform::ui::GestureRecognizer&, platform::ui::GestureRecognizer&) override { return true; }

    // The swipe rule on a finished touch: +1 right, -1 left, 0 a tap.
    static int swipeDirection(double dx) { return dx > 10 ? 1 : dx < -10 ? -1 : 0; }

private:
    platform::ui::Ref<platform::ui::Label> m_label;
    TextViewPlaceholderDelegate* m_delegate { nullptr };
    platform::ui::Point m_start, m_end;
    bool m_menuShown { false };
};

}
