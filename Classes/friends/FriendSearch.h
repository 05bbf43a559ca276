// The number search of the add-friend road: which texts may be searched,
// the user-id lookup that turns an id into a number, and the search by
// number that puts the found user into the roster (a friend stays a
// friend) and the store.
#pragma once

#include "Classes/common/FriendInfo.h"

#include <optional>
#include <string>

namespace murrex {

class DB;
class FriendList;
namespace platform {
class UserHandle;
}

inline constexpr size_t kSearchFieldLimit = 11;

// The field's text after a change: at most 11 characters; a lone line feed
// always passes.
std::string limitSearchText(const std::string& changed);

// The message that stops a search of this number, if any: the own
// account, or a number that is already a friend.
std::optional<std::string> searchRefusal(const std::string& number, FriendList& roster);

struct FriendSearchResult {
    enum Kind { Found, NotAUser, Failed } kind { Failed };
    std::string message;          // for Failed: the reply's message or "网络异常，请重试"
    FriendInfo* record { nullptr }; // for Found: the roster's record
};

// Blocking (worker thread): the service's profile of the number into the
// roster's record, which is stored, all as ACCOUNT (the roster and the
// store are those of the account in use): once another account is in use
// nothing is written and the result is Failed with no message. A friend
// found this way stays a friend.
FriendSearchResult searchFriendByNumber(const std::string& number, FriendList& roster, DB* store, const platform::UserHandle& account);

// Blocking: the number of a user id, or the failure text ("用户名错误" when
// the service gives none).
struct UserIdLookup {
    std::optional<std::string> number;
    std::string message;
};
UserIdLookup lookUpUserId(const std::string& userId);

}
