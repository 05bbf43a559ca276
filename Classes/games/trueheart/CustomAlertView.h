// The notice before a user's first TrueHeart game: a window of its own at
// the system-alert level with a dimmed screen, a panel holding the notice
// and one button. The caller sets the button's title and what the press
// does; the window closes itself and goes when its panel has shrunk.
#pragma once

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/Window.h"

#include <functional>
#include <string>

namespace murrex {

class CustomAlertView;

class CustomAlertViewdelegate {
public:
    virtual ~CustomAlertViewdelegate() = default;
    virtual void CustomAlertViewCancelButtonClick(CustomAlertView&, platform::ui::Button&) { }
};

class CustomAlertView final : public platform::ui::Window {
public:
    explicit CustomAlertView(const std::string& tip);
    ~CustomAlertView() override;
    const char* className() const override { return "CustomAlertView"; }

    void show();
    void dismiss();
    void pressCancelButton(platform::ui::Button& button);

    void setCustomAlertDelegate(CustomAlertViewdelegate* delegate) { m_delegate = delegate; }
    CustomAlertViewdelegate* customAlertDelegate() const { return m_delegate; }
    // A block form of the delegate's press report.
    std::function<void()> onPress;
    platform::ui::Button* cancelButton() const { return m_cancelButton.get(); }
    platform::ui::View* myView() const { return m_myView.get(); }
    platform::ui::Label* tipLabel() const { return m_tipLabel.get(); }
    platform::ui::View* backGroundView() const { return m_backGroundView.get(); }
    // The notice text's height in the panel (at most 1000 points).
    static double noticeHeight(const std::string& tip);

    // The notice every TrueHeart entry shows before the first game.
    static const char* firstGameNotice();

private:
    CustomAlertViewdelegate* m_delegate { nullptr };
    platform::ui::Ref<platform::ui::Button> m_cancelButton;
    platform::ui::Ref<platform::ui::View> m_myView, m_backGroundView;
    platform::ui::Ref<platform::ui::Label> m_tipLabel;
    platform::ui::Ref<CustomAlertView> m_self; // held while on screen
};

}
