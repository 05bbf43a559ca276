/*
 * Drives the phone's services without a phone: a test sets a state or answers for the user, then
 * reads what the service recorded or reported. Composer and location results arrive on the main
 * loop, so those tests drain it before they look; for sounds, waitUntilIdle() does that work. The
 * sink folder and the environment variables belong to the whole process, so the tests that set
 * them clear them again.
 */
#include "platform/device/LocationManager.h"
#include "platform/device/ProximitySensor.h"
#include "platform/device/SmsComposer.h"
#include "platform/device/SystemSounds.h"
#include "platform/media/SoundOutput.h"
#include "platform/media/WavFile.h"
#include "tests/support/TempDir.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"

#include <gtest/gtest.h>

#include <cmath>

#include <cstdlib>

using namespace murrex::platform;

TEST(SmsComposer, RecordsTheMessageAndReportsTheChosenResult)
{
    SmsComposer composer;
    std::vector<SmsResult> results;
    ASSERT_TRUE(composer.present({ { "13800138000", "10086" }, "邀请你使用" }, [&](SmsResult r) { results.push_back(r); }));
    // One message is open at a time. This call is refused, and the two recipients read below show
    // that the first message stays.
    EXPECT_FALSE(composer.present({ { "1" }, "second" }, [](SmsResult) { }));
    ASSERT_TRUE(composer.pending());
    EXPECT_EQ(composer.pending()->recipients.size(), 2u);
    ASSERT_TRUE(composer.finish(SmsResult::Sent));
    // The first finish() used up the pending message, so a second answer finds nothing to close
    // and must not reach the callback.
    EXPECT_FALSE(composer.finish(SmsResult::Failed));
    EXPECT_TRUE(results.empty()); // reported on the main loop
    RunLoop::main().drain();
    EXPECT_EQ(results, (std::vector<SmsResult> { SmsResult::Sent }));

    // With an automatic result no finish() is needed: draining the loop is enough to bring the
    // answer.
    composer.setAutomaticResult(SmsResult::Cancelled);
    ASSERT_TRUE(composer.present({ { "1" }, "b" }, [&](SmsResult r) { results.push_back(r); }));
    RunLoop::main().drain();
    EXPECT_EQ(results.back(), SmsResult::Cancelled);
    composer.setCanSendText(false);
    EXPECT_FALSE(composer.present({ { "1" }, "c" }, nullptr));
    // Refused messages leave no record. Four were offered, one refused while another was open and
    // one with sending off, so two remain.
    ASSERT_EQ(composer.history().size(), 2u);
    EXPECT_EQ(composer.history()[0].message.body, "邀请你使用");
    EXPECT_EQ(composer.history()[1].result, SmsResult::Cancelled);
}

TEST(SmsComposer, ThePresenterShowsAnOpenComposerUntilItCloses)
{
    SmsComposer composer;
    std::vector<std::string> shown;
    int closed = 0;
    composer.setPresenter({ .show = [&](const SmsMessage& m) { shown.push_back(m.recipients.at(0) + ":" + m.body); },
        .close = [&] { ++closed; } });
    // A null callback is allowed, and the presenter must still show and close the message.
    ASSERT_TRUE(composer.present({ { "13800138000" }, "邀请" }, nullptr));
    RunLoop::main().drain();
    EXPECT_EQ(shown, (std::vector<std::string> { "13800138000:邀请" }));
    EXPECT_EQ(closed, 0) << "open until the user chooses";
    ASSERT_TRUE(composer.finish(SmsResult::Cancelled));
    RunLoop::main().drain();
    EXPECT_EQ(closed, 1);
    // An automatic answer never puts a composer on the screen.
    composer.setAutomaticResult(SmsResult::Sent);
    ASSERT_TRUE(composer.present({ { "1" }, "b" }, nullptr));
    RunLoop::main().drain();
    EXPECT_EQ(shown.size(), 1u);
    EXPECT_EQ(closed, 1);
}

TEST(DeviceServices, SoundsVibrationAndProximityAreRecorded)
{
    SystemSounds sounds;
    // Id 0 means no sound: a file that cannot be read gets no id of its own.
    EXPECT_EQ(sounds.createSound("/no/such/ring.wav"), 0u);
    sounds.vibrate();
    sounds.play(1007);
    EXPECT_EQ(sounds.vibrationCount(), 1u);
    // The record holds both the vibration and the played id, while vibrationCount() counts the
    // vibration alone.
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
    // Of the three setNear(true) calls only the second is posted: the first comes before
    // monitoring and the third changes nothing. Turning monitoring off while near posts the false.
    EXPECT_EQ(changes, (std::vector<bool> { true, false }));
}

