// The fixture of the call tests that run against the stand-in service on
// 127.0.0.1: the service, signed-in IM clients, audio channels on stepped
// file devices, tones and their measures.
#pragma once

#include "Classes/calls/control/CallHooks.h"
#include "Classes/calls/control/CallManager.h"
#include "Classes/calls/control/CallSignalling.h"
#include "Classes/calls/control/CallbackControl.h"
#include "Classes/calls/control/CallTypes.h"
#include "Classes/calls/control/P2PCallView.h"
#include "Classes/calls/control/VoipView.h"
#include "Classes/common/ServiceConfig.h"
#include "Classes/im/IMProtocol.h"
#include "Classes/im/ImDefaultServices.h"
#include "Classes/im/ImWireConstants.h"
#include "Classes/im/TcpImLink.h"
#include "Classes/shell/GlobalSettings.h"
#include "Classes/storage/DB.h"
#include "core/core_files/MurrexCore/VideoFunctions.h"
#include "core/core_files/MurrexCore/iOSVideCaptrueAndRender.h"
#include "core/core_files/MurrexCore/ios_stream.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Paths.h"
#include "platform/media/CameraDevice.h"
#include "platform/media/CameraSession.h"
#include "platform/media/PictureView.h"
#include "platform/media/FileAudioDevice.h"
#include "platform/media/WavFile.h"
#include "testing/service/Service.h"
#include "tests/Classes/calls/control/CallTestSupport.h"
#include "tests/Classes/im/ImTestSupport.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>


