#include "platform/device/LocationManager.h"
#include "platform/device/ProximitySensor.h"
#include "platform/device/SmsComposer.h"
#include "platform/device/SystemSounds.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace murrex::platform;

TEST(SmsComposer, RecordsTheMessageAndReportsTheChosenResult)
{
    SmsComposer composer;
    std::vector<SmsResult> results;
    ASSERT_TRUE(composer.present({ { "13800138000", "10086" }, "邀请你使用" }, [&](SmsResult r) { results.push_back(r); }));
    EXPECT_FALSE(composer.present({ { "1" }, "second" }, [](SmsResult) { }));
    ASSERT_TRUE(composer.pending());
    EXPECT_EQ(composer.pending()->recipients.size(), 2u);
    ASSERT_TRUE(composer.finish(SmsResult::Sent));
    EXPECT_FALSE(composer.finish(SmsResult::Failed));
    EXPECT_TRUE(results.empty()); // reported on the main loop
    RunLoop::main().drain();
    EXPECT_EQ(results, (std::vector<SmsResult> { SmsResult::Sent }));

    composer.setAutomaticResult(SmsResult::Cancelled);
    ASSERT_TRUE(composer.present({ { "1" }, "b" }, [&](SmsResult r) { results.push_back(r); }));
    RunLoop::main().drain();
    EXPECT_EQ(results.back(), SmsResult::Cancelled);
    composer.setCanSendText(false);
    EXPECT_FALSE(composer.present({ { "1" }, "c" }, nullptr));
    ASSERT_EQ(composer.history().size(), 2u);
    EXPECT_EQ(composer.history()[0].message.body, "邀请你使用");
    EXPECT_EQ(composer.history()[1].result, SmsResult::Cancelled);
}

TEST(DeviceServices, SoundsVibrationAndProximityAreRecorded)
{
    SystemSounds sounds;
    EXPECT_EQ(sounds.createSound("/no/such/ring.wav"), 0u);
    sounds.vibrate();
    sounds.play(1007);
    EXPECT_EQ(sounds.vibrationCount(), 1u);
    EXPECT_EQ(sounds.played().size(), 2u);

    ProximitySensor sensor;
    std::vector<bool> changes;
    ObserverScope scope;
    scope.observe(kProximityStateChanged, [&](const Notification& n) { changes.push_back(*n.objectAs<bool>()); });
    sensor.setNear(true); // ignored: not monitoring
    sensor.setMonitoringEnabled(true);
    sensor.setNear(true);
    sensor.setNear(true);
    sensor.setMonitoringEnabled(false);
    EXPECT_EQ(changes, (std::vector<bool> { true, false }));
}

TEST(DeviceServices, LocationComesFromTheSetting)
{
    ::setenv("MURREX_LOCATION", "22.5431,114.0579", 1);
    ::setenv("MURREX_PLACE", "广东省|深圳市|南山区", 1);
    LocationManager manager;
    manager.applyEnvironment();
    ::unsetenv("MURREX_LOCATION");
    ::unsetenv("MURREX_PLACE");
    EXPECT_FALSE(manager.location()); // not asked yet
    manager.requestAuthorization(false);
    EXPECT_EQ(manager.authorization(), LocationAuthorization::AuthorizedWhenInUse);
    manager.requestAuthorization(true); // asked once only
    EXPECT_EQ(manager.authorization(), LocationAuthorization::AuthorizedWhenInUse);
    std::vector<std::optional<Coordinate>> updates;
    manager.startUpdating([&](std::optional<Coordinate> c) { updates.push_back(c); });
    std::optional<Placemark> place;
    manager.reverseGeocode(Coordinate { 22.5, 114 }, [&](std::optional<Placemark> p) { place = p; });
    RunLoop::main().drain();
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(updates[0], (Coordinate { 22.5431, 114.0579 }));
    ASSERT_TRUE(place);
    EXPECT_EQ(place->city, "深圳市");
    EXPECT_EQ(*place->addressDictionary().at("State").string(), "广东省");
    manager.setAuthorization(LocationAuthorization::Denied);
    RunLoop::main().drain();
    ASSERT_EQ(updates.size(), 2u);
    EXPECT_FALSE(updates[1]);
    manager.stopUpdating();
    manager.setLocation(Coordinate { 1, 2 });
    RunLoop::main().drain();
    EXPECT_EQ(updates.size(), 2u);
}
