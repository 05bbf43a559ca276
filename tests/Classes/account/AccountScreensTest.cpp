// The sign-in screens on a navigation stack in a window, driven as a user
// would, against the local service; time is the manual clock's.
#include "Classes/account/AccountHooks.h"
#include "Classes/account/EntryView.h"
#include "Classes/account/GetpwdController.h"
#include "Classes/account/LoginBackView.h"
#include "Classes/account/LoginController.h"
#include "Classes/account/ModifyBind.h"
#include "Classes/account/ModifyBindCells.h"
#include "Classes/account/ModifyPwdView.h"
#include "Classes/account/ProvideNameView.h"
#include "Classes/account/PwdCell.h"
#include "Classes/account/RegistController.h"
#include "Classes/account/StatementView.h"
#include "Classes/shell/Artwork.h"
#include "Classes/widgets/ButtonEx.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/Animator.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Window.h"

#include "AccountFixture.h"
#include "UiFixture.h"
#include "tests/support/EndScreens.h"

using namespace murrex;
using namespace murrex::platform::ui;

namespace {

// The shell's pictures (bar buttons) as the application has them.
void installArtwork()
{
    // The initialiser of a local static runs once per process, so the table is installed by
    // whichever test comes first and is not registered again.
    static bool done = [] {
        registerShellArtwork(ArtworkTable::shared());
        ArtworkTable::shared().install();
        return true;
    }();
    (void)done;
}

// The hooks, through which the screens reach the rest of the application, write into the members
// below, so a test can ask which text, waiting title or login was requested. Views and countdowns
// follow the manual clock, while requests are answered in real time and need waitForRequests().
class AccountScreensTest : public test::UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        // This must come before the first use of the standard user defaults, since they bind to
        // the first data root that is set.
        test::accountDataRoot();
        installArtwork();
        auto& defaults = platform::UserDefaults::standard();
        // The defaults outlive a single test. A flag left behind would make the next login screen
        // sign in by itself and upset its click count.
        defaults.remove(kRegisterSuccessToLogin);
        defaults.remove(kResetPasswordSuccessedToLogin);
        setGlobalSettingsDefaults(g_settings);
        // With 0 the entry screen would bring up its preview; the test of the preview sets the
        // count back itself.
        g_settings.introShowCount = 1;
        m_env.start();
        // The hooks are global and these lambdas capture the fixture, so TearDown has to clear
        // them before the fixture goes.
        auto& hooks = accountHooks();
        hooks = {};
        hooks.ShowMessage = [this](const std::string& text) { m_messages.push_back(text); };
        hooks.ShowWaitting = [this](const std::string& title) { m_waiting = title; };
        hooks.HideWaitting = [this] { m_waiting.clear(); };
        hooks.loginClick = [this] { ++m_loginClicks; };
        hooks.setLoginKind = [this](int32_t kind) { m_loginKind = kind; };
        hooks.getNetStatus = [this] { return m_network; };
    }
    // The order matters: the screens end first, the hooks are cleared before the window and the
    // stack go, and the service is stopped last, when no screen is left in the window to ask it
    // anything.
    void TearDown() override
    {
        murrex::test::endScreens();
        accountHooks() = {};
        if (m_window)
            m_window->close();
        m_window.reset();
        m_nav.reset();
        m_env.stop();
        UiTest::TearDown();
    }

    // Shows a stack with the controller on top (below it a plain root).
    template<typename T>
    Ref<T> show(Ref<T> controller)
    {
        // The plain root below gives the screen something to pop to: two controllers while it is
        // shown, one after it has gone back. A second call replaces the stack and the window,
        // which is why tests close the old window first.
        m_nav = make<NavigationController>(make<ViewController>());
        m_window = make<Window>();
        m_window->setRootViewController(m_nav);
        m_window->makeKeyAndVisible();
        m_nav->pushViewController(controller, false);
        settle();
        return controller;
    }
    // Work waiting on the main loop runs first, then half a second of manual time passes for
    // animations and timers. Tests that count seconds must include this half second, as show()
    // settles too.
    void settle()
    {
        platform::RunLoop::main().drain();
        advance(0.5);
        if (m_window)
            m_window->layoutIfNeeded();
    }
    // The text goes in through insertText on the focused field, the way by which the field limits
    // are exercised.
    void type(TextField& field, const std::string& text)
    {
        field.becomeFirstResponder();
        field.insertText(text);
    }
    std::string lastMessage() const { return m_messages.empty() ? std::string() : m_messages.back(); }

    test::AccountService m_env;
    Ref<Window> m_window;
    Ref<NavigationController> m_nav;
    std::vector<std::string> m_messages;
    std::string m_waiting;
    int m_loginClicks { 0 };
    int32_t m_loginKind { 0 };
    bool m_network { true };
};

// ---- login screen

