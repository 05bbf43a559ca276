// The IM service's new-friend notice: a message whose text holds
// "NewFriend:<kind>:<user>:<uid>:<name>" (the tag found without regard to
// case). Counted with the tag, the text has these fields, split at ":":
//
//   kind | fields | what it tells
//   -----+--------+-------------------------------------------------------
//   0    | 2      | "NewFriend:0": read the whole roster again
//   0    | >= 5   | the user accepted the friendship
//   3    | >= 5   | the same, the user's number hidden
//   1    | >= 5   | a friend request
//   4    | >= 5   | a friend request, the user's number hidden
//   2    | >= 5   | an address-book contact joined the service
//
// The name is the whole text after the uid and its colon, so it may hold
// ":" (a friend request's as much as an acceptance's). The root acts on the
// notice; the friends keep its rows.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace murrex {

struct NewFriendNotice {
    int type { 0 };
    // "NewFriend:0" alone: the whole roster is read again from the service.
    bool reloadRoster { false };
    std::string userName;
    uint32_t uid { 0 };
    std::string nickName;

    bool isRequest() const { return type == 1 || type == 2 || type == 4; }
    bool isAccepted() const { return type == 0 || type == 3; }
    bool hidesNumber() const { return type == 3 || type == 4; }
};

// The notice in a message text; nullopt when the text holds none, or the
// kind, the field count, the user name (empty, 20 bytes or longer, control
// characters) or the uid (no whole number) is not one of a notice.
std::optional<NewFriendNotice> parseNewFriendNotice(std::string_view body);

}
