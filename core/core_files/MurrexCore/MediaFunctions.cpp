// Engine-wide switches and the running channel.
#include "core/core_files/MurrexCore/MediaFunctions.h"

#include "core/core_files/MurrexCore/UIDeviceHardware.h"
#include "platform/foundation/DeviceInfo.h"
#include "platform/foundation/Clock.h"

#include <atomic>
#include <cstdlib>
#include <mutex>

namespace murrex::core {

namespace {
// Holds the process-wide call audio state and passes requests to the channel registered as
// running. Session interruptions, speaker changes and outgoing datagrams reach that channel
// through withRunningSoundChannel, which holds g_runningMutex for the whole callback. The speaker,
// microphone and old-device flags are atomics, readable without that lock. The video hooks have a
// mutex of their own, so taking them does not wait for channel work.
std::atomic<bool> g_speakerOn { false };
std::atomic<bool> g_microphoneOn { true };
std::atomic<bool> g_oldDevice { false };
// Recursive, so a callback that already holds it may call another function here that takes it
// again on the same thread.
std::recursive_mutex g_runningMutex;
RunningAudioChannel* g_runningSoundChannel = nullptr;
// Swapped whole under a lock: the receive thread takes a copy per video
// datagram. (std::atomic<std::shared_ptr> of GCC 12 unlocks its loads
// without release order, so a store racing a load is a real race.)
std::mutex g_videoHooksMutex;
std::shared_ptr<const MediaVideoHooks> g_videoHooks;
}

std::string getAudioCodecCapability() { return CodecCapabilityString; }

int64_t getCurrentMilliseconds() { return platform::unixMillis(); }

int initCallAudioSession()
{
    const auto status = platform::AudioSession::shared().initialise(audioSessionInterruptionListener);
    return status == platform::AudioSessionStatus::AlreadyInitialised ? 0 : int(status);
}

void audioSessionInterruptionListener(platform::AudioInterruption state)
{
    withRunningSoundChannel([state](RunningAudioChannel* channel) {
        if (!channel)
            return;
        if (state == platform::AudioInterruption::Ended)
            channel->interruptionEnded();
        else
            channel->interruptionBegan();
    });
}

int setSpeakerOn(bool on)
{
    // exchange reads the old value and writes the new one in one step; the flag keeps the
    // requested state even when the route change below fails.
    const bool changed = g_speakerOn.exchange(on) != on;
    auto& session = platform::AudioSession::shared();
    session.setActive(true);
    auto status = session.overrideRouteToSpeaker(on);
    if (status == platform::AudioSessionStatus::NotInitialised) {
        // The session was lost: set it up again and restart a running stream.
        initCallAudioSession();
        session.setActive(true);
        status = session.overrideRouteToSpeaker(on);
        withRunningSoundChannel([](RunningAudioChannel* channel) {
            if (channel && channel->streamRunning())
                channel->reStartStream();
        });
    }
    withRunningSoundChannel([on](RunningAudioChannel* channel) {
        if (channel)
            channel->setSpeakerRoute(on);
    });
    if (on && session.outputVolume() < 0.6f)
        session.setMusicPlayerVolume(0.6f);
    // Needs a real on-to-off change that the session accepted; a second switch-off in a row has
    // changed false and does not restart here.
    if (status == platform::AudioSessionStatus::Ok && !on && changed)
        restartStreamOnOldDevice();
    return int(status);
}

bool isOldAudioDevice(const std::string& model, const std::string& machine)
{
    // A machine name that does not parse counts as not old, as does a model outside the three
    // families.
    const auto id = HardwareModelId::parse(machine);
    if (!id)
        return false;
    if (model == "iPhone")
        return *id <= HardwareModelId { "iPhone", 3, 1 };
    if (model == "iPod")
        return *id <= HardwareModelId { "iPod", 4, 1 };
    if (model == "iPad")
        return *id <= HardwareModelId { "iPad", 1, 1 };
    return false;
}

void updateOldAudioDeviceFlag()
{
    g_oldDevice = isOldAudioDevice(platform::DeviceInfo::current().model(), UIDeviceHardware::platform());
}

bool oldAudioDeviceFlag() { return g_oldDevice; }

void restartStreamOnOldDevice()
{
    if (!g_oldDevice)
        return;
    withRunningSoundChannel([](RunningAudioChannel* channel) {
        if (channel && channel->streamRunning())
            channel->reStartStream();
    });
}

bool isSpeakerOn() { return g_speakerOn; }

void setMicrophoneOn(bool on) { g_microphoneOn = on; }

bool isMicrophoneOn() { return g_microphoneOn; }

int sendMediaDatagram(const uint8_t* bytes, size_t length)
{
    int result = 0;
    withRunningSoundChannel([&](RunningAudioChannel* channel) {
        if (!channel)
            return;
        channel->SendMediaDataOut(bytes, length);
        result = 1;
    });
    return result;
}

void seedRandomFromClock() { std::srand(unsigned(platform::unixSeconds())); }

void setMediaVideoHooks(MediaVideoHooks hooks)
{
    // Built before the lock is taken. After the swap this local holds the previous set, and since
    // it is destroyed after the lock, the old hooks are released with the mutex already free.
    auto installed = std::make_shared<const MediaVideoHooks>(std::move(hooks));
    std::lock_guard lock(g_videoHooksMutex);
    g_videoHooks.swap(installed);
}

std::shared_ptr<const MediaVideoHooks> mediaVideoHooks()
{
    // Readers get a non-null pointer even before anything is installed, but its functions are then
    // empty, and calling an empty std::function throws.
    static const auto none = std::make_shared<const MediaVideoHooks>();
    std::lock_guard lock(g_videoHooksMutex);
    return g_videoHooks ? g_videoHooks : none;
}

void withRunningSoundChannel(const std::function<void(RunningAudioChannel*)>& fn)
{
    // Another thread's clearRunningSoundChannel waits until fn returns, which keeps the pointer
    // usable; fn must not wait for a thread that needs this lock.
    std::lock_guard lock(g_runningMutex);
    fn(g_runningSoundChannel);
}

namespace detail {

void setRunningSoundChannel(RunningAudioChannel* channel)
{
    std::lock_guard lock(g_runningMutex);
    g_runningSoundChannel = channel;
}

void clearRunningSoundChannel(RunningAudioChannel* channel)
{
    std::lock_guard lock(g_runningMutex);
    // Compares first, so a channel that ends late cannot unregister a newer one that has taken its
    // place.
    if (g_runningSoundChannel == channel)
        g_runningSoundChannel = nullptr;
}

}

}
