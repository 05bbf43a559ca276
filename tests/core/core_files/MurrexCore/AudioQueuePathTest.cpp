// The audio channel's audio-queue path: a tone captured through one
// channel's input queue from a WAV file crosses real sockets and comes out
// of the other channel's output queue into a WAV file; the queues take the
// audio from the voice device and give it back.
#include "core/core_files/MurrexCore/MediaFunctions.h"
#include "core/core_files/MurrexCore/SoundChannel.h"
#include "platform/foundation/RunLoop.h"
#include "platform/media/AudioSession.h"
#include "platform/media/FileAudioDevice.h"
#include "platform/media/WavFile.h"
#include "tests/core/core_files/MurrexCore/CallAudio.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>

using namespace murrex;
using namespace murrex::core;
using murrex::test::ScriptedDevice;

namespace {

constexpr auto kWait = std::chrono::milliseconds(3000);

std::vector<int16_t> tone(size_t samples, int rate, double hz, double amplitude)
{
    std::vector<int16_t> out(samples);
    for (size_t i = 0; i < samples; ++i)
        out[i] = int16_t(std::lround(amplitude * std::sin(2 * M_PI * hz * double(i) / rate)));
    return out;
}

// Share of the signal's energy at `hz` (Goertzel over the whole window).
double shareAt(const int16_t* samples, size_t n, int rate, double hz)
{
    const double w = 2 * M_PI * hz / rate;
    double s1 = 0, s2 = 0, total = 0;
    for (size_t i = 0; i < n; ++i) {
        const double s = double(samples[i]) + 2 * std::cos(w) * s1 - s2;
        s2 = s1;
        s1 = s;
        total += double(samples[i]) * samples[i];
    }
    const double power = s1 * s1 + s2 * s2 - 2 * std::cos(w) * s1 * s2;
    return total > 0 ? 2 * power / (double(n) * total) : 0;
}

// Two channels on real sockets towards each other, each with a scripted
// voice device; the session hands the queues file devices stepped by hand.
class AudioQueuePathTest : public ::testing::TestWithParam<AudioCallSettings> {
protected:
    void SetUp() override
    {
        platform::RunLoop::main().drain();
        setMicrophoneOn(true);
        auto socketA = MediaSocket::openBound(false, std::chrono::milliseconds(300));
        auto socketB = MediaSocket::openBound(false, std::chrono::milliseconds(300));
        ASSERT_TRUE(socketA && socketB);
        const auto addressA = *MediaAddress::parse("127.0.0.1", socketA->localPort());
        const auto addressB = *MediaAddress::parse("127.0.0.1", socketB->localPort());
        a = make(std::move(*socketA), addressB, deviceA);
        b = make(std::move(*socketB), addressA, deviceB);
    }
    void TearDown() override
    {
        platform::AudioSession::shared().setDeviceFactory(nullptr);
        a.reset();
        b.reset();
        platform::RunLoop::main().drain();
    }

    std::unique_ptr<SoundChannel> make(MediaSocket socket, const MediaAddress& to, ScriptedDevice*& device)
    {
        auto owned = std::make_unique<ScriptedDevice>();
        device = owned.get();
        auto channel = std::make_unique<SoundChannel>(std::move(owned));
        EXPECT_TRUE(channel->createBySocket(std::move(socket), to, GetParam()));
        return channel;
    }

    void queueDevices(platform::FileAudioDevice::Options options)
    {
        platform::AudioSession::shared().setDeviceFactory(
            [options] { return std::make_unique<platform::FileAudioDevice>(options); });
    }

    static platform::FileAudioDevice& fileDevice(platform::AudioQueue* queue)
    {
        return dynamic_cast<platform::FileAudioDevice&>(queue->device());
    }

    test::TempDir dir;
    ScriptedDevice* deviceA = nullptr;
    ScriptedDevice* deviceB = nullptr;
    std::unique_ptr<SoundChannel> a, b;
};

}

