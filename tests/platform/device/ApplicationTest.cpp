/*
 * Drives the application's life cycle and the push registration, and checks which notifications
 * they post and in what order. Most tests register observers through an ObserverScope that append
 * to local lists, then call the objects as the system would. Pushes are property list files placed
 * in a carrier folder, under a subfolder named by the hex form of the device token. takeArrived()
 * reads them from there; deliverArrived() goes on to hand them to a running application in front,
 * or else to keep them as shown pushes that openShownPush() can open by index.
 */
#include "platform/device/Application.h"
#include "platform/device/Keychain.h"
#include "platform/device/PushRegistration.h"
#include "platform/foundation/File.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PropertyList.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

using namespace murrex::platform;
using namespace std::chrono_literals;

TEST(Application, LifeCycleEventsArriveInOrderAndKeepAliveRunsOnlyInBackground)
{
    // A local object installed as the global clock, so the test has to end with setClock(nullptr)
    // before it goes out of scope.
    ManualClock clock;
    setClock(&clock);
    Application app;
    std::vector<std::string> seen;
    ObserverScope scope;
    // One handler serves all the names and tells payloads apart by type: objectAs gives null when
    // the object is of another type, so a plain event is recorded as its name alone. The name is
    // captured by value because the loop variable changes.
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
    // 600 seconds is accepted and 599 refused; the refused call leaves no handler behind, or the
    // count below would be higher.
    EXPECT_FALSE(app.setKeepAliveTimeout(599s, [&] { ++keepAlives; }));
    ASSERT_TRUE(app.setKeepAliveTimeout(600s, [&] { ++keepAlives; }));

    app.launch();
    // Twice the interval passes with the application in front, and the handler must not run.
    RunLoop::main().advanceBy(1200s);
    EXPECT_EQ(keepAlives, 0);
    app.enterBackground();
    // The second call must have no effect: the expected list holds the resign and background
    // events once each.
    app.enterBackground();
    RunLoop::main().advanceBy(1200s);
    // 1200 seconds in the background at an interval of 600 make two calls. After the return to the
    // front, another 1200 seconds add none.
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
    // Background tasks come first: ending one in time means its handler does not run, while
    // expiring calls the handler of each task still open.
    Application app;
    int expired = 0;
    uint64_t ended = app.beginBackgroundTask([&] { ++expired; });
    // Declared before the task begins because the handler needs the id that beginBackgroundTask
    // returns only afterwards; it is captured by reference, so the handler sees the assigned
    // value.
    uint64_t running = 0;
    running = app.beginBackgroundTask([&] {
        ++expired;
        app.endBackgroundTask(running);
    });
    app.endBackgroundTask(ended);
    EXPECT_EQ(app.backgroundTaskCount(), 1u);
    app.expireBackgroundTasks();
    // Only the second handler ran, and it ended its own task, which brings the count to 0.
    EXPECT_EQ(expired, 1);
    EXPECT_EQ(app.backgroundTaskCount(), 0u);

    // tel opens without being installed, but weixin needs its scheme registered, and the match
    // ignores case.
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
        // Registering only queues the answer; observers hear it when the main loop is drained.
        EXPECT_TRUE(tokens.empty());
        RunLoop::main().drain();
        ASSERT_EQ(tokens.size(), 1u);
        EXPECT_EQ(tokens[0].size(), 32u);
        push.setUserAllowedTypes(PushBadge);
        // All three types were asked for, but what the user allows limits the result.
        EXPECT_EQ(push.enabledTypes(), PushBadge);
    }
    PushRegistration again(keychain);
    uint8_t allowed = 0;
    scope.observe(kPushDidRegisterSettings, [&](const Notification& n) { allowed = *n.objectAs<uint8_t>(); });
    again.setUserAllowedTypes(PushAlert | PushSound);
    again.registerUserNotificationSettings(PushBadge | PushSound | PushAlert);
    RunLoop::main().drain();
    // The reported settings are the overlap of what was asked for (badge, sound, alert) and what
    // the user allows (alert, sound).
    EXPECT_EQ(allowed, PushAlert | PushSound);
    again.registerForRemoteNotifications();
    // Set between two registrations with no drain in between. The first still yields a token and
    // the second fails, so the outcome is settled at the call and not at delivery.
    again.setFailure("no network");
    again.registerForRemoteNotifications();
    RunLoop::main().drain();
    ASSERT_EQ(tokens.size(), 2u);
    // A second object on the same keychain reports the token the first one got, in raw form: 32
    // bytes, or 64 characters in hex.
    EXPECT_EQ(tokens[1], tokens[0]);
    EXPECT_EQ(PushRegistration::hex(tokens[0]).size(), 64u);
    EXPECT_EQ(failures, (std::vector<std::string> { "no network" }));
    EXPECT_EQ(again.enabledTypes(), PushAlert | PushSound);
}

