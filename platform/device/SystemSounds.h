// Short system sounds and vibration.
//
// Every request is recorded (tests and the headless driver read the list);
// nothing is played on a machine without a sound server. Sound files are
// registered once and played by id; id 4095 is the vibration.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace murrex::platform {

using SystemSoundId = uint32_t;
inline constexpr SystemSoundId kSystemSoundVibrate = 4095;

class SystemSounds {
public:
    static SystemSounds& shared();

    // Registers a sound file; 0 when it does not exist.
    SystemSoundId createSound(const std::filesystem::path& file);
    void disposeSound(SystemSoundId id);
    void play(SystemSoundId id);
    void vibrate() { play(kSystemSoundVibrate); }

    struct Played {
        SystemSoundId id;
        std::string file; // empty for built-in sounds and the vibration
    };
    std::vector<Played> played() const;
    size_t vibrationCount() const;
    void clearRecord();

private:
    mutable std::mutex m_mutex;
    SystemSoundId m_nextId { 1000 };
    std::map<SystemSoundId, std::filesystem::path> m_files;
    std::vector<Played> m_played;
};

}
