/*
 * Builds the last sign-up page, sends the registration and hands over to the login. Finishing
 * checks the password, runs the request as an AccountTask and returns to processRegisterResult,
 * which either shows the service's text or stores the account in the global settings and starts
 * the countdown. Each timer tick then goes through registerTimeAction, and the last one clears the
 * navigation stack and calls AccountRoot::loginClick. Button, task and timer callbacks hold only
 * weak references, so none of them keeps a closed screen alive.
 */
#include "Classes/account/RegisterThirdStepController.h"

#include "Classes/account/AccountArt.h"
#include "Classes/account/AccountChecks.h"
#include "Classes/account/AccountHooks.h"
#include "Classes/account/AccountTask.h"
#include "Classes/account/AccountViews.h"
#include "Classes/account/SignUpRequests.h"
#include "Classes/shell/GlobalSettings.h"
#include "Classes/storage/AccountFolder.h"
#include "Classes/widgets/NavigationActionGenerate.h"
#include "Classes/widgets/TWAppUtils.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/kits/analytics/Analytics.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"

namespace murrex {

using namespace platform::ui;

namespace {

// Shown both when the referrer field is entered too early and when finishing is refused, so the
// two places give the same text.
constexpr const char* kPasswordRule = "请输入正确的密码\n(支持6-12位数字或字母)";
// Ties the label made in showRegisterCountDown to the lookup in registerTimeAction, which finds it
// again through the alert by this tag.
constexpr int kCountDownLabelTag = 524;

// Accepts 6 to 12 characters from a-z, A-Z, 0-9 and the underscore: "abc_12" passes, "abc12" fails
// with five.
bool passwordMatches(const std::string& text)
{
    // The size is in bytes, which equals characters for whatever the loop below lets through,
    // because each byte of a non-ASCII character is refused there.
    if (text.size() < 6 || text.size() > 12)
        return false;
    for (char c : text)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'))
            return false;
    return true;
}

std::string countDownText(int seconds) { return "(" + std::to_string(seconds) + ")秒..."; }

}

RegisterThirdStepController::RegisterThirdStepController()
{
    NavigationActionGenerate::setBackButtonForNavagationItem(navigationItem(), [this] { backAction(); });
}

// The page view is closed when the controller is destroyed, not when the page is merely covered by
// another one.
RegisterThirdStepController::~RegisterThirdStepController()
{
    platform::Analytics::shared().endPageView("RegistViewController");
    stopTimer();
}

// Needs a shared pointer that already owns the controller, so it cannot be used in the
// constructor; viewDidLoad and later code may call it.
std::weak_ptr<RegisterThirdStepController> RegisterThirdStepController::weakSelf()
{
    return std::static_pointer_cast<RegisterThirdStepController>(shared_from_this());
}

void RegisterThirdStepController::viewDidLoad()
{
    setTitle("新用户注册(3/3)");
    View& root = *view();
    TWAppUtils::setViewBackgroundColor(root);
    const double W = root.bounds().width();
    auto weak = weakSelf();
    // Each white box is added before its field so that it lies behind it, and is 10 wider and 2
    // taller. With W = 320 the box spans x 15 to 305 and the field 20 to 300, leaving a rim of 5
    // at the sides and 1 above and below.
    root.addSubview(AccountViews::whiteBox(Rect((W - 290) / 2, 19, 290, 45)));
    m_passwordTextField = make<TextField>(Rect((W - 280) / 2, 20, 280, 43));
    m_passwordTextField->setKeyboardType(KeyboardType::NumbersAndPunctuation);
    m_passwordTextField->setPlaceholder("设置登录密码(6-12位字符)");
    root.addSubview(AccountViews::whiteBox(Rect((W - 290) / 2, 79, 290, 45)));
    m_nameTextField = make<TextField>(Rect((W - 280) / 2, 80, 280, 43));
    m_nameTextField->setKeyboardType(KeyboardType::NumberPad);
    m_nameTextField->setPlaceholder("请输入推荐人ID(可选)");
    for (auto* field : { m_passwordTextField.get(), m_nameTextField.get() }) {
        field->setBackgroundColor(Color::whiteColor());
        field->setReturnKeyType(ReturnKeyType::Next);
        field->setFont(Font(18));
        field->setClearButtonMode(TextFieldViewMode::WhileEditing);
        // Being the delegate is what brings the length limit, the early password hint and the
        // Return key handling into play for both fields.
        field->setDelegate(this);
        root.addSubview(field->ref());
    }
    // The password stays hidden as it is typed (it is a secret); the
    // length and character rules tell the user what is accepted.
    m_passwordTextField->setSecureTextEntry(true);

    // The title wraps over two lines; the finish button sits below it.
    m_enableUploadContactBtn = make<Button>(Rect(10, 132, 300, 34), ButtonType::Custom);
    m_enableUploadContactBtn->setImage(AccountArt::named("agree_reg.png"));
    m_enableUploadContactBtn->setContentHorizontalAlignment(ContentHorizontalAlignment::Left);
    auto note = make<Label>(Rect(22, 0, 278, 34));
    note->setText("Murrex将使用您的通讯录来自动找到您的Murrex好友");
    note->setTextColor(Color::rgb(79, 79, 79));
    note->setFont(Font(13));
    note->setNumberOfLines(2);
    note->setLineBreakMode(LineBreakMode::WordWrap);
    // The label covers most of the button, so it must not take touches itself; a tap on the words
    // then still toggles the choice.
    note->setUserInteractionEnabled(false);
    m_enableUploadContactBtn->addSubview(note);
    m_enableUploadContactBtn->addTarget(this, ControlEvent::TouchUpInside, [weak](Control&) {
        if (auto self = weak.lock())
            self->enableUploadContactAction();
    });
    root.addSubview(m_enableUploadContactBtn);

    auto finish = AccountViews::blueButton(Rect(203, 172, 100, 40), "完成");
    finish->addTarget(this, ControlEvent::TouchUpInside, [weak](Control&) {
        if (auto self = weak.lock())
            self->finishRegisterAction();
    });
    root.addSubview(finish);
    m_enableUploadContact = 1;
    m_registerCountDown = 6;
}

void RegisterThirdStepController::viewWillAppear(bool animated)
{
    if (auto* nav = navigationController()) {
        nav->setNavigationBarHidden(false, animated);
        if (auto* bar = nav->navigationBar())
            bar->setBackgroundImage(AccountArt::named("nav_bg_ios7.png"));
    }
}

void RegisterThirdStepController::touchesBegan(const Touches& touches)
{
    m_passwordTextField->resignFirstResponder();
    m_nameTextField->resignFirstResponder();
    ViewController::touchesBegan(touches);
}

// Deletions pass at any length. Otherwise the length before the edit decides: with 11 characters
// in the password field a twelfth is let in, and at 12 further input is refused. The referrer
// field stops at 20 in the same way, and a limit of 0 means unlimited.
bool RegisterThirdStepController::shouldChangeCharacters(TextField& field, TextRange, const std::string& replacement)
{
    if (replacement.empty())
        return true;
    size_t limit = &field == m_passwordTextField.get() ? 12 : &field == m_nameTextField.get() ? 20 : 0;
    return limit == 0 || AccountChecks::characterCount(field.text()) < limit;
}

// Only a hint: the message appears, but editing the referrer is still allowed. The check that
// really blocks is the one in finishRegisterAction.
bool RegisterThirdStepController::textFieldShouldBeginEditing(TextField& field)
{
    if (&field == m_nameTextField.get() && !passwordMatches(m_passwordTextField->text()))
        AccountRoot::ShowMessage(kPasswordRule);
    return true;
}

// Return moves from the password to the referrer, and from there just closes the keyboard; it does
// not submit the form.
bool RegisterThirdStepController::textFieldShouldReturn(TextField& field)
{
    if (&field == m_passwordTextField.get())
        m_nameTextField->becomeFirstResponder();
    else
        field.resignFirstResponder();
    return true;
}

// The choice is kept as 1 or 0 and the picture must change with it, since the picture is all the
// user sees of it.
void RegisterThirdStepController::enableUploadContactAction()
{
    m_enableUploadContact = m_enableUploadContact == 1 ? 0 : 1;
    m_enableUploadContactBtn->setImage(AccountArt::named(m_enableUploadContact == 1 ? "agree_reg.png" : "agree_unreg.png"));
}

void RegisterThirdStepController::finishRegisterAction()
{
    m_passwordTextField->resignFirstResponder();
    m_nameTextField->resignFirstResponder();
    platform::Analytics::shared().event("newClickFinishButtonAtStepThree");
    std::string password = m_passwordTextField->text();
    if (!passwordMatches(password)) {
        AccountRoot::ShowMessage(kPasswordRule);
        return;
    }
    AccountRoot::ShowWaitting("正在注册...");
    // The task works on copies, so it never touches the controller or its fields while the request
    // is under way.
    std::string number = m_registerNumber, referrer = m_nameTextField->text();
    bool allow = m_enableUploadContact == 1;
    auto weak = weakSelf();
    AccountTask::run<AccountRequests::Reply>("signup-register",
        [number, password, referrer, allow] { return SignUpRequests::registerNumber(number, password, referrer, allow); },
        [weak, password](AccountRequests::Reply reply) {
            // The waiting indicator is removed before the weak reference is tried, so it goes away
            // even when this screen no longer exists.
            AccountRoot::HideWaitting();
            if (auto self = weak.lock())
                self->processRegisterResult(reply.code, reply.text, password);
        });
}

// Takes the password that was sent instead of reading the field again, so an edit made during the
// request cannot end up in the settings. Any code but 0 leaves the page as it is, ready for
// another try.
void RegisterThirdStepController::processRegisterResult(int code, const std::string& text, const std::string& password)
{
    platform::Analytics::shared().event(code == 0 ? "newSuccessfullyReg" : "newFaillyReg");
    if (code != 0) {
        AccountRoot::ShowMessage(text);
        return;
    }
    // The new account's files come into use first, so that the choice
    // below belongs to it and is not forgotten with the previous account's
    // fields when its login starts.
    (void)accountfolder::useAccount(m_registerNumber);
    {
        // The lock covers just the three writes, which keeps account, password and choice
        // consistent for other holders of the mutex; it is released before the settings are saved
        // and the hooks run.
        std::lock_guard lock(globalSettingsMutex());
        setFixedText(g_settings.account, m_registerNumber);
        setFixedText(g_settings.password, password);
        g_settings.uploadContacts = m_enableUploadContact;
    }
    saveGlobalSettings();
    auto& hooks = accountHooks();
    if (hooks.uploadABMain)
        hooks.uploadABMain("1", false);
    if (hooks.setFromRegisterView)
        hooks.setFromRegisterView();
    showRegisterCountDown();
}

void RegisterThirdStepController::showRegisterCountDown()
{
    m_registerAlertView = make<AlertView>("正在注册", "");
    auto content = make<View>(Rect(0, 0, 200, 30));
    auto label = make<Label>(Rect(50, 5, 100, 20));
    label->setTag(kCountDownLabelTag);
    label->setTextAlignment(TextAlignment::Center);
    label->setTextColor(Color::white(0.3));
    label->setText(countDownText(m_registerCountDown));
    content->addSubview(label);
    m_registerAlertView->setContentView(content);
    m_registerAlertView->show();
    // A timer that is still running is kept, so a repeated call replaces the alert but does not
    // make the count go twice as fast.
    if (m_registerTimer.isValid())
        return;
    auto weak = weakSelf();
    m_registerTimer = platform::RunLoop::main().scheduleTimer(std::chrono::seconds(1), true, [weak] {
        if (auto self = weak.lock())
            self->registerTimeAction();
    });
}

// Starting from 6, the first five ticks show 5 down to 1 and the sixth reaches 0 and ends the
// wait.
void RegisterThirdStepController::registerTimeAction()
{
    m_registerCountDown -= 1;
    if (m_registerCountDown > 0) {
        if (m_registerAlertView)
            if (auto* label = dynamic_cast<Label*>(m_registerAlertView->viewWithTag(kCountDownLabelTag)))
                label->setText(countDownText(m_registerCountDown));
        return;
    }
    if (m_registerAlertView)
        m_registerAlertView->dismissWithClickedButtonIndex(0, false);
    m_registerAlertView.reset();
    stopTimer();
    // The flag is stored before loginClick at the end, so that it is already in place when the
    // login begins.
    auto& defaults = platform::UserDefaults::standard();
    defaults.set(kRegisterSuccessToLogin, platform::PlistValue(int64_t(1)));
    defaults.synchronize();
    // Back at the root, whose screens draw their own bars.
    if (auto* nav = navigationController()) {
        nav->setNavigationBarHidden(true, false);
        // This may drop the navigation controller's reference to this screen. The timer callback
        // holds a strong one for the length of the tick, and no member is used after this point.
        nav->popToRootViewController(false);
    }
    AccountRoot::loginClick();
}

void RegisterThirdStepController::stopTimer()
{
    m_registerTimer.invalidate();
    m_registerTimer = {};
}

void RegisterThirdStepController::backAction()
{
    // The back button is installed in the constructor, while the fields are made in viewDidLoad,
    // hence the null checks.
    if (m_passwordTextField)
        m_passwordTextField->resignFirstResponder();
    if (m_nameTextField)
        m_nameTextField->resignFirstResponder();
    if (auto* nav = navigationController())
        nav->popViewController(true);
}

}
