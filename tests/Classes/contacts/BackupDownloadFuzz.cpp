// Fuzz target for the address-book backup's download reply, read from the
// network, and the duplicate test the restore runs on what it read.
//
// Built against libFuzzer when its runtime is installed; CTest runs it for
// a bounded number of inputs from the seed corpus in
// tests/data/contacts-backup-fuzz.
#include "Classes/contacts/ContactBackup.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

using namespace murrex;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    BackupDownload download = readBackupDownload(std::string_view(reinterpret_cast<const char*>(data), size), 200, 20);
    if (download.contacts.size() > 200)
        __builtin_trap();
    std::vector<BackupContact> phone;
    for (const auto& contact : download.contacts) {
        if (contact.numbers.size() > 20)
            __builtin_trap();
        (void)backupContactPresent(contact, phone);
        phone.push_back(contact);
        (void)contactBackupXml({ contact });
    }
    return 0;
}
