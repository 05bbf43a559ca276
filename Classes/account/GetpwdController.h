// Password recovery: the user proves with a texted (later a spoken) code
// that the account's number is theirs and sets a new password. Resends go
// through a sheet behind a countdown, in three stages: a second SMS code,
// then voice codes. The new password travels enciphered; on success the
// settings hold it and the login screen signs in with it.
#pragma once

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/ScopedTimer.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"

#include <memory>
#include <string>

namespace murrex {

class GetpwdController : public platform::ui::ViewController,
                         public platform::ui::TextFieldDelegate,
                         public platform::ui::ActionSheetDelegate {
public:
    GetpwdController();
    ~GetpwdController() override;

    const std::string& userAccountNumber() const { return m_userAccountNumber; }
    void setUserAccountNumber(std::string number) { m_userAccountNumber = std::move(number); }
    // The resend stage, 1 to 3.
    int SendVerificationCodeCountNumber() const { return m_stage; }
    int registerTimeLong() const { return m_registerTimeLong; }
    bool timerRunning() const { return m_registerTimer.isValid(); }

    void layoutSubViews();
    void initSendVerificationCodeButtonActions();
    void notReceiveSMSAction();
    void reListenAction();
    void setActionSheetButtonTitle(const std::string& title);
    void startTimeWithTimeLong(int seconds);
    void stopRegisterTimer();
    void registerTimerAction();
    void nextStepAction();
    void onGoBack();
    void showPwdButtonAction();

    platform::ui::TextField* verificationCodeTextField() const { return m_codeField.get(); }
    platform::ui::TextField* newPasswordTextField() const { return m_passwordField.get(); }
    platform::ui::Button* notReceiveSMSButton() const { return m_notReceiveButton.get(); }
    platform::ui::Button* reLisentSMSButton() const { return m_reListenButton.get(); }
    platform::ui::Label* tipLabel() const { return m_tipLabel.get(); }
    platform::ui::ActionSheet* actonSheet() const { return m_sheet.get(); }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void touchesBegan(const platform::ui::Touches& touches) override;

    bool shouldChangeCharacters(platform::ui::TextField& field, platform::ui::TextRange range,
        const std::string& replacement) override;
    void willPresentActionSheet(platform::ui::ActionSheet& sheet) override;
    void actionSheetClickedButtonAtIndex(platform::ui::ActionSheet& sheet, int index) override;

private:
    std::weak_ptr<GetpwdController> weakSelf();
    void openSheet();
    void resend();
    std::string finishedTitle() const;

    std::string m_userAccountNumber;
    int m_stage { 1 };
    int m_registerTimeLong { 0 };
    platform::ScopedTimer m_registerTimer;
    platform::ui::Ref<platform::ui::ActionSheet> m_sheet;
    platform::ui::Ref<platform::ui::Label> m_tipLabel;
    platform::ui::Ref<platform::ui::TextField> m_codeField;
    platform::ui::Ref<platform::ui::TextField> m_passwordField;
    platform::ui::Ref<platform::ui::Button> m_notReceiveButton;
    platform::ui::Ref<platform::ui::Button> m_reListenButton;
    bool m_showPassword { false };
    platform::ui::Ref<platform::ui::Button> m_showPasswordBtn;
};

}