TEST_F(AccountScreensTest, LoginRefusesBadFieldsAndTouchesNothing)
{
    auto login = show(make<LoginController>());
    EXPECT_EQ(login->maskView()->alpha(), 0);
    type(*login->edtName(), "1380000");
    type(*login->edtPwd(), "123456");
    login->btnLogin()->sendActions(ControlEvent::TouchUpInside);
    EXPECT_EQ(lastMessage(), "请输入正确的手机号码.");
    EXPECT_EQ(m_loginClicks, 0);
    EXPECT_EQ(fixedString(g_settings.account), "");
    EXPECT_EQ(login->maskView()->alpha(), 0);
    // The fixture starts with 0, so the login screen has itself reported kind 1 through the hook,
    // even though the login was refused.
    EXPECT_EQ(m_loginKind, 1);

    // The field still holds the short number, yet the text is now about the network: the state is
    // asked again on each attempt and comes before the fields.
    m_network = false;
    login->onLoginClick();
    EXPECT_EQ(lastMessage(), "网络暂时不可用，请检查网络.");
}

TEST_F(AccountScreensTest, LoginHandsOverUnderTheCoverAndSuccessPopsToTheRoot)
{
    auto login = show(make<LoginController>());
    EXPECT_EQ(LoginController::current(), login.get());
    type(*login->edtName(), "13800000001");
    type(*login->edtPwd(), "123456");
    // The return key runs the same checks; the keyboard goes afterwards.
    login->edtPwd()->insertText("\n");
    // One click means that the line break ran the login once and was not taken as text, since the
    // stored password below is still "123456".
    EXPECT_EQ(m_loginClicks, 1);
    EXPECT_TRUE(m_messages.empty());
    EXPECT_EQ(fixedString(g_settings.account), "13800000001");
    EXPECT_EQ(fixedString(g_settings.password), "123456");
    EXPECT_FALSE(login->edtPwd()->isFirstResponder());
    // This turns false as soon as the login is handed over, before the cover has finished fading
    // in. The 0.3 s that follow are for that fade.
    EXPECT_FALSE(login->IsLoginViewShow());
    advance(0.3);
    EXPECT_EQ(login->maskView()->alpha(), 1);

    // The root reports the IM login's success to the current login screen.
    LoginController::current()->onLoginSuccess();
    settle();
    EXPECT_EQ(g_settings.loggedIn, 1);
    // One controller left means that the login screen has been popped and the plain root is
    // showing.
    EXPECT_EQ(m_nav->viewControllers().size(), 1u);
}

TEST_F(AccountScreensTest, FailureEventsDropTheCoverOnlyWhileTheLoginIsOnTop)
{
    auto login = show(make<LoginController>());
    login->showMaskImageView();
    advance(0.3);
    // With another controller on top, the first notification must leave the cover at 1. After the
    // pop the same notification takes it to 0.
    m_nav->pushViewController(make<ViewController>(), false);
    settle();
    platform::NotificationCenter::defaultCenter().post(kFailedShowLoginMaskNotification);
    EXPECT_EQ(login->maskView()->alpha(), 1);
    m_nav->popViewController(false);
    settle();
    platform::NotificationCenter::defaultCenter().post(kFailedShowLoginMaskNotification);
    EXPECT_EQ(login->maskView()->alpha(), 0);

    // "failedloginnonet" with the flag clear signs nobody in.
    login->showMaskImageView();
    advance(0.3);
    platform::NotificationCenter::defaultCenter().post(kFailedLoginNoNetNotification);
    EXPECT_EQ(g_settings.loggedIn, 0);
    EXPECT_EQ(login->maskView()->alpha(), 0);
    EXPECT_EQ(m_nav->viewControllers().size(), 2u);

    // Presented on its own, as after a sign-out: a refusal drops its cover
    // too, unless another screen covers it.
    auto alone = make<LoginController>();
    // A presented screen is not on the navigation stack, so being on top has to be judged
    // differently: here it counts as covered while it presents another controller. The same
    // notification is posted in both states.
    m_window->rootViewController()->presentViewController(alone, false);
    settle();
    alone->showMaskImageView();
    advance(0.3);
    alone->presentViewController(make<ViewController>(), false);
    settle();
    platform::NotificationCenter::defaultCenter().post(kFailedShowLoginMaskNotification);
    EXPECT_EQ(alone->maskView()->alpha(), 1);
    alone->dismissViewController(false);
    settle();
    platform::NotificationCenter::defaultCenter().post(kFailedShowLoginMaskNotification);
    EXPECT_EQ(alone->maskView()->alpha(), 0) << "the cover stayed over a login screen presented on its own";
}

// The flag is good for one login. The first screen takes the stored account, signs in and removes
// the flag; a second screen built afterwards finds none, so the count stays at 1.
TEST_F(AccountScreensTest, RegistrationFlagLogsInOnceAndGoes)
{
    setFixedText(g_settings.account, "13800000002");
    setFixedText(g_settings.password, "123456");
    auto& defaults = platform::UserDefaults::standard();
    // The value matters as well as the key: 1 asks for the login, while the 2 stored further down
    // is neither acted on nor removed.
    defaults.set(kRegisterSuccessToLogin, platform::PlistValue(int64_t(1)));
    auto first = show(make<LoginController>());
    EXPECT_EQ(m_loginClicks, 1);
    EXPECT_EQ(first->edtName()->text(), "13800000002");
    EXPECT_FALSE(defaults.contains(kRegisterSuccessToLogin));
    m_window->close();
    auto second = show(make<LoginController>());
    EXPECT_EQ(m_loginClicks, 1);

    // Any other value stays and logs in nothing.
    defaults.set(kResetPasswordSuccessedToLogin, platform::PlistValue(int64_t(2)));
    m_window->close();
    show(make<LoginController>());
    EXPECT_EQ(m_loginClicks, 1);
    EXPECT_TRUE(defaults.contains(kResetPasswordSuccessedToLogin));
}

