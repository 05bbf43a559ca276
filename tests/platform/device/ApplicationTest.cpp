#include "platform/device/Application.h"
#include "platform/device/Keychain.h"
#include "platform/device/PushRegistration.h"
#include "platform/foundation/NotificationCenter.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

using namespace murrex::platform;
using namespace std::chrono_literals;

TEST(Application, LifeCycleEventsArriveInOrderAndKeepAliveRunsOnlyInBackground)
{
    ManualClock clock;
    setClock(&clock);
    Application app;
    std::vector<std::string> seen;
    ObserverScope scope;
    for (const char* name : { kApplicationDidFinishLaunching, kApplicationWillResignActive, kApplicationDidEnterBackground,
             kApplicationWillEnterForeground, kApplicationDidBecomeActive, kApplicationOpenURL,
             kApplicationDidReceiveRemoteNotification, kApplicationDidReceiveMemoryWarning })
        scope.observe(name, [&seen, name](const Notification& n) {
            std::string entry = name;
            if (auto* url = n.objectAs<OpenURLRequest>())
                entry += " " + url->url;
            if (auto* payload = n.objectAs<PlistValue>())
                entry += " " + payload->find("aps")->find("alert")->toString().value_or("");
            seen.push_back(entry);
        });
    int keepAlives = 0;
    EXPECT_FALSE(app.setKeepAliveTimeout(599s, [&] { ++keepAlives; }));
    ASSERT_TRUE(app.setKeepAliveTimeout(600s, [&] { ++keepAlives; }));

    app.launch();
    RunLoop::main().advanceBy(1200s);
    EXPECT_EQ(keepAlives, 0);
    app.enterBackground();
    app.enterBackground();
    RunLoop::main().advanceBy(1200s);
    EXPECT_EQ(keepAlives, 2);
    app.receiveRemoteNotification(PlistValue::Dictionary { { "aps", PlistValue::Dictionary { { "alert", "新消息" } } } });
    app.enterForeground();
    RunLoop::main().advanceBy(1200s);
    EXPECT_EQ(keepAlives, 2);
    app.openURL({ "murrex://x?id=123", "" });
    app.receiveMemoryWarning();
    EXPECT_EQ(seen, (std::vector<std::string> {
                        kApplicationDidFinishLaunching,
                        kApplicationDidBecomeActive,
                        kApplicationWillResignActive,
                        kApplicationDidEnterBackground,
                        std::string(kApplicationDidReceiveRemoteNotification) + " 新消息",
                        kApplicationWillEnterForeground,
                        kApplicationDidBecomeActive,
                        std::string(kApplicationOpenURL) + " murrex://x?id=123",
                        kApplicationDidReceiveMemoryWarning,
                    }));
    setClock(nullptr);
}

TEST(Application, ExternalUrlsNeedAnApplicationForTheirScheme)
{
    Application app;
    int expired = 0;
    uint64_t ended = app.beginBackgroundTask([&] { ++expired; });
    uint64_t running = 0;
    running = app.beginBackgroundTask([&] {
        ++expired;
        app.endBackgroundTask(running);
    });
    app.endBackgroundTask(ended);
    EXPECT_EQ(app.backgroundTaskCount(), 1u);
    app.expireBackgroundTasks();
    EXPECT_EQ(expired, 1);
    EXPECT_EQ(app.backgroundTaskCount(), 0u);

    EXPECT_TRUE(app.openExternalURL("tel://10086"));
    EXPECT_FALSE(app.openExternalURL("weixin://pay"));
    app.setInstalledSchemes({ "WEIXIN" });
    EXPECT_TRUE(app.openExternalURL("weixin://pay"));
    EXPECT_FALSE(app.canOpenURL("no scheme"));
    EXPECT_EQ(app.openedExternalURLs(), (std::vector<std::string> { "tel://10086", "weixin://pay" }));
}

TEST(PushRegistration, TokenArrivesOnTheMainLoopAndStaysTheSame)
{
    murrex::test::TempDir dir;
    Keychain keychain(Keychain::defaultFile(dir.path()));
    std::vector<std::string> tokens;
    std::vector<std::string> failures;
    ObserverScope scope;
    scope.observe(kPushDidRegister, [&](const Notification& n) { tokens.push_back(*n.objectAs<std::string>()); });
    scope.observe(kPushDidFailToRegister, [&](const Notification& n) { failures.push_back(n.text()); });
    {
        PushRegistration push(keychain);
        push.registerForRemoteNotifications(PushBadge | PushSound | PushAlert);
        EXPECT_TRUE(tokens.empty());
        RunLoop::main().drain();
        ASSERT_EQ(tokens.size(), 1u);
        EXPECT_EQ(tokens[0].size(), 32u);
        push.setUserAllowedTypes(PushBadge);
        EXPECT_EQ(push.enabledTypes(), PushBadge);
    }
    PushRegistration again(keychain);
    uint8_t allowed = 0;
    scope.observe(kPushDidRegisterSettings, [&](const Notification& n) { allowed = *n.objectAs<uint8_t>(); });
    again.setUserAllowedTypes(PushAlert | PushSound);
    again.registerUserNotificationSettings(PushBadge | PushSound | PushAlert);
    RunLoop::main().drain();
    EXPECT_EQ(allowed, PushAlert | PushSound);
    again.registerForRemoteNotifications();
    again.setFailure("no network");
    again.registerForRemoteNotifications();
    RunLoop::main().drain();
    ASSERT_EQ(tokens.size(), 2u);
    EXPECT_EQ(tokens[1], tokens[0]);
    EXPECT_EQ(PushRegistration::hex(tokens[0]).size(), 64u);
    EXPECT_EQ(failures, (std::vector<std::string> { "no network" }));
    EXPECT_EQ(again.enabledTypes(), PushAlert | PushSound);
}
