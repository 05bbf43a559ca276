/*
 * Turns a sound id into something audible: a registered file, a generated key tone, or a vibration
 * that is merely counted. play() tries the registered files first and falls back to the key tones,
 * then hands the result to the shared sound output, whose handle stop() and setVolume() take. One
 * mutex guards the file map, the request record and the vibration count; it is released before a
 * tone is made or the output is called.
 */
#include "platform/device/SystemSounds.h"

#include "platform/foundation/Log.h"
#include "platform/media/SoundOutput.h"

#include <array>
#include <mutex>
#include <optional>
#include <utility>

namespace murrex::platform {

namespace {

constexpr int kKeyToneMs = 150;

// The keypad's tones: the two frequencies of each key (0-9, *, #).
std::optional<std::pair<double, double>> keyTone(SystemSoundId id)
{
    static constexpr std::pair<double, double> kTones[12] = {
        { 941, 1336 }, { 697, 1209 }, { 697, 1336 }, { 697, 1477 }, { 770, 1209 }, { 770, 1336 },
        { 770, 1477 }, { 852, 1209 }, { 852, 1336 }, { 852, 1477 }, { 941, 1209 }, { 941, 1477 },
    };
    if (id < kSystemSoundKeyTone0 || id >= kSystemSoundKeyTone0 + 12)
        return std::nullopt;
    return kTones[id - kSystemSoundKeyTone0];
}

// A key's samples, made the first time the key sounds and kept: every key
// press of the dial pad plays one on the main thread, on its way to the
// frame that shows the press, and making 150 ms of two sines took as long
// as the press's search.
std::vector<int16_t> keyToneSamples(SystemSoundId id, std::pair<double, double> tone)
{
    static std::mutex mutex;
    static std::array<std::vector<int16_t>, 12> made;
    // The guard outlives the copy made by the return statement, so callers get their own samples
    // and no reference into the shared array.
    std::lock_guard lock(mutex);
    // The id must already have passed keyTone(), which limits it to 1200 to 1211; 1211 gives slot
    // 11, the last one.
    auto& samples = made[id - kSystemSoundKeyTone0];
    if (samples.empty())
        samples = dualTone(tone.first, tone.second, kKeyToneMs);
    return samples;
}

}

SystemSounds& SystemSounds::shared()
{
    static auto* sounds = new SystemSounds();
    return *sounds;
}

SystemSoundId SystemSounds::createSound(const std::filesystem::path& file)
{
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) {
        logWarning("sounds", "no sound file " + file.string());
        return 0;
    }
    std::lock_guard lock(m_mutex);
    SystemSoundId id = m_nextId++;
    m_files.emplace(id, file);
    return id;
}

void SystemSounds::disposeSound(SystemSoundId id)
{
    std::lock_guard lock(m_mutex);
    m_files.erase(id);
}

uint64_t SystemSounds::play(SystemSoundId id, float volume, int loops, std::function<void(uint64_t)> ended)
{
    SoundOutput::Sound sound;
    sound.volume = volume;
    sound.loops = loops;
    if (ended)
        sound.ended = [ended = std::move(ended)](const SoundOutput::Played& played) { ended(played.id); };
    {
        std::lock_guard lock(m_mutex);
        auto it = m_files.find(id);
        if (it != m_files.end())
            sound.file = it->second;
        // Recorded before the outcome is known, so vibrations and unknown ids are listed too. The
        // 65th request pushes out the oldest.
        m_played.push_back({ id, sound.file.string(), volume, loops });
        while (m_played.size() > kRecordLength)
            m_played.pop_front();
        if (id == kSystemSoundVibrate) {
            ++m_vibrations;
            return 0;
        }
    }
    // Without a registered file the id can still be a key tone. The 0 that createSound() returns
    // on failure is outside that range, so it ends here without a sound.
    if (sound.file.empty()) {
        auto tone = keyTone(id);
        if (!tone)
            return 0;
        sound.samples = keyToneSamples(id, *tone);
    }
    return SoundOutput::shared().play(std::move(sound));
}

void SystemSounds::stop(uint64_t playing)
{
    // A handle of 0 means nothing sounded, so the result of play() can be passed on unchecked.
    if (playing)
        SoundOutput::shared().stop(playing);
}

void SystemSounds::setVolume(uint64_t playing, float volume)
{
    if (playing)
        SoundOutput::shared().setVolume(playing, volume);
}

std::vector<SystemSounds::Played> SystemSounds::played() const
{
    std::lock_guard lock(m_mutex);
    return { m_played.begin(), m_played.end() };
}

size_t SystemSounds::vibrationCount() const
{
    std::lock_guard lock(m_mutex);
    return m_vibrations;
}

void SystemSounds::clearRecord()
{
    std::lock_guard lock(m_mutex);
    m_played.clear();
    m_vibrations = 0;
}

}