TEST_F(AccountScreensTest, AutologinWaitsForTheServerListThenLogsIn)
{
    bool serverInit = false;
    int starts = 0;
    std::pair<std::string, std::string> loggedInAs;
    auto& hooks = accountHooks();
    // The server list is held back through this variable, so the test decides when the login may
    // go on.
    hooks.imIsServerInit = [&] { return serverInit; };
    // Counts the call and reports success in one expression, since the counter is above 0 after
    // the increment.
    hooks.imStart = [&] { return ++starts > 0; };
    hooks.imLogin = [&](const std::string& a, const std::string& p) { loggedInAs = { a, p }; };
    setFixedText(g_settings.account, "13800000001");
    setFixedText(g_settings.password, "123456");
    // Marked as signed in with a stored account, the screen logs in without a button being
    // pressed.
    g_settings.loggedIn = 1;
    auto login = show(make<LoginController>());
    // A second and a half has now passed, counting the half in settle(), and nothing may have
    // started. Once the list is there, 0.1 s is enough, so the screen keeps asking at short
    // intervals. Start comes once, and the login gets the stored account and password.
    advance(1.0);
    EXPECT_EQ(starts, 0);
    serverInit = true;
    advance(0.1);
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(loggedInAs.first, "13800000001");
    settle();
    EXPECT_EQ(m_nav->viewControllers().size(), 1u); // signed in already: back to the tabs
}

TEST_F(AccountScreensTest, RecoveryLinkOpensRecoveryForARegisteredNumber)
{
    auto login = show(make<LoginController>());
    // The field is empty, so the check refuses on the device, and the count of codes shows that no
    // request brought one about.
    login->findPasswordBtn()->sendActions(ControlEvent::TouchUpInside);
    EXPECT_EQ(lastMessage(), "请输入正确的手机号码");
    EXPECT_EQ(m_env.codesSent(), 0);

    type(*login->edtName(), "13900000009");
    login->findPasswordAction();
    // The waiting title is set as soon as the request goes out and cleared when the reply has been
    // handed back, whether it was good or bad.
    EXPECT_EQ(m_waiting, "正在发送验证码...");
    ASSERT_TRUE(test::waitForRequests());
    EXPECT_EQ(m_waiting, "");
    EXPECT_EQ(lastMessage(), "该号码未注册");

    login->edtName()->setText("13800000001");
    login->findPasswordAction();
    ASSERT_TRUE(test::waitForRequests());
    settle();
    // The recovery screen is pushed after a good reply and not at the tap; the unregistered number
    // above led to a message instead.
    auto* recovery = dynamic_cast<GetpwdController*>(m_nav->topViewController());
    ASSERT_TRUE(recovery);
    EXPECT_EQ(recovery->userAccountNumber(), "13800000001");
    EXPECT_EQ(recovery->tipLabel()->text(), "验证码已发到+8613800000001");
    // One code in all: opening the recovery screen does not request another, because the login
    // screen has already had it sent.
    EXPECT_EQ(m_env.codesSent(), 1);
}

// ---- password recovery

