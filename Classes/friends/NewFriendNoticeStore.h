// What the roster and the store keep of the IM service's new-friend notice
// (read by parseNewFriendNotice).
#pragma once

#include "Classes/common/FriendInfo.h"
#include "Classes/im/NewFriendNotice.h"

#include <cstdint>
#include <string>

namespace murrex {

class DB;
class FriendList;

// Keeps a request or acceptance: the user's roster record (a stranger for
// types 1 and 4, a friend otherwise, the hidden-number mark for 3 and 4)
// written to the store; for requests also the new-friend row (nickname =
// contactName when not empty, tick as given, the read flag as given), then
// "fjkek5746nnmmm" with "NewFriend". Every kept notice then posts
// "onUserRefreshUpdate" and "36qluyjd7&^". Returns the roster record
// (nullptr for a roster reload, which the caller starts itself).
FriendInfo* storeNewFriendNotice(const NewFriendNotice& notice, FriendList& roster, DB& store, int64_t tick, bool read,
    const std::string& contactName = {});

}
