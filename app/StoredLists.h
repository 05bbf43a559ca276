// Start-up's lists: the stored friend roster, the groups and the address
// book are loaded when the application launches, before any sign-in, so an
// offline start shows them; and the address book is looked at again each
// time the application comes to the foreground.
#pragma once

namespace murrex::app {

// Makes the run's roster, group list and contacts list and starts loading
// them from the store and the address book (the roster on the root's
// download worker, the address book on the contacts loader).
void loadStoredLists();

// The address book changed outside the application, or persons were added
// to it: the list follows (and the keypad index with it).
void detectNewContacts();

}
