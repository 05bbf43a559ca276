#include "platform/device/SystemSounds.h"

#include "platform/foundation/Log.h"

namespace murrex::platform {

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

void SystemSounds::play(SystemSoundId id)
{
    std::lock_guard lock(m_mutex);
    auto it = m_files.find(id);
    m_played.push_back({ id, it == m_files.end() ? std::string() : it->second.string() });
}

std::vector<SystemSounds::Played> SystemSounds::played() const
{
    std::lock_guard lock(m_mutex);
    return m_played;
}

size_t SystemSounds::vibrationCount() const
{
    std::lock_guard lock(m_mutex);
    size_t n = 0;
    for (const auto& p : m_played)
        n += p.id == kSystemSoundVibrate;
    return n;
}

void SystemSounds::clearRecord()
{
    std::lock_guard lock(m_mutex);
    m_played.clear();
}

}
