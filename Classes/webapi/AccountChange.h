// Changes the user asks of the service for the signed-in account: a
// friend's deletion, a group quit or a member's removal, a request's
// acceptance, a block, a remark, an album change, an upload, a switch, a
// purchase.
//
// Such a request runs to its end whoever asked for it. It goes out on a
// queue that no screen owns and nothing cancels, signed with the
// credentials read at the user's act, and its answer comes back to the main
// thread, where the keeping step stores what it changes through the handle
// of the account that asked (taken with the request), whether or not the
// asking screen is still there. Only that screen's redraw may be dropped:
// the keeping step reaches the screen through a weak reference, after the
// answer is kept. A screen's own reads stay on its own queue, which its
// end cancels.
//
// Changes run one at a time in the order they were asked, so that a block
// and then a deletion reach the service in that order.
//
// A change whose outcome matters beyond the run (runLoggedChange) is also
// written into its account's log of unanswered changes (ChangeLog.h) at the
// user's act, before its request goes out; the service's answer, taken or
// refused, erases it; an outcome not known (no answer, a time-out, the app's
// end, a switch) leaves it for the account's next sign-in, which sends every
// entry of its log again in order (replayLoggedChanges). An answer the
// service took while its account is not in use is kept in that account's
// own files by the keeping step where it can be (its settings copy);
// what only the account in use can keep (its roster, store, album) the
// step hands to keepTakenChangeForSignIn: the entry stays in the account's
// log marked answered, and the account's next sign-in keeps it on the phone
// through the kind's keeper (registerTakenChangeKeeper), with no request.
#pragma once

#include "Classes/webapi/AccountCredentials.h"
#include "Classes/webapi/ChangeLog.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/FileWriter.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserHandle.h"

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <type_traits>
#include <utility>

