// Sign-up step 2: the six-digit code, checked by the service as soon as
// the sixth digit is typed; rotating tips below the form that turn, after
// ten turns or on "没收到验证码?", into a panel of other ways to get a code
// (SMS again, a voice call, the one-key sign-up), each behind a countdown.
#pragma once

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/ScopedTimer.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"

#include <array>
#include <string>
#include <vector>

namespace murrex {

class RegisterSecondStepController : public platform::ui::ViewController {
public:
    RegisterSecondStepController();
    ~RegisterSecondStepController() override;

    static const std::array<const char*, 10>& tipTexts();
    // The run-wide tip counter (tests set it).
    static int& tipCounter();

    void setRegisterNumber(std::string number) { m_registerNumber = std::move(number); }
    const std::string& registerNumber() const { return m_registerNumber; }
    void setRegisterType(std::vector<std::string> types) { m_registerType = std::move(types); }

    void nextStepAction();
    void notReceiveSMSAction(bool fromButton = true);
    void otherWayToReg(const std::string& title);
    void animationAction();
    void backAction();

    platform::ui::TextField* textField() const { return m_textField.get(); }
    platform::ui::Label* tipLabel() const { return m_tipLabel.get(); }
    platform::ui::Label* sendPhoneLabel() const { return m_sendPhoneLabel.get(); }
    platform::ui::View* tipImageView() const { return m_tipImageView.get(); }
    bool tipImageViewIsExpanded() const { return m_expanded; }
    platform::ui::Button* button1() const { return m_button1.get(); }
    platform::ui::Button* button2() const { return m_button2.get(); }
    platform::ui::AlertView* passedAlert() const { return m_alert.get(); }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void touchesBegan(const platform::ui::Touches& touches) override;

private:
    std::weak_ptr<RegisterSecondStepController> weakSelf();
    void requestCode(const std::string& type);
    void processRequestResult(int code, const std::string& text);
    void startCountdown(int which, int seconds);
    void countdownTick(int which);
    void stopCountdown(int which);
    platform::ui::Ref<platform::ui::Label> makeTipText(int index);

    std::string m_registerNumber;
    std::vector<std::string> m_registerType;
    platform::ui::Ref<platform::ui::Label> m_tipLabel;
    platform::ui::Ref<platform::ui::Label> m_sendPhoneLabel;
    platform::ui::Ref<platform::ui::TextField> m_textField;
    platform::ui::Ref<platform::ui::View> m_tipImageView;
    bool m_expanded { false };
    platform::ui::Ref<platform::ui::Button> m_button1;
    platform::ui::Ref<platform::ui::Button> m_button2;
    std::array<platform::ScopedTimer, 2> m_timers;
    std::array<int, 2> m_timeLong { 0, 0 };
    platform::ScopedTimer m_rotation;
    platform::ui::Ref<platform::ui::AlertView> m_alert;
    platform::ObserverScope m_codeObserver;
    platform::ObserverScope m_textObserver;
};

}
