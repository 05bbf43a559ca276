#include "Classes/shell/GlobalSettings.h"

#include "platform/foundation/File.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserFolder.h"
#include "platform/foundation/UserDefaults.h"

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace murrex {

GlobalSettingsRecord g_settings {};

std::recursive_mutex& globalSettingsMutex()
{
    static std::recursive_mutex mutex;
    return mutex;
}

namespace {
std::filesystem::path settingsFile() { return platform::dataRootDir() / kGlobalSettingsFileName; }

// What is unusual in a record read from a file of that size: the size
// itself, a text that fills its array with no NUL, a flag other than 0 or 1,
// a choice outside its list. The record is taken as it is all the same.
std::vector<std::string> settingsProblems(const GlobalSettingsRecord& record, size_t fileSize)
{
    std::vector<std::string> problems;
    if (fileSize != sizeof record)
        problems.push_back(std::to_string(fileSize) + " bytes instead of " + std::to_string(sizeof record)
            + (fileSize < sizeof record ? ", the rest keeps its defaults" : ", the rest is ignored"));
    auto text = [&](const char* name, const char* field, size_t size) {
        if (std::memchr(field, '\0', size) == nullptr)
            problems.push_back(std::string(name) + " has no end");
    };
    text("account", record.account, sizeof record.account);
    text("password", record.password, sizeof record.password);
    text("reportedIp", record.reportedIp, sizeof record.reportedIp);
    text("lastBuild", record.lastBuild, sizeof record.lastBuild);
    text("headImageName", record.headImageName, sizeof record.headImageName);
    text("smsSignature", record.smsSignature, sizeof record.smsSignature);
    text("areaCode", record.areaCode, sizeof record.areaCode);
    text("lastCallNumber", record.lastCallNumber, sizeof record.lastCallNumber);
    text("redMark", record.redMark, sizeof record.redMark);
    text("blueMark", record.blueMark, sizeof record.blueMark);
    text("largeHeadImage", record.largeHeadImage, sizeof record.largeHeadImage);
    text("nickName", record.nickName, sizeof record.nickName);
    text("zorbitBalance", record.zorbitBalance, sizeof record.zorbitBalance);
    text("goldBalance", record.goldBalance, sizeof record.goldBalance);
    text("growthValue", record.growthValue, sizeof record.growthValue);
    auto flag = [&](const char* name, int64_t value) {
        if (value != 0 && value != 1)
            problems.push_back(std::string(name) + " " + std::to_string(value));
    };
    flag("areaCodePrompt", record.areaCodePrompt);
    flag("loggedIn", record.loggedIn);
    flag("sceneHidden", record.sceneHidden);
    flag("messageSound", record.messageSound);
    flag("messageVibrate", record.messageVibrate);
    flag("uploadContacts", record.uploadContacts);
    flag("phoneBound", record.phoneBound);
    flag("voiceRoute", record.voiceRoute);
    flag("vipFlag", record.vipFlag);
    flag("isMale", record.isMale);
    flag("pushOn", record.pushOn);
    if (record.callMode < 0 || record.callMode > 3)
        problems.push_back("callMode " + std::to_string(record.callMode));
    return problems;
}

std::optional<int32_t> offLineShowMeDefault()
{
    auto& defaults = platform::UserDefaults::account();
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
    if (got == 0)
        return;
    std::memcpy(&record, bytes, got);
    std::error_code ec;
    auto size = static_cast<size_t>(std::filesystem::file_size(file, ec));
    if (ec)
        size = got;
    auto problems = settingsProblems(record, size);
    if (problems.empty())
        return;
    // One line for the whole file, so a bad file does not flood the log.
    std::string line = file.filename().string() + " read as it is, but:";
    for (size_t i = 0; i < problems.size(); ++i)
        line += (i ? "; " : " ") + problems[i];
    platform::logWarning("settings", line);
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
    // Each save copies the record under the record's lock, numbered, then
    // writes one at a time; a copy older than one already written is not
    // written, so the file always ends with the newest values. The writer
    // never takes the record's lock, so a caller may save while holding it
    // (many change fields and save in one locked block) without a lock-order
    // deadlock against a save on another thread. Field writers only wait for
    // the copy, never for the disk.
    static std::mutex writeMutex;
    static uint64_t copies = 0;
    static uint64_t written = 0;
    GlobalSettingsRecord copy;
    uint64_t number = 0;
    {
        std::lock_guard lock(globalSettingsMutex());
        copy = g_settings;
        number = ++copies;
    }
    std::lock_guard writeLock(writeMutex);
    if (number < written)
        return true;
    written = number;
    return saveGlobalSettingsTo(copy, settingsFile());
}

bool updateGlobalSettings(const std::function<void(GlobalSettingsRecord&)>& change)
{
    {
        std::lock_guard lock(globalSettingsMutex());
        change(g_settings);
    }
    return saveGlobalSettings();
}

bool updateGlobalSettings(const platform::UserHandle& account, std::string_view what,
    const std::function<void(GlobalSettingsRecord&)>& change)
{
    return account.write(what, [&] {
        updateGlobalSettings(change);
        return true;
    });
}

}
