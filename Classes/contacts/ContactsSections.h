// The rows of the address-book lists as values: what a row shows of a
// contact (record id, name, pinyin, numbers, the friend it matched), the
// 28 sections of the contacts list and of the contact picker, and the plain
// text search of the contacts list. Rows are copies taken from the address
// book in memory, so a reload of it never leaves a list pointing at freed
// records.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace murrex {

class ContactsList;
struct ContactInfo;
struct FriendInfo;

// The key of section 0: the index's search symbol.
inline constexpr const char* kContactsIndexSearch = "{search}";

struct ContactRow {
    int64_t recordId { 0 };
    std::string name;
    std::string pinyin; // capitals joined by "|"
    std::vector<std::string> numbers;
    std::string friendUser; // user name of the friend the contact matched; "" for none
    std::string matchedNumber;
    bool isFriend() const { return !friendUser.empty(); }
    bool operator==(const ContactRow&) const = default;
};

ContactRow contactRowOf(const ContactInfo& info);
// Every record of the list in list order (GetAt 0 .. Count - 1).
std::vector<ContactRow> contactRowsOf(ContactsList& list);

// Matches each record of the list against the roster: the first of its
// numbers that belongs to a friend who is no stranger sets the record's
// friend and matched number (the friend's user name); none clears them.
void matchContactFriends(ContactsList& list, const std::function<FriendInfo*(const std::string& number)>& findFriend);

// "A" .. "Z" by the first ASCII letter or the pinyin initial of the first
// Chinese character; "#" for anything else.
std::string contactSectionKey(std::string_view name);

struct ContactsSections {
    std::vector<std::string> keys;              // search symbol, "A" .. "Z", "#"
    std::vector<std::vector<ContactRow>> rows;  // one list per key
    size_t count { 0 };                          // contacts in the list

    int rowCount(int section) const;
    const ContactRow* row(int section, int index) const;
};

// The contacts list: section 0 holds one empty row (the invite-friends
// row); each letter section keeps the list order, friends moved to the
// front.
ContactsSections buildContactsSections(const std::vector<ContactRow>& records);
// The contact picker: section 0 is empty; each letter section is ordered by
// pinyin, the service's users first, both groups keeping that order.
ContactsSections buildPickerSections(const std::vector<ContactRow>& records);

// Contacts whose name contains the text (ASCII letters in either case
// equal) or one of whose numbers contains it, in list order reversed (the
// address book's name order), each contact once.
std::vector<ContactRow> searchContacts(const std::vector<ContactRow>& records, std::string_view text);

}
