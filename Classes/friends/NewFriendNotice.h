// The IM service's new-friend notice ("NewFriend:<type>:<user>:<uid>:<nick>")
// read into its parts, and what the roster and the store keep of it. The
// root controller receives the notice; it checks that the service sent it,
// adds the number to the address book and plays the sound; this file reads
// the text and keeps the rows.
#pragma once

#include "Classes/common/FriendInfo.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace murrex {

class DB;
class FriendList;

struct NewFriendNotice {
    // 1 request, 4 request with a hidden number, 2 an address-book contact
    // joined, 0 and 3 (hidden number) accepted.
    int type { 0 };
    // "NewFriend:0" alone: the whole roster is read again from the service.
    bool reloadRoster { false };
    std::string userName;
    uint32_t uid { 0 };
    // Everything after the user id, ":" included.
    std::string nickName;

    bool isRequest() const { return type == 1 || type == 2 || type == 4; }
    bool isAccepted() const { return type == 0 || type == 3; }
    bool hidesNumber() const { return type == 3 || type == 4; }
};

// The notice in a message body (found without regard to case); nullopt when
// the body holds none, the type is unknown, or a part is missing or bad.
std::optional<NewFriendNotice> parseNewFriendNotice(std::string_view body);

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