TEST_F(AccountScreensTest, RecoveryStagesUnderTheClock)
{
    auto recovery = make<GetpwdController>();
    recovery->setUserAccountNumber("13800000001");
    show(recovery);
    // The stage starts at 1 because the first code was sent before this screen opened. Stages 1
    // and 2 use the "not received" link, stage 3 the "listen again" link, and the two are not
    // shown together.
    EXPECT_EQ(recovery->SendVerificationCodeCountNumber(), 1);
    EXPECT_FALSE(recovery->notReceiveSMSButton()->isHidden());
    EXPECT_TRUE(recovery->reLisentSMSButton()->isHidden());

    // Stage 1 during the first 30 seconds: the button counts down, disabled.
    advance(9.5); // 10 seconds since loading (settle stepped 0.5)
    // The sheet is opened during the countdown, and the timer then goes on changing the title of
    // its button: 30 - 10 = 20 seconds at first, 19 one second later. After 19 more the count is
    // used up, the button is enabled and the timer has stopped.
    recovery->notReceiveSMSAction();
    ActionSheet* sheet = recovery->actonSheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->buttonTitleAtIndex(0), "重新发送验证码(20秒)");
    EXPECT_FALSE(sheet->buttonAtIndex(0)->isEnabled());
    advance(1);
    EXPECT_EQ(sheet->buttonAtIndex(0)->title(), "重新发送验证码(19秒)");
    advance(19);
    EXPECT_TRUE(sheet->buttonAtIndex(0)->isEnabled());
    EXPECT_EQ(sheet->buttonAtIndex(0)->title(), "发送验证码");
    EXPECT_FALSE(recovery->timerRunning());

    // Choosing it: an SMS code, 30 s, stage 2, empty fields.
    recovery->verificationCodeTextField()->setText("12");
    // The tap moves to the next stage and restarts the count before the reply has come. The
    // half-typed "12" is cleared because a new code is on its way.
    sheet->tapButton(0);
    EXPECT_EQ(recovery->SendVerificationCodeCountNumber(), 2);
    EXPECT_EQ(recovery->registerTimeLong(), 30);
    EXPECT_EQ(recovery->verificationCodeTextField()->text(), "");
    ASSERT_TRUE(test::waitForRequests());
    EXPECT_EQ(lastMessage(), "验证码已发送");

    // Stage 2 → a voice code, 15 s, stage 3 and its link.
    advance(30);
    // The 30 seconds are over before the sheet opens, so the title carries no count and the button
    // works at once.
    recovery->notReceiveSMSAction();
    ASSERT_TRUE(recovery->actonSheet());
    EXPECT_EQ(recovery->actonSheet()->buttonTitleAtIndex(0), "收听验证码");
    recovery->actonSheet()->tapButton(0);
    EXPECT_EQ(recovery->SendVerificationCodeCountNumber(), 3);
    // The wait after a voice code is 15 seconds, half of that after a text.
    EXPECT_EQ(recovery->registerTimeLong(), 15);
    EXPECT_EQ(recovery->tipLabel()->text(), "请接听电话获取验证码");
    EXPECT_TRUE(recovery->notReceiveSMSButton()->isHidden());
    EXPECT_FALSE(recovery->reLisentSMSButton()->isHidden());
    ASSERT_TRUE(test::waitForRequests());
    EXPECT_EQ(lastMessage(), "请注意接听语音电话");

    // Stage 3 stays 3.
    recovery->notReceiveSMSAction(); // not this stage's link
    // In stage 3 the hidden link's action must do nothing, or it would open the sheet of an
    // earlier stage.
    EXPECT_FALSE(recovery->actonSheet());
    // 15 - 3 leaves the 12 seconds shown in the title. Another 12 free the button, and tapping it
    // sends a voice code again without going past stage 3.
    advance(3);
    recovery->reListenAction();
    ASSERT_TRUE(recovery->actonSheet());
    EXPECT_EQ(recovery->actonSheet()->buttonTitleAtIndex(0), "重新收听验证码(12秒)");
    advance(12);
    recovery->actonSheet()->tapButton(0);
    EXPECT_EQ(recovery->SendVerificationCodeCountNumber(), 3);
    ASSERT_TRUE(test::waitForRequests());
}

TEST_F(AccountScreensTest, ALateResendReplyAfterLeavingShowsNothing)
{
    auto recovery = make<GetpwdController>();
    recovery->setUserAccountNumber("13800000001");
    show(recovery);
    // The full 30 seconds must pass, or the button that sends the code again would still be
    // disabled.
    advance(30);
    recovery->notReceiveSMSAction();
    recovery->actonSheet()->tapButton(0);
    // The screen is left while its request is still under way, so the reply arrives when nothing
    // is there to show it.
    recovery->onGoBack();
    std::weak_ptr<GetpwdController> gone = recovery;
    // The test gives up its own reference, so that the weak pointer tells whether a timer or the
    // pending request still holds the screen.
    recovery.reset();
    settle();
    ASSERT_TRUE(test::waitForRequests());
    EXPECT_TRUE(m_messages.empty());
    // The countdown ends with its screen: nothing keeps it alive.
    EXPECT_TRUE(gone.expired());
    // Running the clock on gives a countdown that had outlived its screen the chance to fire.
    advance(20);
}

TEST_F(AccountScreensTest, ResetStoresThePasswordAndTheLoginSignsIn)
{
    // The login screen stays below the recovery screen during the whole reset, and it does the
    // signing in at the end.
    auto login = show(make<LoginController>());
    type(*login->edtName(), "13800000001");
    login->findPasswordAction();
    ASSERT_TRUE(test::waitForRequests());
    settle();
    auto* recovery = dynamic_cast<GetpwdController*>(m_nav->topViewController());
    ASSERT_TRUE(recovery);
    std::string code = m_env.codeSentTo("13800000001");

    // Five digits are refused on the device, with the local text and not the service's "验证码错误".
    recovery->verificationCodeTextField()->setText("12345");
    recovery->newPasswordTextField()->setText("new_pass1");
    recovery->nextStepAction();
    EXPECT_EQ(lastMessage(), "请输入正确的验证码");

    // The guess avoids the real code whatever it is. After the refusal the stored password must
    // still be empty, because it is saved after the service has agreed.
    recovery->verificationCodeTextField()->setText(code == "000000" ? "111111" : "000000");
    recovery->nextStepAction();
    EXPECT_EQ(m_waiting, "正在设置新密码...");
    ASSERT_TRUE(test::waitForRequests());
    EXPECT_EQ(lastMessage(), "验证码错误");
    EXPECT_EQ(recovery->newPasswordTextField()->text(), "new_pass1"); // kept for another try
    EXPECT_EQ(fixedString(g_settings.password), "");

    // The count is kept because the last message would still be the old refusal; an equal count
    // proves that success added none.
    size_t shown = m_messages.size();
    recovery->verificationCodeTextField()->setText(code);
    recovery->nextStepAction();
    ASSERT_TRUE(test::waitForRequests());
    settle();
    EXPECT_EQ(m_messages.size(), shown); // success shows nothing
    EXPECT_EQ(fixedString(g_settings.account), "13800000001");
    EXPECT_EQ(fixedString(g_settings.password), "new_pass1");
    // Back on the login screen, which consumed the flag and signed in.
    EXPECT_EQ(m_nav->topViewController(), login.get());
    // The flag carries the result from one screen to the other: recovery sets it, and the login
    // screen removes it and signs in once with the stored password.
    EXPECT_FALSE(platform::UserDefaults::standard().contains(kResetPasswordSuccessedToLogin));
    EXPECT_EQ(m_loginClicks, 1);
    EXPECT_EQ(login->edtPwd()->text(), "new_pass1");
}

