// The log of an account's changes that the service has not answered yet.
//
// A change the user asks of the service (a switch, a deletion, an upload)
// is written into the log of the account that asked before its request
// goes out, and stays there until the service has answered it, whether it
// took it or refused it. The app's end, a switch of account, a time-out
// or a request that never got an answer leave it in the log: such an
// outcome is not known, and the change is sent again, in the order of the
// log, at the account's next sign-in, in this run or a later one, until an
// answer comes. The service takes a change it already holds as done, so
// one sent twice does no harm.
//
// The log is the file "PendingChanges.plist" in the account's own folder,
// written through the account's handle (UserHandle.h) by the file writer
// (FileWriter.h): whole or not at all, newest copy wins, read back as
// written at once. It is a property list:
//
//   { "nextId": 7,
//     "changes": [ { "id": 5, "kind": "scene-visibility",
//                    "subject": "scene-visibility", "generation": 2,
//                    "arguments": { "hidden": "1" } }, ... ] }
//
// An entry the service took while its account was not in use, and whose
// answer the account's own files could not hold then (a roster, a store,
// an album read only while the account is in use), stays in the log marked
// "answered": true, with what the answer brought among its arguments. The
// account's next sign-in keeps it on the phone with no request and drops it
// (replayLoggedChanges); meanwhile the screens read it as any waiting one.
//
// - id: the change's number in this account's log, given once.
// - kind: which sender replays it (registerLoggedChangeKind).
// - subject: the thing it changes; a newer change of the same subject
//   rewrites the entry (its arguments), bumps its generation and moves it
//   to the end of the log, keeping its id.
// - generation: which version of the entry a request carried: an answer
//   erases the entry only while its generation is still the one sent, so
//   the answer to an older version never erases a newer one.
// - answered: the service took it; only the phone's own records wait.
//
// Changes are made on the main thread; the log may be read on any.
#pragma once

#include "platform/foundation/UserHandle.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace murrex {

inline constexpr const char* kChangeLogFileName = "PendingChanges.plist";

struct LoggedChange {
    uint64_t id { 0 };
    std::string kind;
    std::string subject;
    std::map<std::string, std::string> arguments;
    uint64_t generation { 0 };
    // Taken by the service while the account was not in use: kept on the
    // phone at its next sign-in, never asked again.
    bool answered { false };

    bool operator==(const LoggedChange&) const = default;
};

// The entries a log file's BYTES hold, in their order: an entry that is not
// a change (a field missing or of another type), or a second entry of one
// subject, is left out; bytes that are no log give none.
std::vector<LoggedChange> parseChangeLog(std::string_view bytes);

// The entries of ACCOUNT's log in their order (a missing file: none; an
// unreadable one is logged and read as empty, the file left as it is).
std::vector<LoggedChange> loggedChanges(const platform::UserHandle& account);

// The entry of SUBJECT in ACCOUNT's log, while it waits for its answer.
std::optional<LoggedChange> waitingChange(const platform::UserHandle& account, const std::string& subject);

// Writes the change into ACCOUNT's log (a new entry at the end, or the
// rewritten entry of the same subject) and gives the entry as written.
// Nothing when the account's folder cannot be written (the change is then
// still sent, but not kept).
std::optional<LoggedChange> logChange(const platform::UserHandle& account, const std::string& kind, const std::string& subject,
    std::map<std::string, std::string> arguments);

// The service answered the change of SUBJECT sent with GENERATION: the
// entry goes, unless a newer change of the subject has rewritten it since
// or the app is closing (the entry is then replayed at the next sign-in).
// True when the entry was erased.
bool changeAnswered(const platform::UserHandle& account, const std::string& subject, uint64_t generation);

// The service took ENTRY (as sent) while ACCOUNT was not in use, and the
// phone could not keep it in the account's files then: it stays in the
// account's log marked answered, with ANSWER (what the reply brought) among
// its arguments, for the account's next sign-in to keep with no request.
// The entry is put back at its place when its answer erased it; a newer
// version of the subject waiting now is left alone (its own answer comes).
// True when the log holds it so.
bool keepTakenChange(const platform::UserHandle& account, const LoggedChange& entry, const std::map<std::string, std::string>& answer);

// The app is closing: no answer erases an entry from here on.
void setChangeLogClosing(bool closing);
bool changeLogClosing();

// Forgets what the run holds of the logs in memory (tests that start the
// app again on the same folders).
void forgetChangeLogs();

}
