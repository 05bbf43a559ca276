// Short system sounds and vibration.
//
// Sound files are registered once and played by id through platform/media's
// SoundOutput (PulseAudio where a sound server runs, else its sink folder),
// at a volume and with a repeat count; ids 1200 to 1211 are the keypad's
// tones (0 to 9, "*", "#"), made in code; id 4095 is the vibration, which is
// only counted. The last kRecordLength requests are kept for tests and the
// headless driver.
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace murrex::platform {

using SystemSoundId = uint32_t;
inline constexpr SystemSoundId kSystemSoundVibrate = 4095;
inline constexpr SystemSoundId kSystemSoundKeyTone0 = 1200; // ... 1211

class SystemSounds {
public:
    static constexpr size_t kRecordLength = 64;

    static SystemSounds& shared();

    // Registers a sound file; 0 when it does not exist.
    SystemSoundId createSound(const std::filesystem::path& file);
    void disposeSound(SystemSoundId id);
    // Plays once, then `loops` more times, at volume (0 ... 1). Returns the
    // playing sound's handle for stop() (0 when nothing sounds: unknown id,
    // unreadable file, the vibration). `ended` gets the handle once the
    // sound has ended, however it ended, on the sound output's thread;
    // it is never called for a play that returned 0.
    uint64_t play(SystemSoundId id, float volume = 1.0f, int loops = 0, std::function<void(uint64_t)> ended = {});
    void stop(uint64_t playing);
    void setVolume(uint64_t playing, float volume);
    void vibrate() { play(kSystemSoundVibrate); }

    struct Played {
        SystemSoundId id;
        std::string file; // empty for built-in sounds and the vibration
        float volume { 1.0f };
        int loops { 0 };
    };
    // The last kRecordLength requests, oldest first.
    std::vector<Played> played() const;
    size_t vibrationCount() const;
    void clearRecord();

private:
    mutable std::mutex m_mutex;
    SystemSoundId m_nextId { 1000 };
    std::map<SystemSoundId, std::filesystem::path> m_files;
    std::deque<Played> m_played;
    size_t m_vibrations { 0 };
};

}
