// The address-book backup's contact list (the document sent to and read
// back from contacts/bookaddress.php) and the rules of a restore: which
// downloaded contacts the phone already holds, and the labels a restored
// person's numbers get.
//
// Names and numbers are written with real XML escaping and read back with
// the escapes undone, so a name with "&" or "<" survives a round trip and
// can never add elements to the document.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace murrex {

struct BackupContact {
    std::string name;
    std::vector<std::string> numbers;
    bool operator==(const BackupContact&) const = default;
};

// The document: <?xml ...?><result><contact><na>..</na><ph><tp>21</tp>
// <lb>test</lb><nb>..</nb></ph>...</contact>...</result>. Contacts without
// numbers are left out; an empty name is written "未命名". written is set
// to the number of contacts in the document.
std::string contactBackupXml(const std::vector<BackupContact>& contacts, int* written = nullptr);

struct BackupDownload {
    int32_t count { 0 };                 // "<count>": contacts the service keeps
    std::vector<BackupContact> contacts; // after the count, in order
};

// Reads a download reply by its tags. At most maxContacts contacts and
// maxNumbers numbers of each are taken; empty numbers are dropped.
BackupDownload readBackupDownload(std::string_view reply, size_t maxContacts = 10000, size_t maxNumbers = 50);

// Whether the phone holds the downloaded contact already: a contact with the
// same name and the same numbers (compared normalised, in any order).
bool backupContactPresent(const BackupContact& downloaded, const std::vector<BackupContact>& phone);

// The label of the number at a position of a restored person.
const char* restoredNumberLabel(size_t position);

// "&", "<", ">", quotes escaped; the reverse for the five entities and
// numeric character references.
std::string escapeXmlText(std::string_view text);
std::string unescapeXmlText(std::string_view text);

}
