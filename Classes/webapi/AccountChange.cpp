// The queue of the account's changes.
#include "Classes/webapi/AccountChange.h"

#include "platform/foundation/Log.h"

#include <atomic>
#include <set>
#include <tuple>

namespace murrex {

namespace {

std::atomic<size_t> g_underWay { 0 };

// The entries of the logs with a request on its way in this run: the
// account's folder, the subject and the version sent (main thread).
std::set<std::tuple<std::filesystem::path, std::string, uint64_t>>& loggedChangesOnTheirWay()
{
    static std::set<std::tuple<std::filesystem::path, std::string, uint64_t>> sent;
    return sent;
}

std::map<std::string, LoggedChangeSender>& loggedChangeSenders()
{
    static std::map<std::string, LoggedChangeSender> kinds;
    return kinds;
}

}

platform::DispatchQueue& accountChangeQueue()
{
    // Lives for the whole process: a change still asking when the run ends
    // finishes on its own worker.
    static auto* queue = new platform::DispatchQueue("com.murrex.accountChanges");
    return *queue;
}

size_t accountChangesUnderWay() { return g_underWay.load(); }

void accountChangeAsked() { ++g_underWay; }
void accountChangeAnswered() { --g_underWay; }

bool loggedChangeOnItsWay(const platform::UserHandle& account, const std::string& subject, uint64_t generation)
{
    return loggedChangesOnTheirWay().contains({ account.folder(), subject, generation });
}

void loggedChangeSent(const platform::UserHandle& account, const std::string& subject, uint64_t generation)
{
    loggedChangesOnTheirWay().insert({ account.folder(), subject, generation });
}

void loggedChangeEnded(const platform::UserHandle& account, const std::string& subject, uint64_t generation)
{
    loggedChangesOnTheirWay().erase({ account.folder(), subject, generation });
}

void registerLoggedChangeKind(const std::string& kind, LoggedChangeSender send) { loggedChangeSenders()[kind] = std::move(send); }

size_t replayLoggedChanges(const platform::UserHandle& account)
{
    size_t sent = 0;
    for (const LoggedChange& entry : loggedChanges(account)) {
        if (loggedChangeOnItsWay(account, entry.subject, entry.generation))
            continue;
        auto sender = loggedChangeSenders().find(entry.kind);
        if (sender == loggedChangeSenders().end() || !sender->second) {
            platform::logWarning("changes", "a waiting change of kind " + entry.kind + " has no sender: left in the log");
            continue;
        }
        platform::logInfo("changes", "sending again the waiting change " + std::to_string(entry.id) + " (" + entry.kind + ")");
        sender->second(account, entry);
        ++sent;
    }
    return sent;
}

}