// The characters beyond 6 and 12 are typed one at a time, since the limit looks at the length
// already in the field. The text must stay as it was, not be shifted or cut.
TEST_F(AccountScreensTest, RecoveryFieldsStopAtTheirLimits)
{
    auto recovery = make<GetpwdController>();
    show(recovery);
    TextField& code = *recovery->verificationCodeTextField();
    type(code, "123456");
    code.insertText("7");
    EXPECT_EQ(code.text(), "123456");
    TextField& password = *recovery->newPasswordTextField();
    EXPECT_TRUE(password.isSecureTextEntry());
    type(password, "abcdefghijkl");
    password.insertText("m");
    EXPECT_EQ(password.text(), "abcdefghijkl");
}

// ---- password change

// A password field that starts editing moves the rows up only where the
// keyboard would cover the last one: on the tall screen the first rows
// stay clear of the bar.
TEST_F(AccountScreensTest, PasswordRowsMoveUpOnlyWhereTheKeyboardWouldCoverThem)
{
    struct Case {
        double height;
        // The second value is how far the rows move up: nothing at 568 points, 30 at 480.
        double offset;
    } cases[] = { { 568, 0 }, { 480, 30 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height);
        // The size is set before the screen is made, so that its layout is built for that height.
        Screen::main().setSize(Size(320, c.height));
        auto change = show(make<ModifyPwdView>());
        ASSERT_TRUE(change->cell(2));
        // Calling the delegate method directly starts the move without typing. The animations are
        // then finished at once, so that the offset read below is the final one.
        EXPECT_TRUE(change->textFieldShouldBeginEditing(*change->cell(2)->textField()));
        Animator::finishAll();
        // The cell may sit inside wrapper views, so if its direct parent is no scroll view the
        // loop climbs until it finds one.
        auto* table = dynamic_cast<ScrollView*>(change->cell(2)->superview());
        for (View* v = change->cell(2); v && !table; v = v->superview())
            table = dynamic_cast<ScrollView*>(v);
        ASSERT_TRUE(table);
        EXPECT_EQ(table->contentOffset().y, c.offset);
    }
    // The screen is shared by the whole process, so the usual height is put back for the tests
    // that follow.
    Screen::main().setSize(Size(320, 568));
}

TEST_F(AccountScreensTest, PasswordChangeKeepsTheStoredPasswordUntilTheServiceAgrees)
{
    // These settings fill the first two rows, account and user number. Rows 2, 3 and 4 are typed
    // into: the old password, the new one and its repetition.
    setFixedText(g_settings.account, "13800000001");
    setFixedText(g_settings.password, "123456");
    g_settings.userId = 10086;
    auto change = show(make<ModifyPwdView>());
    ASSERT_TRUE(change->cell(0));
    EXPECT_EQ(change->cell(0)->textField()->text(), "13800000001");
    EXPECT_FALSE(change->cell(0)->textField()->isEnabled());
    EXPECT_EQ(change->cell(1)->textField()->text(), "10086");
    EXPECT_TRUE(change->cell(2)->textField()->isSecureTextEntry());

    // The first touch on a toggle shows the text.
    change->showPassWordOrNot(3);
    EXPECT_FALSE(change->cell(3)->textField()->isSecureTextEntry());
    // A second call hides the text again, so the method is a toggle and keeps its state per row.
    change->showPassWordOrNot(3);
    EXPECT_TRUE(change->cell(3)->textField()->isSecureTextEntry());

    // "abc_123" is fine for a reset but not for a change, which allows letters and digits alone.
    // The text comes through ShowMessage and not in an alert, because inAlert is false for this
    // rule.
    change->cell(2)->textField()->setText("123456");
    change->cell(3)->textField()->setText("abc_123");
    change->cell(4)->textField()->setText("abc_123");
    change->onModifyButton();
    EXPECT_EQ(lastMessage(), "密码只能使用数字或字母.");

    change->cell(3)->textField()->setText("abc1234");
    change->cell(4)->textField()->setText("abc1234");
    change->onModifyButton();
    ASSERT_TRUE(test::waitForRequests());
    EXPECT_EQ(fixedString(g_settings.password), "abc1234");
    // Success is told in an alert, and the password fields are empty once its button has been
    // tapped. A refusal leaves them filled, as the next test shows.
    auto alerts = AlertView::visibleAlerts();
    ASSERT_FALSE(alerts.empty());
    EXPECT_EQ(alerts.back()->message(), "修改密码成功");
    alerts.back()->tapButton(0);
    settle();
    EXPECT_EQ(change->cell(2)->textField()->text(), "");
    EXPECT_EQ(change->cell(3)->textField()->text(), "");
}

