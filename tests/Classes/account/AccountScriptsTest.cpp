// The sign-in driver scripts (tests/scripts/account-*.txt) against the
// local service, on a small stand-in root: a navigation stack whose root is
// the signed-in main screen, the entry screen pushed for a signed-out
// start, `show` and `hide` for the account screens, and a login road that
// asks the service whether the password is right. The service sends the
// code 123456, as `murrex-service --code 123456` does.
//
// With MURREX_SCREENSHOT_DIR set the screenshots are kept there.
#include "Classes/account/AccountHooks.h"
#include "Classes/account/AccountScreens.h"
#include "Classes/account/AccountTask.h"
#include "Classes/account/EntryView.h"
#include "Classes/account/LoginController.h"
#include "Classes/account/RegisterLoginViewController.h"
#include "Classes/shell/Artwork.h"
#include "Classes/webapi/AccountKey.h"
#include "Classes/webapi/HttpInterface.h"
#include "Classes/webapi/RequestSignature.h"
#include "platform/foundation/File.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/HeadlessDriver.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"

#include "AccountFixture.h"
#include "UiFixture.h"

#include <cstdlib>

using namespace murrex;
using namespace murrex::platform::ui;

namespace {

// The signed-in main screen of the stand-in root.
class MainScreen : public ViewController {
public:
    void viewDidLoad() override
    {
        view()->setBackgroundColor(Color::whiteColor());
        auto label = make<Label>(Rect(0, 240, 320, 30));
        label->setText("Murrex 主界面");
        label->setTextAlignment(TextAlignment::Center);
        view()->addSubview(label);
    }
};

// One instance runs one script. The settings, hooks, script commands and artwork table outlive an
// instance, so SetUp resets or replaces what it uses and TearDown detaches what captured this
// fixture.
class AccountScriptsTest : public test::UiTest, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        test::accountDataRoot();
        // A function-level static is initialised once per process, so the artwork is registered
        // and installed a single time although SetUp runs again for each script.
        static bool artwork = [] {
            registerShellArtwork(ArtworkTable::shared());
            ArtworkTable::shared().install();
            return true;
        }();
        (void)artwork;
        // The defaults come first, because they are written over the whole record and could undo a
        // value set before them, such as the intro count on the next line.
        setGlobalSettingsDefaults(g_settings);
        g_settings.introShowCount = 1;
        m_env.start("123456");
        // Emptied before the hooks below are set. Clearing later would drop the login road and the
        // two hide hooks.
        accountHooks() = {};
        registerAccountScreens(m_registry);
        auto& hooks = accountHooks();
        hooks.loginClick = [] { loginClick(); };
        m_nav = make<NavigationController>(make<MainScreen>());
        m_window = make<Window>();
        m_window->setRootViewController(m_nav);
        m_window->makeKeyAndVisible();
        m_nav->pushViewController(m_registry.make("ShowEntryView", m_context), false);
        // The returned string is the command's outcome: an empty one means success, any other text
        // says what went wrong. The lambda captures this, so it must not outlive the fixture.
        addScriptCommand("show", [this](const std::vector<std::string>& words) -> std::string {
            if (words.empty())
                return "show needs a name";
            auto screen = m_registry.make(words[0], m_context);
            if (!screen)
                return "no screen " + words[0];
            m_nav->pushViewController(screen, false);
            // The follow-up step runs after the push, when the screen already stands on the stack.
            // Not every registered screen has one, so both the entry and its function are tested
            // first.
            if (auto* maker = m_registry.find(words[0]); maker && maker->afterPush)
                maker->afterPush(*screen, {});
            return {};
        });
        addScriptCommand("hide", [this](const std::vector<std::string>&) -> std::string {
            m_nav->popViewController(false);
            return {};
        });
        // These hooks let the screens close themselves; unlike the script's `hide`, they pop with
        // animation.
        hooks.HideModifyPwdView = [this] { m_nav->popViewController(true); };
        hooks.HideBindView = [this] { m_nav->popViewController(true); };
    }
    void TearDown() override
    {
        // The commands registered in SetUp hold a pointer to this fixture. Replacing them with
        // stubs that return an error text keeps a later script from calling into a destroyed
        // object.
        for (const char* name : { "show", "hide" })
            addScriptCommand(name, [](const std::vector<std::string>&) { return std::string("no stand-in root"); });
        // The hide hooks also capture this and use m_nav, so they go before the window and the
        // stack are released.
        accountHooks() = {};
        m_window->close();
        m_window.reset();
        m_nav.reset();
        m_env.stop();
        UiTest::TearDown();
    }

    // The root's login road: the service decides, then success goes to the
    // current login screen, failure to an alert and "failedshowloginmaskview".
    static void loginClick()
    {
        std::string account, password;
        {
            // Both strings are copied under the lock, and the lock is released before the request
            // is started, so the settings are not held during network work.
            std::lock_guard lock(globalSettingsMutex());
            account = fixedString(g_settings.account);
            password = fixedString(g_settings.password);
        }
        // The first function makes the request, and its return value is handed to the second,
        // which talks to the screens. The account and password are captured by value because the
        // locals are gone once loginClick returns.
        AccountTask::run<int>(
            "stand-in-login",
            [account, password] {
                RequestUrl url(HostKind::Application, "user/login.php");
                // The password travels as a digest computed from the account and the password
                // together, not as typed.
                url.param("username", account).param("pwd", loginPasswordDigest({ account, password }));
                return_val record;
                HttpInterface::getMethodOfASI(url, record);
                return record.ret;
            },
            [](int ret) {
                // A ret of 0 is the success case; every other value takes the failure path below.
                if (ret == 0) {
                    // Either login screen may be the current one, and current() gives null when
                    // there is none. The two are asked separately, so whichever exists is told.
                    if (auto* login = LoginController::current())
                        login->onLoginSuccess();
                    if (auto* login = RegisterLoginViewController::current())
                        login->onLoginSuccess();
                    return;
                }
                AccountRoot::ShowMessage("用户名或密码错误");
                // Posted on failure only, after the alert has been requested, so a login screen
                // listening for it can react to the refusal.
                platform::NotificationCenter::defaultCenter().post(kFailedShowLoginMaskNotification);
            });
    }

    test::AccountService m_env;
    ScreenRegistry m_registry;
    ScreenContext m_context;
    Ref<Window> m_window;
    Ref<NavigationController> m_nav;
};

