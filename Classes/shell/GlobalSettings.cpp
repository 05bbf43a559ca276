#include "Classes/shell/GlobalSettings.h"

#include "platform/foundation/BackgroundWork.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/File.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserFolder.h"
#include "platform/foundation/UserDefaults.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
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

// The settings writer: the copies waiting for the disk, the newest per
// file, and one serial queue that writes them in the order they were first
// asked. A copy stays in `pending` until it is on disk, so a read of its file
// meanwhile gets what the file is about to hold.
struct PendingSave {
    GlobalSettingsRecord record;
    uint64_t number = 0;
    // A task on the queue will take this copy (set when one is added,
    // cleared when it starts): copies that come meanwhile ride along.
    bool queued = false;
};

struct SettingsWriter {
    std::mutex mutex;
    std::map<std::filesystem::path, PendingSave> pending;
    uint64_t numbers = 0;
    GlobalSettingsSink sink = saveGlobalSettingsTo;
};

SettingsWriter& settingsWriter()
{
    static auto* writer = new SettingsWriter;
    return *writer;
}

bool flushSettingsWriter();

platform::DispatchQueue& settingsQueue()
{
    // Lives for the process; what is still waiting when the process exits
    // normally is written then (the app's own exit path flushes earlier).
    static auto* queue = [] {
        // Its turns are writes, flushed at a switch and at the end.
        platform::BackgroundWork::setQueueKind("com.murrex.globalsettings", platform::BackgroundWork::Kind::Write);
        auto* q = new platform::DispatchQueue("com.murrex.globalsettings");
        std::atexit([] { flushSettingsWriter(); });
        return q;
    }();
    return *queue;
}

// Writes the newest copy for FILE; runs on the writer's queue only.
bool writePending(const std::filesystem::path& file)
{
    auto& writer = settingsWriter();
    GlobalSettingsRecord record;
    uint64_t number = 0;
    GlobalSettingsSink sink;
    {
        std::lock_guard lock(writer.mutex);
        auto it = writer.pending.find(file);
        if (it == writer.pending.end())
            return true;
        it->second.queued = false;
        record = it->second.record;
        number = it->second.number;
        sink = writer.sink;
    }
    const bool ok = sink(record, file);
    std::lock_guard lock(writer.mutex);
    auto it = writer.pending.find(file);
    if (!ok) {
        std::error_code ec;
        if (!std::filesystem::is_directory(file.parent_path(), ec)) {
            // Its folder is gone (a data root or an account folder removed):
            // there is nothing left to keep the copy in.
            platform::logWarning("settings", "cannot write " + file.filename().string() + ": its folder is gone");
            if (it != writer.pending.end() && it->second.number == number)
                writer.pending.erase(it);
            return true;
        }
        // Kept: reads still get the newest values, and the next save (or
        // the exit's flush) writes it again.
        platform::logWarning("settings", "cannot write " + file.filename().string() + "; the next save tries again");
        return false;
    }
    if (it != writer.pending.end() && it->second.number == number)
        writer.pending.erase(it);
    return true;
}

void queueSave(const GlobalSettingsRecord& record, const std::filesystem::path& file)
{
    auto& writer = settingsWriter();
    bool post = false;
    {
        std::lock_guard lock(writer.mutex);
        auto& save = writer.pending[file];
        save.record = record;
        save.number = ++writer.numbers;
        post = !save.queued;
        save.queued = true;
    }
    if (post)
        settingsQueue().async([file] { writePending(file); });
}

std::optional<GlobalSettingsRecord> pendingSave(const std::filesystem::path& file)
{
    auto& writer = settingsWriter();
    std::lock_guard lock(writer.mutex);
    auto it = writer.pending.find(file);
    if (it == writer.pending.end())
        return std::nullopt;
    return it->second.record;
}

// Everything asked before it is written once the queue reaches this task;
// what failed then is tried once more.
bool flushSettingsWriter()
{
    bool ok = true;
    settingsQueue().sync([&] {
        std::vector<std::filesystem::path> left;
        {
            auto& writer = settingsWriter();
            std::lock_guard lock(writer.mutex);
            for (const auto& [file, save] : writer.pending)
                left.push_back(file);
        }
        for (const auto& file : left)
            ok = writePending(file) && ok;
    });
    return ok;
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
    if (auto queued = pendingSave(settingsFile())) {
        g_settings = *queued;
        return;
    }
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

bool flushGlobalSettings() { return flushSettingsWriter(); }

void queueGlobalSettingsSave(const GlobalSettingsRecord& record, const std::filesystem::path& file) { queueSave(record, file); }

std::optional<GlobalSettingsRecord> queuedGlobalSettingsSave(const std::filesystem::path& file) { return pendingSave(file); }

void setGlobalSettingsSink(GlobalSettingsSink sink)
{
    auto& writer = settingsWriter();
    std::lock_guard lock(writer.mutex);
    writer.sink = sink ? std::move(sink) : GlobalSettingsSink(saveGlobalSettingsTo);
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

}
