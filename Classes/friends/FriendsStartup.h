// Start-up wiring of the friends side: the friends screens' hooks into the
// address book and the IM client, and the chat screen's roster hooks (its
// peer records, blocking status, traceless flag and offline-notice mark).
#pragma once

namespace murrex {

class DB;

// Fills friendsHooks() and the roster part of talkViewHooks(). Each hook
// reads the run's instances (roster, address book, IM client, store) when
// it is called, so the order of start-up does not matter.
void installFriendsStartupHooks();

}
