// Process-wide audio session state.
#include "platform/media/AudioSession.h"

#include "platform/media/FileAudioDevice.h"
#include "platform/media/PulseAudioDevice.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace murrex::platform {

AudioSession& AudioSession::shared()
{
    // Built on the first call, and only once even if threads race for it.
    static AudioSession session;
    return session;
}

AudioSessionStatus AudioSession::initialise(InterruptionListener listener)
{
    std::lock_guard lock(m_mutex);
    // A second initialise changes nothing and its listener is not kept; invalidate has to come
    // first.
    if (m_initialised)
        return AudioSessionStatus::AlreadyInitialised;
    m_initialised = true;
    m_listener = std::move(listener);
    return AudioSessionStatus::Ok;
}

bool AudioSession::isInitialised() const
{
    std::lock_guard lock(m_mutex);
    return m_initialised;
}

// Ends the session but resets only these three fields. The category, route, volumes, volume
// listeners and device factory stay as they were for the next initialise.
void AudioSession::invalidate()
{
    std::lock_guard lock(m_mutex);
    m_initialised = false;
    m_active = false;
    m_listener = nullptr;
}

AudioSessionStatus AudioSession::setActive(bool active)
{
    std::lock_guard lock(m_mutex);
    if (!m_initialised)
        return AudioSessionStatus::NotInitialised;
    m_active = active;
    return AudioSessionStatus::Ok;
}

bool AudioSession::isActive() const
{
    std::lock_guard lock(m_mutex);
    return m_active;
}

AudioCategory AudioSession::category() const
{
    std::lock_guard lock(m_mutex);
    return m_category;
}

// Unlike setActive and overrideRouteToSpeaker, this is accepted before the session is initialised.
AudioSessionStatus AudioSession::setCategory(AudioCategory category)
{
    std::lock_guard lock(m_mutex);
    m_category = category;
    return AudioSessionStatus::Ok;
}

AudioSessionStatus AudioSession::overrideRouteToSpeaker(bool speaker)
{
    std::lock_guard lock(m_mutex);
    if (!m_initialised)
        return AudioSessionStatus::NotInitialised;
    m_speaker = speaker;
    return AudioSessionStatus::Ok;
}

bool AudioSession::routedToSpeaker() const
{
    std::lock_guard lock(m_mutex);
    return m_speaker;
}

// An uninitialised session has an empty route. After that a plugged route wins over the speaker
// choice, which takes effect again once the plugged name is set to empty.
std::string AudioSession::currentRoute() const
{
    std::lock_guard lock(m_mutex);
    if (!m_initialised)
        return {};
    if (!m_pluggedRoute.empty())
        return m_pluggedRoute;
    return m_speaker ? "Speaker" : "Receiver";
}

void AudioSession::setPluggedRoute(std::string name)
{
    std::lock_guard lock(m_mutex);
    m_pluggedRoute = std::move(name);
}

float AudioSession::outputVolume() const
{
    std::lock_guard lock(m_mutex);
    return m_outputVolume;
}

void AudioSession::setOutputVolume(float volume)
{
    // NaN is turned away first because clamp would let it through, and it would never compare
    // equal to the stored volume.
    if (std::isnan(volume))
        return;
    volume = std::clamp(volume, 0.0f, 1.0f);
    std::vector<VolumeListener> listeners;
    {
        std::lock_guard lock(m_mutex);
        // The comparison uses the clamped value: a request of 1.7 at full volume becomes 1.0 and
        // no listener is called.
        if (volume == m_outputVolume)
            return;
        m_outputVolume = volume;
        // Listeners are copied so that they can add or remove entries while being called. One
        // removed by another thread meanwhile may therefore still get this change.
        for (auto& entry : m_volumeListeners)
            listeners.push_back(entry.second);
    }
    // Outside the lock: a listener may read the session again.
    for (auto& listener : listeners)
        listener(volume);
}

uint64_t AudioSession::addOutputVolumeListener(VolumeListener listener)
{
    std::lock_guard lock(m_mutex);
    // Ids come from a counter and are not handed out again on removal, so an old id does not
    // remove a newer listener.
    uint64_t id = m_nextVolumeListener++;
    m_volumeListeners.emplace_back(id, std::move(listener));
    return id;
}

void AudioSession::removeOutputVolumeListener(uint64_t id)
{
    std::lock_guard lock(m_mutex);
    std::erase_if(m_volumeListeners, [id](const auto& entry) { return entry.first == id; });
}

float AudioSession::musicPlayerVolume() const
{
    std::lock_guard lock(m_mutex);
    return m_musicVolume;
}

void AudioSession::setMusicPlayerVolume(float volume)
{
    std::lock_guard lock(m_mutex);
    m_musicVolume = volume;
}

// Only passes the event on; the active flag is left alone. The listener is copied and called
// outside the lock, so it may call setActive or even invalidate.
void AudioSession::interrupt(AudioInterruption what)
{
    InterruptionListener listener;
    {
        std::lock_guard lock(m_mutex);
        listener = m_listener;
    }
    if (listener)
        listener(what);
}

void AudioSession::setDeviceFactory(DeviceFactory factory)
{
    std::lock_guard lock(m_mutex);
    m_factory = std::move(factory);
}

// Picks the device in a fixed order: an installed factory, file devices named in the environment,
// the PulseAudio server if one is available, and finally a file device with default options. A
// factory's result is returned as it is, even when null, which AudioQueue::make reports as
// NoDevice.
std::unique_ptr<AudioDevice> AudioSession::makeVoiceDevice()
{
    DeviceFactory factory;
    {
        std::lock_guard lock(m_mutex);
        factory = m_factory;
    }
    if (factory)
        return factory();
    const char* input = std::getenv("MURREX_AUDIO_INPUT");
    const char* output = std::getenv("MURREX_AUDIO_OUTPUT");
    // One non-empty variable is enough to select files; the direction left unset gets an empty
    // name.
    if ((input && *input) || (output && *output)) {
        FileAudioDevice::Options options;
        options.input = input ? input : "";
        options.output = output ? output : "";
        return std::make_unique<FileAudioDevice>(options);
    }
    if (PulseAudioDevice::serverAvailable())
        return std::make_unique<PulseAudioDevice>();
    return std::make_unique<FileAudioDevice>(FileAudioDevice::Options {});
}

}
