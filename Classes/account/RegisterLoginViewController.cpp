/*
 * Logs in a number that is already registered by asking for its password. loginAction puts number
 * and password into the shared settings, raises a full-screen cover and hands over to AccountRoot.
 * onLoginSuccess then records the login and returns to the root screen, while two failure
 * notifications lower the cover again. After a password reset viewWillAppear starts the same login
 * with the stored password, and findPassword leads to recovery. The shared settings are accessed
 * here under globalSettingsMutex.
 */
#include "Classes/account/RegisterLoginViewController.h"

#include "Classes/account/AccountArt.h"
#include "Classes/account/AccountChecks.h"
#include "Classes/account/AccountHooks.h"
#include "Classes/account/AccountRequests.h"
#include "Classes/account/AccountTask.h"
#include "Classes/account/AccountViews.h"
#include "Classes/account/GetpwdController.h"
#include "Classes/shell/GlobalSettings.h"
#include "Classes/widgets/NavigationActionGenerate.h"
#include "Classes/widgets/TWAppUtils.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"

namespace murrex {

using namespace platform::ui;

namespace {

// A borrowed pointer, not an owner. viewDidLoad sets it and the destructor clears it, so it does
// not outlive the screen it names.
RegisterLoginViewController* s_currentRegisterLogin = nullptr;

}

RegisterLoginViewController::RegisterLoginViewController(bool)
{
    // Installed whatever the flag says.
    NavigationActionGenerate::setBackButtonForNavagationItem(navigationItem(), [this] { backAction(); });
}

RegisterLoginViewController::~RegisterLoginViewController()
{
    // Only the screen still on record clears the pointer. If a second screen has loaded its view
    // since, destroying the first one leaves the second on record.
    if (s_currentRegisterLogin == this)
        s_currentRegisterLogin = nullptr;
}

RegisterLoginViewController* RegisterLoginViewController::current() { return s_currentRegisterLogin; }

// Needs the controller to be held by a shared_ptr already, so it must not be called from the
// constructor or destructor.
std::weak_ptr<RegisterLoginViewController> RegisterLoginViewController::weakSelf()
{
    return std::static_pointer_cast<RegisterLoginViewController>(shared_from_this());
}

void RegisterLoginViewController::viewDidLoad()
{
    s_currentRegisterLogin = this;
    setTitle("登录");
    View& root = *view();
    TWAppUtils::setViewBackgroundColor(root);
    const double W = root.bounds().width();
    auto weak = weakSelf();

    m_phoneNumberLabel = AccountViews::greyLabel(Rect(20, 20, 250, 20), "", 16);
    root.addSubview(m_phoneNumberLabel);
    root.addSubview(AccountViews::greyLabel(Rect(20, 45, 250, 20), "请在下面输入密码登录", 16));
    auto background = make<ImageView>(AccountArt::named("login_input.png"));
    background->setFrame(Rect((W - 290) / 2, 70, 290, 43));
    root.addSubview(background);
    m_passwordTextField = make<TextField>(Rect((W - 280) / 2, 70, 280, 43));
    m_passwordTextField->setFont(Font(18));
    m_passwordTextField->setPlaceholder("填写登录密码");
    m_passwordTextField->setClearButtonMode(TextFieldViewMode::WhileEditing);
    m_passwordTextField->setSecureTextEntry(true);
    root.addSubview(m_passwordTextField);

    auto recovery = make<Button>(Rect(20, 120, 80, 20), ButtonType::Custom);
    recovery->setTitle("找回密码?");
    recovery->titleLabel()->setFont(Font(17));
    recovery->setTitleColor(Color::rgb(0, 102, 214));
    recovery->setTitleColor(Color::rgb(0, 102, 214), ControlState::Highlighted);
    recovery->addTarget(this, ControlEvent::TouchUpInside, [weak](Control&) {
        if (auto self = weak.lock())
            self->findPassword();
    });
    root.addSubview(recovery);
    auto login = make<Button>(Rect(203, 150, 100, 40), ButtonType::System);
    login->setTitle("登录");
    login->setTitleColor(Color::whiteColor());
    login->setBackgroundImage(AccountArt::named("ttttt_n.png"));
    login->setBackgroundImage(AccountArt::named("ttttt_h.png"), ControlState::Highlighted);
    login->addTarget(this, ControlEvent::TouchUpInside, [weak](Control&) {
        if (auto self = weak.lock())
            self->loginAction();
    });
    root.addSubview(login);

    Rect bounds = root.bounds();
    // Chooses the cover picture by height. A view 568 high takes the tall one and puts the label's
    // centre at 284 + 92 = 376; one 480 high takes the other, with the centre at 240 + 75 = 315.
    bool tall = bounds.height() >= 548;
    m_maskView = make<ImageView>(AccountArt::named(tall ? "Default-568h.png" : "Default.png"));
    m_maskView->setFrame(bounds);
    m_maskView->setContentMode(ContentMode::AspectFit);
    // Lets the visible cover take touches itself, so they do not reach the field and buttons under
    // it.
    m_maskView->setUserInteractionEnabled(true);
    auto running = make<Label>(Rect(0, 0, 150, 20));
    running->setText("正在登录，请稍等...");
    running->setFont(Font::boldSystemFont(15));
    running->setTextColor(Color::rgb(35, 163, 226));
    running->setTextAlignment(TextAlignment::Center);
    running->setCenter(Point(bounds.width() / 2, bounds.height() / 2 + (tall ? 92 : 75)));
    m_maskView->addSubview(running);
    // The cover starts transparent and is added last, above the controls, so showing it later
    // takes no more than a change of alpha.
    m_maskView->setAlpha(0);
    root.addSubview(m_maskView);

    // A failed login first brings back the navigation bar that loginAction hid. The cover is
    // lowered only when a screen of this class is the visible one; the cast gives null for other
    // classes and for no screen.
    m_observers.observe(kFailedShowLoginMaskNotification, [weak](const platform::Notification&) {
        auto self = weak.lock();
        if (!self)
            return;
        auto* nav = self->navigationController();
        if (nav)
            nav->setNavigationBarHidden(false, false);
        if (nav && dynamic_cast<RegisterLoginViewController*>(nav->visibleViewController()))
            self->hideMaskImageView();
    });
    // Only posted while the logged-in flag is set: nobody is signed in here
    // without a successful login, so the screen just drops its cover.
    m_observers.observe(kFailedLoginNoNetNotification, [weak](const platform::Notification&) {
        if (auto self = weak.lock())
            self->hideMaskImageView();
    });
}

void RegisterLoginViewController::viewWillAppear(bool animated)
{
    if (auto* nav = navigationController()) {
        nav->setNavigationBarHidden(false, animated);
        if (auto* bar = nav->navigationBar())
            bar->setBackgroundImage(AccountArt::named("nav_bg_ios7.png"));
    }
    // Written at each appearance because the number arrives through setRegisterNumber after
    // construction. Set it before the screen is shown.
    m_phoneNumberLabel->setText("号码 +86" + m_registerNumber + " 已注册");
    auto& defaults = platform::UserDefaults::standard();
    // The reset flow leaves this value behind to request an automatic login. It is removed before
    // the login starts, so coming back to this screen does not trigger another one.
    if (defaults.integer(kResetPasswordSuccessedToLogin) == 1) {
        defaults.remove(kResetPasswordSuccessedToLogin);
        defaults.synchronize();
        std::lock_guard lock(globalSettingsMutex());
        m_passwordTextField->setText(fixedString(g_settings.password));
        // The mutex is held until the end of this block and loginAction locks it as well. The
        // login is therefore handed to runOnMain instead of being called here, and the weak
        // pointer covers a screen that closes first.
        platform::runOnMain([weak = weakSelf()] {
            if (auto self = weak.lock())
                self->loginAction();
        });
    }
}

void RegisterLoginViewController::touchesBegan(const Touches& touches)
{
    m_passwordTextField->resignFirstResponder();
    ViewController::touchesBegan(touches);
}

// loginPassword returns a message when network state or password rule out a login, and nothing
// when it may proceed. On a message the shared settings stay as they were.
void RegisterLoginViewController::loginAction()
{
    m_passwordTextField->resignFirstResponder();
    std::string password = m_passwordTextField->text();
    if (auto message = AccountChecks::loginPassword(AccountRoot::getNetStatus(), password)) {
        AccountRoot::ShowMessage(*message);
        return;
    }
    {
        // loginClick takes no arguments, so the credentials must be in the settings before it is
        // called. The inner block releases the mutex first, so the login does not start with it
        // held.
        std::lock_guard lock(globalSettingsMutex());
        setFixedText(g_settings.account, m_registerNumber);
        setFixedText(g_settings.password, password);
    }
    showMaskImageView();
    // The bar would stay visible above the cover, so it is hidden too. The failure observer and
    // viewWillAppear show it again.
    if (auto* nav = navigationController())
        nav->setNavigationBarHidden(true, false);
    AccountRoot::setLoginKind(1);
    AccountRoot::loginClick();
}

void RegisterLoginViewController::onLoginSuccess()
{
    {
        // The flag is set in its own block so that the mutex is free again when saveGlobalSettings
        // runs.
        std::lock_guard lock(globalSettingsMutex());
        g_settings.loggedIn = 1;
    }
    saveGlobalSettings();
    if (auto* nav = navigationController())
        nav->popToRootViewController(true);
}

// Recovery begins only after a code has been sent. The completion uses its own copy of the number,
// so the recovery screen gets the one the code was requested for. A non-zero reply shows its text
// and leaves the user here.
void RegisterLoginViewController::findPassword()
{
    m_passwordTextField->resignFirstResponder();
    if (auto message = AccountChecks::recoveryAccount(m_registerNumber)) {
        AccountRoot::ShowMessage(*message);
        return;
    }
    AccountRoot::ShowWaitting("正在发送验证码...");
    std::string number = m_registerNumber;
    auto weak = weakSelf();
    AccountTask::run<AccountRequests::Reply>("signup-rcode", [number] { return AccountRequests::sendVerificationCode(number, "sms"); },
        [weak, number](AccountRequests::Reply reply) {
            AccountRoot::HideWaitting();
            auto self = weak.lock();
            if (!self)
                return;
            if (reply.code != 0) {
                AccountRoot::ShowMessage(reply.text);
                return;
            }
            auto recovery = make<GetpwdController>();
            recovery->setUserAccountNumber(number);
            if (auto* nav = self->navigationController())
                nav->pushViewController(recovery, true);
        });
}

void RegisterLoginViewController::showMaskImageView()
{
    // The lambda holds its own reference to the cover, so the view lasts through the
    // quarter-second fade even if the controller is destroyed meanwhile.
    Animator::animate(0.25, [mask = m_maskView] { mask->setAlpha(1); });
}

void RegisterLoginViewController::hideMaskImageView()
{
    Animator::animate(0.25, [mask = m_maskView] { mask->setAlpha(0); });
}

void RegisterLoginViewController::backAction()
{
    // The field is missing until viewDidLoad has run, yet the back button exists from
    // construction.
    if (m_passwordTextField)
        m_passwordTextField->resignFirstResponder();
    if (auto* nav = navigationController())
        nav->popViewController(true);
}

}
