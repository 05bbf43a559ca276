// Telephone number helpers.
#include "Classes/webapi/PhoneNumber.h"

#include "Classes/webapi/TextHelpers.h"

#include <algorithm>

namespace murrex {

namespace {

// The search resumes where the match was erased, so adjacent marks go too. The mark must not be
// empty: find would match it forever without shortening the text.
void removeAll(std::string& text, std::string_view what)
{
    size_t at = 0;
    while ((at = text.find(what, at)) != std::string::npos)
        text.erase(at, what.size());
}

bool allDigits(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}

// Example: "+86 138-0000-0002" loses its marks, gets "00" in front and leaves as
// "008613800000002"; "013800000002" has one leading zero, which is replaced by "0086".
std::string normalizeDialNumber(std::string_view number)
{
    if (number == "80000")
        return std::string(number);
    std::string s(number);
    // The full-width marks take several bytes each in UTF-8, so marks are matched as strings, not
    // as single chars.
    for (std::string_view mark : { "+", "-", "(", ")", ".", ",", ":", "：", "（", "）", " ", "　" })
        removeAll(s, mark);
    if (s.starts_with("86"))
        s.insert(0, "00");
    size_t length = utf8Length(s);
    if (length < 4)
        return {};
    if (length <= 5)
        return s;
    if (!allDigits(s))
        return {};
    size_t zeros = s.find_first_not_of('0');
    if (zeros == std::string::npos)
        zeros = s.size();
    // Three or more leading zeros shrink to two. The variable keeps the old count, so the tests
    // for 0 and 1 below are not affected. A text of zeros only becomes "00" and fails the size
    // test.
    if (zeros > 2)
        s.erase(0, zeros - 2);
    if (zeros == 0)
        return "0086" + s;
    if (zeros == 1)
        return "0086" + s.substr(1);
    if (s.size() < 7)
        return {};
    // Offset 2 is just past the "00". A trunk zero after the country code is dropped here:
    // "0086013800000002" becomes "008613800000002".
    if (s.compare(2, 3, "860") == 0)
        return "0086" + s.substr(5);
    return s;
}

std::string normalizePhoneNumber(std::string_view number)
{
    std::string s(number);
    for (std::string_view mark : { "+", "-", "(", ")", "\n", " " })
        removeAll(s, mark);
    // The size tests here and below keep a text that is nothing but the prefix from becoming
    // empty.
    if (s.size() > 4 && s.starts_with("0086"))
        s.erase(0, 4);
    if (s.size() > 2 && s.starts_with("86"))
        s.erase(0, 2);
    return s;
}

bool isAllDigits(std::string_view text)
{
    // The size test comes first because substr(1) throws on an empty view.
    return text.size() <= 1 || allDigits(text.substr(1));
}

std::string separatedMobileNumber(std::string_view number)
{
    if (number.size() != 11 || number[0] != '1' || !allDigits(number))
        return std::string(number);
    std::string shown(number.substr(0, 3));
    shown += '-';
    shown += number.substr(3, 4);
    shown += '-';
    shown += number.substr(7);
    return shown;
}

bool isMobileNumber(std::string_view text)
{
    text = trimWhitespace(text);
    // More than 10 bytes must remain, or the subtraction below would wrap. The unexamined first
    // character lets "+8613800000002" through, whose last 11 are "13800000002".
    if (text.size() <= 10 || !isAllDigits(text))
        return false;
    std::string_view last = text.substr(text.size() - 11);
    return last[0] == '1' && std::string_view("34578").find(last[1]) != std::string_view::npos;
}

std::optional<std::string> isMobileNumberLoose(std::string_view text)
{
    // Trimmed here as well, so that the 11 characters are cut from the same text isMobileNumber
    // judged.
    text = trimWhitespace(text);
    if (!isMobileNumber(text))
        return std::nullopt;
    return std::string(text.substr(text.size() - 11));
}

bool isServiceShortNumber(std::string_view text)
{
    return (text.size() == 4 || text.size() == 5) && text[0] == '8';
}

bool isLocalNumberWithoutAreaCode(std::string_view number)
{
    number = trimWhitespace(number);
    // Only the first character has to be a digit, and a leading "0" or "+" rules the number out.
    if (number.empty() || number[0] < '1' || number[0] > '9' || number == "80000")
        return false;
    size_t n = utf8Length(number);
    return n == 3 || n == 5 || n == 7 || n == 8;
}

}
