// Start-up wiring of the friends side: the friends screens' hooks into the
// address book and the IM client, and the chat screen's roster hooks (its
// peer records, blocking status, traceless flag and offline-notice mark).
#pragma once

#include <cstdint>
#include <string>

namespace murrex {

namespace platform {
class UserHandle;
}

class DB;

// The chat's keeper of a friend's new blocking state (the hook
// talkViewHooks().saveFriendStates): written, through ACCOUNT's handle, to
// the run's roster record and store while ACCOUNT is the one signed in, and
// dropped once another account is; false when dropped.
bool saveBlockedFriendState(const std::string& userName, int32_t status, const platform::UserHandle& account);

// Fills friendsHooks() and the roster part of talkViewHooks(). Each hook
// reads the run's instances (roster, address book, IM client, store) when
// it is called, so the order of start-up does not matter.
void installFriendsStartupHooks();

}
