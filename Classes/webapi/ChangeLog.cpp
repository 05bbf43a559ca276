// The log of an account's unanswered changes.
#include "Classes/webapi/ChangeLog.h"

#include "platform/foundation/File.h"
#include "platform/foundation/FileWriter.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PropertyList.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>

namespace murrex {

namespace {

struct KeptLog {
    uint64_t nextId { 1 };
    std::vector<LoggedChange> changes;
};

std::atomic<bool> g_changeLogClosing { false };

// The logs are read by screens on any thread (a list's worker asks whether
// the account is hidden); they change on the main thread.
std::mutex& keptLogsMutex()
{
    static std::mutex mutex;
    return mutex;
}

// What the run holds of each account's log, by its folder: read from the
// file once, then changed here and handed to the file writer.
std::map<std::filesystem::path, KeptLog>& keptLogs()
{
    static std::map<std::filesystem::path, KeptLog> kept;
    return kept;
}

std::optional<LoggedChange> loggedEntryOf(const platform::PlistValue& value)
{
    const platform::PlistValue* id = value.find("id");
    const platform::PlistValue* kind = value.find("kind");
    const platform::PlistValue* subject = value.find("subject");
    const platform::PlistValue* generation = value.find("generation");
    if (!id || !id->integer() || !kind || !kind->string() || !subject || !subject->string() || !generation || !generation->integer())
        return std::nullopt;
    LoggedChange entry { static_cast<uint64_t>(*id->integer()), *kind->string(), *subject->string(), {},
        static_cast<uint64_t>(*generation->integer()) };
    if (const platform::PlistValue* arguments = value.find("arguments"); arguments && arguments->dictionary())
        for (const auto& [name, argument] : *arguments->dictionary())
            if (argument.string())
                entry.arguments.emplace(name, *argument.string());
    if (const platform::PlistValue* answered = value.find("answered"); answered && answered->boolean())
        entry.answered = *answered->boolean();
    return entry;
}

KeptLog keptLogFrom(std::string_view bytes, const std::string& name)
{
    KeptLog log;
    auto value = platform::parsePropertyList(bytes);
    const platform::PlistValue* changes = value ? value->find("changes") : nullptr;
    if (!value || !value->dictionary() || !changes || !changes->array()) {
        platform::logWarning("changes", name + " is not a log of changes: read as empty");
        return log;
    }
    for (const platform::PlistValue& item : *changes->array()) {
        auto entry = loggedEntryOf(item);
        if (!entry) {
            platform::logWarning("changes", "an entry of " + name + " is not a change: left out");
            continue;
        }
        // One entry a subject: a second one (a file not of ours) is left out.
        if (std::any_of(log.changes.begin(), log.changes.end(), [&](const LoggedChange& e) { return e.subject == entry->subject; }))
            continue;
        if (entry->id < UINT64_MAX)
            log.nextId = std::max(log.nextId, entry->id + 1);
        log.changes.push_back(std::move(*entry));
    }
    if (const platform::PlistValue* next = value->find("nextId"); next && next->integer() && *next->integer() > 0)
        log.nextId = std::max(log.nextId, static_cast<uint64_t>(*next->integer()));
    return log;
}

KeptLog readKeptLog(const std::filesystem::path& file)
{
    // A copy on its way in the file writer is read as the file.
    auto bytes = platform::readFile(file);
    if (!bytes)
        return {};
    return keptLogFrom(*bytes, file.filename().string());
}

platform::PlistValue keptLogValue(const KeptLog& log)
{
    platform::PlistValue::Array changes;
    for (const LoggedChange& entry : log.changes) {
        platform::PlistValue::Dictionary arguments;
        for (const auto& [name, argument] : entry.arguments)
            arguments.emplace(name, platform::PlistValue(argument));
        platform::PlistValue::Dictionary item {
            { "id", platform::PlistValue(static_cast<int64_t>(entry.id)) },
            { "kind", platform::PlistValue(entry.kind) },
            { "subject", platform::PlistValue(entry.subject) },
            { "generation", platform::PlistValue(static_cast<int64_t>(entry.generation)) },
            { "arguments", platform::PlistValue(std::move(arguments)) },
        };
        if (entry.answered)
            item.emplace("answered", platform::PlistValue(true));
        changes.emplace_back(std::move(item));
    }
    return platform::PlistValue(platform::PlistValue::Dictionary {
        { "nextId", platform::PlistValue(static_cast<int64_t>(log.nextId)) },
        { "changes", platform::PlistValue(std::move(changes)) },
    });
}

KeptLog& keptLogOf(const platform::UserHandle& account)
{
    auto& kept = keptLogs();
    auto it = kept.find(account.folder());
    if (it == kept.end())
        it = kept.emplace(account.folder(), readKeptLog(account.folder() / kChangeLogFileName)).first;
    return it->second;
}

// Through the account's handle into its own folder, whether or not it is
// the account in use: an answer that comes after a switch still erases its
// entry.
bool saveKeptLog(const platform::UserHandle& account, const KeptLog& log)
{
    const std::filesystem::path file = account.folder() / kChangeLogFileName;
    return account.writeOwn("the log of changes", [&] {
        if (log.changes.empty()) {
            platform::removeFileLater(file);
            return true;
        }
        return platform::writePropertyListFileLater(file, keptLogValue(log));
    });
}

}

std::vector<LoggedChange> parseChangeLog(std::string_view bytes) { return keptLogFrom(bytes, kChangeLogFileName).changes; }

std::vector<LoggedChange> loggedChanges(const platform::UserHandle& account)
{
    std::lock_guard lock(keptLogsMutex());
    return keptLogOf(account).changes;
}

std::optional<LoggedChange> waitingChange(const platform::UserHandle& account, const std::string& subject)
{
    std::lock_guard lock(keptLogsMutex());
    const KeptLog& log = keptLogOf(account);
    auto it = std::find_if(log.changes.begin(), log.changes.end(), [&](const LoggedChange& entry) { return entry.subject == subject; });
    if (it == log.changes.end())
        return std::nullopt;
    return *it;
}

std::optional<LoggedChange> logChange(const platform::UserHandle& account, const std::string& kind, const std::string& subject,
    std::map<std::string, std::string> arguments)
{
    if (!account.ownFolderReachable() || account.name().empty())
        return std::nullopt;
    // Changed on the main thread alone: the copy is made under the lock,
    // written without it (a write waits for a change of account, which may
    // wait for a reader of the log), and put in place under it again.
    KeptLog next;
    {
        std::lock_guard lock(keptLogsMutex());
        next = keptLogOf(account);
    }
    LoggedChange entry { next.nextId, kind, subject, std::move(arguments), 1 };
    auto it = std::find_if(next.changes.begin(), next.changes.end(), [&](const LoggedChange& e) { return e.subject == subject; });
    if (it != next.changes.end()) {
        // A newer change of the same thing: the same entry, its next
        // version, after every change asked before it.
        entry.id = it->id;
        entry.generation = it->generation + 1;
        next.changes.erase(it);
    } else {
        ++next.nextId;
    }
    next.changes.push_back(entry);
    if (!saveKeptLog(account, next)) {
        platform::logWarning("changes", "a change of " + subject + " could not be written into the log: it is sent, not kept");
        return std::nullopt;
    }
    std::lock_guard lock(keptLogsMutex());
    keptLogs()[account.folder()] = std::move(next);
    return entry;
}

bool changeAnswered(const platform::UserHandle& account, const std::string& subject, uint64_t generation)
{
    // At the app's end the entry stays: the next sign-in sends it again,
    // and the service takes a change it holds already as done.
    if (g_changeLogClosing.load())
        return false;
    KeptLog next;
    {
        std::lock_guard lock(keptLogsMutex());
        next = keptLogOf(account);
    }
    auto it = std::find_if(next.changes.begin(), next.changes.end(),
        [&](const LoggedChange& entry) { return entry.subject == subject && entry.generation == generation; });
    if (it == next.changes.end())
        return false;
    next.changes.erase(it);
    if (!saveKeptLog(account, next))
        return false;
    std::lock_guard lock(keptLogsMutex());
    keptLogs()[account.folder()] = std::move(next);
    return true;
}

bool keepTakenChange(const platform::UserHandle& account, const LoggedChange& entry, const std::map<std::string, std::string>& answer)
{
    if (entry.id == 0 || entry.subject.empty() || entry.kind.empty() || !account.ownFolderReachable())
        return false;
    KeptLog next;
    {
        std::lock_guard lock(keptLogsMutex());
        next = keptLogOf(account);
    }
    LoggedChange taken = entry;
    taken.answered = true;
    for (const auto& [name, value] : answer)
        taken.arguments[name] = value;
    auto it = std::find_if(next.changes.begin(), next.changes.end(), [&](const LoggedChange& e) { return e.subject == entry.subject; });
    if (it != next.changes.end()) {
        if (it->generation != entry.generation)
            return false;
        *it = std::move(taken);
    } else {
        // Erased by its answer a moment ago: back in, after the changes
        // asked before it was kept, with its own id.
        next.changes.push_back(std::move(taken));
        next.nextId = std::max(next.nextId, entry.id + 1);
    }
    if (!saveKeptLog(account, next)) {
        platform::logWarning("changes", "an answer for a signed-out account could not be kept in its log (" + entry.kind + ")");
        return false;
    }
    std::lock_guard lock(keptLogsMutex());
    keptLogs()[account.folder()] = std::move(next);
    return true;
}

void setChangeLogClosing(bool closing) { g_changeLogClosing = closing; }

bool changeLogClosing() { return g_changeLogClosing.load(); }

void forgetChangeLogs()
{
    std::lock_guard lock(keptLogsMutex());
    keptLogs().clear();
}

}