TEST_F(AccountScreensTest, PasswordChangeRefusedByTheServiceChangesNothing)
{
    setFixedText(g_settings.account, "13800000001");
    setFixedText(g_settings.password, "654321"); // the device's copy is stale
    auto change = show(make<ModifyPwdView>());
    // What is typed equals the stale copy on the device, so the local checks pass and the refusal
    // has to come from the service, where the password is still "123456".
    change->cell(2)->textField()->setText("654321");
    change->cell(3)->textField()->setText("abc1234");
    change->cell(4)->textField()->setText("abc1234");
    change->onModifyButton();
    ASSERT_TRUE(test::waitForRequests());
    EXPECT_EQ(fixedString(g_settings.password), "654321");
    EXPECT_EQ(change->cell(3)->textField()->text(), "abc1234");
    // Alerts are not part of the test's window, so any left open would be seen by later tests that
    // look at the visible ones.
    for (auto* alert : AlertView::visibleAlerts())
        alert->dismissWithClickedButtonIndex(0, false);
}

// ---- phone binding

TEST_F(AccountScreensTest, BindingCountdownAndSuccess)
{
    setFixedText(g_settings.account, "13800000002");
    setFixedText(g_settings.password, "123456");
    auto bind = show(make<ModifyBind>());
    ASSERT_TRUE(bind->cellNumber1());
    EXPECT_EQ(bind->cellNumber1()->labelName()->text(), "13800000002");
    ButtonEx& button = *bind->cellNumber2()->btnCode();

    // Both refusals come from the local check of the code: first for the empty field, then for
    // five digits where six are needed.
    bind->OnDone();
    EXPECT_EQ(lastMessage(), "请输入验证码.");
    bind->cellNumber2()->textField()->setText("12345");
    bind->OnDone();
    EXPECT_EQ(lastMessage(), "您输入验证码不正确.");

    bind->GetCode();
    EXPECT_EQ(m_waiting, "正在请求验证码,请稍候");
    ASSERT_TRUE(test::waitForRequests());
    EXPECT_EQ(lastMessage(), "验证码已发送");
    // The button stops taking touches once the code has been sent, so no second one can be
    // requested during the countdown.
    EXPECT_FALSE(button.isUserInteractionEnabled());
    std::vector<std::string> titles;
    // The title at index i is the one shown i + 1 seconds after the reply. The count starts at 30
    // after one second, reaches 0 after 31 (index 30), and after 32 the usual title is back and
    // the button works again.
    for (int i = 0; i < 32; ++i) {
        advance(1);
        titles.push_back(button.title());
    }
    EXPECT_EQ(titles.front(), "(30秒后)重获");
    EXPECT_EQ(titles[30], "(0秒后)重获");
    EXPECT_EQ(titles[31], "获取验证码");
    EXPECT_TRUE(button.isUserInteractionEnabled());

    int updates = 0;
    platform::ObserverScope observer;
    observer.observe(kBindUpdateNotification, [&](const platform::Notification&) { ++updates; });
    // The code sent at the start is still good after the countdown has ended; the countdown limits
    // new requests, not the use of the code.
    bind->cellNumber2()->textField()->setText(m_env.codeSentTo("13800000002"));
    bind->OnDone();
    ASSERT_TRUE(test::waitForRequests());
    EXPECT_EQ(g_settings.phoneBound, 1);
    // One notification per binding: observers hear of it once, and the bound flag is set as well.
    EXPECT_EQ(updates, 1);
    EXPECT_EQ(bind->cellNumber2()->textField()->text(), "");
    EXPECT_EQ(lastMessage(), "手机认证成功，您获得了20个Zorbit奖励");
}

TEST_F(AccountScreensTest, AFailedBindingCodeRequestStartsNoCountdown)
{
    setFixedText(g_settings.account, "13900000009"); // not registered
    auto bind = show(make<ModifyBind>());
    bind->GetCode();
    ASSERT_TRUE(test::waitForRequests());
    EXPECT_EQ(lastMessage(), "该号码未注册");
    // The countdown waits for a good reply. Had it started with the request, a wrong number would
    // lock the button for half a minute for nothing.
    EXPECT_FALSE(bind->countdownRunning());
    EXPECT_TRUE(bind->cellNumber2()->btnCode()->isUserInteractionEnabled());
}

// ---- entry, agreement, background

