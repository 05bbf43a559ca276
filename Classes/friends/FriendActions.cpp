// Local effects of friend actions.
#include "Classes/friends/FriendActions.h"

#include "Classes/chat/messages/MurrexMessageViewController.h"
#include "Classes/friends/FriendList.h"
#include "Classes/friends/FriendsHooks.h"
#include "Classes/friends/FriendsNotificationNames.h"
#include "Classes/friends/FriendsWebApi.h"
#include "Classes/webapi/WebApiSocial.h"
#include "Classes/storage/DB.h"

#include "platform/foundation/NotificationCenter.h"

#include <atomic>
#include <optional>

namespace murrex {

namespace {
// Asks the service to delete or block friends and then applies the outcome to the roster, the
// store and the other screens. The request functions block and change no friend record; they
// return an answer listing whom the service settled. deleteFriendsLocally and storeBlockState
// carry that out on the main thread, inside account.write, so that records of an account no longer
// in use are not touched. blockActionFor supplies the request and the resulting state for a block
// change. This pointer holds the one friend list that refreshOtherPages tells.
std::atomic<BlockStateListener*> g_blockStateListener { nullptr };
}

bool deleteFriendsLocally(const std::vector<FriendInfo*>& friends, FriendList& roster, DB* store, const platform::UserHandle& account)
{
    const bool deleted = account.write("a deleted friend", [&] {
        const FriendsHooks& hooks = friendsHooks();
        for (FriendInfo* info : friends) {
            // The name is copied before anything is removed, because each later step finds its
            // data by it.
            std::string name = fixedString(info->username);
            if (store)
                store->deleteFriends(name);
            roster.DeleteFriendByName(name.c_str());
            if (hooks.deleteCallRecords)
                hooks.deleteCallRecords(name);
            if (hooks.deleteConversations)
                hooks.deleteConversations(name);
        }
        return true;
    });
    if (!deleted)
        return false;
    auto& center = platform::NotificationCenter::defaultCenter();
    // Posted after the whole batch, so observers see the roster with every friend already removed.
    center.post(FriendsNotificationNames::ContactsFromList);
    center.post(FriendsNotificationNames::UserRefreshUpdate);
    return true;
}

bool refusedAsNoFriend(const return_val& reply)
{
    // The refusal is recognised by its exact message text together with a non-zero code; any other
    // wording counts as an ordinary failure.
    return reply.ret != 0 && reply.msg == kNotYourFriend;
}

namespace {

// A success reply made up locally, for when the service's refusal means that the wanted result
// already holds.
return_val agreed()
{
    return_val reply;
    reply.ret = 0;
    reply.msg.clear();
    return reply;
}

}

DeletionAnswer requestFriendsDeletion(const std::vector<FriendInfo*>& friends)
{
    DeletionAnswer answer;
    // No request is sent for an empty list; the default answer names nobody as gone.
    if (friends.empty())
        return answer;
    answer.answered = setBuddyValue(std::vector<const FriendInfo*>(friends.begin(), friends.end()), 1, answer.reply);
    if (replySucceeded(answer.reply)) {
        answer.gone = friends;
        return answer;
    }
    if (!refusedAsNoFriend(answer.reply))
        return answer;
    // With one friend the refusal can only concern that one, so a second request would tell
    // nothing new.
    if (friends.size() == 1) {
        answer.gone = friends;
        answer.reply = agreed();
        return answer;
    }
    // Only the first real failure is kept for the page, while the loop goes on for the rest. If A
    // is deleted, B is no friend and C times out, gone holds A and B, and the reply and answered
    // are those of C.
    std::optional<return_val> failed;
    for (FriendInfo* info : friends) {
        return_val reply;
        const bool answered = setBuddyValue({ info }, 1, reply);
        if (replySucceeded(reply) || refusedAsNoFriend(reply))
            answer.gone.push_back(info);
        else if (!failed) {
            failed = reply;
            answer.answered = answered;
        }
    }
    answer.reply = failed ? *failed : agreed();
    return answer;
}

BlockAction blockActionFor(int32_t states)
{
    BlockAction action;
    // States 0 and 1 ask for shield 2 and store 2; state 2 asks for 0 and stores 0. State 3 asks
    // the blacklist to add and stores 4; 4 and above ask it to remove and store 3. A state of 1 is
    // therefore not restored by blocking and unblocking: it ends at 0.
    bool blocks = states == 0 || states == 1 || states == 3;
    action.label = blocks ? "拉黑对方" : "解除拉黑";
    action.blacklist = states >= 3;
    action.command = blocks ? "add" : "remove";
    if (action.blacklist) {
        action.storedState = blocks ? 4 : 3;
    } else {
        action.shieldValue = blocks ? 2 : 0;
        action.storedState = action.shieldValue;
    }
    return action;
}

BlockAnswer requestBlockChange(const BlockAction& action, const std::vector<FriendInfo*>& friends)
{
    BlockAnswer answer;
    if (friends.empty())
        return answer;
    if (action.blacklist) {
        // The blacklist request carries one name, so further records in the list are neither sent
        // nor reported as changed.
        answer.answered = setBlacklist(fixedString(friends.front()->username), action.command, answer.reply);
        if (replySucceeded(answer.reply))
            answer.changed = { friends.front() };
        return answer;
    }
    answer.answered = setBuddyValue(std::vector<const FriendInfo*>(friends.begin(), friends.end()), action.shieldValue, answer.reply);
    if (replySucceeded(answer.reply)) {
        answer.changed = friends;
        return answer;
    }
    if (!refusedAsNoFriend(answer.reply))
        return answer;
    // Who is no friend any more is blocked as a stranger is; lifting the
    // shield of one needs nothing.
    const bool blocks = action.shieldValue != 0;
    answer.strangerState = blocks ? 4 : 3;
    std::optional<return_val> failed;
    for (FriendInfo* info : friends) {
        return_val reply;
        bool answered = true;
        // One request per record tells who caused the joint refusal. A single record needs no
        // repeat, as the first reply was already about it alone.
        if (friends.size() > 1) {
            answered = setBuddyValue({ info }, action.shieldValue, reply);
            if (replySucceeded(reply)) {
                answer.changed.push_back(info);
                continue;
            }
        } else {
            reply = answer.reply;
        }
        // The blacklist's reply replaces the refusal, so the check below judges the request that
        // counts. For lifting, the refusal itself is turned into a success.
        if (refusedAsNoFriend(reply) && blocks)
            answered = setBlacklist(fixedString(info->username), "add", reply);
        else if (refusedAsNoFriend(reply))
            reply = agreed();
        if (replySucceeded(reply))
            answer.strangers.push_back(info);
        else if (!failed) {
            // As with deletions, the first failure is reported and later records are still tried.
            failed = reply;
            answer.answered = answered;
        }
    }
    answer.reply = failed ? *failed : agreed();
    return answer;
}

bool storeBlockState(const BlockAction& action, const BlockAnswer& answer, DB* store, const platform::UserHandle& account)
{
    if (answer.changed.empty() && answer.strangers.empty())
        return false;
    auto keep = [store](FriendInfo* info, int32_t state) {
        // With a store, the state goes to memory and database together; without one only the
        // record in memory changes.
        if (store)
            FriendList::saveFriendStatesToCacheAndDB(info, state, *store);
        else
            info->states = state;
    };
    // The roster's own record of each name (the answer may name copies).
    std::vector<FriendInfo*> all;
    auto record = [&all](FriendInfo* info) -> FriendInfo* {
        FriendList* roster = FriendList::shared();
        const std::string name = fixedString(info->username);
        FriendInfo* held = roster ? roster->FindFriendByPhoneNumber(name.c_str()) : nullptr;
        // The found record must carry exactly the name asked for, so a looser match cannot receive
        // another user's state. Names without a record are skipped.
        if (!held || fixedString(held->username) != name)
            return nullptr;
        all.push_back(held);
        return held;
    };
    // The lookups run inside the write too, since they read records that belong to this account's
    // roster.
    const bool stored = account.write("a friend's block state", [&] {
        for (FriendInfo* info : answer.changed)
            if (FriendInfo* held = record(info))
                keep(held, action.storedState);
        for (FriendInfo* info : answer.strangers) {
            if (FriendInfo* held = record(info)) {
                held->stranger = true;
                keep(held, answer.strangerState);
            }
        }
        return true;
    });
    if (!stored)
        return false;
    // Runs after the write, with the roster's own records, so the pages draw the new states.
    refreshOtherPages(all);
    if (!answer.strangers.empty()) {
        auto& center = platform::NotificationCenter::defaultCenter();
        center.post(FriendsNotificationNames::ContactsFromList);
        center.post(FriendsNotificationNames::UserRefreshUpdate);
    }
    return true;
}

void setBlockStateListener(BlockStateListener* listener)
{
    g_blockStateListener = listener;
}

void clearBlockStateListener(BlockStateListener* listener)
{
    // Compares and clears in one atomic step: if B has registered since A, A's call finds a
    // different pointer and leaves B in place.
    g_blockStateListener.compare_exchange_strong(listener, nullptr);
}

void refreshOtherPages(const std::vector<FriendInfo*>& friends)
{
    if (auto* conversations = MurrexMessageViewController::shared())
        conversations->refreshMessageViewWhenReceiveStrangerMessage();
    // Read once into a local, so the whole loop tells the same list even if the registration
    // changes meanwhile.
    if (BlockStateListener* list = g_blockStateListener) {
        for (FriendInfo* info : friends)
            if (info)
                list->onRefreshFriendForbidden(*info);
    }
}

}
