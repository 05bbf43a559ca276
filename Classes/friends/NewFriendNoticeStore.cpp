// The new-friend notice kept in the roster and the store.
#include "Classes/friends/NewFriendNoticeStore.h"

#include "Classes/common/NewFriend.h"
#include "Classes/friends/FriendList.h"
#include "Classes/friends/FriendsNotificationNames.h"
#include "Classes/storage/DB.h"

#include "platform/foundation/NotificationCenter.h"

namespace murrex {

// Brings the roster record up to date before saving it, and saves before posting, because
// NewFriendView reads its rows back from the store when the notification reaches it.
FriendInfo* storeNewFriendNotice(const NewFriendNotice& notice, FriendList& roster, DB& store, int64_t tick, bool read,
    const std::string& contactName)
{
    if (notice.reloadRoster || notice.userName.empty())
        return nullptr;
    bool stranger = notice.type == 1 || notice.type == 4;
    // A request from someone who is a friend already keeps the friend.
    FriendInfo* known = roster.FindFriendByPhoneNumber(notice.userName.c_str());
    // With a friend on record, a type 1 notice calls CreateFriend with stranger false; a missing
    // record, a stranger or the assistant's record leaves it true.
    if (known && known != roster.assistantRecord() && !known->stranger)
        stranger = false;
    FriendInfo* info = roster.CreateFriend(notice.userName.c_str(), stranger);
    if (!info)
        return nullptr;
    // A notice with uid 0 leaves the uid already on record untouched.
    if (notice.uid)
        info->uid = notice.uid;
    if (notice.hidesNumber())
        info->markInteger1 = true;
    if (!info->showName[0])
        setFixedText(info->showName, contactName.empty() ? (notice.nickName.empty() ? notice.userName : notice.nickName) : contactName);
    if (!stranger && info->states > 2)
        info->states = 0;
    store.AddFriendRecord(*info);

    auto& center = platform::NotificationCenter::defaultCenter();
    if (notice.isRequest()) {
        NewFriend row {};
        setFixedText(row.userName, notice.userName);
        setFixedText(row.nickName, contactName.empty() ? notice.nickName : contactName);
        row.uid = static_cast<int32_t>(notice.uid);
        // Types 1 and 4 give status 1, which NewFriendView opens as a request; type 2 gives 2,
        // which opens the friend page.
        row.status = notice.type == 2 ? 2 : 1;
        row.tick = tick;
        store.AddNewFriend(row, read);
        // The object text is what makes an open NewFriendView reload.
        center.post(FriendsNotificationNames::ConversationsChanged, std::string(FriendsNotificationNames::NewFriendObject));
    }
    center.post(FriendsNotificationNames::UserRefreshUpdate);
    center.post(FriendsNotificationNames::RosterLoaded);
    return info;
}

}