TEST_P(AudioQueuePathTest, ToneRecordedFromAFileIsPlayedIntoAFile)
{
    const int rate = GetParam().sampleRate;
    platform::WavAudio mic;
    mic.sampleRate = rate;
    mic.samples = tone(size_t(rate) * 4, rate, 1000, 12000);
    ASSERT_TRUE(platform::writeWavFile(dir / "mic.wav", mic));
    ASSERT_TRUE(a->start());
    ASSERT_TRUE(b->start());

    queueDevices({ dir / "mic.wav", {}, platform::FileAudioDevice::Pacing::Manual, false });
    ASSERT_TRUE(a->startMicrophone());
    queueDevices({ {}, dir / "speaker.wav", platform::FileAudioDevice::Pacing::Manual, false });
    ASSERT_TRUE(b->startPlayer());
    // The queues have the audio now; the voice devices rest.
    EXPECT_FALSE(deviceA->isRunning());
    EXPECT_FALSE(deviceB->isRunning());

    auto& micDevice = fileDevice(a->microphoneQueue());
    auto& speakerDevice = fileDevice(b->playerQueue());
    const int periods = 150; // three seconds
    for (int t = 0; t < periods; ++t) {
        ASSERT_TRUE(micDevice.step());
        ASSERT_TRUE(b->waitForDatagrams(a->stats().datagramsSent, kWait));
        ASSERT_TRUE(speakerDevice.step());
        platform::RunLoop::main().drain();
    }
    // A 1920-byte input buffer is handed over whole and cut into packets:
    // every full buffer went out, one datagram per 20 ms, none in between.
    const size_t packetsPerBuffer = 1920 / 2 / (size_t(rate) / 50);
    const size_t periodsPerBuffer = packetsPerBuffer;
    EXPECT_EQ(a->stats().datagramsSent, size_t(periods) / periodsPerBuffer * packetsPerBuffer);
    EXPECT_EQ(0u, a->microphoneQueue()->starvedFrames());
    const auto level = a->microphoneQueue()->currentLevel();
    EXPECT_NEAR(12000.0 / std::sqrt(2.0) / 32768.0, level.averagePower, 0.02);
    EXPECT_NEAR(12000.0 / 32768.0, level.peakPower, 0.02);

    // Releasing the channels with their queues running stops the queues first.
    a.reset();
    b.reset();
    const auto heard = platform::readWavFile(dir / "speaker.wav");
    ASSERT_TRUE(heard);
    ASSERT_EQ(size_t(periods) * size_t(rate) / 50, heard->samples.size());
    // The last second: well after the jitter buffer's prefetch.
    const size_t window = size_t(rate);
    const int16_t* last = heard->samples.data() + heard->samples.size() - window;
    std::printf("heard: energy %.0f, share at 1 kHz %.3f\n", test::meanEnergy(last, window), shareAt(last, window, rate, 1000));
    EXPECT_GT(test::meanEnergy(last, window), 1e6);
    EXPECT_GT(shareAt(last, window, rate, 1000), 0.8);
}

TEST_P(AudioQueuePathTest, QueuesTakeTheAudioFromTheVoiceDeviceAndGiveItBack)
{
    queueDevices({ {}, {}, platform::FileAudioDevice::Pacing::Manual, false });
    ASSERT_TRUE(a->start());
    ASSERT_TRUE(deviceA->isRunning());
    ASSERT_TRUE(a->startPlayer());
    EXPECT_TRUE(a->startPlayer()); // already running: the same queue
    EXPECT_FALSE(deviceA->isRunning());
    ASSERT_TRUE(a->startMicrophone());

    // A restart of the stream (route change, end of an interruption) leaves
    // the device alone while a queue has the audio.
    a->reStartStream();
    a->interruptionEnded();
    EXPECT_FALSE(deviceA->isRunning());

    a->stopPlayer();
    EXPECT_FALSE(deviceA->isRunning()); // the microphone queue still runs
    a->stopMicrophone();
    EXPECT_TRUE(deviceA->isRunning());
    EXPECT_TRUE(a->streamRunning());
    a->stopMicrophone(); // twice: nothing more

    // Stopping the channel ends its queues and gives the device nothing back.
    ASSERT_TRUE(a->startPlayer());
    ASSERT_TRUE(a->startMicrophone());
    a->stop();
    EXPECT_EQ(nullptr, a->playerQueue());
    EXPECT_EQ(nullptr, a->microphoneQueue());
    EXPECT_FALSE(deviceA->isRunning());
}

TEST_P(AudioQueuePathTest, WithoutAQueueTheVoiceDeviceKeepsTheAudio)
{
    ASSERT_TRUE(a->start());
    // No device at all.
    platform::AudioSession::shared().setDeviceFactory([] { return std::unique_ptr<platform::AudioDevice>(); });
    EXPECT_FALSE(a->startPlayer());
    EXPECT_FALSE(a->startMicrophone());
    // A device that cannot read its input file.
    queueDevices({ dir / "missing.wav", {}, platform::FileAudioDevice::Pacing::Manual, false });
    EXPECT_FALSE(a->startMicrophone());
    EXPECT_TRUE(deviceA->isRunning());
    EXPECT_TRUE(a->streamRunning());

    // A channel never created has no format to play.
    queueDevices({ {}, {}, platform::FileAudioDevice::Pacing::Manual, false });
    SoundChannel bare(std::make_unique<ScriptedDevice>());
    EXPECT_FALSE(bare.startPlayer());
    EXPECT_FALSE(bare.startMicrophone());
}

INSTANTIATE_TEST_SUITE_P(Codecs, AudioQueuePathTest,
    ::testing::Values(AudioCallSettings::g729(false), AudioCallSettings::silk()),
    [](const ::testing::TestParamInfo<AudioCallSettings>& info) {
        return info.param.codec == MediaCodecId::Silk ? std::string("silk") : std::string("g729");
    });
