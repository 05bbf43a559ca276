// Changes of the phone's address book on behalf of the screens: deleting a
// contact ("deletecontact33") and adding a number to an existing contact
// ("editcontactforexist"), each saved to the address book and followed in
// the address book in memory and the dial pad's search index.
#pragma once

#include "platform/foundation/NotificationCenter.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace murrex {

class ContactsList;

namespace platform {
class AddressBook;
}

class MurrexContactOperate {
public:
    struct Hooks {
        std::function<void(int32_t recordId)> deleteSnapshotRow; // the upload snapshot's row
        std::function<void(int32_t recordId)> indexDeleted;      // the dial pad's search index
        std::function<void(int32_t recordId)> indexChanged;
        std::function<void(int32_t recordId)> uploadOne;         // upload and match one contact
    };

    MurrexContactOperate(platform::AddressBook& book, ContactsList& list, Hooks hooks = {});

    bool onDelContact(int32_t recordId);
    // Adds the number after the person's numbers, which stay as they are.
    bool onEditContactForExist(int32_t recordId, const std::string& number);

    // The label of a number added after one with this label; nullopt for a
    // custom label (the number gets none).
    static std::optional<std::string> NumLabelToNextNumLabelStr(const std::string& label);

private:
    platform::AddressBook& m_book;
    ContactsList& m_list;
    Hooks m_hooks;
    platform::ObserverScope m_observers;
};

}
