// The voice-message recorder and player on file-backed devices stepped by
// the test: real G.729A encoding of a generated tone, the file's byte
// format, the ring, ticks, routes, proximity restarts and the background.
#include "Classes/chat/input/ChatMediaHooks.h"
#include "Classes/chat/input/TalkMessagePlayer.h"
#include "Classes/chat/input/TalkMessageRecorder.h"
#include "Classes/chat/input/VoiceMessageFile.h"

#include "core/G729ForIphone/G729Codec.h"
#include "platform/device/ProximitySensor.h"
#include "platform/foundation/File.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/RunLoop.h"
#include "platform/media/AudioSession.h"
#include "platform/media/FileAudioDevice.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace murrex {
namespace {

using platform::FileAudioDevice;

std::vector<int16_t> tone(double hz, double seconds, int rate, double amplitude = 8000)
{
    std::vector<int16_t> out(static_cast<size_t>(seconds * rate));
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<int16_t>(amplitude * std::sin(2 * std::numbers::pi * hz * double(i) / rate));
    return out;
}

// Frequency from upward zero crossings, skipping the codec's start-up.
double estimateFrequency(const std::vector<int16_t>& s, int rate)
{
    // Skips 800 samples, which is 0.1 seconds at 8000 a second. The limit keeps the start within a
    // shorter recording, which then has no crossings.
    size_t from = std::min<size_t>(s.size(), 800);
    int crossings = 0;
    size_t first = 0, last = 0;
    for (size_t i = from + 1; i < s.size(); ++i) {
        if (s[i - 1] < 0 && s[i] >= 0) {
            if (!crossings)
                first = i;
            last = i;
            ++crossings;
        }
    }
    if (crossings < 2)
        return 0;
    // From the first to the last crossing there is one period fewer than there are crossings. With
    // fewer than two crossings there is no period to measure, and the result above is 0.
    return double(crossings - 1) * rate / double(last - first);
}

// The devices the session hands out, kept so the test can step them.
class SteppedDevices {
public:
    explicit SteppedDevices(std::vector<int16_t> input = {}, int inputRate = 48000)
    {
        // The session is shared by the whole process and the factory refers to this object, so the
        // destructor has to take the factory out again.
        platform::AudioSession::shared().setDeviceFactory([this, input, inputRate] {
            FileAudioDevice::Options options;
            // With manual pacing the device moves on by one buffer for each step() call, so the
            // tests decide how much sound has passed and need not wait.
            options.pacing = FileAudioDevice::Pacing::Manual;
            options.keepPlayed = true;
            auto device = std::make_unique<FileAudioDevice>(options);
            if (!input.empty())
                device->setInputSamples(input, inputRate);
            last = device.get();
            ++made;
            return device;
        });
    }
    ~SteppedDevices() { platform::AudioSession::shared().setDeviceFactory({}); }
    // A plain pointer to the newest device, which belongs to whoever asked the session for it. It
    // is null until a device is made, and after a restart it points to the new one.
    FileAudioDevice* last { nullptr };
    int made { 0 };
};

struct Ticks : TalkMessageRecorderDelegate {
    int count { 0 };
    void onRecordSecondTimer(TalkMessageRecorder&) override { ++count; }
};

struct PlayerLog : TalkMessagePlayerDelegate {
    std::vector<std::string> events;
    void onAudioStart(TalkMessagePlayer&) override { events.push_back("start"); }
    void onAudioFinished(TalkMessagePlayer&) override { events.push_back("finished"); }
};

class VoiceMessageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::RunLoop::main();
        platform::setDataRoot(m_root.path());
        platform::AudioSession::shared().setPluggedRoute("");
        // The mode is read from the fixture at the time of the call, so a test can change it
        // between two plays.
        chatMediaHooks().voicePlaybackMode = [this] { return m_voiceMode; };
    }
    void TearDown() override
    {
        // The hook, the sensor and the plugged route outlast the fixture. The hook would refer to
        // a destroyed object, and the other two would decide the route in the next test.
        chatMediaHooks().voicePlaybackMode = {};
        platform::ProximitySensor::shared().setMonitoringEnabled(false);
        platform::AudioSession::shared().setPluggedRoute("");
    }
    static void drain() { platform::RunLoop::main().drain(); }

    // Records `seconds` of a tone through the capture device; the file.
    std::string record(double hz, double seconds, Ticks* ticks = nullptr)
    {
        SteppedDevices devices(tone(hz, seconds, 48000));
        TalkMessageRecorder recorder;
        recorder.setDelegate(ticks);
        recorder.Start();
        EXPECT_TRUE(recorder.isRecording());
        // One step is 20 milliseconds, so a second takes 50. Rounding to the nearest keeps a
        // product that falls just below a whole number from losing a step.
        int periods = static_cast<int>(std::lround(seconds * 50));
        for (int i = 0; i < periods; ++i)
            EXPECT_TRUE(devices.last->step());
        // Work posted to the main loop is run before the recorder is stopped, so the ticks have
        // been counted by the time the caller looks.
        drain();
        recorder.Stop();
        return recorder.GetRecordFile();
    }

    test::TempDir m_root;
    int32_t m_voiceMode { 0 };
};

