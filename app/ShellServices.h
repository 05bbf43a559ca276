// What the shell gives the IM client: local notifications while it sleeps,
// the log switch, the network kind, user defaults, the roster's status and
// ids, the gift reader of chat texts and the service-line contact.
#pragma once

#include <string>
#include <vector>

namespace murrex {
struct ImServices;
namespace platform {
class AddressBook;
}
}

namespace murrex::app {

void installShellImServices(ImServices& im);
// The local notifications' questions (is the client asleep, a friend's
// name) and the incoming call's notification with its ring.
void installLocalNotifications();
// The phone's text composer shows on screen while it is open.
void installSmsComposerSheet();

// Drops the gifts of a call that wait for a newer gift catalogue (the
// account's session ends).
void forgetPendingCallGifts();

// Replaces the address book's person "Murrex专线电话" by one holding these
// numbers (none when the list is empty). Nothing when access was refused.
// true when the address book changed.
bool writeServiceLineContact(platform::AddressBook& book, const std::vector<std::string>& numbers);

}
