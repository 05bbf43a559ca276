/*
 * Shows the sign-in form and starts logins, either by hand or automatically. A manual login checks
 * the fields, copies them into the shared settings and hands over to AccountRoot, whose outcome
 * comes back through onLoginSuccess or a notification that drops the cover picture. An automatic
 * login for a user already marked as logged in polls for the server list and then starts the
 * connection from the stored credentials. One-shot flags in the user defaults trigger a login
 * after a registration or a password reset. The settings are shared, so each access here to their
 * login flag, and each write of the credentials, is made under their mutex.
 */
#include "Classes/account/LoginController.h"

#include "Classes/account/AccountArt.h"
#include "Classes/account/AccountChecks.h"
#include "Classes/account/AccountHooks.h"
#include "Classes/account/AccountRequests.h"
#include "Classes/account/AccountTask.h"
#include "Classes/account/AccountViews.h"
#include "Classes/account/GetpwdController.h"
#include "Classes/im/ImNotificationNames.h"
#include "Classes/shell/GlobalSettings.h"
#include "Classes/widgets/ButtonEx.h"
#include "Classes/widgets/NavigationActionGenerate.h"
#include "Classes/widgets/NavigationBar2.h"
#include "Classes/widgets/TWAppUtils.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/kits/analytics/Analytics.h"
#include "platform/ui/Animator.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"

