// Names of the events the friends features post and observe (object in
// brackets).
#pragma once

#include "Classes/shell/ShellEvents.h"

namespace murrex::FriendsNotificationNames {

// (none) the roster was loaded or changed; friend and contact lists rebuild.
inline constexpr const char* UserRefreshUpdate = "onUserRefreshUpdate";
// (none) the roster download ended; the conversation list redraws.
inline constexpr const char* RosterLoaded = "36qluyjd7&^";
// (user name) a friend row was tapped; the friend page opens.
inline constexpr const char* FriendRowTapped = "fjle123xxdj";
// (none) a friend was deleted or accepted, or the address-book matching changed.
inline constexpr const char* ContactsFromList = "upcontactfromList";
// (none) a page opened from a list closed.
inline constexpr const char* EnableCancelButton = "enableCancelButton";
// (user name) a profile, or a head image, was stored.
inline constexpr const char* UserSign = "gsjalUserSign";
inline constexpr const char* UserHead = "jeijrUserHead";
// (user name) a profile refresh ended.
inline constexpr const char* ProfileRefreshEnded = "dkkk647xx";
// ("NewFriend") a new-friend row was stored; also the conversation list's change event.
inline constexpr const char* ConversationsChanged = "fjkek5746nnmmm";
inline constexpr const char* NewFriendObject = "NewFriend";
// (record id text) edit that address-book person; (number) or (name) a new
// person with that number or name.
inline constexpr const char* EditContact = "editcontact224";
inline constexpr const char* AddContact = "addcontact0038";
inline constexpr const char* AddContactWithName = "addcontact0038WithName";
// (none) the own nickname changed (the name card, the personal centre).
inline constexpr const char* OwnNameChanged = ShellEvents::OwnNameChanged;
// (the empty text) open the SMS invitation screen.
inline constexpr const char* OpenSmsInvitation = "friendRecommendpulldown";

}
