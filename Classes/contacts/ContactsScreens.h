// The contacts screens' registration, and the start-up of the address book
// in memory (number attribution, the list over the phone's address book,
// the address-book editor) that the application runs once.
#pragma once

#include "Classes/contacts/ContactsList.h"

namespace murrex {

class ScreenRegistry;

void registerContactsScreens(ScreenRegistry& registry);

// Creates the run's CallNumHome, ContactsList (over the phone's address
// book) and MurrexContactOperate, and loads the address book on a worker
// thread after the first sign-in of the run. Later calls return the same
// list.
ContactsList& startContacts(ContactsHooks hooks);

// Waits for the address-book load and any upload or detection under way.
// The application calls it before it closes the store those workers write.
void finishContactsWork();

}