namespace murrex {

// The queue the account's changes run on: one worker for the whole run.
platform::DispatchQueue& accountChangeQueue();

// Changes asked and not yet answered on the main thread (tests and
// diagnostics).
size_t accountChangesUnderWay();

// A change that runs on a road of its own (the head picture's upload on its
// thread) counts as under way from the user's act (asked) to its answer
// kept on the main thread (answered).
void accountChangeAsked();
void accountChangeAnswered();

// The handle an answer to a change ASKED by an account is kept through: the
// asking one, or, when that account has signed out and in again since (its
// folder in use by a later sign-in), the handle of that sign-in, so that
// the answer reaches what the run holds for the account now (its roster,
// its settings) instead of the copy kept for a signed-out account, which
// only its next sign-in would read.
platform::UserHandle answerKeeper(const platform::UserHandle& asked);

// ASK (returning the service's answer) runs on the change queue with the
// credentials read now; KEEP(answer, account) runs on the main thread, with
// the handle of the account signed in now (answerKeeper). Call on the main
// thread, at the user's act.
template <class Ask, class Keep>
void runAccountChange(Ask ask, Keep keep)
{
    using Reply = std::decay_t<std::invoke_result_t<Ask&>>;
    accountChangeAsked();
    accountChangeQueue().async([ask = std::move(ask), keep = std::move(keep), account = platform::UserHandle::current(),
                                   credentials = currentCredentials()]() mutable {
        Reply reply = [&] {
            CarriedCredentials carried(credentials);
            return ask();
        }();
        platform::runOnMain([keep = std::move(keep), reply = std::move(reply), account]() mutable {
            const platform::UserHandle keeper = answerKeeper(account);
            keep(static_cast<const Reply&>(reply), keeper);
            accountChangeAnswered();
        });
    });
}

// What the service's answer to a logged change says: it took the change
// (or already held it), it refused it, or nothing is known (no answer came:
// a time-out, a closed connection), which is no refusal.
enum class ChangeOutcome { Taken, Refused, Unknown };

// What a screen says of its change when no answer came: it is kept and
// sent again, not undone.
inline constexpr const char* kChangeWaitingText = "修改已保存，联网后提交";

// Whether the entry of SUBJECT, version GENERATION, of ACCOUNT's log has a
// request on its way in this run (a replay leaves it alone then).
bool loggedChangeOnItsWay(const platform::UserHandle& account, const std::string& subject, uint64_t generation);
void loggedChangeSent(const platform::UserHandle& account, const std::string& subject, uint64_t generation);
// The request has ended: true when a sign-in's replay left the entry alone
// meanwhile, since it was on its way (replayLoggedChanges).
bool loggedChangeEnded(const platform::UserHandle& account, const std::string& subject, uint64_t generation);
// A request that a sign-in's replay stopped at (it was on its way) has
// ended: the replay goes on from it in the log's order while the account is
// in use and the app not closing; the entry itself goes again if its
// request had no answer. Gives how many were sent.
size_t resendSkippedChange(const platform::UserHandle& account, const std::string& subject, uint64_t generation);

// The answer a keeping step of sendLoggedChange is keeping now (main
// thread): the entry as sent, for keepTakenChangeForSignIn.
class AnswerBeingKept {
public:
    AnswerBeingKept(const platform::UserHandle& account, LoggedChange entry);
    ~AnswerBeingKept();
    AnswerBeingKept(const AnswerBeingKept&) = delete;
    AnswerBeingKept& operator=(const AnswerBeingKept&) = delete;
};

// Called by a keeping step when the service took the change of SUBJECT and
// ACCOUNT, not in use, cannot keep it in its files now: the entry being
// answered stays in the account's log marked answered, with ANSWER (what the
// reply brought that the keeper needs) among its arguments, and the
// account's next sign-in keeps it through the kind's keeper, asking the
// service nothing. Nothing while ACCOUNT is in use (the step keeps it at
// once) or outside a keeping step. True when it is kept so.
bool keepTakenChangeForSignIn(
    const platform::UserHandle& account, const std::string& subject, const std::map<std::string, std::string>& answer = {});

// Sends ENTRY of ACCOUNT's log: ASK on the change queue with the
// credentials read now; on the main thread JUDGE(answer) tells the outcome,
// a known one erases the entry (ChangeLog.h: unless a newer version of it
// waits, or the app is closing), and KEEP(answer, outcome, account) keeps
// what the answer changes through ACCOUNT's handle, or that of its sign-in
// in use now (answerKeeper). No answer to a request that the account's
// sign-in found on its way sends the entry again (resendSkippedChange).
template <class Ask, class Judge, class Keep>
void sendLoggedChange(const platform::UserHandle& account, const LoggedChange& entry, Ask ask, Judge judge, Keep keep)
{
    using Reply = std::decay_t<std::invoke_result_t<Ask&>>;
    accountChangeAsked();
    loggedChangeSent(account, entry.subject, entry.generation);
    accountChangeQueue().async([ask = std::move(ask), judge = std::move(judge), keep = std::move(keep), account, entry,
                                   subject = entry.subject, generation = entry.generation,
                                   credentials = currentCredentials()]() mutable {
        // The log's entry is on the disk before its request goes out: a
        // kill right after the send still finds it at the next start.
        platform::flushFileWriter();
        Reply reply = [&] {
            CarriedCredentials carried(credentials);
            return ask();
        }();
        platform::runOnMain([judge = std::move(judge), keep = std::move(keep), reply = std::move(reply), account, entry, subject,
                                generation]() mutable {
            const ChangeOutcome outcome = judge(static_cast<const Reply&>(reply));
            if (outcome == ChangeOutcome::Unknown)
                platform::logInfo("changes", "no answer to the change " + std::to_string(entry.id) + " (" + entry.kind + "): it waits in the log");
            const platform::UserHandle keeper = answerKeeper(account);
            const bool skipped = loggedChangeEnded(keeper, subject, generation);
            if (outcome != ChangeOutcome::Unknown)
                changeAnswered(keeper, subject, generation);
            {
                AnswerBeingKept answering(keeper, entry);
                keep(static_cast<const Reply&>(reply), outcome, keeper);
            }
            if (skipped)
                resendSkippedChange(keeper, subject, generation);
            accountChangeAnswered();
        });
    });
}

// A change the user asks now: written into the log of the account signed
// in (KIND, SUBJECT, ARGUMENTS), then sent as sendLoggedChange does. Call on
// the main thread, at the user's act.
template <class Ask, class Judge, class Keep>
void runLoggedChange(const std::string& kind, const std::string& subject, std::map<std::string, std::string> arguments, Ask ask,
    Judge judge, Keep keep)
{
    const platform::UserHandle account = platform::UserHandle::current();
    LoggedChange entry { 0, kind, subject, arguments, 0 };
    if (auto logged = logChange(account, kind, subject, std::move(arguments)))
        entry = *logged;
    sendLoggedChange(account, entry, std::move(ask), std::move(judge), std::move(keep));
}

// How the entries of one kind are sent again: with the account's handle and
// the entry, as sendLoggedChange sends them (main thread).
using LoggedChangeSender = std::function<void(const platform::UserHandle& account, const LoggedChange& entry)>;
// Registers (or replaces) the sender of KIND; done once, at start-up.
void registerLoggedChangeKind(const std::string& kind, LoggedChangeSender send);
// How an entry of one kind that the service took while its account was not
// in use is kept on the phone at the account's sign-in, in use then (main
// thread), with what the answer brought among its arguments.
using TakenChangeKeeper = std::function<void(const platform::UserHandle& account, const LoggedChange& entry)>;
// Registers (or replaces) the keeper of KIND; done once, at start-up.
void registerTakenChangeKeeper(const std::string& kind, TakenChangeKeeper keep);
// The account's sign-in: every entry of its log with no request on its way
// is sent again, in the log's order; one on its way is sent again if that
// request ends with no answer (resendSkippedChange). An answered entry is
// kept by its kind's keeper and dropped, asking nothing (one of a kind with
// no keeper is sent again: the service takes a change it holds as done).
// An entry of a kind no sender knows is logged and left. Gives how many
// were sent.
size_t replayLoggedChanges(const platform::UserHandle& account);

}
