// The file voice device: WAV in, WAV out, one period per step.
#include "platform/media/AudioSession.h"
#include "platform/media/FileAudioDevice.h"
#include "platform/media/WavFile.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <vector>

using namespace murrex::platform;

TEST(FileAudioDevice, CapturesTheInputFileAndWritesWhatIsPlayed)
{
    murrex::test::TempDir dir;
    WavAudio in;
    // At 8000 Hz the 400 samples last 50 ms, two and a half periods of 20 ms, so the third step
    // runs past the end of the file. Each sample's value is its index, so a captured value shows
    // which position it came from.
    in.sampleRate = 8000;
    for (int i = 0; i < 400; ++i)
        in.samples.push_back(int16_t(i));
    ASSERT_TRUE(writeWavFile(dir / "mic.wav", in));

    FileAudioDevice device({ dir / "mic.wav", dir / "speaker.wav", FileAudioDevice::Pacing::Manual, true });
    std::vector<int16_t> captured;
    // The counter is shared by all calls of the play callback, so a period lost, repeated or out
    // of order would break the run of values read back from the output file.
    int16_t next = 1000;
    ASSERT_TRUE(device.initialise({ 8000, 1, 20 },
        [&](const int16_t* s, size_t n) { captured.insert(captured.end(), s, s + n); },
        [&](int16_t* s, size_t n) {
            for (size_t i = 0; i < n; ++i)
                s[i] = next++;
        }));
    // A step before start() must also leave no period behind: one more would make 640 captured
    // samples and a count of 4.
    EXPECT_FALSE(device.step()); // not started
    ASSERT_TRUE(device.start());
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(device.step());
    device.uninitialise();

    // Three periods of 8000 * 20 / 1000 = 160 samples make 480. Played values therefore run from
    // 1000 to 1000 + 479 = 1479.
    ASSERT_EQ(480u, captured.size());
    EXPECT_EQ(0, captured[0]);
    EXPECT_EQ(399, captured[399]);
    EXPECT_EQ(0, captured[400]); // silence after the end of the file
    auto out = readWavFile(dir / "speaker.wav");
    ASSERT_TRUE(out);
    EXPECT_EQ(8000, out->sampleRate);
    ASSERT_EQ(480u, out->samples.size());
    EXPECT_EQ(1000, out->samples[0]);
    EXPECT_EQ(1479, out->samples[479]);
    EXPECT_EQ(3u, device.periods());
}

TEST(FileAudioDevice, ConvertsInputToTheStreamRate)
{
    // With both paths empty the input comes from setInputSamples() and nothing is read back from
    // disk.
    FileAudioDevice device({ {}, {}, FileAudioDevice::Pacing::Manual, false });
    // One second of tone, while 25 steps of 20 ms take half a second, so silence after the end of
    // the input cannot lower the energy measured below.
    std::vector<int16_t> tone(8000);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = int16_t(10000 * std::sin(2 * M_PI * 400 * double(i) / 8000));
    device.setInputSamples(tone, 8000);
    size_t captured = 0;
    double energy = 0;
    ASSERT_TRUE(device.initialise({ 16000, 1, 20 },
        [&](const int16_t* s, size_t n) {
            captured += n;
            for (size_t i = 0; i < n; ++i)
                energy += double(s[i]) * s[i];
        },
        nullptr));
    device.start();
    for (int i = 0; i < 25; ++i)
        device.step();
    EXPECT_EQ(25u * 320u, captured);
    // A sine with peak 10000 has a mean square of 10000 * 10000 / 2 = 5e7. The bound of 1e7 leaves
    // room for loss in the conversion, and silence would give 0.
    EXPECT_GT(energy / double(captured), 1e7); // the tone, not silence
}

TEST(FileAudioDevice, RefusesAMissingInputFile)
{
    FileAudioDevice device({ "/nonexistent/mic.wav", {}, FileAudioDevice::Pacing::Manual, false });
    // The missing file shows up as a failed initialise(); the constructor has no result to report
    // it with.
    EXPECT_FALSE(device.initialise({ 8000, 1, 20 }, nullptr, nullptr));
}

TEST(AudioSession, RouteNeedsAnInitialisedSession)
{
    auto& session = AudioSession::shared();
    // The session is shared by the whole process, so the test first puts it in a known state.
    session.invalidate();
    EXPECT_EQ(AudioSessionStatus::NotInitialised, session.overrideRouteToSpeaker(true));
    int interruptions = 0;
    EXPECT_EQ(AudioSessionStatus::Ok, session.initialise([&](AudioInterruption) { ++interruptions; }));
    // The refused second call passes a null handler; the count of 1 below shows that the first
    // handler stayed in place.
    EXPECT_EQ(AudioSessionStatus::AlreadyInitialised, session.initialise(nullptr));
    EXPECT_EQ(AudioSessionStatus::Ok, session.overrideRouteToSpeaker(true));
    EXPECT_TRUE(session.routedToSpeaker());
    session.interrupt(AudioInterruption::Began);
    EXPECT_EQ(1, interruptions);
    session.invalidate();
}

TEST(AudioSession, OutputVolumeChangesReachTheListeners)
{
    auto& session = AudioSession::shared();
    // Set before the listener is added, so that the first 0.5 of the loop counts as a repeat.
    session.setOutputVolume(0.5f);
    std::vector<float> heard;
    uint64_t id = session.addOutputVolumeListener([&](float volume) { heard.push_back(volume); });
    ASSERT_NE(id, 0u);
    // A repeat of the same volume is no change; values outside 0..1 are
    // held to the ends; a value that is no number is ignored.
    for (float volume : { 0.5f, 0.8f, 0.8f, 1.7f, -0.2f, std::nanf("") })
        session.setOutputVolume(volume);
    EXPECT_EQ(heard, (std::vector<float> { 0.8f, 1.0f, 0.0f }));
    EXPECT_EQ(session.outputVolume(), 0.0f);

    session.removeOutputVolumeListener(id);
    // An id that was never given out must do no harm. The change from 0.0 to 0.5 that follows is a
    // real one, so a listener still attached would add a fourth value.
    session.removeOutputVolumeListener(id + 1000);
    session.setOutputVolume(0.5f);
    EXPECT_EQ(heard.size(), 3u);
}

TEST(AudioSession, HeadlessRunsGetFileDevicesFromTheEnvironment)
{
    murrex::test::TempDir dir;
    const std::string out = (dir / "speaker.wav").string();
    setenv("MURREX_AUDIO_OUTPUT", out.c_str(), 1);
    auto device = AudioSession::shared().makeVoiceDevice();
    // The variable is gone before initialise() runs, so the device must have taken its path when
    // it was made.
    unsetenv("MURREX_AUDIO_OUTPUT");
    ASSERT_NE(nullptr, dynamic_cast<FileAudioDevice*>(device.get()));
    ASSERT_TRUE(device->initialise({ 8000, 1, 20 }, nullptr, [](int16_t*, size_t) { }));
    device->uninitialise();
    EXPECT_TRUE(std::filesystem::exists(out));

    AudioSession::shared().setDeviceFactory([] {
        return std::make_unique<FileAudioDevice>(FileAudioDevice::Options {});
    });
    EXPECT_NE(nullptr, AudioSession::shared().makeVoiceDevice());
    // The shared session outlives this test, so the factory is taken out again.
    AudioSession::shared().setDeviceFactory(nullptr);
}