TEST_F(VoiceMessageTest, OneSecondOfToneIsFiftyPairsAndOneTickThatDecodesBackToTheTone)
{
    SteppedDevices devices(tone(440, 1.0, 48000));
    Ticks ticks;
    TalkMessageRecorder recorder;
    recorder.setDelegate(&ticks);
    recorder.Start();
    for (int i = 0; i < 49; ++i)
        ASSERT_TRUE(devices.last->step());
    drain();
    // Each 20 millisecond step becomes a pair of frames of 10 bytes, so 49 steps give 980 bytes.
    // The 50th completes the second and brings the tick.
    EXPECT_EQ(recorder.fileWriteLength(), 980);
    EXPECT_EQ(ticks.count, 0); // not on the first write, nor the 49th
    ASSERT_TRUE(devices.last->step());
    drain();
    EXPECT_EQ(ticks.count, 1);
    recorder.Stop();

    std::filesystem::path file = recorder.GetRecordFile();
    EXPECT_EQ(file.parent_path(), platform::documentsDir() / "tmp");
    EXPECT_EQ(file.extension(), ".g729");
    std::string stem = file.stem().string();
    // The name has the form of a UUID: 36 characters with dashes after the 8th, 12th, 16th and
    // 20th digit, and its letters in upper case.
    ASSERT_EQ(stem.size(), 36u);
    for (size_t i : { 8u, 13u, 18u, 23u })
        EXPECT_EQ(stem[i], '-');
    EXPECT_EQ(stem.find_first_of("abcdef"), std::string::npos);

    auto bytes = platform::readFile(file);
    ASSERT_TRUE(bytes);
    ASSERT_EQ(bytes->size(), 1000u); // 100 frames a second, 10 bytes each
    std::vector<int16_t> decoded = decodeVoiceMessage(*bytes);
    // 1000 bytes are 100 frames, and each decodes to 80 samples: 8000 samples, or one second at
    // the codec's rate.
    ASSERT_EQ(decoded.size(), 8000u);
    // The codec loses detail, so the pitch is compared and not the samples. Three percent allows
    // about 13 Hz either way.
    EXPECT_NEAR(estimateFrequency(decoded, 8000), 440, 440 * 0.03);
}

TEST(DocumentFiles, SizeOfAFileInDocumentsOrZero)
{
    test::TempDir dir;
    ASSERT_TRUE(platform::setDataRoot(dir.path()));
    // A missing file counts as size 0 and is not an error, so the result alone does not tell it
    // from an empty file.
    EXPECT_EQ(documentFileSizeIfExists("voice.g729"), 0);
    ASSERT_TRUE(platform::writeFileAtomically(platform::documentsDir() / "voice.g729", std::string(123, 'x')));
    EXPECT_EQ(documentFileSizeIfExists("voice.g729"), 123);
}

