// The application's audio session: the category (play-and-record during a
// call), the route override to the loudspeaker, the output and music-player
// volumes, interruptions (another application or a phone call takes the
// audio), and where voice devices come from. One per process.
#pragma once

#include "platform/media/AudioDevice.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace murrex::platform {

enum class AudioCategory { Ambient, SoloAmbient, MediaPlayback, Record, PlayAndRecord };

enum class AudioSessionStatus : int {
    Ok = 0,
    AlreadyInitialised = 1,
    NotInitialised = 2,
};

enum class AudioInterruption { Began, Ended };

class AudioSession {
public:
    using InterruptionListener = std::function<void(AudioInterruption)>;
    using DeviceFactory = std::function<std::unique_ptr<AudioDevice>()>;
    // Hears the new hardware output volume (0 to 1) on the thread that
    // changed it.
    using VolumeListener = std::function<void(float volume)>;

    static AudioSession& shared();

    // Initialises the session with its interruption listener; a second call
    // answers AlreadyInitialised (and keeps the first listener).
    AudioSessionStatus initialise(InterruptionListener listener);
    bool isInitialised() const;
    // Forgets the session, as the system does when it tears it down (tests).
    void invalidate();

    AudioSessionStatus setActive(bool active);
    bool isActive() const;
    AudioCategory category() const;
    AudioSessionStatus setCategory(AudioCategory category);
    // Loudspeaker (true) or the default route; NotInitialised when the
    // session was lost.
    AudioSessionStatus overrideRouteToSpeaker(bool speaker);
    bool routedToSpeaker() const;
    // The current output route as text: a plugged headset's own name (it
    // always wins), else "Speaker" with the override, else "Receiver"; ""
    // while the session is not initialised.
    std::string currentRoute() const;
    // A headset or headphones plugged in ("Headphone", "Headset") or taken
    // out (""): the system, or a test.
    void setPluggedRoute(std::string name);

    float outputVolume() const;
    // The hardware volume (the volume keys, settings, tests), kept within 0
    // to 1; a change (not a repeat of the same value) reaches every
    // volume listener.
    void setOutputVolume(float volume);
    // Listeners of the output volume, by the id addOutputVolumeListener
    // answers (never 0); removing an unknown id does nothing.
    uint64_t addOutputVolumeListener(VolumeListener listener);
    void removeOutputVolumeListener(uint64_t id);
    float musicPlayerVolume() const;
    void setMusicPlayerVolume(float volume);

    // Delivers an interruption to the listener (the system, or a test).
    void interrupt(AudioInterruption what);

    // Where voice devices come from: a factory set by the application or a
    // test; else clock-paced file devices when MURREX_AUDIO_INPUT or
    // MURREX_AUDIO_OUTPUT name WAV files (headless runs); else PulseAudio
    // when a sound server answers; else a clock-paced file device that
    // captures silence and plays to nowhere.
    void setDeviceFactory(DeviceFactory factory);
    std::unique_ptr<AudioDevice> makeVoiceDevice();

private:
    AudioSession() = default;
    mutable std::mutex m_mutex;
    bool m_initialised { false };
    bool m_active { false };
    bool m_speaker { false };
    std::string m_pluggedRoute;
    AudioCategory m_category { AudioCategory::SoloAmbient };
    float m_outputVolume { 0.5f };
    float m_musicVolume { 0.5f };
    InterruptionListener m_listener;
    std::vector<std::pair<uint64_t, VolumeListener>> m_volumeListeners;
    uint64_t m_nextVolumeListener { 1 };
    DeviceFactory m_factory;
};

}