namespace {
// Builds the payload shape the tests rely on: an aps dictionary with alert, badge and sound.
PlistValue messagePush(const std::string& alert, int badge)
{
    return PlistValue::Dictionary { { "aps", PlistValue::Dictionary { { "alert", alert }, { "badge", badge }, { "sound", "push.wav" } } } };
}
}

TEST(PushRegistration, PushesOfThisDeviceArriveThroughTheCarrierAndBadFilesAreDropped)
{
    murrex::test::TempDir dir;
    Keychain keychain(Keychain::defaultFile(dir.path() / "phone"));
    PushRegistration push(keychain);
    const std::string token(32, '\x5a');
    push.setDeviceToken(token);
    const auto mine = dir.path() / "carrier" / PushRegistration::hex(token);
    const auto other = dir.path() / "carrier" / PushRegistration::hex(std::string(32, '\x11'));
    std::filesystem::create_directories(mine);
    std::filesystem::create_directories(other);
    // Written before 0001.push so that the order of arrival can only come from the file names. The
    // percent escapes in its alert must come back as they stand, not decoded.
    ASSERT_TRUE(writePropertyListFile(mine / "0002.push", messagePush("%E5%B0%8F%E7%BA%A2:%E5%9C%A8%E5%90%97", 2)));
    ASSERT_TRUE(writePropertyListFile(mine / "0001.push", messagePush("first", 1)));
    ASSERT_TRUE(writePropertyListFile(other / "0001.push", messagePush("not mine", 1)));
    // Each file fails in its own way: not a property list, no aps, aps of the wrong type, and an
    // alert of 5000 characters. All four must be deleted as well as skipped, or they would be met
    // again on each look.
    struct Bad {
        const char* name;
        std::string bytes;
    } bad[] = {
        { "0003.push", "not a property list" },
        { "0004.push", propertyListXml(PlistValue::Dictionary { { "alert", "no aps" } }) },
        { "0005.push", propertyListXml(PlistValue::Dictionary { { "aps", "not a dictionary" } }) },
        { "0006.push", propertyListXml(messagePush(std::string(5000, 'x'), 1)) },
    };
    for (const auto& b : bad)
        ASSERT_TRUE(writeFileAtomically(mine / b.name, b.bytes));
    // A valid push under another extension, as a writer might leave it before renaming; it is
    // neither delivered nor deleted.
    ASSERT_TRUE(writeFileAtomically(mine / "0007.part", propertyListXml(messagePush("half written", 1))));

    EXPECT_TRUE(push.takeArrived().empty()) << "no carrier, nothing arrives";
    push.setCarrier(dir.path() / "carrier");
    auto arrived = push.takeArrived();
    ASSERT_EQ(arrived.size(), 2u);
    EXPECT_EQ(PushRegistration::alertOf(arrived[0]), "first");
    EXPECT_EQ(PushRegistration::alertOf(arrived[1]), "%E5%B0%8F%E7%BA%A2:%E5%9C%A8%E5%90%97");
    for (const auto& b : bad)
        EXPECT_FALSE(std::filesystem::exists(mine / b.name)) << b.name;
    EXPECT_TRUE(std::filesystem::exists(mine / "0007.part")) << "only push files are the carrier's";
    EXPECT_TRUE(std::filesystem::exists(other / "0001.push")) << "another device's push stays";
    EXPECT_TRUE(push.takeArrived().empty()) << "a push arrives once";
    push.setCarrier({});
}

