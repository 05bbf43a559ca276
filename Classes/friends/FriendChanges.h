// The friends' changes kept in the account's log until the service answers
// (ChangeLog.h, AccountChange.h): a friend's deletion, a block or its lift
// (the friend shield or the stranger blacklist), a friend's remark and a
// friend request accepted.
//
// Each is written into the log of the account that asked at the user's act,
// with what its request needs (the users' names and ids, the block's road
// and direction, the remark's text), and sent on the one queue of changes.
// The service's answer erases it; an answer that the service already holds
// the change (a deletion answered "不是你的好友", a block it already has, a
// request of friends already) is no refusal but the change done. No answer
// (a time-out, a closed connection, the app's end, a switch of account)
// leaves it for the account's next sign-in, which sends it again; meanwhile
// the phone shows it as asked: a friend whose deletion waits is not listed,
// a block that waits shows its mark, in the screens and after every roster
// download (applyWaitingFriendChanges).
//
// An answer taken while another account is in use changes nothing of the
// run (its roster and store are the other account's): the entry stays in
// the asking account's log through its handle, marked answered, and that
// account's next sign-in keeps it in its own roster and store without
// asking the service again (keepTakenChangeForSignIn).
#pragma once

#include "Classes/common/FriendInfo.h"
#include "Classes/friends/FriendActions.h"
#include "Classes/webapi/AccountChange.h"

#include "platform/foundation/UserHandle.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace murrex {

class DB;
class FriendList;

inline constexpr const char* kFriendDeletionChange = "friend-deletion";
inline constexpr const char* kFriendBlockChange = "friend-block";
inline constexpr const char* kFriendRemarkChange = "friend-remark";
inline constexpr const char* kFriendAcceptanceChange = "friend-acceptance";

// The senders of the four kinds for the replay at a sign-in; done once, at
// start-up (and again by any caller: it only replaces them).
void registerFriendChangeKinds();

// What a log entry says of a user while it waits for its answer.
bool deletionWaits(const platform::UserHandle& account, const std::string& userName);
// The block state (FriendInfo::states) a waiting block or lift gives.
std::optional<int32_t> waitingBlockState(const platform::UserHandle& account, const std::string& userName);
std::optional<std::string> waitingRemark(const platform::UserHandle& account, const std::string& userName);

// The waiting changes of ACCOUNT (in use: call inside account.write or on
// the main thread while it is in use) put into ROSTER and STORE: a friend
// whose deletion waits leaves them, a waiting block state and remark are
// set. Gives whether anything changed.
bool applyWaitingFriendChanges(FriendList& roster, DB* store, const platform::UserHandle& account);

// The arguments of an entry that names RECORDS ("users", "uids", "hides"),
// and the records they stand for (names, ids and the hidden-number mark,
// enough for the requests).
std::map<std::string, std::string> friendRecordArguments(const std::vector<const FriendInfo*>& records);
std::vector<FriendInfo> friendRecordsOf(const std::map<std::string, std::string>& arguments);

// The outcome of an answer of each kind.
ChangeOutcome deletionOutcome(const DeletionAnswer& answer);
ChangeOutcome blockOutcome(const BlockAction& action, const BlockAnswer& answer);
ChangeOutcome replyOutcome(bool answered, const return_val& reply);

// The block action an entry's arguments describe, and back.
std::map<std::string, std::string> blockArguments(const BlockAction& action);
BlockAction blockActionOf(const std::map<std::string, std::string>& arguments);

// A deletion of FRIENDS asked now (main thread): logged, sent; on the main
// thread the deleted (or waiting) friends leave the roster and STORE of the
// asking account while it is in use, then KEEP tells the screen. The
// answer's `gone` names copies of the records (only their names are read).
using DeletionKeep = std::function<void(const DeletionAnswer&, ChangeOutcome, const platform::UserHandle&)>;
void runFriendDeletion(const std::vector<FriendInfo*>& friends, FriendList& roster, DB* store, DeletionKeep keep);

// A block change (ACTION) of FRIENDS asked now: logged, sent; on the main
// thread the new state (taken or waiting) is stored for the asking account
// while it is in use (storeBlockState), then KEEP tells the screen with
// whether it was stored.
using BlockKeep = std::function<void(const BlockAnswer&, ChangeOutcome, bool stored, const platform::UserHandle&)>;
void runFriendBlockChange(const BlockAction& action, const std::vector<FriendInfo*>& friends, DB* store, BlockKeep keep);

// A remark of FRIEND asked now: logged, sent; KEEP(reply, outcome, account)
// stores it for the asking account.
using RemarkKeep = std::function<void(const return_val&, ChangeOutcome, const platform::UserHandle&)>;
void runFriendRemark(const FriendInfo& friendInfo, const std::string& remark, RemarkKeep keep);

// A friend request of REQUESTER accepted now: logged, sent; KEEP as above.
void runFriendAcceptance(const FriendInfo& requester, RemarkKeep keep);

}
