// Start-up's lists: the stored friend roster, the groups and the address
// book are loaded when the application launches (the root asks as a
// signed-in account launches, or as it first appears), before any sign-in,
// so an offline start shows them; and the address book is looked at again each
// time the application comes to the foreground.
#pragma once

namespace murrex::app {

// Makes the run's roster and group list (at launch).
void loadStoredLists();

// Starts loading the address book (on the contacts loader) and the stored
// roster (on the root's download worker); the root asks once a run.
void loadContactInfo();

// The address book changed outside the application, or persons were added
// to it: the list follows (and the keypad index with it).
void detectNewContacts();

}