TEST_F(AccountScreensTest, EntryShowsThePreviewOncePerInstallation)
{
    // Undoes the fixture's 1, so that this counts as the first start.
    g_settings.introShowCount = 0;
    int made = 0;
    std::function<void()> finish;
    // The hook hands over the function that ends the preview. The test keeps it and calls it when
    // it likes, in place of a user who has reached the last page.
    accountHooks().makePreviewController = [&](std::function<void()> onFinished) {
        ++made;
        finish = std::move(onFinished);
        return make<ViewController>();
    };
    auto entry = show(make<EntryView>());
    EXPECT_EQ(made, 1);
    // The count goes up when the preview is shown, not when it is finished.
    EXPECT_EQ(g_settings.introShowCount, 1);
    ASSERT_TRUE(entry->previewCtrl());
    EXPECT_TRUE(entry->previewCtrl()->view()->superview());
    finish();
    // The view needs time to leave, and 1.5 s covers it. The entry screen still holds the
    // controller afterwards; just its view is out of the hierarchy.
    advance(1.5);
    EXPECT_FALSE(entry->previewCtrl()->view()->superview());
    m_window->close();
    show(make<EntryView>());
    EXPECT_EQ(made, 1);
}

TEST_F(AccountScreensTest, EntryLoginButtonPushesANewLoginScreenEachTime)
{
    auto entry = show(make<EntryView>());
    entry->loginEntry()->sendActions(ControlEvent::TouchUpInside);
    settle();
    auto* first = dynamic_cast<LoginController*>(m_nav->topViewController());
    ASSERT_TRUE(first);
    // A login screen that has handed nothing over yet reports itself as showing.
    EXPECT_TRUE(first->IsLoginViewShow());
    first->onGoBack();
    settle();
    entry->loginEntry()->sendActions(ControlEvent::TouchUpInside);
    settle();
    EXPECT_NE(m_nav->topViewController(), first);
}

TEST_F(AccountScreensTest, AgreementBackByRoad)
{
    auto page = show(make<StatementView>());
    std::string text = page->statementText()->text();
    // rfind with position 0 looks at the beginning alone, so this is a test for "starts with".
    EXPECT_EQ(text.rfind(std::string(StatementView::openingText()), 0), 0u);
    EXPECT_EQ(text, std::string(StatementView::openingText()) + std::string(StatementView::bodyText()));
    page->onGoBack();
    settle();
    EXPECT_EQ(m_nav->viewControllers().size(), 1u);

    int hidden = 0;
    accountHooks().HideStatementView = [&] { ++hidden; };
    auto alone = make<StatementView>();
    // This page has no navigation stack. Asking for its view loads it, and going back then has
    // nothing to pop, so it calls the hook to be hidden instead.
    alone->view();
    alone->onGoBack();
    EXPECT_EQ(hidden, 1);
}

// ---- older registration and name step

TEST_F(AccountScreensTest, OlderRegistrationRoad)
{
    auto regist = show(make<RegistController>());
    EXPECT_TRUE(regist->editName()->isFirstResponder());
    // The action toggles the consent, which is on when the screen opens: the first call takes it
    // away and registration is refused, the second gives it back.
    regist->SelectAllAction();
    regist->onRegisterClick();
    EXPECT_EQ(lastMessage(), "必须同意使用条款才能注册.");
    regist->SelectAllAction();

    // Focusing the password with a taken number: the service's refusal.
    type(*regist->editName(), "13800000001");
    // Moving from the number to the password starts the check of the number with the service,
    // before anything is registered.
    regist->editPwd1()->becomeFirstResponder();
    ASSERT_TRUE(test::waitForRequests());
    EXPECT_EQ(lastMessage(), "该号码已注册，请直接登录");
    // After a background touch the next focus checks nothing.
    regist->editPwd1()->resignFirstResponder();
    platform::NotificationCenter::defaultCenter().post(kBackgroundTouchNotification);
    size_t shown = m_messages.size();
    // The field was left through a background touch, so focusing it again asks nothing and the
    // number of messages stays the same.
    regist->editPwd1()->becomeFirstResponder();
    ASSERT_TRUE(test::waitForRequests());
    EXPECT_EQ(m_messages.size(), shown);

    // Two characters in one edit are refused even though both are letters, and neither is kept.
    regist->editPwd1()->insertText("ab");
    EXPECT_EQ(lastMessage(), "密码只能使用数字或字母.");
    EXPECT_EQ(regist->editPwd1()->text(), "");

    regist->editName()->setText("13900000005");
    regist->editPwd1()->setText("abc123");
    regist->onRegisterClick();
    // Registering first opens a sheet with a question; the waiting view and the request come after
    // the answer.
    ASSERT_TRUE(regist->sheet());
    regist->sheet()->tapButton(0); // "确定": the address book may be used
    ASSERT_TRUE(regist->waittingView());
    ASSERT_TRUE(test::waitForRequests());
    EXPECT_EQ(fixedString(g_settings.account), "13900000005");
    EXPECT_EQ(fixedString(g_settings.password), "abc123");
    EXPECT_EQ(g_settings.uploadContacts, 1);
    // The label is looked up by its tag on each call, so the text is always the current one; a
    // missing label gives an empty string and a readable failure.
    auto secondsText = [&] {
        auto* label = dynamic_cast<Label*>(regist->waittingView()->viewWithTag(520));
        return label ? label->text() : std::string();
    };
    EXPECT_EQ(secondsText(), "(5秒)");
    // The manual clock stood still while the reply was awaited, so the count begins here: 1.1 s
    // gives 4, 5.5 s gives 0 and 6.0 s ends the wait. The service had answered long before, but
    // its text is held back until then.
    advance(1.1);
    EXPECT_EQ(secondsText(), "(4秒)");
    advance(4.4);
    EXPECT_EQ(secondsText(), "(0秒)");
    advance(0.5); // 6.0 s: the wait ends with the service's text
    EXPECT_FALSE(regist->waittingView());
    ASSERT_TRUE(regist->messageAlert());
    EXPECT_EQ(regist->messageAlert()->message(), "注册成功，欢迎使用Murrex");
    regist->messageAlert()->tapButton(0);
}