TEST_P(AccountScriptsTest, Runs)
{
    std::filesystem::path file = test::sourceDir() / "tests" / "scripts" / GetParam();
    auto text = platform::readFile(file);
    // An assertion rather than an expectation, because the text is dereferenced below and a
    // missing script must end the test here.
    ASSERT_TRUE(text) << file;
    const char* keep = std::getenv("MURREX_SCREENSHOT_DIR");
    // Declared before the run and kept to the end of the test, since the script writes into its
    // path when no screenshot directory is given.
    test::TempDir scratch;
    auto result = runScript(*text, keep ? std::filesystem::path(keep) : scratch.path());
    // A failure reads as script name, line and error, so it points at the failing script line
    // instead of this C++ line.
    EXPECT_TRUE(result.ok) << GetParam() << ":" << result.line << ": " << result.error;
    // Alerts are listed globally, so one left open by a script would still be showing when the
    // next script starts.
    for (auto* alert : AlertView::visibleAlerts())
        alert->dismissWithClickedButtonIndex(0, false);
}

// Each name becomes its own test with its own SetUp and TearDown, so a script cannot build on the
// state of the one before it.
INSTANTIATE_TEST_SUITE_P(Scripts, AccountScriptsTest,
    ::testing::Values("account-first-start.txt", "account-wrong-password.txt", "account-recovery.txt",
        "account-password-change.txt", "account-binding.txt", "account-sign-up.txt",
        "account-registered-number.txt"));

}
