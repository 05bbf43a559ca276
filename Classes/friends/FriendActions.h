// What the friends screens do to the roster, the store and the rest of the
// application once the service agreed: a friend deleted everywhere, block
// states stored, a stranger turned friend.
#pragma once

#include "Classes/common/FriendInfo.h"
#include "Classes/webapi/ReplyRecords.h"

#include "platform/foundation/UserHandle.h"

#include <string>
#include <vector>

namespace murrex {

class DB;
class FriendList;

// Each friend leaves the store, the roster (its record stays readable),
// its conversations and call records; then "upcontactfromList" and
// "onUserRefreshUpdate" are posted. Main thread. Only while ACCOUNT (whose
// request the service agreed to) is in use: else nothing is touched (the
// records may be gone with that account's roster) and the result is false.
bool deleteFriendsLocally(const std::vector<FriendInfo*>& friends, FriendList& roster, DB* store, const platform::UserHandle& account);

// The service's refusal of a friend setting (a deletion, a shield) because
// the user is no friend of the account: the friendship ended elsewhere (on
// the friend's phone, or here with the answer lost).
inline constexpr const char* kNotYourFriend = "不是你的好友";
bool refusedAsNoFriend(const return_val& reply);

// A deletion's answer: the service's reply as the page tells it, and the
// friends that are no friends any more by the service's word (deleted now,
// or found no friend), whom the phone drops too.
struct DeletionAnswer {
    return_val reply;
    std::vector<FriendInfo*> gone;
    bool answered { true }; // false: no answer came (a time-out, no connection)
};
// Blocking (worker thread): the friends' deletion. A refusal because one is
// no friend is asked again friend by friend, since one request carries
// them all; a friend the service says is none counts as deleted.
DeletionAnswer requestFriendsDeletion(const std::vector<FriendInfo*>& friends);

// The block entry of a friend page or request page for a relation state:
// its label, and the request it makes. States 0, 1 and 3 block; 2, 4 and
// above unblock, so the label always says what the press does.
struct BlockAction {
    std::string label;     // "拉黑对方" or "解除拉黑"
    bool blacklist { false }; // the stranger blacklist (else the friend shield)
    std::string command;   // "add" or "remove"
    int shieldValue { 0 }; // the shield request's value: 2 shield, 0 lift
    int storedState { 0 }; // the state stored once the service agreed
};
BlockAction blockActionFor(int32_t states);

// A block change's answer: the service's reply as the page tells it, the
// records whose change it took as asked, and the records it said are no
// friends any more: strangers now, in STRANGERSTATE (4 once blacklisted in
// place of the shield, 3 when the shield was to be lifted).
struct BlockAnswer {
    return_val reply;
    std::vector<FriendInfo*> changed;
    std::vector<FriendInfo*> strangers;
    int32_t strangerState { 3 };
    bool answered { true }; // false: no answer came (a time-out, no connection)
};
// Blocking (worker thread): the blacklist request for the first record, or
// the shield request for every record. A shield refused because a record is
// no friend is asked again record by record, and one that is none takes the
// stranger's road: blocked on the blacklist, or, to lift the shield, left
// as it is (no friend, no shield).
BlockAnswer requestBlockChange(const BlockAction& action, const std::vector<FriendInfo*>& friends);
// Once the service answered (main thread): each changed record's new state
// (the roster's record of its name: the answer may name copies) into the
// store, each stranger's flag and state, and the other pages show
// it (refreshOtherPages, the lists told when a friend became a stranger);
// only while ACCOUNT, that asked, is in use (false otherwise, nothing
// touched).
bool storeBlockState(const BlockAction& action, const BlockAnswer& answer, DB* store, const platform::UserHandle& account);
// After a block state changed (main thread): the conversation list draws
// its rows again from the roster and the friend list redraws each friend.
void refreshOtherPages(const std::vector<FriendInfo*>& friends);

// The friend list on screen, told of each friend whose block state changed.
// The list registers itself while it lives; clearing names the one that
// leaves, so a newer list stays registered.
class BlockStateListener {
public:
    virtual ~BlockStateListener() = default;
    virtual void onRefreshFriendForbidden(const FriendInfo& info) = 0;
};
void setBlockStateListener(BlockStateListener* listener);
void clearBlockStateListener(BlockStateListener* listener);

}