TEST_F(VoiceMessageTest, RecordingLengthsAndTheSecondsShown)
{
    struct Case {
        double seconds;
        size_t bytes;
    } cases[] = { { 1.5, 1500 }, { 0.4, 400 }, { 0.02, 20 } };
    for (const auto& c : cases) {
        std::string file = record(300, c.seconds);
        std::error_code ec;
        EXPECT_EQ(std::filesystem::file_size(file, ec), c.bytes) << c.seconds;
        // The recorder gives a full path, while this function wants one relative to Documents. The
        // last two parts, the tmp folder and the file name, are just that.
        EXPECT_EQ(documentFileSizeIfExists(getAudioFileNameByAudioFileName(file)), int64_t(c.bytes));
        EXPECT_EQ(std::filesystem::file_size(file, ec) % kVoicePairBytes, 0u);
    }
}

// The ring keeps the byte order of the stream across wraps, including a
// write that ends exactly at byte 5000: the file equals a fresh encoding
// of every sixth sample of the stream.
TEST_F(VoiceMessageTest, RingWrapsKeepTheStreamOrder)
{
    SteppedDevices devices;
    TalkMessageRecorder recorder;
    // The device is never stepped here, so the recorder gets its sound only through the writes
    // below.
    recorder.Start();
    std::vector<int16_t> stream = tone(523, 0.4, 48000, 6000);
    const auto* bytes = reinterpret_cast<const uint8_t*>(stream.data());
    size_t total = stream.size() * 2;
    // 1000 x 5 ends exactly at the ring's end; then odd sizes wrap inside
    // a write, and a short write only fills the ring.
    std::vector<int> sizes = { 1000, 1000, 1000, 1000, 1000, 1234, 1920, 77, 1900, 1920, 1500 };
    size_t at = 0;
    // The list of sizes repeats until the 38400 bytes are used up. One round is 13551 bytes, so
    // the wraps fall at different places in each round, and the last write is cut to what is left.
    for (size_t i = 0; at < total; ++i) {
        int n = static_cast<int>(std::min<size_t>(sizes[i % sizes.size()], total - at));
        recorder.writeRecordData(bytes + at, n);
        at += size_t(n);
    }
    drain();
    recorder.Stop();
    auto file = platform::readFile(recorder.GetRecordFile());
    ASSERT_TRUE(file);

    // The recorder encodes 1920 bytes at a time, which is 960 samples or 20 milliseconds at 48000.
    // Every sixth of them gives 160 samples at 8000, enough for two frames.
    size_t chunks = total / 1920;
    // One encoder serves the whole stream, because G.729 carries its state from frame to frame. A
    // new one for each chunk would give other bytes.
    core::G729Encoder encoder;
    std::string expected;
    for (size_t c = 0; c < chunks; ++c) {
        int16_t reduced[160];
        for (int i = 0; i < 160; ++i)
            reduced[i] = stream[c * 960 + size_t(6 * i)];
        uint8_t frame[10];
        encoder.encode(reduced, frame);
        expected.append(reinterpret_cast<char*>(frame), 10);
        encoder.encode(reduced + 80, frame);
        expected.append(reinterpret_cast<char*>(frame), 10);
    }
    EXPECT_EQ(file->size(), expected.size());
    EXPECT_TRUE(*file == expected);
}

TEST_F(VoiceMessageTest, StartWhileRecordingKeepsTheFirstFileAndStopWhenStoppedDoesNothing)
{
    SteppedDevices devices(tone(300, 2, 48000));
    TalkMessageRecorder recorder;
    recorder.Start();
    for (int i = 0; i < 10; ++i)
        devices.last->step();
    // Taken before the second Start, since the recorder names its new file from then on.
    std::string first = recorder.GetRecordFile();
    recorder.Start();
    for (int i = 0; i < 5; ++i)
        devices.last->step();
    drain();
    recorder.Stop();
    EXPECT_NE(first, recorder.GetRecordFile());
    // Ten steps of 20 bytes went to the first file and five to the second. Starting again closes
    // the first file with all of its sound and does not mix the two.
    EXPECT_EQ(platform::readFile(first)->size(), 200u);
    EXPECT_EQ(platform::readFile(recorder.GetRecordFile())->size(), 100u);

    auto& session = platform::AudioSession::shared();
    session.setActive(true);
    // The session may be in use by something else by now, so a recorder that is already stopped
    // must not turn it off.
    recorder.Stop();
    EXPECT_TRUE(session.isActive());
}

