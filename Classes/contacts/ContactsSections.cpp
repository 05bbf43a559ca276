// Sections and search of the address-book lists.
#include "Classes/contacts/ContactsSections.h"

#include "Classes/common/ContactInfo.h"
#include "Classes/common/FixedText.h"
#include "Classes/common/FriendInfo.h"
#include "Classes/contacts/ContactsList.h"
#include "Classes/contacts/Utf16.h"
#include "Classes/webapi/HanziInitial.h"

#include <algorithm>

namespace murrex {

namespace {

// Turns the records of a ContactsList into plain row values, then groups them into 28 sections or
// searches them. contactRowsOf copies the records under the list's lock; the builders and
// searchContacts work on the copies without it. matchContactFriends must run before the copy is
// taken, because it writes the friend into the record and a row's isFriend() reflects that moment.
// Both builders pick a section through contactSectionKey and sectionIndexOf.
std::vector<std::string> sectionKeys()
{
    // The order is fixed: index 0 is the search symbol, 1 to 26 are the letters, 27 is "#".
    // sectionIndexOf computes positions from it.
    std::vector<std::string> keys { kContactsIndexSearch };
    for (char c = 'A'; c <= 'Z'; ++c)
        keys.emplace_back(1, c);
    keys.emplace_back("#");
    return keys;
}

// Bytes of non-ASCII characters pass unchanged, so Chinese text has to match byte for byte.
char lowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool containsIgnoringAsciiCase(std::string_view text, std::string_view part)
{
    // Empty text matches everything, so an empty search returns all contacts.
    if (part.empty())
        return true;
    auto it = std::search(text.begin(), text.end(), part.begin(), part.end(),
        [](char a, char b) { return lowerAscii(a) == lowerAscii(b); });
    return it != text.end();
}

// "C" gives 2 + 1 = 3; any key that is not a single capital goes to 27, the "#" section.
size_t sectionIndexOf(const std::string& key)
{
    if (key.size() == 1 && key[0] >= 'A' && key[0] <= 'Z')
        return static_cast<size_t>(key[0] - 'A') + 1;
    return 27;
}

// The bars must go before comparing, because "|" sorts after the letters: "LI|AN" would come after
// "LIN", while "LIAN" comes before it.
std::string pinyinKey(const ContactRow& row)
{
    std::string key;
    for (char c : row.pinyin) {
        if (c != '|')
            key += c;
    }
    return key;
}

}

// Null numbers give an empty list and a null friend an empty friendUser, which makes isFriend()
// false.
ContactRow contactRowOf(const ContactInfo& info)
{
    ContactRow row;
    row.recordId = info.recordId;
    row.name = fixedString(info.name);
    row.pinyin = fixedString(info.pinyin);
    if (info.numbers)
        row.numbers = *info.numbers;
    if (info.friendInfo)
        row.friendUser = fixedString(info.friendInfo->username);
    row.matchedNumber = fixedString(info.matchedNumber);
    return row;
}

std::vector<ContactRow> contactRowsOf(ContactsList& list)
{
    // One lock spans the count and the reads, so the indexes stay valid. Null entries are skipped.
    std::lock_guard lock(list.lock());
    std::vector<ContactRow> rows;
    size_t count = list.Count();
    rows.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        if (const ContactInfo* info = list.GetAt(static_cast<int32_t>(i)))
            rows.push_back(contactRowOf(*info));
    }
    return rows;
}

void matchContactFriends(ContactsList& list, const std::function<FriendInfo*(const std::string&)>& findFriend)
{
    if (!findFriend)
        return;
    std::lock_guard lock(list.lock());
    size_t count = list.Count();
    for (size_t i = 0; i < count; ++i) {
        ContactInfo* info = list.GetAt(static_cast<int32_t>(i));
        if (!info || !info->numbers)
            continue;
        // The first number with a friend ends the loop. A number without one clears the match,
        // which a later number can still set.
        for (const std::string& number : *info->numbers) {
            if (number.empty())
                continue;
            FriendInfo* found = findFriend(number);
            if (found && !found->stranger) {
                info->friendInfo = found;
                setFixedText(info->matchedNumber, fixedString(found->username));
                break;
            }
            info->friendInfo = nullptr;
            setFixedText(info->matchedNumber, "");
        }
    }
}

