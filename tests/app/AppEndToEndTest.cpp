// The whole application (root, store, IM client) against the stand-in
// service on 127.0.0.1, with a second IM client as the other account.
#include "Classes/common/ServiceConfig.h"
#include "Classes/im/IMProtocol.h"
#include "Classes/im/ImDefaultServices.h"
#include "Classes/im/TcpImLink.h"
#include "Classes/shell/GlobalSettings.h"
#include "Classes/shell/root/MurrexAppDelegate.h"
#include "Classes/shell/root/MurrexViewController.h"
#include "Classes/storage/DB.h"
#include "app/HeadlessSession.h"
#include "platform/device/Application.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Animator.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Screen.h"
#include "testing/service/Service.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace murrex;
using namespace std::chrono_literals;

namespace {

constexpr const char* kA = "13800000001";
constexpr const char* kB = "13800000002";

class AppEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override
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
        scope.observe("LoginSuccess", [this](const platform::Notification&) { ++logins; });
        scope.observe("Kickoff01", [this](const platform::Notification&) { ++kickoffs; });
        scope.observe("nfClientMsgfrommain23", [this](const platform::Notification& n) {
            if (auto* m = n.objectAs<TalkMsg>())
                stored.push_back(fixedString(m->body));
        });
        setenv("MURREX_PASSWORD", "123456", 1);
        session = std::make_unique<app::HeadlessSession>(app::HeadlessOptions { dir.path() / "ports.json", kA });
        ASSERT_TRUE(session->start());
        unsetenv("MURREX_PASSWORD");
        ASSERT_TRUE(waitFor([&] { return logins >= 1; }));
    }
    void TearDown() override
    {
        for (auto* alert : platform::ui::AlertView::visibleAlerts())
            alert->dismissWithClickedButtonIndex(0, false);
        other.reset();
        session.reset();
        platform::ui::Animator::finishAll();
        platform::RunLoop::main().drain();
        platform::ui::Screen::main().reset();
        service.stop();
        resetServiceConfig();
    }
    bool waitFor(const std::function<bool()>& predicate, platform::Duration timeout = 15s)
    {
        return platform::RunLoop::main().runUntil(predicate, timeout);
    }
    // The other account, signed in on a client of its own.
    void signInOther(const char* account)
    {
        other = std::make_unique<IMProtocol>(makeDefaultImServices(), im::TcpImLink::factory());
        other->InitServerList();
        ASSERT_TRUE(waitFor([&] { return other->IsServerInit(); }));
        int before = logins;
        other->ChooseResetImServer();
        ASSERT_TRUE(other->start(0));
        other->Login(account, "123456", "102", false);
        ASSERT_TRUE(waitFor([&] { return logins > before; }));
    }
    DB& store() { return *MurrexAppDelegate::shared()->store(); }

    murrex::test::TempDir dir;
    murrex::testing::Service service;
    platform::ObserverScope scope;
    std::unique_ptr<app::HeadlessSession> session;
    std::unique_ptr<IMProtocol> other;
    int logins { 0 };
    int kickoffs { 0 };
    std::vector<std::string> stored;
};

}

TEST_F(AppEndToEndTest, MessageFromAnotherAccountIsStoredOnceWithItsRow)
{
    signInOther(kB);
    other->SendTalkMsg(kA, TalkMsgTypeTalk, "下午好", 7001, 1, 0, 0, 0);
    ASSERT_TRUE(waitFor([&] { return stored.size() == 1; }));
    // The same message again (a resend after a relogin) is not stored again.
    other->SendTalkMsg(kA, TalkMsgTypeTalk, "下午好", 7001, 1, 0, 0, 0);
    other->SendTalkMsg(kA, TalkMsgTypeTalk, "还在吗", 7002, 1, 0, 0, 0);
    ASSERT_TRUE(waitFor([&] { return stored.size() == 2; }));
    EXPECT_EQ(stored, (std::vector<std::string> { "下午好", "还在吗" }));
    EXPECT_EQ(store().getTalkMsgCountByFromName(kB), 2);
    EXPECT_EQ(store().GetUnReadOfTalkMsgByName(kB), 2);
}

TEST_F(AppEndToEndTest, MessagesSentWhileAsleepOrOfflineAreStoredOnce)
{
    signInOther(kB);
    // Asleep: the service keeps the message; waking up fetches it.
    platform::Application::shared().enterBackground();
    other->SendTalkMsg(kA, TalkMsgTypeTalk, "睡了吗", 7101, 1, 0, 0, 0);
    waitFor([&] { return !stored.empty(); }, 1s);
    platform::Application::shared().enterForeground();
    ASSERT_TRUE(waitFor([&] { return !stored.empty(); }));
    EXPECT_EQ(stored, std::vector<std::string> { "睡了吗" });

    // Offline: the connection drops; after the relogin the message waiting
    // at the service is fetched, once.
    int before = logins;
    ASSERT_TRUE(service.dropClient(kA));
    other->SendTalkMsg(kA, TalkMsgTypeTalk, "掉线了", 7102, 1, 0, 0, 0);
    ASSERT_TRUE(waitFor([&] { return logins > before && stored.size() == 2; }, 30s));
    waitFor([] { return false; }, 1s);
    EXPECT_EQ(stored, (std::vector<std::string> { "睡了吗", "掉线了" }));
    EXPECT_EQ(store().getTalkMsgCountByFromName(kB), 2);
    EXPECT_EQ(store().GetUnReadOfTalkMsgByName(kB), 2);
}

TEST_F(AppEndToEndTest, SecondLoginOfTheSameAccountKicksThisOneOff)
{
    signInOther(kA);
    ASSERT_TRUE(waitFor([&] { return kickoffs == 1; }));
    platform::RunLoop::main().drain();
    bool told = false;
    for (auto* alert : platform::ui::AlertView::visibleAlerts())
        told |= alert->message() == "您的帐号登录存在异常,请重新登录.";
    EXPECT_TRUE(told);
}

TEST_F(AppEndToEndTest, SignsInAgainAfterTheServiceRestarts)
{
    int before = logins;
    std::string error;
    ASSERT_TRUE(service.restart(&error)) << error;
    // Transport failure, 1.5 s decision, the IM client's 5 s relogin.
    ASSERT_TRUE(waitFor([&] { return logins > before; }, 30s));
    signInOther(kB);
    other->SendTalkMsg(kA, TalkMsgTypeTalk, "又上线了", 7201, 1, 0, 0, 0);
    ASSERT_TRUE(waitFor([&] { return !stored.empty(); }));
    EXPECT_EQ(stored.back(), "又上线了");
}
