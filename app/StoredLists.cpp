#include "app/StoredLists.h"

#include "Classes/cluster/ClusterList.h"
#include "Classes/contacts/ContactsScreens.h"
#include "Classes/friends/FriendList.h"
#include "Classes/friends/FriendsNotificationNames.h"
#include "Classes/friends/FriendsScreens.h"
#include "Classes/root/MurrexViewController.h"
#include "Classes/root/RootDownloads.h"
#include "Classes/storage/DB.h"
#include "Classes/storage/ImageCache.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"

namespace murrex::app {

void loadStoredLists()
{
    // The head images cached for the roster come from the run's roster.
    (void)friendsRoster();
    ImageCache::setRosterSource([] {
        FriendList* list = FriendList::shared();
        return list ? list->snapshot() : std::vector<FriendInfo*> {};
    }, [] {
        FriendList* list = FriendList::shared();
        return list ? list->assistantRecord() : nullptr;
    });
    // The groups load from their store on first use.
    (void)ClusterList::shared();
}

void loadContactInfo()
{
    loadContacts();
    DB* store = DB::shared();
    auto* root = MurrexViewController::shared();
    if (!store || !root)
        return;
    FriendList& roster = friendsRoster();
    root->downloads().background([&roster, store] {
        roster.loadRosterWhenInit(*store);
        ImageCache::UpdateFriendList();
        // The friend list and the conversations redraw on the main thread.
        platform::runOnMain([] { platform::NotificationCenter::defaultCenter().post(FriendsNotificationNames::UserRefreshUpdate); });
    });
}

void detectNewContacts()
{
    contactsEnterForeground();
}

}