std::string contactSectionKey(std::string_view name)
{
    if (name.empty())
        return "#";
    char first = name.front();
    if ((first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z'))
        return std::string(1, static_cast<char>(first >= 'a' ? first - 'a' + 'A' : first));
    // Four bytes hold the longest UTF-8 character, so the first one is never cut; only the first
    // UTF-16 unit is used.
    std::u16string units = contacts::utf16FromUtf8(name.substr(0, std::min<size_t>(name.size(), 4)));
    if (units.empty())
        return "#";
    char letter = hanziInitialLetter(units.front());
    if (letter >= 'a' && letter <= 'z')
        return std::string(1, static_cast<char>(letter - 'a' + 'A'));
    if (letter >= 'A' && letter <= 'Z')
        return std::string(1, letter);
    return "#";
}

int ContactsSections::rowCount(int section) const
{
    if (section < 0 || static_cast<size_t>(section) >= rows.size())
        return 0;
    return static_cast<int>(rows[static_cast<size_t>(section)].size());
}

// The pointer leads into rows and lasts only until they change.
const ContactRow* ContactsSections::row(int section, int index) const
{
    if (index < 0 || index >= rowCount(section))
        return nullptr;
    return &rows[static_cast<size_t>(section)][static_cast<size_t>(index)];
}

ContactsSections buildContactsSections(const std::vector<ContactRow>& records)
{
    ContactsSections sections;
    sections.keys = sectionKeys();
    sections.rows.resize(sections.keys.size());
    sections.count = records.size();
    // The list keeps the reverse of the address book's name order: walking
    // it backwards gives each section in name order.
    for (auto it = records.rbegin(); it != records.rend(); ++it)
        sections.rows[sectionIndexOf(contactSectionKey(it->name))].push_back(*it);
    // Friends to the front: each one taken out in turn and put first, so
    // they end in the reverse of their name order.
    for (size_t s = 1; s < sections.rows.size(); ++s) {
        auto& list = sections.rows[s];
        std::vector<ContactRow> friends, others;
        // With friends X and Z and a non-friend Y in the order X, Y, Z, the section becomes Z, X,
        // Y.
        for (auto& row : list)
            (row.isFriend() ? friends : others).push_back(std::move(row));
        std::reverse(friends.begin(), friends.end());
        list = std::move(friends);
        list.insert(list.end(), std::make_move_iterator(others.begin()), std::make_move_iterator(others.end()));
    }
    // Added after the loop and not included in count.
    sections.rows[0].push_back(ContactRow {});
    return sections;
}

ContactsSections buildPickerSections(const std::vector<ContactRow>& records)
{
    ContactsSections sections;
    sections.keys = sectionKeys();
    sections.rows.resize(sections.keys.size());
    sections.count = records.size();
    for (auto it = records.rbegin(); it != records.rend(); ++it)
        sections.rows[sectionIndexOf(contactSectionKey(it->name))].push_back(*it);
    for (size_t s = 1; s < sections.rows.size(); ++s) {
        auto& list = sections.rows[s];
        // Stable, so contacts with equal pinyin keep the reversed list order.
        std::stable_sort(list.begin(), list.end(), [](const ContactRow& a, const ContactRow& b) { return pinyinKey(a) < pinyinKey(b); });
        // Has to follow the sort; being stable, it keeps the pinyin order within users and within
        // the others.
        std::stable_partition(list.begin(), list.end(), [](const ContactRow& row) { return row.isFriend(); });
    }
    return sections;
}

std::vector<ContactRow> searchContacts(const std::vector<ContactRow>& records, std::string_view text)
{
    std::vector<ContactRow> results;
    for (auto it = records.rbegin(); it != records.rend(); ++it) {
        bool match = containsIgnoringAsciiCase(it->name, text);
        // Numbers are tried only while nothing has matched, so a contact is added once.
        for (size_t i = 0; !match && i < it->numbers.size(); ++i)
            match = containsIgnoringAsciiCase(it->numbers[i], text);
        if (match)
            results.push_back(*it);
    }
    return results;
}

}
