// The field checks of the sign-in screens, as plain functions: each returns
// the text to show for the first check that fails, or nothing when the
// fields may go to the service. Lengths count characters as the keyboard
// does (UTF-16 units).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace murrex::AccountChecks {

using Message = std::optional<std::string>;

// Characters of a text as the text fields count them.
size_t characterCount(std::string_view text);
// Every byte an ASCII digit (the account texts go into requests and IM
// header lines, so nothing else may pass).
bool isDigits(std::string_view text);
// A mobile number as the sign-in screens accept it: digits only, not
// beginning with "0", passing isMobileNumber.
bool isAcceptedMobile(std::string_view text);

// The login screen's checks, in order (network, account, password).
Message loginFields(bool networkAvailable, std::string_view account, std::string_view password);
// The password of a login alone (the number is known): network, then the
// password checks of loginFields.
Message loginPassword(bool networkAvailable, std::string_view password);
// The recovery link's check of the typed account.
Message recoveryAccount(std::string_view account);

// Password recovery: exactly six digits, then 6 to 12 of [a-zA-Z0-9_].
Message resetFields(std::string_view code, std::string_view password);
// Recovery fields refuse a non-empty edit once they hold `limit` characters.
bool resetFieldAccepts(std::string_view current, std::string_view replacement, size_t limit);
inline constexpr size_t kResetCodeLimit = 6;
inline constexpr size_t kResetPasswordLimit = 12;

// Password change. `inAlert` says whether the text goes to the screen's own
// alert (checks 1 to 6) or to the root's message (check 7).
struct ChangeResult {
    Message message;
    bool inAlert { true };
};
ChangeResult changeFields(std::string_view stored, std::string_view current, std::string_view fresh,
    std::string_view repeated);
// One ASCII letter or digit, or the empty text.
bool IsNumAndLetter(std::string_view text);

// Phone binding's code.
Message bindCode(std::string_view code);

// Older registration: the register button (agreement, number, password).
Message registFields(bool agreed, std::string_view number, std::string_view password);
// Where an edit of the number field may begin (below position 11).
bool registNumberAccepts(size_t location);
// The password field: refused at position 12 or later (no message); else
// one letter or digit, or a deletion; anything else gives the message.
struct EditVerdict {
    bool accept { true };
    Message message;
};
EditVerdict registPasswordEdit(size_t location, std::string_view replacement);

// Name-and-sex step. `fromBarItem`: the bar item "完成" and the return key
// (rather than the confirm button) ask for the short-name text.
Message nameStep(std::string_view name, std::string_view sex, bool fromBarItem);

// The registration ways ("1", "2", "3") from the service's authentication
// text, split at commas; "1", "2" when it is empty.
std::vector<std::string> registWays(const std::string& authentication);

}
