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

namespace murrex {

namespace {
std::atomic<BlockStateListener*> g_blockStateListener { nullptr };
}

bool deleteFriendsLocally(const std::vector<FriendInfo*>& friends, FriendList& roster, DB* store, const platform::UserHandle& account)
{
    const bool deleted = account.write("a deleted friend", [&] {
        const FriendsHooks& hooks = friendsHooks();
        for (FriendInfo* info : friends) {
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
    center.post(FriendsNotificationNames::ContactsFromList);
    center.post(FriendsNotificationNames::UserRefreshUpdate);
    return true;
}

BlockAction blockActionFor(int32_t states)
{
    BlockAction action;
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

void requestBlockChange(const BlockAction& action, const std::vector<FriendInfo*>& friends, return_val& reply)
{
    if (friends.empty())
        return;
    if (action.blacklist)
        setBlacklist(fixedString(friends.front()->username), action.command, reply);
    else
        setBuddyValue(std::vector<const FriendInfo*>(friends.begin(), friends.end()), action.shieldValue, reply);
}

bool storeBlockState(const BlockAction& action, const std::vector<FriendInfo*>& friends, DB* store, const platform::UserHandle& account)
{
    const bool stored = account.write("a friend's block state", [&] {
        for (FriendInfo* info : friends) {
            if (store)
                FriendList::saveFriendStatesToCacheAndDB(info, action.storedState, *store);
            else
                info->states = action.storedState;
        }
        return true;
    });
    if (stored)
        refreshOtherPages(friends);
    return stored;
}

void setBlockStateListener(BlockStateListener* listener)
{
    g_blockStateListener = listener;
}

void clearBlockStateListener(BlockStateListener* listener)
{
    g_blockStateListener.compare_exchange_strong(listener, nullptr);
}

void refreshOtherPages(const std::vector<FriendInfo*>& friends)
{
    if (auto* conversations = MurrexMessageViewController::shared())
        conversations->refreshMessageViewWhenReceiveStrangerMessage();
    if (BlockStateListener* list = g_blockStateListener) {
        for (FriendInfo* info : friends)
            if (info)
                list->onRefreshFriendForbidden(*info);
    }
}

}
