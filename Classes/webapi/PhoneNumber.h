// Normal forms and tests of telephone numbers: the callee of network calls,
// matching address-book numbers with the service's, mobile numbers and the
// service's own short numbers.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace murrex {

// The number as relayed calls dial it: punctuation removed, "0086" in front
// of mainland numbers (trunk zero dropped); 4- and 5-character service
// numbers as they are; "80000" unchanged; an empty text when unusable.
std::string normalizeDialNumber(std::string_view number);
// The number without punctuation and without the "0086" / "86" prefix.
std::string normalizePhoneNumber(std::string_view number);

// A mainland mobile number: digits after the first character, more than 10
// characters, the last 11 starting "1" and then 3, 4, 5, 7 or 8.
bool isMobileNumber(std::string_view text);
// The last 11 characters of the trimmed text when it is a mobile number.
std::optional<std::string> isMobileNumberLoose(std::string_view text);
// 4 or 5 characters beginning with "8" (the service's own accounts).
bool isServiceShortNumber(std::string_view text);
// A local number that the dial pad prefixes with the own area code.
bool isLocalNumberWithoutAreaCode(std::string_view number);
// Every character after the first is 0-9 (the first is not examined).
bool isAllDigits(std::string_view text);
// An 11-digit number beginning with "1" as 3-4-4 digits joined by "-"
// ("138-0000-0002"); any other text as it is.
std::string separatedMobileNumber(std::string_view number);

}
