#include "Classes/shell/GlobalSettings.h"

#include "platform/foundation/File.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UserDefaults.h"

#include <cstring>
#include <fstream>

namespace murrex {

GlobalSettingsRecord g_settings {};

std::recursive_mutex& globalSettingsMutex()
{
    static std::recursive_mutex mutex;
    return mutex;
}

namespace {
std::filesystem::path settingsFile() { return platform::documentsDir() / kGlobalSettingsFileName; }

std::optional<int32_t> offLineShowMeDefault()
{
    auto& defaults = platform::UserDefaults::standard();
    if (!defaults.contains("OffLineShowMe"))
        return std::nullopt;
    return static_cast<int32_t>(defaults.integer("OffLineShowMe"));
}
}

void setGlobalSettingsDefaults(GlobalSettingsRecord& record)
{
    std::memset(&record, 0, sizeof record);
    record.messageSound = 1;
    record.messageVibrate = 1;
    record.isChinaIp = 1;
    record.uploadContacts = 1;
    record.callMode = 1;
    record.isMale = 1;
    record.pushOn = 1;
}

void loadGlobalSettingsFrom(GlobalSettingsRecord& record, const std::filesystem::path& file, std::optional<int32_t> offLineShowMe)
{
    setGlobalSettingsDefaults(record);
    if (offLineShowMe)
        record.showMe = *offLineShowMe;

    std::ifstream in(file, std::ios::binary);
    if (!in)
        return;
    char bytes[sizeof(GlobalSettingsRecord)];
    in.read(bytes, sizeof bytes);
    const auto got = static_cast<size_t>(in.gcount());
    // Only the bytes the file holds replace the record: a short file never
    // makes us read past its end, and the tail keeps the defaults.
    if (got > 0)
        std::memcpy(&record, bytes, got);
}

bool saveGlobalSettingsTo(const GlobalSettingsRecord& record, const std::filesystem::path& file)
{
    std::string_view bytes(reinterpret_cast<const char*>(&record), sizeof record);
    return platform::writeFileAtomically(file, bytes, 0600);
}

void loadGlobalSettings()
{
    std::lock_guard lock(globalSettingsMutex());
    loadGlobalSettingsFrom(g_settings, settingsFile(), offLineShowMeDefault());
}

bool saveGlobalSettings()
{
    // Saves run one at a time, each writing a copy taken once its turn has
    // come, so the last save to finish always carries the newest values.
    // Field writers only wait for the copy, never for the disk.
    static std::mutex writeMutex;
    std::lock_guard writeLock(writeMutex);
    GlobalSettingsRecord copy;
    {
        std::lock_guard lock(globalSettingsMutex());
        copy = g_settings;
    }
    return saveGlobalSettingsTo(copy, settingsFile());
}

}