// A played sound reaches the speaker (here the sink folder) at its volume
// and with its repeats; key tones are made in code; the record stays short.
TEST(DeviceServices, SoundsArePlayedThroughTheSoundOutput)
{
    murrex::test::TempDir dir;
    auto& output = SoundOutput::shared();
    output.setSinkFolder(dir / "sink", true);
    // The output is shared, so sounds still playing from before must end and be cleared, or they
    // would add to the two counted below.
    output.waitUntilIdle();
    output.clearRecord();
    WavAudio ring;
    ring.sampleRate = 16000;
    // A tenth of a second at 16000 samples a second: 400 Hz gives 40 whole waves with a peak of
    // 16000, which volume 0.5 halves to the 8000 checked below.
    for (int i = 0; i < 1600; ++i)
        ring.samples.push_back(int16_t(std::lround(16000 * std::sin(2 * 3.14159265358979 * 400 * i / 16000.0))));
    ASSERT_TRUE(writeWavFile(dir / "ring.wav", ring));

    SystemSounds sounds;
    SystemSoundId id = sounds.createSound(dir / "ring.wav");
    ASSERT_NE(id, 0u);
    EXPECT_NE(sounds.play(id, 0.5f, 3), 0u);
    EXPECT_NE(sounds.play(kSystemSoundKeyTone0 + 1), 0u);
    EXPECT_EQ(sounds.play(kSystemSoundVibrate), 0u);
    EXPECT_EQ(sounds.play(999), 0u); // no such sound
    output.waitUntilIdle();
    auto played = output.recent(); // in the order they ended
    ASSERT_EQ(played.size(), 2u);
    // The tone and the file may end in either order, so the tone is told by its empty file name
    // and not by its place.
    const auto& tone = played[0].file.empty() ? played[0] : played[1];
    const auto& file = played[0].file.empty() ? played[1] : played[0];
    EXPECT_EQ(file.file, (dir / "ring.wav").string());
    EXPECT_EQ(file.loops, 3);
    // Loops count the repeats after the first pass, so 3 loops make 4 passes.
    EXPECT_EQ(file.framesPlayed, file.framesPerPlay * 4);
    EXPECT_NEAR(file.peak, 8000, 800);
    EXPECT_EQ(tone.file, "");
    EXPECT_GT(tone.framesPlayed, 0u);

    for (int i = 0; i < 200; ++i)
        sounds.vibrate();
    EXPECT_EQ(sounds.played().size(), SystemSounds::kRecordLength);
    // The count runs on past the capped record: one vibration through play() above and 200 from
    // the loop.
    EXPECT_EQ(sounds.vibrationCount(), 201u);
    // The sink folder lies inside dir, which goes away with this test, so the shared output must
    // let go of it.
    output.setSinkFolder({});
}

TEST(DeviceServices, LocationComesFromTheSetting)
{
    ::setenv("MURREX_LOCATION", "22.5431,114.0579", 1);
    ::setenv("MURREX_PLACE", "广东省|深圳市|南山区", 1);
    LocationManager manager;
    // The variables are read during this call, which is why they can be unset right after it.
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
    // The point asked about differs from the set location and still gets the set place, whose
    // first part is the State and second the city.
    manager.reverseGeocode(Coordinate { 22.5, 114 }, [&](std::optional<Placemark> p) { place = p; });
    RunLoop::main().drain();
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(updates[0], (Coordinate { 22.5431, 114.0579 }));
    ASSERT_TRUE(place);
    EXPECT_EQ(place->city, "深圳市");
    EXPECT_EQ(*place->addressDictionary().at("State").string(), "广东省");
    manager.setAuthorization(LocationAuthorization::Denied);
    RunLoop::main().drain();
    // Losing the permission while updating sends one update without a coordinate, so a listener
    // learns that the location is gone.
    ASSERT_EQ(updates.size(), 2u);
    EXPECT_FALSE(updates[1]);
    manager.stopUpdating();
    manager.setLocation(Coordinate { 1, 2 });
    RunLoop::main().drain();
    EXPECT_EQ(updates.size(), 2u);
}