// The carrier takes only what this user wrote: a push file another user
// wrote (chowned here: tests run as root), a link to a push file, or a
// device folder that is a link or another user's, is never read, so a
// second user of the machine cannot speak as the service.
TEST(PushRegistration, TheCarrierTakesOnlyPushesThisUserWrote)
{
    murrex::test::TempDir dir;
    Keychain keychain(Keychain::defaultFile(dir.path() / "phone"));
    PushRegistration push(keychain);
    const std::string token(32, '\x42');
    push.setDeviceToken(token);
    const auto carrier = dir.path() / "carrier";
    const auto mine = carrier / PushRegistration::hex(token);
    std::filesystem::create_directories(mine);
    push.setCarrier(carrier);
    constexpr uid_t kOtherUser = 65534;

    // Three pushes that differ only in origin: a file of this user, a file given to another user,
    // and a link to a file of this user. Only the first may arrive.
    ASSERT_TRUE(writePropertyListFile(mine / "0001.push", messagePush("the service's own", 1)));
    ASSERT_TRUE(writePropertyListFile(mine / "0002.push", messagePush("safari:http://elsewhere/", 1)));
    ASSERT_EQ(::chown((mine / "0002.push").c_str(), kOtherUser, kOtherUser), 0);
    ASSERT_TRUE(writePropertyListFile(dir.path() / "elsewhere.push", messagePush("through a link", 1)));
    std::filesystem::create_symlink(dir.path() / "elsewhere.push", mine / "0003.push");
    auto arrived = push.takeArrived();
    ASSERT_EQ(arrived.size(), 1u);
    EXPECT_EQ(PushRegistration::alertOf(arrived[0]), "the service's own");
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(mine / "0002.push"))) << "dropped unread";
    // symlink_status looks at the link itself; a plain exists() follows it and would also report
    // false for a link left behind with its target gone.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(mine / "0003.push"))) << "dropped unread";
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "elsewhere.push")) << "what a link names is left alone";

    // The device's folder itself: another user's, or a link to a folder.
    ASSERT_TRUE(writePropertyListFile(mine / "0004.push", messagePush("in a folder not mine", 1)));
    // Only the folder changes owner; 0004.push inside still belongs to this user, so the folder
    // alone must cause the refusal.
    ASSERT_EQ(::chown(mine.c_str(), kOtherUser, kOtherUser), 0);
    EXPECT_TRUE(push.takeArrived().empty());
    EXPECT_TRUE(std::filesystem::exists(mine / "0004.push")) << "another user's folder is not touched";
    std::filesystem::rename(mine, dir.path() / "moved");
    // The moved folder is given back to this user, which leaves the link as the one reason to
    // refuse it.
    ASSERT_EQ(::chown((dir.path() / "moved").c_str(), ::geteuid(), ::getegid()), 0);
    std::filesystem::create_directory_symlink(dir.path() / "moved", mine);
    EXPECT_TRUE(push.takeArrived().empty());
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "moved" / "0004.push"));
    push.setCarrier({});
}

