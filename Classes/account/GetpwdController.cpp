/*
 * Runs the password recovery screen as a small state machine over m_stage and a one-second
 * countdown. A link opens a sheet whose action button stays disabled until the countdown ends;
 * tapping it requests another code, restarts the countdown, moves the stage on and rebuilds the
 * layout. The finish button checks both fields, sends the new password and, on success, stores it
 * and leaves a flag in the user defaults before going back. The login screen consumes that flag as
 * it appears, so the settings must be written before the pop.
 */
#include "Classes/account/GetpwdController.h"

#include "Classes/account/AccountArt.h"
#include "Classes/account/AccountChecks.h"
#include "Classes/account/AccountHooks.h"
#include "Classes/account/AccountRequests.h"
#include "Classes/account/AccountTask.h"
#include "Classes/account/AccountViews.h"
#include "Classes/shell/GlobalSettings.h"
#include "Classes/widgets/NavigationActionGenerate.h"
#include "Classes/widgets/NavigationBar2.h"
#include "Classes/widgets/TWAppUtils.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"

namespace murrex {

using namespace platform::ui;

namespace {

// The resend stages: what the tip line says, what the sheet's action
// button reads while the countdown runs, and what the next resend sends.
struct Stage {
    const char* tip;
    const char* runningTitle;
    const char* finishedTitle;
    const char* type;
    // Seconds to wait after this stage's resend, not before it. The wait before the first resend
    // is the 30 set in viewDidLoad.
    int countdown;
};
// Stage n is row n - 1. The resend of stage 1 sends "sms" and waits 30 seconds, that of stage 2
// sends "audio" and waits 15, and stage 3 repeats "audio" with 15 for as long as the user asks.
constexpr Stage kStages[] = {
    { "验证码已发到+86%s", "重新发送验证码(%d秒)", "发送验证码", "sms", 30 },
    { "验证码已发到+86%s", "重新发送验证码(%d秒)", "收听验证码", "audio", 15 },
    { "请接听电话获取验证码", "重新收听验证码(%d秒)", "重新收听验证码", "audio", 15 },
};
// Marks the resend button, so that title updates leave the cancel button alone.
constexpr int kActionTag = 1;

// The clamp keeps the index inside the table: 0 gives the first row, 2 the second and 4 the third.
const Stage& stageOf(int stage) { return kStages[std::clamp(stage, 1, 3) - 1]; }

// Replaces the first "%s" only. The third stage's tip has none and comes back unchanged.
std::string format(const char* pattern, const std::string& text)
{
    std::string out = pattern;
    if (auto at = out.find("%s"); at != std::string::npos)
        out.replace(at, 2, text);
    return out;
}

}

// "%d" of the running titles.
static std::string secondsTitle(const char* pattern, int seconds)
{
    // With 30 seconds, "重新发送验证码(%d秒)" becomes "重新发送验证码(30秒)".
    std::string out = pattern;
    if (auto at = out.find("%d"); at != std::string::npos)
        out.replace(at, 2, std::to_string(seconds));
    return out;
}

// No shared_ptr owns the object while it is being constructed, so weakSelf() cannot be used yet
// and the callback holds the plain pointer.
GetpwdController::GetpwdController()
{
    // The back button goes on the navigation item as the screen is made.
    NavigationActionGenerate::setBackButtonForNavagationItem(navigationItem(), [this] { onGoBack(); });
}

GetpwdController::~GetpwdController() { stopRegisterTimer(); }

std::weak_ptr<GetpwdController> GetpwdController::weakSelf()
{
    return std::static_pointer_cast<GetpwdController>(shared_from_this());
}

// The login screen pushes this one only after a code was sent successfully, so the countdown
// starts here without a request.
void GetpwdController::viewDidLoad()
{
    setTitle("设置新密码");
    navigationItem().setTitle("设置新密码");
    m_stage = 1;
    m_registerTimeLong = 30;
    startTimeWithTimeLong(30);
}

// Runs on each appearance and is also called by resend, which needs the layout redrawn for its new
// stage. The links must be chosen after layoutSubViews, because that makes them anew and both
// visible.
void GetpwdController::viewWillAppear(bool animated)
{
    if (auto* nav = navigationController()) {
        nav->setNavigationBarHidden(false, animated);
        if (auto* bar = nav->navigationBar()) {
            TWAppUtils::customizeNavigationBar(*bar);
            bar->setBackgroundImage(AccountArt::named("nav_bg_ios7.png"));
        }
    }
    layoutSubViews();
    initSendVerificationCodeButtonActions();
}

// The whole layout is made anew, so whatever was typed is gone.
void GetpwdController::layoutSubViews()
{
    View& root = *view();
    // Iterates over a copy, since removing a view changes the list of subviews.
    for (auto subview : std::vector<Ref<View>>(root.subviews()))
        subview->removeFromSuperview();
    TWAppUtils::setViewBackgroundColor(root);
    const double W = root.bounds().width();
    const Stage& stage = stageOf(m_stage);

    m_tipLabel = AccountViews::greyLabel(Rect(15, 18, 290, 20), format(stage.tip, m_userAccountNumber), 15);
    root.addSubview(m_tipLabel);
    root.addSubview(AccountViews::whiteBox(Rect((W - 290) / 2, 47, 290, 45)));
    m_codeField = AccountViews::inputField(Rect((W - 280) / 2, 48, 280, 43), "填写验证码", KeyboardType::NumberPad, 18);
    m_codeField->setDelegate(this);
    root.addSubview(m_codeField);
    root.addSubview(AccountViews::greyLabel(Rect(15, 100, 300, 20), "请设置新密码(6-12位字符)", 15));
    root.addSubview(AccountViews::whiteBox(Rect((W - 290) / 2, 124, 290, 45)));
    m_passwordField = AccountViews::inputField(Rect((W - 280) / 2, 125, 280, 43), "填写密码", KeyboardType::NumbersAndPunctuation, 18);
    m_passwordField->setDelegate(this);
    // m_showPassword outlives the rebuild, so the new field and its box keep the user's choice.
    m_passwordField->setSecureTextEntry(!m_showPassword);
    root.addSubview(m_passwordField);

    auto weak = weakSelf();
    m_notReceiveButton = AccountViews::link(Rect(15, 180, 120, 20), "没收到验证码?");
    m_notReceiveButton->addTarget(this, ControlEvent::TouchUpInside, [weak](Control&) {
        if (auto self = weak.lock())
            self->notReceiveSMSAction();
    });
    root.addSubview(m_notReceiveButton);
    // Takes the same place as the link above; initSendVerificationCodeButtonActions hides one of
    // the two.
    m_reListenButton = AccountViews::link(Rect(15, 180, 80, 20), "重新收听?");
    m_reListenButton->addTarget(this, ControlEvent::TouchUpInside, [weak](Control&) {
        if (auto self = weak.lock())
            self->reListenAction();
    });
    root.addSubview(m_reListenButton);

    auto done = AccountViews::blueButton(Rect(203, 220, 100, 40), "完成");
    done->addTarget(this, ControlEvent::TouchUpInside, [weak](Control&) {
        if (auto self = weak.lock())
            self->nextStepAction();
    });
    root.addSubview(done);

    // The new password is hidden as it is typed; this box shows it.
    m_showPasswordBtn = make<Button>(Rect(15, 230, 110, 20), ButtonType::Custom);
    m_showPasswordBtn->setImage(AccountArt::named(m_showPassword ? "agree_reg.png" : "agree_unreg.png"));
    m_showPasswordBtn->setTitle(" 显示密码");
    m_showPasswordBtn->setTitleColor(Color::rgb(79, 79, 79));
    m_showPasswordBtn->titleLabel()->setFont(Font(15));
    m_showPasswordBtn->setContentHorizontalAlignment(ContentHorizontalAlignment::Left);
    m_showPasswordBtn->addTarget(this, ControlEvent::TouchUpInside, [weak](Control&) {
        if (auto self = weak.lock())
            self->showPwdButtonAction();
    });
    root.addSubview(m_showPasswordBtn);
}

void GetpwdController::showPwdButtonAction()
{
    m_codeField->resignFirstResponder();
    m_passwordField->resignFirstResponder();
    m_showPassword = !m_showPassword;
    m_showPasswordBtn->setImage(AccountArt::named(m_showPassword ? "agree_reg.png" : "agree_unreg.png"));
    m_passwordField->setSecureTextEntry(!m_showPassword);
}

// Stages 1 and 2 show the "not received" link, stage 3 the "listen again" link.
void GetpwdController::initSendVerificationCodeButtonActions()
{
    bool voice = m_stage >= 3;
    m_notReceiveButton->setHidden(voice);
    m_reListenButton->setHidden(!voice);
}

void GetpwdController::notReceiveSMSAction()
{
    if (m_stage == 1 || m_stage == 2)
        openSheet();
}

void GetpwdController::reListenAction()
{
    if (m_stage == 3)
        openSheet();
}

std::string GetpwdController::finishedTitle() const { return stageOf(m_stage).finishedTitle; }

void GetpwdController::openSheet()
{
    m_codeField->resignFirstResponder();
    m_passwordField->resignFirstResponder();
    const Stage& stage = stageOf(m_stage);
    // The title is worked out at opening because ticks do not touch a closed sheet. With 12
    // seconds left in stage 1 it reads "重新发送验证码(12秒)"; at 0 it is the finished title.
    std::string action = m_registerTimeLong > 0 ? secondsTitle(stage.runningTitle, m_registerTimeLong) : finishedTitle();
    m_sheet = make<ActionSheet>(std::string(), this, "取消", "", std::vector<std::string> { action });
    if (auto* button = m_sheet->buttonAtIndex(0))
        button->setTag(kActionTag);
    m_sheet->showInView(view());
}

// Blocks a resend before the countdown is over. A sheet that is still open when it ends gets its
// button enabled by setActionSheetButtonTitle.
void GetpwdController::willPresentActionSheet(ActionSheet& sheet)
{
    if (auto* button = sheet.buttonAtIndex(0))
        button->setEnabled(!(m_registerTimeLong > 0 && m_stage >= 1 && m_stage <= 3));
}

void GetpwdController::actionSheetClickedButtonAtIndex(ActionSheet&, int index)
{
    if (index == 0)
        resend();
    m_sheet.reset();
}

// Sends what the current stage offers, then advances. The stage moves on at once, without waiting
// for the reply, and stays at 3 from there on.
void GetpwdController::resend()
{
    // Refers to the table row, so the countdown below is still the old stage's after m_stage has
    // changed.
    const Stage& stage = stageOf(m_stage);
    std::string type = stage.type;
    std::string account = m_userAccountNumber;
    auto weak = weakSelf();
    AccountTask::run<AccountRequests::Reply>(
        "getpwd-rcode", [account, type] { return AccountRequests::sendVerificationCode(account, type); },
        [weak](AccountRequests::Reply reply) {
            // The outcome is dropped once the user has left the screen.
            auto self = weak.lock();
            if (!self)
                return;
            auto* nav = self->navigationController();
            // The screen can still be alive while it is covered or on its way out, so being alive
            // is not enough to show the message.
            if (!nav || nav->visibleViewController() != self.get())
                return;
            if (self->m_sheet) {
                self->m_sheet->dismissWithClickedButtonIndex(0, true);
                self->m_sheet.reset();
            }
            // Shown for success and failure alike; the reply's code is not looked at.
            AccountRoot::ShowMessage(reply.text);
        });
    // A timer still running keeps running and counts down from the new value.
    m_registerTimeLong = stage.countdown;
    // Returns at once when a timer is running, which is why the line above sets the seconds
    // itself.
    startTimeWithTimeLong(stage.countdown);
    if (m_stage < 3)
        ++m_stage;
    // Redraws the tip and the links for the new stage.
    viewWillAppear(true);
}

// An empty title means that the countdown is over: the button gets the stage's finished title and
// is enabled. Any other title is a running countdown and disables it.
void GetpwdController::setActionSheetButtonTitle(const std::string& title)
{
    if (!m_sheet || !m_sheet->isVisible())
        return;
    for (int i = 0; i < m_sheet->numberOfButtons(); ++i) {
        Button* button = m_sheet->buttonAtIndex(i);
        if (!button || button->tag() != kActionTag)
            continue;
        if (title.empty()) {
            button->setTitle(finishedTitle());
            button->setEnabled(true);
        } else {
            button->setTitle(title);
            button->setEnabled(false);
        }
    }
}

// Starts at most one timer. A second one would make the countdown lose two seconds per second.
void GetpwdController::startTimeWithTimeLong(int seconds)
{
    if (m_registerTimer.isValid())
        return;
    m_registerTimeLong = seconds;
    auto weak = weakSelf();
    m_registerTimer = platform::RunLoop::main().scheduleTimer(std::chrono::seconds(1), true, [weak] {
        if (auto self = weak.lock())
            self->registerTimerAction();
    });
}

void GetpwdController::stopRegisterTimer()
{
    if (m_registerTimer.isValid())
        m_registerTimer.invalidate();
    m_registerTimer = {};
}

// From 30, the first 29 ticks show 29 down to 1 and the 30th reaches 0, which frees the button and
// stops the timer.
void GetpwdController::registerTimerAction()
{
    --m_registerTimeLong;
    if (m_registerTimeLong <= 0) {
        setActionSheetButtonTitle("");
        stopRegisterTimer();
        return;
    }
    if (m_stage == 1 || m_stage == 2)
        setActionSheetButtonTitle(secondsTitle("重新发送验证码(%d秒)", m_registerTimeLong));
    else if (m_stage == 3)
        setActionSheetButtonTitle(secondsTitle("重新收听验证码(%d秒)", m_registerTimeLong));
    else
        setActionSheetButtonTitle("");
}

// Tells the fields apart by address and applies each one's own limit.
bool GetpwdController::shouldChangeCharacters(TextField& field, TextRange, const std::string& replacement)
{
    if (&field == m_codeField.get())
        return AccountChecks::resetFieldAccepts(field.text(), replacement, AccountChecks::kResetCodeLimit);
    if (&field == m_passwordField.get())
        return AccountChecks::resetFieldAccepts(field.text(), replacement, AccountChecks::kResetPasswordLimit);
    return true;
}

// Input that fails the check shows its message and sends nothing. Otherwise the request works on
// copies of the strings, so it does not depend on the fields or the screen staying alive.
void GetpwdController::nextStepAction()
{
    m_codeField->resignFirstResponder();
    m_passwordField->resignFirstResponder();
    std::string code = m_codeField->text();
    std::string password = m_passwordField->text();
    if (auto message = AccountChecks::resetFields(code, password)) {
        AccountRoot::ShowMessage(*message);
        return;
    }
    AccountRoot::ShowWaitting("正在设置新密码...");
    std::string account = m_userAccountNumber;
    auto weak = weakSelf();
    AccountTask::run<AccountRequests::Reply>(
        "getpwd-set", [account, password, code] { return AccountRequests::setNewPassword(account, password, code); },
        [weak, account, password](AccountRequests::Reply reply) {
            // Processed whatever screen is visible: the service has the new
            // password now, so the device must keep it too.
            AccountRoot::HideWaitting();
            // A refusal leaves the settings and the screen as they are, so the user can try again.
            if (reply.code != 0) {
                AccountRoot::ShowMessage(reply.text);
                return;
            }
            {
                // Account and password change under one lock, so another holder of the lock cannot
                // see the new account with the old password.
                std::lock_guard lock(globalSettingsMutex());
                setFixedText(g_settings.account, account);
                setFixedText(g_settings.password, password);
            }
            saveGlobalSettings();
            auto& defaults = platform::UserDefaults::standard();
            // LoginController::viewWillAppear takes this flag, fills its fields from the settings
            // and signs in. It must be set before onGoBack brings that screen up.
            defaults.set(kResetPasswordSuccessedToLogin, platform::PlistValue(int64_t(1)));
            defaults.synchronize();
            if (auto self = weak.lock())
                self->onGoBack();
        });
}

// The fields may be null, because the back button is installed in the constructor and they are
// made only when the screen appears.
void GetpwdController::onGoBack()
{
    if (m_codeField)
        m_codeField->resignFirstResponder();
    if (m_passwordField)
        m_passwordField->resignFirstResponder();
    stopRegisterTimer();
    if (auto* nav = navigationController())
        nav->popViewController(true);
}

void GetpwdController::touchesBegan(const Touches& touches)
{
    if (m_codeField)
        m_codeField->resignFirstResponder();
    if (m_passwordField)
        m_passwordField->resignFirstResponder();
    ViewController::touchesBegan(touches);
}

}