class VoicePlayerTest : public VoiceMessageTest {
protected:
    // Gives the name with its folder, such as tmp/X.g729, which is the form the player takes.
    std::string recordTone(double seconds) { return getAudioFileNameByAudioFileName(record(440, seconds)); }
};

TEST_F(VoicePlayerTest, OneSecondPlaysFiftyBuffersOfSoundThenTheEnd)
{
    std::string name = recordTone(1.0);
    // Has to come after the recording: the recording uses devices of its own, and their destructor
    // clears the factory this line sets.
    SteppedDevices devices;
    PlayerLog log;
    TalkMessagePlayer player;
    player.setDelegate(&log);
    player.Play(name, 42);
    EXPECT_EQ(player.msgID(), 42u);
    ASSERT_TRUE(player.mPlaying());
    // The 1000 bytes hold 50 pairs and each fills one buffer of 160 samples. The log is checked
    // after each buffer, so an end reported too early shows at which one.
    for (int i = 0; i < 50; ++i) {
        ASSERT_TRUE(devices.last->step());
        drain();
        ASSERT_EQ(log.events.size(), 1u) << "ended early at buffer " << i;
    }
    std::vector<int16_t> played = devices.last->playedSamples();
    ASSERT_EQ(played.size(), 8000u);
    EXPECT_NEAR(estimateFrequency(played, 8000), 440, 440 * 0.03);
    // The end is noticed when the device asks for a 51st buffer and the file has no more, and the
    // delegate is told once the main loop has run.
    devices.last->step();
    drain();
    EXPECT_EQ(log.events, (std::vector<std::string> { "start", "finished" }));
    EXPECT_FALSE(player.mPlaying());
    EXPECT_EQ(player.msgID(), 42u); // kept after the end for the bubbles
}

TEST_F(VoicePlayerTest, EmptyMissingAndOddFiles)
{
    std::filesystem::create_directories(voiceMessageFolder());
    ASSERT_TRUE(platform::writeFileAtomically(voiceMessageFolder() / "empty.g729", ""));
    // An odd trailing frame is not played.
    auto whole = platform::readFile(record(440, 0.1));
    // Fifty bytes are two pairs of 20 and a single frame of 10, so there are two buffers of sound.
    ASSERT_TRUE(platform::writeFileAtomically(voiceMessageFolder() / "odd.g729", whole->substr(0, 50)));
    struct Case {
        const char* name;
        size_t soundBuffers;
    } cases[] = { { "tmp/empty.g729", 0 }, { "tmp/missing.g729", 0 }, { "tmp/odd.g729", 2 }, { "../outside.g729", 0 } };
    for (const auto& c : cases) {
        SteppedDevices devices;
        PlayerLog log;
        TalkMessagePlayer player;
        player.setDelegate(&log);
        player.Play(c.name, 7);
        for (size_t i = 0; i < c.soundBuffers; ++i) {
            devices.last->step();
            drain();
        }
        // No device may have been made for a file that cannot be played, so the pointer can still
        // be null. Otherwise this step is the one that finds the end.
        if (devices.last)
            devices.last->step();
        drain();
        // Every one ends: a file that does not open no longer plays
        // silence for ever.
        EXPECT_EQ(log.events, (std::vector<std::string> { "start", "finished" })) << c.name;
    }
}

TEST_F(VoicePlayerTest, RoutesByVoiceModeAndHeadset)
{
    std::string name = recordTone(0.2);
    struct Case {
        int32_t mode;
        const char* plugged;
        bool speaker;
        bool proximity;
    } cases[] = {
        { 0, "", true, true },
        { 0, "Headphone", false, true },
        { 0, "HeadsetInOut", false, true },
        { 1, "", false, false },
        { 1, "Headphone", false, false },
    };
    // In mode 0 the sound goes to the speaker unless something is plugged in, and the sensor is
    // watched in either case. In mode 1 it stays off the speaker and the sensor is left alone.
    for (const auto& c : cases) {
        SteppedDevices devices;
        m_voiceMode = c.mode;
        // The route is chosen when playing starts, so the mode and the plug are set before Play.
        platform::AudioSession::shared().setPluggedRoute(c.plugged);
        TalkMessagePlayer player;
        player.Play(name, 1);
        EXPECT_EQ(platform::AudioSession::shared().routedToSpeaker(), c.speaker) << c.mode << c.plugged;
        // The session and the device each keep the route, and the two have to agree.
        EXPECT_EQ(devices.last->speakerRoute(), c.speaker);
        EXPECT_EQ(platform::ProximitySensor::shared().isMonitoringEnabled(), c.proximity);
        EXPECT_EQ(platform::AudioSession::shared().category(), platform::AudioCategory::PlayAndRecord);
        player.Stop();
        EXPECT_FALSE(platform::ProximitySensor::shared().isMonitoringEnabled());
    }
}