TEST_F(AccountScreensTest, NameStepSendsTheChoiceWithTheStoredAccount)
{
    setFixedText(g_settings.account, "13800000002");
    setFixedText(g_settings.password, "123456");
    auto step = show(make<ProvideNameView>());
    EXPECT_EQ(ProvideNameView::current(), step);
    step->initUI();
    // A different number is passed in on purpose. The update still goes to the stored account, as
    // the lookup at the end shows.
    step->SetPhone("13911111111", "x");
    step->nameField()->setText("花");
    // The two actions give different texts for the same one-character name: this one asks for two
    // or more characters, the other for a nickname.
    step->buttonLick();
    EXPECT_EQ(lastMessage(), "请输入2个以上的字符.");
    step->onSurebtnClick();
    EXPECT_EQ(lastMessage(), "请填写昵称.");
    step->nameField()->setText("小红 花");
    step->onSurebtnClick();
    EXPECT_EQ(lastMessage(), "请填写性别.");
    // 22 stands for "0" and 11 for "1", and the last choice replaces the one before. Until one is
    // made, the step is refused for the missing sex.
    step->buttonsChangeState(22);
    step->buttonsChangeState(11);
    EXPECT_EQ(step->sexStr(), "1");
    step->buttonsChangeState(22);
    EXPECT_EQ(step->sexStr(), "0");
    step->onSurebtnClick();
    ASSERT_TRUE(test::waitForRequests());
    auto account = m_env.service().account("13800000002");
    ASSERT_TRUE(account);
    EXPECT_EQ(account->nickname, "小红 花");
    EXPECT_EQ(account->sex, 0);
}

TEST_F(AccountScreensTest, BackgroundTouchAsksForTheKeyboardsToClose)
{
    int posted = 0;
    platform::ObserverScope observer;
    observer.observe(kBackgroundTouchNotification, [&](const platform::Notification&) { ++posted; });
    auto back = make<LoginBackView>(Rect(0, 0, 100, 100));
    // An empty set of touches is enough, because the view posts the notification without depending
    // on where the touch was.
    back->touchesBegan({});
    EXPECT_EQ(posted, 1);
}

}

namespace {

// Every screen draws; with MURREX_SCREENSHOT_DIR set the pictures are kept
// there to be looked at.
TEST_F(AccountScreensTest, EveryScreenDraws)
{
    setFixedText(g_settings.account, "13800000001");
    g_settings.userId = 10086;
    const char* keep = std::getenv("MURREX_SCREENSHOT_DIR");
    // The scratch folder is declared in the test's own scope so that it outlives the pictures,
    // which are read back after being written.
    test::TempDir scratch;
    std::filesystem::path dir = keep ? std::filesystem::path(keep) : scratch.path();
    // ASSERT inside the lambda returns from the lambda alone, so a screen that fails does not keep
    // the later ones from being drawn.
    auto shoot = [&](const std::string& name, Ref<ViewController> screen) {
        show(std::move(screen));
        settle();
        auto path = dir / ("account-" + name + ".png");
        ASSERT_TRUE(Renderer::writeScreenshot(path)) << name;
        Image picture = Image::fromFile(path);
        ASSERT_FALSE(picture.isNull()) << name;
        // Two pixels of the same column, 900 apart, must differ, which a picture in one colour
        // cannot satisfy. It says nothing about whether the layout is right.
        EXPECT_NE(picture.pixel(320, 100), picture.pixel(320, 1000)) << name << " is one colour";
        m_window->close();
    };
    shoot("entry", make<EntryView>());
    shoot("login", make<LoginController>());
    auto recovery = make<GetpwdController>();
    recovery->setUserAccountNumber("13800000001");
    shoot("recovery", recovery);
    shoot("agreement", make<StatementView>());
    shoot("password-change", make<ModifyPwdView>());
    shoot("binding", make<ModifyBind>());
    shoot("older-registration", make<RegistController>());
    auto step = make<ProvideNameView>();
    // Asking for the view loads it, so that initUI has something to work on before the screen is
    // pushed.
    step->view();
    step->initUI();
    shoot("name-step", step);
}

}
