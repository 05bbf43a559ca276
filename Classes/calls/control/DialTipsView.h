// The dial tab's tips panel over an empty call list: calls to friends are
// free; its button leads to the friends ("myFriend"), a touch elsewhere on
// it hides the keypad ("hideKeyBoard"). Every friend-button tap also posts
// "bringTabToFront".
#pragma once

#include "platform/ui/Button.h"
#include "platform/ui/View.h"

#include <functional>
#include <string>

namespace murrex::calls {

class DialTipsView final : public platform::ui::View {
public:
    explicit DialTipsView(platform::ui::Rect frame = { 10, 0, 300, 148 });
    const char* className() const override { return "DialTipsView"; }

    // The delegate's clickType ("myFriend", "purchaseZorbit", "hideKeyBoard").
    std::function<void(const std::string& clickType)> onClick;

    void dialMyFriend();
    void dialPurchaseZorbit();
    void touchesEnded(const platform::ui::Touches& touches) override;
    platform::ui::Button* friendButton() const { return m_button.get(); }

private:
    platform::ui::Ref<platform::ui::Button> m_button;
};

}
