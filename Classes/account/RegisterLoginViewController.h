// The login of a number the sign-up found already registered: only the
// password is asked for; the login goes through the root's road under the
// launch cover, and "找回密码?" starts password recovery for the number.
#pragma once

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"

#include <string>

namespace murrex {

class RegisterLoginViewController : public platform::ui::ViewController {
public:
    explicit RegisterLoginViewController(bool showBackBtn = true);
    ~RegisterLoginViewController() override;

    // The screen whose view was loaded last and is alive, or nullptr.
    static RegisterLoginViewController* current();

    void setRegisterNumber(std::string number) { m_registerNumber = std::move(number); }
    const std::string& registerNumber() const { return m_registerNumber; }

    void loginAction();
    void findPassword();
    void backAction();
    void onLoginSuccess();
    void showMaskImageView();
    void hideMaskImageView();

    platform::ui::TextField* passwordTextField() const { return m_passwordTextField.get(); }
    platform::ui::Label* phoneNumberLabel() const { return m_phoneNumberLabel.get(); }
    platform::ui::ImageView* maskView() const { return m_maskView.get(); }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void touchesBegan(const platform::ui::Touches& touches) override;

private:
    std::weak_ptr<RegisterLoginViewController> weakSelf();

    std::string m_registerNumber;
    platform::ui::Ref<platform::ui::TextField> m_passwordTextField;
    platform::ui::Ref<platform::ui::Label> m_phoneNumberLabel;
    platform::ui::Ref<platform::ui::ImageView> m_maskView;
    platform::ObserverScope m_observers;
};

}
