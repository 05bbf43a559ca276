// Requests of the friends features that the shared web-API client does not
// already offer: the member badges of a list of users, accepting a friend
// request, deleting or shielding friends through the buddy settings (the SMS
// invitation report is the web-API client's). Blocking; call them on worker threads.
#pragma once

#include "Classes/webapi/WebApiSocial.h"

#include "Classes/common/FriendInfo.h"
#include "Classes/webapi/ReplyRecords.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace murrex {

// "user/getmarked.php": the badge reply for these users (nullopt without a
// reply).
std::optional<std::string> fetchMemberBadges(const std::vector<std::string>& userNames);

// "user/addbuddy_join.php": accept the friend request of this user.
// These requests give whether the service answered (its own words came).
bool acceptFriendRequest(const FriendInfo& requester, return_val& reply);

// "user/setbuddy.php" with one "data[uid][user]=value" item per record:
// value 1 deletes the friends, 2 shields them, 0 lifts the shield.
bool setBuddyValue(const std::vector<const FriendInfo*>& friends, int value, return_val& reply);

// The retVal of a reply counts only when present and 0.
bool replySucceeded(const return_val& reply);

}
