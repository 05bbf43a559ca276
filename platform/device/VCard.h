// The address book's file format: vCard 3.0 (RFC 2426), UTF-8, CRLF lines
// folded at 75 bytes.
//
// Reading is forgiving line by line: a line that cannot be understood
// (no property name, bad Base64, invalid UTF-8, stray text between cards)
// is skipped with a warning, and the rest of its card and every other card
// are kept. A card cut off by the next BEGIN or by the end of the file is
// kept as far as it goes.
#pragma once

#include "platform/device/Person.h"

#include <string>
#include <string_view>
#include <vector>

namespace murrex::platform {

struct VCardReadResult {
    std::vector<Person> people; // in file order; recordId 0 when the card had none
    std::vector<std::string> warnings; // one per skipped line, with its line number
};

std::string writeVCards(const std::vector<Person>& people);
VCardReadResult readVCards(std::string_view text);

}
