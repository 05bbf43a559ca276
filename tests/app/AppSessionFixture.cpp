#include "tests/app/AppSessionFixture.h"

#include "Classes/common/FixedText.h"
#include "Classes/common/ServiceConfig.h"
#include "Classes/im/ImDefaultServices.h"
#include "Classes/im/TcpImLink.h"
#include "Classes/shell/GlobalSettings.h"
#include "Classes/root/MurrexAppDelegate.h"
#include "Classes/storage/DB.h"
#include "Classes/webapi/AccountCredentials.h"
#include "Classes/webapi/HttpSync.h"
#include "platform/device/LocalNotificationCenter.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Screen.h"
#include "tests/support/EndScreens.h"

#include <cstdlib>

namespace murrex::test {

using namespace std::chrono_literals;

void AppSessionTest::SetUp()
{
    platform::RunLoop::main();
    platform::ui::Screen::main().reset();
    ASSERT_TRUE(platform::setDataRoot(dir.path() / "client"));
    resetServiceConfig();
    setGlobalSettingsDefaults(g_settings);
    murrex::testing::ServiceOptions options;
    options.hosts = { "127.0.0.1" };
    options.seedDemo = true;
    std::string error;
    ASSERT_TRUE(service.start(options, &error)) << error;
    ASSERT_TRUE(service.writePortFile(dir.path() / "ports.json"));
    // Runs with the service up and the session not yet made, so accounts added here exist before
    // the first sign-in.
    prepareService();
    scope.observe("LoginSuccess", [this](const platform::Notification&) { ++logins; });
    // Replies without the one-second pause of the synchronous requests.
    setHttpReplyPause(0ms);
    setenv("MURREX_PASSWORD", kDemoPassword, 1);
    session = std::make_unique<app::HeadlessSession>(app::HeadlessOptions { dir.path() / "ports.json", kDemoA });
    bool started = session->start();
    // Cleared before the check on started, because a failing ASSERT_TRUE returns from SetUp at
    // once and would leave the password in the environment.
    unsetenv("MURREX_PASSWORD");
    ASSERT_TRUE(started);
    ASSERT_TRUE(waitFor([this] { return ready(); }));
}

void AppSessionTest::TearDown()
{
    for (auto* alert : platform::ui::AlertView::visibleAlerts())
        alert->dismissWithClickedButtonIndex(0, false);
    other.reset();
    // The run ends as the program's does: its work waited for, then the
    // session gone, its screens' animations and overlays ended, and the
    // phone's scheduled notifications with the test's phone.
    murrex::test::endScreens();
    // A test may have ended or handed over the session itself; then a null pointer is passed here.
    EXPECT_TRUE(app::endRun(std::move(session)));
    murrex::test::endScreens();
    platform::LocalNotificationCenter::shared().cancelAll();
    platform::ui::Screen::main().reset();
    service.stop();
    setHttpReplyPause(1000ms);
    resetServiceConfig();
}

bool AppSessionTest::waitFor(const std::function<bool()>& predicate, platform::Duration timeout)
{
    return platform::RunLoop::main().runUntil(predicate, timeout);
}

void AppSessionTest::signInOther(const std::string& account, const std::string& password)
{
    other = std::make_unique<IMProtocol>(makeDefaultImServices(), im::TcpImLink::factory());
    other->InitServerList();
    ASSERT_TRUE(waitFor([&] { return other->IsServerInit(); }));
    // Read before Login, since the session's own sign-in has already counted: with logins at 1,
    // the wait below ends at 2.
    int before = logins;
    other->ChooseResetImServer();
    ASSERT_TRUE(other->start(0));
    other->Login(account, password, "102", false);
    ASSERT_TRUE(waitFor([&] { return logins > before; }));
}

void AppSessionTest::actAs(const std::string& account, const std::string& password, const std::function<void()>& work)
{
    // What runs here asks as that account, as the work of another device
    // would.
    CarriedCredentials other({ account, password });
    work();
}

DB& AppSessionTest::store() const
{
    return *MurrexAppDelegate::shared()->store();
}

}
