// A friend request as a change of the account that sends it: written into
// that account's log of changes (ChangeLog.h) before it goes out and sent
// again at its next sign-in until the service answers. The service keeps
// one request a pair of accounts (a request sent again replaces the one it
// holds, and the asked user sees one), and answers a request to a friend
// with success, so a request sent twice does no harm.
#pragma once

#include "Classes/webapi/AccountChange.h"
#include "Classes/webapi/ReplyRecords.h"

#include "platform/foundation/UserHandle.h"

#include <functional>
#include <string>

namespace murrex {

// The kind (arguments "peer", "src", "h_mdn") and the subject for PEER.
inline constexpr const char* kFriendRequestChange = "friend-request";
std::string friendRequestSubject(const std::string& peer);

// Sends the request of the account signed in now to PEER (SOURCE and
// FROMSEARCHFLAG as sendFriendRequest takes them); ANSWERED(reply, outcome,
// account) runs on the main thread with the handle of the account that
// asked. Call on the main thread, at the user's act.
void askFriendRequest(const std::string& peer, const std::string& source, int fromSearchFlag,
    std::function<void(const return_val& reply, ChangeOutcome outcome, const platform::UserHandle& account)> answered);

}