namespace murrex {

using namespace platform::ui;

namespace {

// Does not own the screen. Set when a view loads and cleared by the destructor.
LoginController* s_currentLogin = nullptr;

constexpr const char* kPage = "LoginViewController";

// The stored account and password, read on the main thread.
// Consumes a user default that asks for one login; true when it was 1.
bool takeLoginFlag(const char* key)
{
    auto& defaults = platform::UserDefaults::standard();
    // A value other than 1 counts as no request and is left in place.
    if (defaults.integer(key) != 1)
        return false;
    // Removed before the login is tried, so one request leads to one attempt, even if that attempt
    // fails.
    defaults.remove(key);
    defaults.synchronize();
    return true;
}

}

LoginController::LoginController() = default;

LoginController::~LoginController()
{
    // A screen whose view was never loaded began no page view and must not end one.
    if (m_pageBegun)
        platform::Analytics::shared().endPageView(kPage);
    // A newer login screen may have taken the place already; its pointer must survive the end of
    // this one.
    if (s_currentLogin == this)
        s_currentLogin = nullptr;
}

LoginController* LoginController::current() { return s_currentLogin; }

std::weak_ptr<LoginController> LoginController::weakSelf()
{
    return std::static_pointer_cast<LoginController>(shared_from_this());
}

// Builds the bar, the fields and the button only. Their events, the clear buttons and the cover
// follow in viewDidLoad.
void LoginController::loadView()
{
    Rect screen = Screen::main().bounds();
    auto root = make<View>(screen);
    setView(root);
    const double W = screen.width();

    m_nav2 = make<NavigationBar2>(Rect(0, 0, W, 64));
    m_navItem.setTitle("帐号登录");
    m_nav2->setItems({ &m_navItem });

    m_edtName = make<TextField>(Rect(25, 62, 270, 44));
    m_edtName->setPlaceholder("请输入手机号码");
    m_edtName->setKeyboardType(KeyboardType::NumberPad);
    m_edtName->setFont(Font(17));
    m_edtPwd = make<TextField>(Rect(25, 114, 270, 44));
    m_edtPwd->setPlaceholder("请输入密码");
    m_edtPwd->setSecureTextEntry(true);
    m_edtPwd->setReturnKeyType(ReturnKeyType::Go);
    m_edtPwd->setFont(Font(17));
    for (auto* field : { m_edtName.get(), m_edtPwd.get() }) {
        field->setDelegate(this);
        field->setPlaceholderColor(Color::white(0.46)); // reads on white (4.5:1)
        field->setTextColor(Color::white(0.15));
    }

    m_btnLogin = make<ButtonEx>(Rect(15, 202, 290, 44));
    m_btnLogin->setTitle("登录");
    m_btnLogin->setTitleColor(Color::whiteColor());
    m_btnLogin->titleLabel()->setFont(Font::boldSystemFont(18));

    // The boxes already include the 20 points that viewDidLoad later adds to the fields. The box
    // spans 81 to 127, and the name field, moved from 62 to 82, ends at 126 inside it.
    root->addSubview(AccountViews::whiteBox(Rect(15 * W / 320, 20 + 61, 290 * W / 320, 46)));
    root->addSubview(AccountViews::whiteBox(Rect(15 * W / 320, 20 + 113, 290 * W / 320, 46)));
    root->addSubview(m_edtName);
    root->addSubview(m_edtPwd);
    root->addSubview(m_btnLogin);
    // Added after the form, so the bar lies above it.
    root->addSubview(m_nav2);
}

// The order of the steps matters: the observers, buttons and cover must exist before step 8, which
// may start a login at once.
void LoginController::viewDidLoad()
{
    // 1. The current login screen, analytics.
    s_currentLogin = this;
    platform::Analytics::shared().event("Login");
    platform::Analytics::shared().beginPageView(kPage);
    m_pageBegun = true;

    // 3. Observers and field events.
    addLocalNotifications();
    InitInterface();

    // 4. Frames, clear buttons, recovery link.
    View& root = *view();
    const double W = root.bounds().width();
    // Horizontal places scale from a 320-point layout: at a width of 375, 264 becomes 309.375.
    m_btnDel1 = AccountViews::clearButton(Rect(264 * W / 320, 65, 38, 38));
    m_btnDel2 = AccountViews::clearButton(Rect(264 * W / 320, 117, 38, 38));
    root.addSubview(m_btnDel1);
    root.addSubview(m_btnDel2);
    auto weak = weakSelf();
    m_btnDel1->addTarget(this, ControlEvent::TouchUpInside, [weak](Control&) {
        if (auto self = weak.lock()) {
            // Hidden here because the handler in InitInterface calls setHidden only to reveal the
            // button, not to hide it for an empty field.
            self->m_btnDel1->setHidden(true);
            self->m_edtName->setText("");
        }
    });
    m_btnDel2->addTarget(this, ControlEvent::TouchUpInside, [weak](Control&) {
        if (auto self = weak.lock()) {
            self->m_btnDel2->setHidden(true);
            self->m_edtPwd->setText("");
        }
    });
    m_findPasswordBtn = make<Button>(Rect(10, 190, 100, 20), ButtonType::Custom);
    m_findPasswordBtn->setTitle("找回密码?");
    m_findPasswordBtn->setTitleColor(Color::rgb(0, 114, 160));
    m_findPasswordBtn->setTitleColor(Color::rgb(0, 114, 160), ControlState::Highlighted);
    m_findPasswordBtn->titleLabel()->setFont(Font(15));
    m_findPasswordBtn->addTarget(this, ControlEvent::TouchUpInside, [weak](Control&) {
        if (auto self = weak.lock())
            self->findPasswordAction();
    });
    root.addSubview(m_findPasswordBtn);

    // 5. Login button backgrounds.
    m_btnLogin->setBackgroundImage(AccountArt::named("ttttt_n.png"));
    m_btnLogin->setBackgroundImage(AccountArt::named("ttttt_h.png"), ControlState::Highlighted);
    m_btnLogin->addTarget(this, ControlEvent::TouchUpInside, [weak](Control&) {
        if (auto self = weak.lock())
            self->onLoginClick();
    });

    // 6. Back item.
    NavigationActionGenerate::setBackButtonForNavagationItem(m_navItem, [weak] {
        if (auto self = weak.lock())
            self->onGoBack();
    });
    // Kept so that SetGoBackStatus can take the back button away and later put it back.
    m_btnLeft = m_navItem.leftBarButtonItems();

    // 7. The cover: the launch picture with the running-login text.
    Rect bounds = root.bounds();
    // Screens from 568 points up use the taller picture and a lower text. At 568 the text is
    // centred at 284 + 92 = 376, at 480 it is at 240 + 75 = 315.
    bool tall = bounds.height() >= 568;
    m_maskView = make<ImageView>(AccountArt::named(tall ? "Default-568h.png" : "Default.png"));
    m_maskView->setFrame(bounds);
    m_maskView->setUserInteractionEnabled(true);
    auto brand = make<Label>(Rect(0, 0, 240, 60));
    brand->setText("Murrex");
    brand->setFont(Font::boldSystemFont(44));
    brand->setTextColor(AccountArt::brandBlue());
    brand->setTextAlignment(TextAlignment::Center);
    brand->setCenter(Point(bounds.width() / 2, bounds.height() / 2 - 60));
    m_maskView->addSubview(brand);
    auto running = make<Label>(Rect(0, 0, 150, 20));
    running->setText("正在登录，请稍等...");
    running->setFont(Font::boldSystemFont(15));
    running->setTextColor(Color::rgb(35, 163, 226));
    running->setTextAlignment(TextAlignment::Center);
    running->setCenter(Point(bounds.width() / 2, bounds.height() / 2 + (tall ? 92 : 75)));
    m_maskView->addSubview(running);
    root.addSubview(m_maskView);

    // 8. The automatic logins.
    bool loggedIn = false;
    {
        // The flag is copied and the lock released before any login starts, because onLogin locks
        // the same mutex.
        std::lock_guard lock(globalSettingsMutex());
        loggedIn = g_settings.loggedIn != 0;
    }
    // A stored login goes first. The registration flag is then not even read and stays for a later
    // load.
    if (loggedIn) {
        fillFromSettings();
        Autologin();
    } else if (takeLoginFlag(kRegisterSuccessToLogin)) {
        fillFromSettings();
        onLoginClick();
    } else {
        // No login is starting, so the cover gives way to the form.
        m_maskView->setAlpha(0);
    }

    // 9. System 7 and later: the fields move below the status bar.
    for (View* moved : std::initializer_list<View*> { m_edtName.get(), m_edtPwd.get(), m_btnLogin.get(), m_btnDel1.get(), m_btnDel2.get() }) {
        // The name field moves from 62 to 82 and the login button from 202 to 222. The boxes and
        // the recovery link are not in the list, as they were placed at their final height.
        Rect f = moved->frame();
        moved->setFrame(Rect(f.x(), f.y() + 20, f.width(), f.height()));
    }

    // 10. The bar and background.
    TWAppUtils::customizeNavigationBar(*m_nav2);
    m_nav2->setBackgroundImage(AccountArt::named("nav_bg_ios7.png"));
    TWAppUtils::setViewBackgroundColor(root);
    root.bringSubviewToFront(m_maskView.get());
}

// This screen draws its own bar, so the navigation's bar is hidden here and brought back in
// viewWillDisappear for the next screen.
void LoginController::viewWillAppear(bool animated)
{
    if (auto* nav = navigationController())
        nav->setNavigationBarHidden(true, animated);
    // Set by GetpwdController after a successful reset. Checked on each appearance, because coming
    // back from that screen does not load this view again.
    if (takeLoginFlag(kResetPasswordSuccessedToLogin)) {
        fillFromSettings();
        onLoginClick();
    }
}

void LoginController::viewWillDisappear(bool animated)
{
    if (auto* nav = navigationController())
        nav->setNavigationBarHidden(false, animated);
}

// The screen holds m_observers, so the handlers capture it weakly; a strong capture would keep it
// alive through its own member.
void LoginController::addLocalNotifications()
{
    auto weak = weakSelf();
    m_observers.observe(kFailedShowLoginMaskNotification, [weak](const platform::Notification&) {
        if (auto self = weak.lock())
            self->notifiactionHideMaskView();
    });
    m_observers.observe(kFailedLoginNoNetNotification, [weak](const platform::Notification&) {
        if (auto self = weak.lock())
            self->onLoginFailedNoNetwork();
    });
}

void LoginController::InitInterface()
{
    auto weak = weakSelf();
    // Connects a field with its clear button. The button is passed as a pointer to member and
    // looked up when the event fires, because this runs before viewDidLoad has made the clear
    // buttons.
    auto wire = [&](TextField& field, Ref<ButtonEx> LoginController::*button) {
        field.addTarget(this, ControlEvent::EditingChanged, [weak, button](Control& sender) {
            auto self = weak.lock();
            if (!self)
                return;
            ButtonEx& clear = *((*self).*button);
            AccountViews::setClearImages(clear, false);
            // Typing reveals the button. An emptied field leaves its visibility unchanged.
            if (!static_cast<TextField&>(sender).text().empty())
                clear.setHidden(false);
        });
        field.addTarget(this, ControlEvent::EditingDidEnd, [weak, button](Control&) {
            if (auto self = weak.lock())
                AccountViews::setClearImages(*((*self).*button), true);
        });
    };
    wire(*m_edtName, &LoginController::m_btnDel1);
    wire(*m_edtPwd, &LoginController::m_btnDel2);
}

void LoginController::fillFromSettings()
{
    auto [account, password] = storedCredentials();
    m_edtName->setText(account);
    m_edtPwd->setText(password);
}

// Returns whether a login was started, not whether it succeeded. Fields that fail the check show a
// message, and neither the cover nor the settings are touched.
bool LoginController::onLogin(bool showCover)
{
    m_edtName->resignFirstResponder();
    m_edtPwd->resignFirstResponder();
    AccountRoot::setLoginKind(1);
    const std::string& account = m_edtName->text();
    const std::string& password = m_edtPwd->text();
    if (auto message = AccountChecks::loginFields(AccountRoot::getNetStatus(), account, password)) {
        AccountRoot::ShowMessage(*message);
        return false;
    }
    if (showCover)
        showMaskImageView();
    {
        // The typed values go into the settings before loginClick. The lock ends with this block,
        // so it is not held during that call.
        std::lock_guard lock(globalSettingsMutex());
        setFixedText(g_settings.account, account);
        setFixedText(g_settings.password, password);
    }
    m_isLoginViewShow = false;
    AccountRoot::loginClick();
    return true;
}

void LoginController::onLoginClick() { (void)onLogin(true); }

// Only the edited field may show its clear button, so the other one is hidden. With an empty field
// both stay as they are; the first typed character reveals the button.
bool LoginController::textFieldShouldBeginEditing(TextField& field)
{
    if (!field.text().empty()) {
        bool name = &field == m_edtName.get();
        ButtonEx& own = name ? *m_btnDel1 : *m_btnDel2;
        ButtonEx& other = name ? *m_btnDel2 : *m_btnDel1;
        AccountViews::setClearImages(own, false);
        own.setHidden(false);
        other.setHidden(true);
    }
    return true;
}

// The Go key starts the same login as the button.
bool LoginController::textFieldShouldReturn(TextField&)
{
    if (onLogin(true))
        hideMe();
    return true;
}

// Uses the stored credentials, not the fields; viewDidLoad fills those only so that they match if
// the cover drops.
void LoginController::Autologin()
{
    AccountRoot::setLoginKind(1);
    showMaskImageView();
    waitForServerList();
}

// The server list comes from the IM client's start-up worker; this waits
// for it in 0.1 s steps on the main loop, without limit, as the root's own
// login road does.
void LoginController::waitForServerList()
{
    // Ends an earlier wait, so that two polls cannot both start a login.
    m_serverListTimer.invalidate();
    auto weak = weakSelf();
    auto check = [weak] {
        auto self = weak.lock();
        if (!self || !AccountRoot::imIsServerInit())
            return;
        // Stopped before the login starts; otherwise the next tick, 0.1 seconds later, would start
        // another one.
        self->m_serverListTimer.invalidate();
        self->StartTcp(1);
    };
    m_serverListTimer = platform::RunLoop::main().scheduleTimer(std::chrono::milliseconds(100), true, check);
}

// The argument is not used. When the client cannot start, a login-failed notification goes out and
// nothing is sent.
void LoginController::StartTcp(int)
{
    if (!AccountRoot::imStart()) {
        platform::NotificationCenter::defaultCenter().post(ImNotificationNames::LoginFailed, std::string("needReLoginByUdp"));
        return;
    }
    // The account's own files come into use once the service accepted the
    // login (a refused one changes nothing).
    auto [account, password] = storedCredentials();
    AccountRoot::imLogin(account, password);
    bool loggedIn = false;
    {
        std::lock_guard lock(globalSettingsMutex());
        loggedIn = g_settings.loggedIn != 0;
    }
    // imLogin's outcome is not read from the call but from the shared flag. On the automatic road
    // the flag was set beforehand, so the screen closes right after the call unless the flag has
    // been cleared meanwhile.
    if (loggedIn) {
        if (auto* nav = navigationController())
            nav->popToRootViewController(true);
    }
}

// Marks the user as logged in and saves that first, so the next load of this screen takes the
// automatic road. Then it closes the screen the way it was opened: popped from a navigation, or
// dismissed when presented.
void LoginController::onLoginSuccess()
{
    {
        std::lock_guard lock(globalSettingsMutex());
        g_settings.loggedIn = 1;
    }
    saveGlobalSettings();
    m_isLoginViewShow = false;
    if (auto* nav = navigationController())
        nav->popToRootViewController(true);
    else if (presentingViewController())
        dismissViewController(false);
}

void LoginController::SetGoBackStatus(bool goBack)
{
    // Loads the view, because m_btnLeft and the fields are set up there. Without this, asking for
    // the back button would install an empty list. Loading also runs viewDidLoad with its
    // automatic logins.
    if (!isViewLoaded())
        view();
    m_navItem.setLeftBarButtonItems(goBack ? m_btnLeft : std::vector<Ref<BarButtonItem>> {});
    bool loggedIn = false;
    {
        std::lock_guard lock(globalSettingsMutex());
        loggedIn = g_settings.loggedIn != 0;
    }
    if (loggedIn)
        fillFromSettings();
}

// Fades the cover in over 0.25 seconds, while hideMaskImageView removes it at once. Both need the
// cover that viewDidLoad makes.
void LoginController::showMaskImageView()
{
    Animator::animate(0.25, [this] { m_maskView->setAlpha(1); });
}

void LoginController::hideMaskImageView() { m_maskView->setAlpha(0); }

void LoginController::notifiactionHideMaskView()
{
    // In a navigation (the first start) while it is the visible screen;
    // presented on its own (after a sign-out) while nothing covers it.
    auto* nav = navigationController();
    // With the recovery screen on top, for example, the cover is left as it is.
    bool onTop = nav ? dynamic_cast<LoginController*>(nav->visibleViewController()) != nullptr : !presentedViewController();
    if (onTop)
        hideMaskImageView();
}

// Only reachable while the flag is clear; the root posts this event only
// while it is set. Signing a user in without any successful login would be
// wrong, so this screen leaves the flag alone and just drops its cover.
void LoginController::onLoginFailedNoNetwork()
{
    bool loggedIn = false;
    {
        std::lock_guard lock(globalSettingsMutex());
        loggedIn = g_settings.loggedIn != 0;
    }
    if (!loggedIn)
        hideMaskImageView();
}

void LoginController::findPasswordAction()
{
    m_edtName->resignFirstResponder();
    m_edtPwd->resignFirstResponder();
    // A copy, so that the code and the recovery screen belong to the same number even if the field
    // is edited while the request runs.
    std::string account = m_edtName->text();
    if (auto message = AccountChecks::recoveryAccount(account)) {
        AccountRoot::ShowMessage(*message);
        return;
    }
    AccountRoot::ShowWaitting("正在发送验证码...");
    auto weak = weakSelf();
    AccountTask::run<AccountRequests::Reply>(
        "login-rcode", [account] { return AccountRequests::sendVerificationCode(account, "sms"); },
        [weak, account](AccountRequests::Reply reply) {
            // Comes before the check of the screen, so the waiting notice also goes away when the
            // screen is gone.
            AccountRoot::HideWaitting();
            // Without the screen there is nothing to push the recovery onto, so a success is
            // dropped; a failure is still reported.
            if (auto self = weak.lock())
                self->processSendVerificationCode(reply.code, reply.text, account);
            else if (reply.code != 0)
                AccountRoot::ShowMessage(reply.text);
        });
}

void LoginController::processSendVerificationCode(int code, const std::string& text, const std::string& account)
{
    if (code != 0) {
        AccountRoot::ShowMessage(text);
        return;
    }
    auto recovery = make<GetpwdController>();
    // Set before the push, because the recovery screen prints the number in its tip when it
    // appears and uses it for resends and the new password.
    recovery->setUserAccountNumber(account);
    if (auto* nav = navigationController())
        nav->pushViewController(recovery, true);
}

// A pushed screen is popped and a presented one dismissed; with neither, only the keyboard closes.
void LoginController::onGoBack()
{
    m_edtName->resignFirstResponder();
    m_edtPwd->resignFirstResponder();
    if (auto* nav = navigationController())
        nav->popViewController(true);
    else if (presentingViewController())
        dismissViewController(true);
}

// Closes the keyboard only; the screen itself stays.
void LoginController::hideMe()
{
    m_edtName->resignFirstResponder();
    m_edtPwd->resignFirstResponder();
}

void LoginController::touchesBegan(const Touches& touches)
{
    hideMe();
    ViewController::touchesBegan(touches);
}

}
