#include "Classes/shell/GlobalSettings.h"

#include "platform/foundation/File.h"
#include "platform/foundation/FileWriter.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserFolder.h"
#include "platform/foundation/UserDefaults.h"

#include <algorithm>
#include <cstring>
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

std::string_view recordBytes(const GlobalSettingsRecord& record) { return { reinterpret_cast<const char*>(&record), sizeof record }; }

// Saves go to the file writer (platform/foundation/FileWriter.h): in order,
// the newest copy wins, read back as the file until it lands.
void queueSave(const GlobalSettingsRecord& record, const std::filesystem::path& file)
{
    platform::writeFileLater(file, std::string(recordBytes(record)), 0600);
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

    // A save still on its way is read as the file.
    auto bytes = platform::readFile(file);
    if (!bytes)
        return;
    const size_t got = std::min(bytes->size(), sizeof(GlobalSettingsRecord));
    // Only the bytes the file holds replace the record: a short file never
    // makes us read past its end, and the tail keeps the defaults.
    if (got == 0)
        return;
    std::memcpy(&record, bytes->data(), got);
    auto problems = settingsProblems(record, bytes->size());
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
    return platform::writeFileAtomically(file, recordBytes(record), 0600);
}

void loadGlobalSettings()
{
    std::lock_guard lock(globalSettingsMutex());
    loadGlobalSettingsFrom(g_settings, settingsFile(), offLineShowMeDefault());
}

void saveGlobalSettings()
{
    // The copy is queued while the record's lock is held, so copies reach
    // the writer in the order they were made. The writer never takes the
    // record's lock, so a caller may save while holding it (many change
    // fields and save in one locked block), and it never waits for the disk.
    std::lock_guard lock(globalSettingsMutex());
    queueSave(g_settings, settingsFile());
}

bool flushGlobalSettings() { return platform::flushFileWriter(); }

void queueGlobalSettingsSave(const GlobalSettingsRecord& record, const std::filesystem::path& file) { queueSave(record, file); }

std::optional<GlobalSettingsRecord> queuedGlobalSettingsSave(const std::filesystem::path& file)
{
    auto pending = platform::pendingFile(file);
    if (!pending || !*pending || (*pending)->size() != sizeof(GlobalSettingsRecord))
        return std::nullopt;
    GlobalSettingsRecord record;
    std::memcpy(&record, (*pending)->data(), sizeof record);
    return record;
}

void updateGlobalSettings(const std::function<void(GlobalSettingsRecord&)>& change)
{
    std::lock_guard lock(globalSettingsMutex());
    change(g_settings);
    saveGlobalSettings();
}

bool updateGlobalSettings(const platform::UserHandle& account, std::string_view what,
    const std::function<void(GlobalSettingsRecord&)>& change)
{
    return account.write(what, [&] {
        updateGlobalSettings(change);
        return true;
    });
}

bool keepAnswerInSettings(const platform::UserHandle& account, std::string_view what,
    const std::function<void(GlobalSettingsRecord&)>& change)
{
    // The account's own fields: in the record while it is in use, else in
    // the copy its folder keeps for its next sign-in (never the record of
    // the account in use).
    return account.writeOwn(what, [&] {
        if (account.inUse()) {
            updateGlobalSettings(change);
            return true;
        }
        // Fields not the account's that CHANGE sets in the copy are never
        // taken back.
        const std::filesystem::path file = account.folder() / kKeptAccountFieldsFileName;
        std::lock_guard lock(globalSettingsMutex());
        GlobalSettingsRecord kept;
        if (auto queued = queuedGlobalSettingsSave(file))
            kept = *queued;
        else
            loadGlobalSettingsFrom(kept, file);
        change(kept);
        queueSave(kept, file);
        return true;
    });
}

}
