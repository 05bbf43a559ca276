// The queue of the account's changes.
#include "Classes/webapi/AccountChange.h"

#include "platform/foundation/Log.h"

#include <atomic>
#include <set>
#include <tuple>
#include <vector>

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

// The entries a sign-in's replay left alone because their request was on
// its way: sent again should that request end with no answer.
std::set<std::tuple<std::filesystem::path, std::string, uint64_t>>& loggedChangesSkipped()
{
    static std::set<std::tuple<std::filesystem::path, std::string, uint64_t>> skipped;
    return skipped;
}

std::map<std::string, LoggedChangeSender>& loggedChangeSenders()
{
    static std::map<std::string, LoggedChangeSender> kinds;
    return kinds;
}

std::map<std::string, TakenChangeKeeper>& takenChangeKeepers()
{
    static std::map<std::string, TakenChangeKeeper> kinds;
    return kinds;
}

// The answers being kept now, innermost last (main thread).
struct Answering {
    platform::UserHandle account;
    LoggedChange entry;
};
std::vector<Answering>& answersBeingKept()
{
    static std::vector<Answering> kept;
    return kept;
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

bool loggedChangeEnded(const platform::UserHandle& account, const std::string& subject, uint64_t generation)
{
    loggedChangesOnTheirWay().erase({ account.folder(), subject, generation });
    return loggedChangesSkipped().erase({ account.folder(), subject, generation }) > 0;
}

platform::UserHandle answerKeeper(const platform::UserHandle& asked)
{
    if (asked.inUse() || asked.name().empty())
        return asked;
    platform::UserHandle now = platform::UserHandle::current();
    return now.name() == asked.name() && now.folder() == asked.folder() ? now : asked;
}

void registerLoggedChangeKind(const std::string& kind, LoggedChangeSender send) { loggedChangeSenders()[kind] = std::move(send); }

void registerTakenChangeKeeper(const std::string& kind, TakenChangeKeeper keep) { takenChangeKeepers()[kind] = std::move(keep); }

AnswerBeingKept::AnswerBeingKept(const platform::UserHandle& account, LoggedChange entry)
{
    answersBeingKept().push_back({ account, std::move(entry) });
}

AnswerBeingKept::~AnswerBeingKept() { answersBeingKept().pop_back(); }

bool keepTakenChangeForSignIn(const platform::UserHandle& account, const std::string& subject, const std::map<std::string, std::string>& answer)
{
    if (account.inUse() || answersBeingKept().empty())
        return false;
    const Answering& answering = answersBeingKept().back();
    if (answering.entry.subject != subject || answering.account.folder() != account.folder())
        return false;
    if (!keepTakenChange(account, answering.entry, answer))
        return false;
    platform::logInfo("changes", "an answer for a signed-out account is kept in its log for its next sign-in (" + answering.entry.kind + ")");
    return true;
}

namespace {

bool sendAgain(const platform::UserHandle& account, const LoggedChange& entry)
{
    auto sender = loggedChangeSenders().find(entry.kind);
    if (sender == loggedChangeSenders().end() || !sender->second) {
        platform::logWarning("changes", "a waiting change of kind " + entry.kind + " has no sender: left in the log");
        return false;
    }
    platform::logInfo("changes", "sending again the waiting change " + std::to_string(entry.id) + " (" + entry.kind + ")");
    sender->second(account, entry);
    return true;
}

}

size_t resendSkippedChange(const platform::UserHandle& account, const std::string& subject, uint64_t generation)
{
    if (!account.inUse() || changeLogClosing() || loggedChangeOnItsWay(account, subject, generation))
        return 0;
    return replayLoggedChanges(account);
}

namespace {

// An answered entry: kept on the phone by its kind's keeper, then dropped.
// True when it was (false: no keeper knows the kind).
bool keepTaken(const platform::UserHandle& account, const LoggedChange& entry)
{
    auto keeper = takenChangeKeepers().find(entry.kind);
    if (keeper == takenChangeKeepers().end() || !keeper->second)
        return false;
    platform::logInfo("changes", "keeping the answered change " + std::to_string(entry.id) + " (" + entry.kind + ")");
    keeper->second(account, entry);
    changeAnswered(account, entry.subject, entry.generation);
    return true;
}

}

size_t replayLoggedChanges(const platform::UserHandle& account)
{
    size_t sent = 0;
    for (const LoggedChange& entry : loggedChanges(account)) {
        if (entry.answered && keepTaken(account, entry))
            continue;
        if (loggedChangeOnItsWay(account, entry.subject, entry.generation)) {
            // Its answer may still come, and if none does it is sent again:
            // the entries after it wait, so that none overtakes it, until
            // its request ends and takes this replay on (resendSkippedChange).
            loggedChangesSkipped().insert({ account.folder(), entry.subject, entry.generation });
            break;
        }
        if (sendAgain(account, entry))
            ++sent;
    }
    return sent;
}

}
