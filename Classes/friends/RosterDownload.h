// The service's roster after login: pages of "user/list.php" (50 records a
// page) into the roster, the friends it no longer lists out of it (only
// when every page came as a success), the member badges of the whole
// roster, then the roster is marked complete and the lists are told.
//
// Runs on the calling worker thread; the completion (IM client flag and
// the two notifications) is handed to the main thread.
#pragma once

#include "platform/foundation/UserHandle.h"

#include <functional>
#include <set>
#include <string>

namespace murrex {

class DB;
class FriendList;

struct RosterDownloadResult {
    int pages { 0 };
    int friends { 0 };
    bool complete { false }; // false when a page did not arrive
    int badges { 0 };        // records whose badges changed
    int forgotten { 0 };     // friends the service no longer lists, removed
};

// The roster download on a worker (the root's download workers once they
// are installed). The sign-in asks for it after a login: the first of the
// run, and every one the IM service asks the roster again of.
void startRosterDownload(FriendList& roster, DB* store);
// The last roster download ended without the whole roster (a page that did
// not arrive: the service away) and none runs now. A friend list that
// shows then asks for it again.
bool rosterDownloadFailed();
// Roster downloads of this run that ended (RosterDownload::run, the first
// after the sign-in and each the service asks for), counted on the main
// thread once what each told the lists has run there (tests and
// diagnostics).
int rosterDownloadsEnded();

class RosterDownload {
public:
    static constexpr int kPageSize = 50;

    RosterDownload(FriendList& roster, DB* db);

    // Called on the main thread after the last page (default: mark the IM
    // client's roster complete and post "onUserRefreshUpdate" and
    // "36qluyjd7&^").
    void setOnComplete(std::function<void()> onComplete) { m_onComplete = std::move(onComplete); }

    // ACCOUNT is the one the download was started for: its pages, badges
    // and completion go into that account's roster and store only, and the
    // download ends once another account is in use.
    RosterDownloadResult run(const platform::UserHandle& account);

private:
    // The roster's friends now (not its strangers, the own record or the
    // service's own accounts).
    std::set<std::string> friendsHeld() const;
    // Once every page came as a success: the friends of HELDBEFORE that no
    // page listed leave the roster and the store of ACCOUNT.
    void forgetUnlisted(const std::set<std::string>& heldBefore, const std::set<std::string>& listed, RosterDownloadResult& result,
        const platform::UserHandle& account);
    void fetchBadges(RosterDownloadResult& result, const platform::UserHandle& account);

    FriendList& m_roster;
    DB* m_db;
    std::function<void()> m_onComplete;
};

}
