// The voice-processing unit's echo canceller on a stepped file device: the
// speaker's far-end signal leaks into the microphone a few periods later,
// as a loudspeaker does into the phone's own microphone.
#include "platform/media/FileAudioDevice.h"
#include "core/core_files/MurrexCore/VoiceProcessingDevice.h"
#include "tests/support/GeneratedAudio.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace murrex;
using namespace murrex::platform;
using murrex::core::VoiceProcessingDevice;

namespace {

std::vector<int16_t> tone(size_t samples, int rate, double hz, double amplitude)
{
    std::vector<int16_t> out(samples);
    for (size_t i = 0; i < samples; ++i)
        out[i] = int16_t(std::lround(amplitude * std::sin(2 * std::numbers::pi * hz * double(i) / rate)));
    return out;
}

struct CallAudio {
    std::vector<int16_t> microphone; // what the device's microphone took
    std::vector<int16_t> sent;       // what the capture callback got
};

// `far` plays on the speaker; the microphone takes `near` plus `leak` of what
// was played `delay` samples earlier.
CallAudio runCall(int rate, const std::vector<int16_t>& far, const std::vector<int16_t>& near, double leak, size_t delay)
{
    CallAudio run;
    run.microphone.resize(near.size());
    for (size_t i = 0; i < near.size(); ++i) {
        const double echo = i >= delay && i - delay < far.size() ? leak * far[i - delay] : 0.0;
        run.microphone[i] = int16_t(std::clamp(std::lround(near[i] + echo), -32768L, 32767L));
    }
    auto file = std::make_unique<FileAudioDevice>(FileAudioDevice::Options { {}, {}, FileAudioDevice::Pacing::Manual, false });
    file->setInputSamples(run.microphone, rate);
    FileAudioDevice* stepped = file.get();
    VoiceProcessingDevice device(std::move(file));
    size_t played = 0;
    EXPECT_TRUE(device.initialise({ rate, 1, 20 },
        [&](const int16_t* s, size_t n) { run.sent.insert(run.sent.end(), s, s + n); },
        [&](int16_t* s, size_t n) {
            for (size_t i = 0; i < n; ++i, ++played)
                s[i] = played < far.size() ? far[played] : 0;
        }));
    EXPECT_TRUE(device.cancelling());
    EXPECT_TRUE(device.start());
    const size_t periods = near.size() / (size_t(rate) / 50);
    for (size_t p = 0; p < periods; ++p)
        stepped->step();
    device.uninitialise();
    return run;
}

// Energy of the last `seconds` of a signal, in dB.
double tailLevel(const std::vector<int16_t>& s, int rate, int seconds)
{
    const size_t count = std::min(s.size(), size_t(rate) * size_t(seconds));
    return 10 * std::log10(test::meanEnergy(s.data() + s.size() - count, count) + 1e-9);
}

}

TEST(VoiceProcessingDevice, TheFarEndHearsAtLeast20DbLessOfItself)
{
    struct Case {
        const char* name;
        int rate;
        bool speech; // the far end talks instead of a steady tone
    } cases[] = {
        { "tone, 8 kHz", 8000, false },
        { "tone, 16 kHz", 16000, false },
        { "speech, 8 kHz", 8000, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t samples = size_t(c.rate) * 8;
        const auto far = c.speech ? test::speechLike(samples, c.rate) : tone(samples, c.rate, 440, 16000);
        // The user is quiet: only a little room noise besides the echo.
        std::vector<int16_t> near(samples);
        uint32_t seed = 12345;
        for (auto& s : near) {
            seed = seed * 1664525u + 1013904223u;
            s = int16_t(int(seed >> 24) % 41 - 20);
        }
        const size_t delay = size_t(c.rate) * 45 / 1000; // 45 ms from speaker to microphone
        const CallAudio run = runCall(c.rate, far, near, 0.5, delay);
        ASSERT_EQ(run.sent.size(), run.microphone.size());
        const double heard = tailLevel(run.microphone, c.rate, 3), sent = tailLevel(run.sent, c.rate, 3);
        EXPECT_GE(heard - sent, 20.0) << "echo in the microphone " << heard << " dB, sent " << sent << " dB";
    }
}

TEST(VoiceProcessingDevice, TheUsersOwnVoiceGoesThroughWhileTheFarEndIsQuiet)
{
    const int rate = 8000;
    const size_t samples = size_t(rate) * 4;
    const auto near = test::speechLike(samples, rate, 11);
    const CallAudio run = runCall(rate, std::vector<int16_t>(samples, 0), near, 0.5, 360);
    ASSERT_EQ(run.sent.size(), near.size());
    EXPECT_NEAR(tailLevel(run.sent, rate, 3), tailLevel(near, rate, 3), 3.0);
}
