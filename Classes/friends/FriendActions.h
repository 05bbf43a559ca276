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

// Blocking (worker thread): the blacklist request for the first record, or
// the shield request for every record.
void requestBlockChange(const BlockAction& action, const std::vector<FriendInfo*>& friends, return_val& reply);
// Once the service agreed (main thread): each record's new state into the
// store, and the other pages show it (refreshOtherPages); only while
// ACCOUNT, that asked, is in use (false otherwise, nothing touched).
bool storeBlockState(const BlockAction& action, const std::vector<FriendInfo*>& friends, DB* store, const platform::UserHandle& account);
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
