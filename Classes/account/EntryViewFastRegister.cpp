// The entry screen's one-key registration.
#include "Classes/account/AccountHooks.h"
#include "Classes/account/EntryView.h"
#include "Classes/account/RegisterLoginViewController.h"
#include "Classes/account/RegisterThirdStepController.h"
#include "Classes/account/SmsSignUp.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/NavigationController.h"

namespace murrex {

using namespace platform::ui;

// The SmsSignUp is made on the first call and kept, so a later tap asks for a new code through the
// same object. It is given a weak reference to this screen and the handler for a failure.
void EntryView::startFastRegister()
{
    if (!m_fastRegister) {
        m_fastRegister = SmsSignUp::createFor(weakSelf(), &EntryView::fastRegisterFailed);
    }
    m_fastRegister->requestCode();
}

// The code goes out as the service gave it, with no prefix.
void EntryView::sendVerificationCodeToStartFastRegister(const std::string& code)
{
    // Kept because step 3 needs the same code again as its verification code.
    m_registerVeriCode = code;
    m_fastRegister->compose(m_registerVeriCode, m_registerVeriCode + "(请勿修改)",
        SmsSignUp::signUpNumber(SmsSignUp::kEntryScreenNumber));
}

// Returns true for the two results it handles, 0 and 101, and false for others. Text and number
// are stored in every case.
bool EntryView::processSendSMSResult(int code, const std::string& text, const std::string& number)
{
    m_errorMessage = text;
    m_registerNumber = number;
    auto* nav = navigationController();
    if (code == 0) {
        // The service has the number now; its password is set in step 3.
        m_fastRegisterAlert = make<AlertView>("Murrex提示您", "恭喜，一键注册成功。请简单填写资料", nullptr, "确定");
        m_fastRegisterAlert->setAccessibilityLabel("一键注册成功");
        auto weak = weakSelf();
        // The screen owns the alert, so a strong capture here would keep both alive in a circle.
        m_fastRegisterAlert->onDismiss = [weak](int) {
            auto self = weak.lock();
            if (!self || self->m_registerNumber.empty())
                return;
            auto third = make<RegisterThirdStepController>();
            third->setRegisterNumber(self->m_registerNumber);
            third->setVerificationCode(self->m_registerVeriCode);
            if (auto* nav = self->navigationController())
                nav->pushViewController(third, true);
        };
        m_fastRegisterAlert->show();
        return true;
    }
    if (code == 101) {
        // Code 101 skips step 3 and opens the login with the reported number filled in.
        auto login = make<RegisterLoginViewController>(false);
        login->setRegisterNumber(m_registerNumber);
        if (nav)
            nav->pushViewController(login, true);
        return true;
    }
    return false;
}

// Falls back to the ordinary registration after telling the user.
void EntryView::fastRegisterFailed()
{
    AccountRoot::ShowMessage("一键注册失败，请使用免费注册");
    onEntryRegView();
}

}
