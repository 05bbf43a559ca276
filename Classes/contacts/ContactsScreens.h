// The contacts screens' registration, and the start-up of the address book
// in memory (number attribution, the list over the phone's address book,
// the address-book editor) that the application runs once.
#pragma once

#include "Classes/contacts/ContactsList.h"

namespace murrex {

class ScreenRegistry;

void registerContactsScreens(ScreenRegistry& registry);

// Creates the run's CallNumHome, ContactsList (over the phone's address
// book) and MurrexContactOperate. Later calls return the same list.
ContactsList& startContacts(ContactsHooks hooks);
// Loads the address book into the list on a worker thread, once per run
// (start-up calls it, before any sign-in).
void loadContacts();
// Coming to the foreground: an address book another program changed is
// read again (the keypad index follows), and persons added outside the
// application are detected. On a worker thread; one at a time.
void contactsEnterForeground();

// Waits for the address-book load and any upload or detection under way.
// The application calls it before it closes the store those workers write.
void finishContactsWork();

}
