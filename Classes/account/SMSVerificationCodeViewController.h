// Sign-up by a text from the user's own phone: the service hands out a
// registration code, "发送" texts it to the service's sign-up number, and
// the screen waits (at most 60 s, asking every 6 s) until the service
// reports the text and the number that sent it; step 3 then sets the
// password of that number. Opened from step 2 (step tag "2") or from the
// entry screen when the service names this way first (step tag "1").
#pragma once

#include "platform/ui/ViewController.h"

#include <memory>
#include <string>
#include <vector>

namespace murrex {

class SmsSignUp;

class SMSVerificationCodeViewController : public platform::ui::ViewController {
public:
    SMSVerificationCodeViewController();
    ~SMSVerificationCodeViewController() override;

    // The ways configured by the service ("1", "2", "3" when none).
    static std::vector<std::string> registWaysFrom(const std::string& authentication);
    std::vector<std::string> getActiveRegistWay() const;

    void setRegisterNumber(std::string number) { m_registerNumber = std::move(number); }
    const std::string& registerNumber() const { return m_registerNumber; }
    void setStepTag(std::string tag) { m_stepTag = std::move(tag); }
    const std::string& stepTag() const { return m_stepTag; }
    const std::string& userName() const { return m_userName; }
    const std::string& errorMessage() const { return m_errorMessage; }

    void sendAction();
    void backAction();
    SmsSignUp& flow() const { return *m_flow; }
    platform::ui::Button* sendButton() const { return m_sendButton.get(); }
    platform::ui::AlertView* resultAlert() const { return m_resultAlert.get(); }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

private:
    friend class SmsSignUp;
    std::weak_ptr<SMSVerificationCodeViewController> weakSelf();
    void sendVerificationCodeToStartFastRegister(const std::string& code);
    bool processSendSMSResult(int code, const std::string& text, const std::string& userName);
    void verificationFailed();

    std::string m_registerNumber;
    std::string m_errorMessage;
    std::string m_userName;
    std::string m_stepTag { "2" };
    std::shared_ptr<SmsSignUp> m_flow;
    platform::ui::Ref<platform::ui::Button> m_sendButton;
    platform::ui::Ref<platform::ui::AlertView> m_resultAlert;
};

// The screen through the account hooks' makeSmsVerification, else this one.
platform::ui::Ref<platform::ui::ViewController> makeSmsVerification(const std::string& number, const std::string& stepTag);
// This screen for the number and step, set up.
platform::ui::Ref<platform::ui::ViewController> newSmsVerification(const std::string& number, const std::string& stepTag);

}
