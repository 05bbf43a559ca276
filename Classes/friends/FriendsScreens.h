// The friends screens in the screen registry: the friend page, the
// new-friend list and request page, the add-friend menu, the number search,
// and the friend list that the contacts tab and the pickers embed.
#pragma once

#include "Classes/shell/ScreenRegistry.h"

namespace murrex {

class FriendList;

void registerFriendsScreens(ScreenRegistry& registry);

// The roster of the run (made on first use when start-up made none).
FriendList& friendsRoster();

}
