// The one-field editor of a profile text (the signature): a text view of
// at most 50 characters, each emoji code counting as one, a counter of
// what is left and "修改" to take the text. In mode 1 the edited text goes
// back to the screen that opened the editor; nothing is sent from here.
#pragma once

#include "platform/ui/TextView.h"
#include "platform/ui/ViewController.h"

#include <functional>
#include <string>

namespace murrex {

class NavigationBar2;

class ModifyNameCardView : public platform::ui::ViewController, private platform::ui::TextViewDelegate {
public:
    static constexpr int kLimit = 50;

    ModifyNameCardView();

    // Characters of a text, a whole emoji code ("[/微笑]") counting as one.
    static int stringElementCount(const std::string& text);

    void set_initVal(std::string text) { m_initVal = std::move(text); }
    const std::string& initVal() const { return m_initVal; }
    void setCallFrom(int mode) { m_callFrom = mode; }
    // Mode 1: a changed text, handed back when "修改" is tapped.
    std::function<void(const std::string&)> signModifyReturnString;

    void onModifyButton();
    void onGoBack();
    platform::ui::TextView* textView() const { return m_textView.get(); }
    platform::ui::Label* counter() const { return m_numLabel.get(); }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

private:
    void textViewDidChange(platform::ui::TextView&) override;
    void updateCounter();

    std::string m_initVal;
    std::string m_accepted; // the text last within the limit
    int m_callFrom { 1 };
    platform::ui::Ref<platform::ui::TextView> m_textView;
    platform::ui::Ref<platform::ui::Label> m_numLabel;
    platform::ui::Ref<NavigationBar2> m_nav2;
};

}
