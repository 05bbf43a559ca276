// The sign-up by a text the phone itself sends: the service hands out a
// registration code, the user's phone texts it to the service's sign-up
// number through the system composer, and the service is asked every 6 s,
// for at most 60 s, whether the text has come and which number sent it.
//
// The SMS sign-up screen and the entry screen's one-key registration both
// run one such flow and decide what each outcome opens. Everything runs on
// the main thread; the requests go to workers through AccountTask. A reply
// that comes after the flow stopped (window ended, screen closed) is
// dropped, so a late reply never starts another wait.
#pragma once

#include "Classes/account/SignUpRequests.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/ScopedTimer.h"
#include "platform/ui/Forward.h"

#include <functional>
#include <memory>
#include <string>

namespace murrex {

class SmsSignUp : public std::enable_shared_from_this<SmsSignUp> {
public:
    static constexpr int kWindowSeconds = 60;
    static constexpr int kWaitSeconds = 6;
    static constexpr int kCountdownLabelTag = 524;
    // Texts sent to the service's sign-up number (the server configuration
    // names it; these stand when no configuration has come yet).
    static constexpr const char* kSmsScreenNumber = "10690000888";
    static constexpr const char* kEntryScreenNumber = "10690000999";

    struct Handlers {
        // A registration code came: the host composes its text (compose()).
        std::function<void(const std::string& code)> codeArrived;
        // One answer of the service while waiting: true ends the wait (the
        // flow then stops its timers and closes its progress alert).
        std::function<bool(const SignUpRequests::SmsCheck& check)> checked;
        // The window ended with no answer that ended the wait.
        std::function<void()> windowEnded;
    };

    static std::shared_ptr<SmsSignUp> create(Handlers handlers);
    // Handlers calling the host's sendVerificationCodeToStartFastRegister,
    // processSendSMSResult and the given window-end operation, while the
    // host lives.
    template<typename Host>
    static std::shared_ptr<SmsSignUp> createFor(std::weak_ptr<Host> host, void (Host::*windowEnded)())
    {
        return create({
            .codeArrived = [host](const std::string& code) {
                if (auto self = host.lock())
                    self->sendVerificationCodeToStartFastRegister(code);
            },
            .checked = [host](const SignUpRequests::SmsCheck& check) {
                auto self = host.lock();
                return self && self->processSendSMSResult(check.reply.code, check.reply.text, check.userName);
            },
            .windowEnded = [host, windowEnded] {
                if (auto self = host.lock())
                    ((*self).*windowEnded)();
            },
        });
    }
    ~SmsSignUp();

    // The sign-up number from the server configuration, else the fallback.
    static std::string signUpNumber(const std::string& fallback);
    // The code with every "murrex:" removed.
    static std::string withoutPrefix(std::string code);

    // "该设备不支持短信功能" without SMS; else the progress alert and the
    // code request.
    void requestCode();
    // The composer with one recipient; on "sent" the waiting for `code`
    // starts. False (with "该设备不支持短信功能") when the device cannot text.
    bool compose(const std::string& code, const std::string& body, const std::string& recipient);
    // Stops both timers and closes the progress alert; replies still on the
    // way are dropped.
    void stop();

    bool isWaiting() const { return m_window.isValid(); }
    int secondsLeft() const { return m_secondsLeft; }
    int secondsToNextCheck() const { return m_secondsToCheck; }
    platform::ui::AlertView* progressAlert() const { return m_alert.get(); }

private:
    explicit SmsSignUp(Handlers handlers);
    void startWaiting();
    void check();
    void windowTick();
    void waitTick();
    void closeAlert();

    Handlers m_handlers;
    std::string m_code;
    platform::ui::Ref<platform::ui::AlertView> m_alert;
    platform::ScopedTimer m_window;
    platform::ScopedTimer m_wait;
    int m_secondsLeft { kWindowSeconds };
    int m_secondsToCheck { kWaitSeconds };
    // Bumped by stop(): replies of an earlier run are dropped.
    int m_run { 0 };
};

}
