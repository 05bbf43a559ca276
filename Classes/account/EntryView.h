// The first screen of a signed-out user: a full-screen picture with a
// register and a login button. The register button opens the sign-up the
// service's configuration names; the first start also shows the preview
// pages over it, once per installation.
#pragma once

#include "platform/ui/ViewController.h"

#include <string>
#include <vector>

namespace murrex {

class LoginController;
class SmsSignUp;

class EntryView : public platform::ui::ViewController {
public:
    EntryView();
    ~EntryView() override;

    // The registration ways ("1", "2", "3") from the service's
    // authentication text; "1", "2" when it is empty.
    static std::vector<std::string> registWaysFrom(const std::string& authentication);
    std::vector<std::string> getActiveRegistWay() const;

    void onEntryRegView();
    void onEntryLoginView();
    void PreviewFinishedShow();

    platform::ui::Button* regEntry() const { return m_regEntry.get(); }
    platform::ui::Button* loginEntry() const { return m_loginEntry.get(); }
    platform::ui::View* mainView() const { return m_mainView.get(); }
    platform::ui::ViewController* previewCtrl() const { return m_previewCtrl.get(); }
    LoginController* loginController() const { return m_loginController.lock().get(); }
    const std::string& registerNumber() const { return m_registerNumber; }
    void setRegisterNumber(std::string number) { m_registerNumber = std::move(number); }

    // One-key registration of this phone's own number (EntryViewFastRegister.cpp):
    // a registration code from the service, texted from the phone to the
    // service's sign-up number; once the service has it, step 3 sets the
    // password of the number it reports (or its login when registered).
    void startFastRegister();
    // The entry screen whose view was loaded last, while it lives.
    static std::shared_ptr<EntryView> current();
    const std::string& registerVeriCode() const { return m_registerVeriCode; }
    const std::string& errorMessage() const { return m_errorMessage; }
    SmsSignUp* fastRegister() const { return m_fastRegister.get(); }
    platform::ui::AlertView* fastRegisterAlert() const { return m_fastRegisterAlert.get(); }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void touchesBegan(const platform::ui::Touches& touches) override;
    void touchesMoved(const platform::ui::Touches& touches) override;
    void touchesEnded(const platform::ui::Touches& touches) override;
    platform::ui::StatusBarStyle preferredStatusBarStyle() const override { return m_statusBarStyle; }

private:
    friend class SmsSignUp;
    bool previewOnScreen() const;
    std::weak_ptr<EntryView> weakSelf();
    void sendVerificationCodeToStartFastRegister(const std::string& code);
    bool processSendSMSResult(int code, const std::string& text, const std::string& number);
    void fastRegisterFailed();

    platform::ui::Ref<platform::ui::Button> m_regEntry;
    platform::ui::Ref<platform::ui::Button> m_loginEntry;
    platform::ui::Ref<platform::ui::View> m_mainView;
    platform::ui::Ref<platform::ui::ViewController> m_previewCtrl;
    std::weak_ptr<platform::ui::ViewController> m_registerFirstStep;
    std::weak_ptr<LoginController> m_loginController;
    std::string m_registerNumber;
    std::string m_registerVeriCode;
    std::string m_errorMessage;
    std::shared_ptr<SmsSignUp> m_fastRegister;
    platform::ui::Ref<platform::ui::AlertView> m_fastRegisterAlert;
    platform::ui::StatusBarStyle m_statusBarStyle { platform::ui::StatusBarStyle::LightContent };
};

}