TEST_F(VoicePlayerTest, ProximityRestartsFromTheStartOnTheOtherRoute)
{
    std::string name = recordTone(1.0);
    SteppedDevices devices;
    PlayerLog log;
    TalkMessagePlayer player;
    player.setDelegate(&log);
    player.Play(name, 9);
    for (int i = 0; i < 20; ++i)
        devices.last->step();
    // Copied before the sensor changes, because the restart makes a new device and the pointer
    // moves on to it.
    std::vector<int16_t> firstRun = devices.last->playedSamples();

    platform::ProximitySensor::shared().setNear(true);
    EXPECT_TRUE(player.mPlaying());
    EXPECT_FALSE(platform::AudioSession::shared().routedToSpeaker());
    EXPECT_EQ(devices.made, 2); // first play, restart
    for (int i = 0; i < 20; ++i)
        devices.last->step();
    // Twenty buffers from the new device equal the first twenty, which holds only if both the file
    // and the decoder start afresh.
    EXPECT_EQ(devices.last->playedSamples(), firstRun); // from the beginning again

    platform::ProximitySensor::shared().setNear(false);
    EXPECT_TRUE(platform::AudioSession::shared().routedToSpeaker());
    // Moving away from the ear restarts as well. Each restart reports a start, but no end comes in
    // between, so a listener must accept several starts in a row.
    EXPECT_EQ(log.events, (std::vector<std::string> { "start", "start", "start" }));

    // Earpiece mode ignores the sensor.
    player.Stop();
    m_voiceMode = 1;
    player.Play(name, 10);
    // Mode 1 leaves the sensor off, so it is switched on by hand to let the change through. The
    // fourth event is the start of this play, and a restart would have added a fifth.
    platform::ProximitySensor::shared().setMonitoringEnabled(true);
    platform::ProximitySensor::shared().setNear(true);
    EXPECT_EQ(log.events.size(), 4u);
}

TEST_F(VoicePlayerTest, BackgroundStopsSilentlyAndOnStopAlwaysTells)
{
    std::string name = recordTone(0.5);
    SteppedDevices devices;
    PlayerLog log;
    TalkMessagePlayer player;
    player.setDelegate(&log);
    player.Play(name, 3);
    devices.last->step();
    platform::NotificationCenter::defaultCenter().post("appentbg");
    EXPECT_FALSE(player.mPlaying());
    // Runs whatever was posted, so an end reported late would still show up in the log.
    drain();
    EXPECT_EQ(log.events, (std::vector<std::string> { "start" }));
    // The player has already stopped, yet this call reports the end all the same. Whoever needs
    // the end after going to the background gets it here.
    player.onStop();
    EXPECT_EQ(log.events, (std::vector<std::string> { "start", "finished" }));
}

TEST(VoiceMessageFileNames, LastTwoComponents)
{
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        { "/a/b/Documents/tmp/X.g729", "tmp/X.g729" },
        { "tmp/X.g729", "tmp/X.g729" },
        { "X.g729", "X.g729" },
        { "/X.g729", "/X.g729" },
        { "http://h/media/file.php?id=ab.g729", "media/file.php?id=ab.g729" },
    };
    // The text is cut at the second slash from the end. With a single slash in front nothing is
    // cut and the slash stays, and a query belongs to the last part.
    for (const auto& c : cases)
        EXPECT_EQ(getAudioFileNameByAudioFileName(c.in), c.out) << c.in;
}

}
}