namespace murrex::calls::test {

using namespace std::chrono_literals;

constexpr const char* kA = "13800000001";
constexpr const char* kB = "13800000002";
constexpr const char* kPassword = "123456";

// The sample count is rate * seconds with the fraction dropped: 8000 Hz for 0.5 s gives 4000
// samples. The amplitude must stay within 32767, since each value is converted to int16_t without
// clamping.
inline std::vector<int16_t> tone(double hz, int rate, double seconds, double amplitude = 8000)
{
    std::vector<int16_t> out(size_t(rate * seconds));
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = int16_t(amplitude * std::sin(2 * M_PI * hz * double(i) / rate));
    return out;
}

// Power of one frequency in the samples (Goertzel), per sample.
inline double powerAt(const std::vector<int16_t>& s, size_t from, double hz, int rate)
{
    double coefficient = 2 * std::cos(2 * M_PI * hz / rate), q1 = 0, q2 = 0;
    // q1 and q2 carry the last two filter states, so one pass over the samples measures one
    // frequency with no table or buffer.
    for (size_t i = from; i < s.size(); ++i) {
        double q0 = coefficient * q1 - q2 + s[i];
        q2 = q1;
        q1 = q0;
    }
    double n = double(s.size() - from);
    // Dividing by n squared makes results comparable between recordings of different length: a
    // sine of amplitude 8000 at hz comes out near 8000 * 8000 / 4 = 16,000,000 over whole periods.
    // from must lie below s.size(), as an empty range divides zero by zero.
    return (q1 * q1 + q2 * q2 - q1 * q2 * coefficient) / (n * n);
}

inline double rms(const std::vector<int16_t>& s, size_t from)
{
    double sum = 0;
    for (size_t i = from; i < s.size(); ++i)
        sum += double(s[i]) * s[i];
    // A sine of amplitude 8000 gives about 5657, its amplitude over the square root of two. Here
    // too from must leave at least one sample.
    return std::sqrt(sum / double(s.size() - from));
}

// One side's audio: the device behind the channel the session made.
struct Side {
    // Both pointers only observe: the channel takes the device, and whoever asked the hook for the
    // channel owns it. They are good only while that channel lives.
    platform::FileAudioDevice* device = nullptr;
    core::SoundChannel* channel = nullptr;
};

class CallsEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::setDataRoot(dataDir.path());
        setGlobalSettingsDefaults(g_settings);
        setFixedText(g_settings.account, kA);
        setFixedText(g_settings.password, kPassword);
        g_settings.loggedIn = 1;
        g_settings.callMode = DialModeAutomatic;
        resetServiceConfig();
        murrex::testing::ServiceOptions options;
        options.hosts = { "127.0.0.1" };
        options.seedDemo = true;
        std::string error;
        ASSERT_TRUE(service.start(options, &error)) << error;
        // The service's ports are read after start has succeeded, so the addresses built from them
        // are set here and not with the other settings.
        setServiceConfigValue(im::kDistributorBaseKey, "http://127.0.0.1:" + std::to_string(service.ports().http) + "/");
        setServiceConfigValue("host.relayName", "127.0.0.1");
        setServiceConfigValue("host.callback", "http://127.0.0.1:" + std::to_string(service.ports().http));
        CallHooks hooks;
        // The hook runs whenever a channel is made and reads nextInput at that moment, so a test
        // sets nextInput before the call that is to use it.
        hooks.makeSoundChannel = [this] {
            auto device = std::make_unique<platform::FileAudioDevice>(
                platform::FileAudioDevice::Options { nextInput, {}, platform::FileAudioDevice::Pacing::Manual, true });
            // Taken before the move below, which leaves device empty.
            auto* raw = device.get();
            auto channel = std::make_unique<core::SoundChannel>(std::move(device));
            sides.push_back({ raw, channel.get() });
            return channel;
        };
        setCallHooks(std::move(hooks));
    }
    void TearDown() override
    {
        // The clients go while the service still runs, so neither outlives the server it is
        // connected to.
        a.reset();
        b.reset();
        service.stop();
        // The installed hook captures this fixture and must not stay behind once it is destroyed.
        setCallHooks({});
        resetServiceConfig();
    }

    // Signs in with kPassword whatever the account, so an account added by a test needs that same
    // password. Failures are recorded with EXPECT because ASSERT cannot be used in a function
    // returning a value; the client is returned even if the login timed out.
    std::unique_ptr<IMProtocol> loggedInClient(const char* account, const std::string& audioCodecs = {})
    {
        ImServices services = makeDefaultImServices();
        if (!audioCodecs.empty())
            services.audioCodecCapability = [audioCodecs] { return audioCodecs; };
        // The roster's part: a friend coming online is announced by account.
        services.setFriendStatus = [](const std::string& account, int32_t) { return std::any(account); };
        auto client = std::make_unique<IMProtocol>(std::move(services), im::TcpImLink::factory());
        client->InitServerList();
        EXPECT_TRUE(waitFor([&] { return client->IsServerInit(); }));
        platform::ObserverScope scope;
        bool in = false;
        // Observed before start and Login, so the notification cannot arrive unheard.
        scope.observe("LoginSuccess", [&](const platform::Notification&) { in = true; });
        client->ChooseResetImServer();
        EXPECT_TRUE(client->start(0));
        client->Login(account, kPassword, "102", false);
        EXPECT_TRUE(waitFor([&] { return in; }));
        return client;
    }
    bool waitFor(const std::function<bool()>& predicate, std::chrono::milliseconds timeout = 10s)
    {
        // Runs the main loop instead of sleeping, so that work queued on it proceeds during the
        // wait.
        return platform::RunLoop::main().runUntil(predicate, timeout);
    }
    std::filesystem::path wav(const std::string& name, const std::vector<int16_t>& samples, int rate)
    {
        platform::WavAudio audio;
        audio.sampleRate = rate;
        audio.samples = samples;
        auto path = dataDir.path() / name;
        EXPECT_TRUE(platform::writeWavFile(path, audio));
        return path;
    }
    Side sideOf(core::SoundChannel* channel)
    {
        for (auto& side : sides)
            if (side.channel == channel)
                return side;
        // An unknown channel yields null pointers, which exchange would dereference.
        return {};
    }
    // Plays `ticks` packet periods on both devices, each time until the
    // other side has read what this one sent (the relay may drop the first
    // datagrams, before it knows both ends).
    void exchange(Side x, Side y, int ticks)
    {
        // The counts are running totals, so the allowance of 3 covers the whole call and not each
        // tick: with 10 sent, 7 received is enough and 6 keeps waiting. A failed ASSERT leaves
        // only this function; the calling test goes on.
        for (int t = 0; t < ticks; ++t) {
            ASSERT_TRUE(x.device->step());
            ASSERT_TRUE(y.device->step());
            ASSERT_TRUE(waitFor([&] {
                return y.channel->stats().datagramsReceived + 3 >= x.channel->stats().datagramsSent
                    && x.channel->stats().datagramsReceived + 3 >= y.channel->stats().datagramsSent;
            }, 3s)) << "tick " << t;
            platform::RunLoop::main().drain();
        }
    }

    // Declared first and so destroyed last, after the service and clients that may still use files
    // in it.
    murrex::test::TempDir dataDir;
    im::test::ManualClockScope time;
    murrex::testing::Service service;
    std::unique_ptr<IMProtocol> a;
    std::unique_ptr<IMProtocol> b;
    std::filesystem::path nextInput;
    // One entry per channel in order of creation; entries are not removed when a channel ends.
    std::vector<Side> sides;
};

}
