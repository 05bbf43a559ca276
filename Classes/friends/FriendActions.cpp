// Local effects of friend actions.
#include "Classes/friends/FriendActions.h"

#include "Classes/friends/FriendList.h"
#include "Classes/friends/FriendsHooks.h"
#include "Classes/friends/FriendsNotificationNames.h"
#include "Classes/storage/DB.h"

#include "platform/foundation/NotificationCenter.h"

namespace murrex {

void deleteFriendsLocally(const std::vector<FriendInfo*>& friends, FriendList& roster, DB* store)
{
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
    auto& center = platform::NotificationCenter::defaultCenter();
    center.post(FriendsNotificationNames::ContactsFromList);
    center.post(FriendsNotificationNames::UserRefreshUpdate);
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

}
