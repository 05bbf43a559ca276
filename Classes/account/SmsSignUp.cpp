/*
 * Runs the text-message sign-up as a chain of callbacks: a code request, the system composer, then
 * repeated checks until a handler accepts an answer or the window ends. Two one-second timers
 * drive the waiting, one counting the whole window and one the pause between checks. Callbacks
 * hold the flow weakly and compare the run number they started with, so stop() cuts off whatever
 * is still on its way. The host must call compose() itself once codeArrived hands it a code.
 */
#include "Classes/account/SmsSignUp.h"

#include "Classes/account/AccountHooks.h"
#include "Classes/account/AccountTask.h"
#include "Classes/im/IMProtocol.h"
#include "platform/device/SmsComposer.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Label.h"

namespace murrex {

using namespace platform::ui;

namespace {

constexpr const char* kNoSms = "该设备不支持短信功能";
constexpr const char* kPrefix = "murrex:";

std::string countdownText(int seconds)
{
    return "该过程将在10-60秒内完成，请耐心等待(" + std::to_string(seconds) + ")";
}

}

std::shared_ptr<SmsSignUp> SmsSignUp::create(Handlers handlers)
{
    return std::shared_ptr<SmsSignUp>(new SmsSignUp(std::move(handlers)));
}

SmsSignUp::SmsSignUp(Handlers handlers)
    : m_handlers(std::move(handlers))
{
}

SmsSignUp::~SmsSignUp()
{
    m_window.invalidate();
    m_wait.invalidate();
    if (m_alert && m_alert->isVisible())
        m_alert->dismissWithClickedButtonIndex(0, false);
}

std::string SmsSignUp::signUpNumber(const std::string& fallback)
{
    if (auto* im = IMProtocol::shared()) {
        const UpdateInfo& info = im->updateInfo();
        if (info.msmCount > 0 && !info.msm.empty() && !info.msm.front().empty())
            return info.msm.front();
    }
    return fallback;
}

std::string SmsSignUp::withoutPrefix(std::string code)
{
    // The search restarts at the beginning after each removal, so a prefix formed by the joined
    // halves goes too: "murmurrex:rex:1" becomes "murrex:1", then "1".
    for (size_t at; (at = code.find(kPrefix)) != std::string::npos;)
        code.erase(at, std::char_traits<char>::length(kPrefix));
    return code;
}

void SmsSignUp::requestCode()
{
    if (!platform::SmsComposer::shared().canSendText()) {
        AccountRoot::ShowMessage(kNoSms);
        return;
    }
    closeAlert();
    m_alert = make<AlertView>("Murrex提示您", "正在请求服务器...");
    m_alert->show();
    std::weak_ptr<SmsSignUp> weak = shared_from_this();
    // The run number is copied now; if stop() raises m_run before the reply arrives, the two
    // differ and the reply is ignored.
    int run = m_run;
    AccountTask::run<SignUpRequests::OneKeyCode>("signup-akey", [] { return SignUpRequests::requestOneKeyCode(); },
        [weak, run](SignUpRequests::OneKeyCode result) {
            auto self = weak.lock();
            if (!self || self->m_run != run)
                return;
            self->closeAlert();
            // A successful result without a code counts as a failure, since there would be nothing
            // to text.
            if (result.reply.code != 0 || result.code.empty()) {
                AccountRoot::ShowMessage(result.reply.text);
                return;
            }
            if (self->m_handlers.codeArrived)
                self->m_handlers.codeArrived(result.code);
        });
}

bool SmsSignUp::compose(const std::string& code, const std::string& body, const std::string& recipient)
{
    auto& composer = platform::SmsComposer::shared();
    if (!composer.canSendText()) {
        AccountRoot::ShowMessage(kNoSms);
        return false;
    }
    // Stored before the composer opens, because check() reads it as soon as the text is reported
    // sent.
    m_code = code;
    std::weak_ptr<SmsSignUp> weak = shared_from_this();
    int run = m_run;
    bool shown = composer.present({ { recipient }, body }, [weak, run](platform::SmsResult result) {
        auto self = weak.lock();
        if (self && self->m_run == run && result == platform::SmsResult::Sent)
            self->startWaiting();
    });
    if (!shown)
        AccountRoot::ShowMessage(kNoSms);
    return shown;
}

void SmsSignUp::startWaiting()
{
    closeAlert();
    m_alert = make<AlertView>("正在验证,请稍候...", "");
    auto label = make<Label>(Rect(45, 40, 200, 50));
    label->setTag(kCountdownLabelTag);
    label->setNumberOfLines(0);
    label->setLineBreakMode(LineBreakMode::WordWrap);
    label->setTextAlignment(TextAlignment::Center);
    label->setFont(Font(16));
    // Dark on this platform's light alerts.
    label->setTextColor(Color::rgb(79, 79, 79));
    label->setBackgroundColor(Color::clear());
    label->setText(countdownText(kWindowSeconds));
    m_alert->setContentView(label);
    m_alert->show();
    // An open window keeps its timer and remaining seconds. A second repeating timer would take
    // two seconds off the count every second.
    if (!m_window.isValid()) {
        m_secondsLeft = kWindowSeconds;
        std::weak_ptr<SmsSignUp> weak = shared_from_this();
        m_window = platform::RunLoop::main().scheduleTimer(std::chrono::seconds(1), true, [weak] {
            if (auto self = weak.lock())
                self->windowTick();
        });
    }
    check();
}

void SmsSignUp::check()
{
    std::string code = m_code;
    std::weak_ptr<SmsSignUp> weak = shared_from_this();
    int run = m_run;
    AccountTask::run<SignUpRequests::SmsCheck>("signup-sms-check", [code] { return SignUpRequests::checkSmsArrived(code); },
        [weak, run](SignUpRequests::SmsCheck result) {
            auto self = weak.lock();
            // Only while the window is open: a reply after its end is late.
            if (!self || self->m_run != run || !self->m_window.isValid())
                return;
            // Without a handler the answer counts as not final, and the checks go on until the
            // window ends.
            bool done = self->m_handlers.checked && self->m_handlers.checked(result);
            if (done) {
                self->stop();
                return;
            }
            // The pause starts when a reply arrives, not when the request left, so checks never
            // overlap. If a reply takes 2 s, the next check begins about 8 s after the previous
            // one.
            if (!self->m_wait.isValid()) {
                self->m_secondsToCheck = kWaitSeconds;
                std::weak_ptr<SmsSignUp> again = self;
                self->m_wait = platform::RunLoop::main().scheduleTimer(std::chrono::seconds(1), true, [again] {
                    if (auto flow = again.lock())
                        flow->waitTick();
                });
            }
        });
}

void SmsSignUp::windowTick()
{
    m_secondsLeft -= 1;
    if (m_secondsLeft > 0) {
        if (m_alert)
            if (auto* label = dynamic_cast<Label*>(m_alert->viewWithTag(kCountdownLabelTag)))
                label->setText(countdownText(m_secondsLeft));
        return;
    }
    // The flow is stopped before the host hears of it, so the handler finds no timer or alert left
    // and may start again.
    stop();
    if (m_handlers.windowEnded)
        m_handlers.windowEnded();
}

void SmsSignUp::waitTick()
{
    m_secondsToCheck -= 1;
    if (m_secondsToCheck > 0)
        return;
    // The timer is cleared before the check because the reply starts a new pause only when m_wait
    // is no longer valid.
    m_wait.invalidate();
    m_wait = {};
    check();
}

void SmsSignUp::stop()
{
    // Cancelling the timers does not recall requests already with a worker or an open composer;
    // the new run number makes their callbacks return early.
    ++m_run;
    m_window.invalidate();
    m_window = {};
    m_wait.invalidate();
    m_wait = {};
    closeAlert();
}

void SmsSignUp::closeAlert()
{
    if (m_alert && m_alert->isVisible())
        m_alert->dismissWithClickedButtonIndex(0, true);
    m_alert = nullptr;
}

}
