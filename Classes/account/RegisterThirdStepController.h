// Sign-up step 3: the login password, an optional referrer and the
// address-book choice; the service registers the number, the settings keep
// account and password, and after a six-second countdown the login runs.
#pragma once

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/ScopedTimer.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"

#include <string>

namespace murrex {

// Holds the state of one sign-up from the form to the login. The number must be set before
// finishRegisterAction, which sends it, and it later becomes the stored account name. The view
// must be loaded before the actions that use the fields run.
class RegisterThirdStepController : public platform::ui::ViewController, public platform::ui::TextFieldDelegate {
public:
    RegisterThirdStepController();
    ~RegisterThirdStepController() override;

    void setRegisterNumber(std::string number) { m_registerNumber = std::move(number); }
    const std::string& registerNumber() const { return m_registerNumber; }
    void setVerificationCode(std::string code) { m_verificationCode = std::move(code); }

    void finishRegisterAction();
    void enableUploadContactAction();
    void backAction();
    void registerTimeAction();

    platform::ui::TextField* passwordTextField() const { return m_passwordTextField.get(); }
    platform::ui::TextField* nameTextField() const { return m_nameTextField.get(); }
    // 1 when the address book may be used, 0 when not; the same integer is written to the
    // settings.
    int enableUploadContact() const { return m_enableUploadContact; }
    int registerCountDown() const { return m_registerCountDown; }
    platform::ui::AlertView* registerAlertView() const { return m_registerAlertView.get(); }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void touchesBegan(const platform::ui::Touches& touches) override;

    bool textFieldShouldBeginEditing(platform::ui::TextField& field) override;
    bool textFieldShouldReturn(platform::ui::TextField& field) override;
    bool shouldChangeCharacters(platform::ui::TextField& field, platform::ui::TextRange range,
        const std::string& replacement) override;

private:
    std::weak_ptr<RegisterThirdStepController> weakSelf();
    // Code 0 means registered; with any other code the text is shown to the user.
    void processRegisterResult(int code, const std::string& text, const std::string& password);
    void showRegisterCountDown();
    void stopTimer();

    std::string m_registerNumber;
    std::string m_verificationCode;
    // Null until viewDidLoad, as are the referrer field and the address-book button.
    platform::ui::Ref<platform::ui::TextField> m_passwordTextField;
    platform::ui::Ref<platform::ui::TextField> m_nameTextField;
    platform::ui::Ref<platform::ui::Button> m_enableUploadContactBtn;
    int m_enableUploadContact { 1 };
    // Seconds left, lowered once per tick; viewDidLoad sets it to 6 again.
    int m_registerCountDown { 6 };
    platform::ScopedTimer m_registerTimer;
    // Exists only from a successful registration until the countdown reaches 0, so callers of the
    // accessor must expect null.
    platform::ui::Ref<platform::ui::AlertView> m_registerAlertView;
};

}