TEST(PushRegistration, PushInTheBackgroundIsShownWithItsBadgeAndATapOpensTheApplicationWithIt)
{
    murrex::test::TempDir dir;
    Keychain keychain(Keychain::defaultFile(dir.path() / "phone"));
    PushRegistration push(keychain);
    const std::string token(32, '\x07');
    push.setDeviceToken(token);
    const auto mine = dir.path() / "carrier" / PushRegistration::hex(token);
    std::filesystem::create_directories(mine);
    push.setCarrier(dir.path() / "carrier");
    Application app;
    std::vector<std::string> seen;
    ObserverScope scope;
    for (const char* name : { kApplicationWillEnterForeground, kApplicationDidBecomeActive, kApplicationDidReceiveRemoteNotification })
        scope.observe(name, [&seen, name](const Notification& n) {
            std::string entry = name;
            if (auto* payload = n.objectAs<PlistValue>())
                entry += " " + PushRegistration::alertOf(*payload);
            seen.push_back(entry);
        });

    // Before the application runs: shown, not handed to it.
    ASSERT_TRUE(writePropertyListFile(mine / "1.push", messagePush("while not running", 1)));
    // The application has not been launched, so the push goes to the shown list and sets the
    // badge, and no event is posted.
    push.deliverArrived(app);
    EXPECT_EQ(push.shownPushes().size(), 1u);
    EXPECT_EQ(app.badgeNumber(), 1);
    EXPECT_TRUE(seen.empty());

    app.launch();
    // Drops what launch() posted, so the next comparison sees the push alone.
    seen.clear();
    ASSERT_TRUE(writePropertyListFile(mine / "2.push", messagePush("in front", 2)));
    push.deliverArrived(app);
    EXPECT_EQ(seen, (std::vector<std::string> { std::string(kApplicationDidReceiveRemoteNotification) + " in front" }));
    EXPECT_EQ(push.shownPushes().size(), 1u) << "a push in front goes to the application only";

    app.enterBackground();
    seen.clear();
    ASSERT_TRUE(writePropertyListFile(mine / "3.push", messagePush("in the background", 3)));
    push.deliverArrived(app);
    EXPECT_TRUE(seen.empty());
    // Index 0 is still the push from before the launch; the one that came in the background is
    // index 1.
    ASSERT_EQ(push.shownPushes().size(), 2u);
    EXPECT_EQ(app.badgeNumber(), 3);

    // With two pushes shown, index 2 is out of range; the call returns false and must post
    // nothing, since seen is compared in full below.
    EXPECT_FALSE(push.openShownPush(2, app));
    ASSERT_TRUE(push.openShownPush(1, app));
    // The application comes to the front first and receives the push last, so its handler runs in
    // an active application.
    EXPECT_EQ(seen, (std::vector<std::string> {
                        kApplicationWillEnterForeground,
                        kApplicationDidBecomeActive,
                        std::string(kApplicationDidReceiveRemoteNotification) + " in the background",
                    }));
    // Opening removes that push alone; the older one stays and moves to no other index.
    ASSERT_EQ(push.shownPushes().size(), 1u);
    EXPECT_EQ(PushRegistration::alertOf(push.shownPushes()[0]), "while not running");
    push.setCarrier({});
}

TEST(PushRegistration, TappingAPushStartsAnApplicationThatDoesNotRunWithIt)
{
    murrex::test::TempDir dir;
    Keychain keychain(Keychain::defaultFile(dir.path() / "phone"));
    PushRegistration push(keychain);
    const std::string token(32, '\x3c');
    const auto carrier = dir.path() / "carrier";
    std::filesystem::create_directories(carrier / PushRegistration::hex(token));
    ASSERT_TRUE(writePropertyListFile(carrier / PushRegistration::hex(token) / "1.push", messagePush("开机看看", 4)));
    push.setCarrier(carrier);
    // Without a device token there is no folder to look in. The file stays where it is and is
    // delivered once the token is set.
    EXPECT_TRUE(push.takeArrived().empty()) << "a phone that never registered gets nothing";
    push.setDeviceToken(token);

    Application app;
    // Stays empty unless launch options with a push arrive, which the ASSERT below tells apart
    // from a push with an empty alert.
    std::optional<PlistValue> launchedWith;
    int received = 0;
    ObserverScope scope;
    scope.observe(kApplicationDidFinishLaunching, [&](const Notification& n) {
        if (auto* options = n.objectAs<LaunchOptions>())
            launchedWith = options->remoteNotification;
    });
    scope.observe(kApplicationDidReceiveRemoteNotification, [&](const Notification&) { ++received; });
    push.deliverArrived(app);
    EXPECT_EQ(app.badgeNumber(), 4);
    // Opening a shown push launches an application that is not running; the push travels in
    // LaunchOptions and must not be posted a second time.
    ASSERT_TRUE(push.openShownPush(0, app));
    EXPECT_EQ(app.state(), ApplicationState::Active);
    ASSERT_TRUE(launchedWith);
    EXPECT_EQ(PushRegistration::alertOf(*launchedWith), "开机看看");
    EXPECT_EQ(received, 0) << "the launch options carry it, not a second delivery";
    EXPECT_TRUE(push.shownPushes().empty());
    push.setCarrier({});
}
