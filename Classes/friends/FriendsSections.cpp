// Friend list sections and search.
#include "Classes/friends/FriendsSections.h"

#include "Classes/friends/FriendList.h"
#include "Classes/webapi/HanziInitial.h"

#include <algorithm>
#include <cctype>

namespace murrex {

namespace {

// Lets rows() return a reference even for a key without an entry. It must stay empty, since all
// such keys share it.
const std::vector<FriendInfo*> kNoRows;

// The first character of a UTF-8 text as one UTF-16 unit (characters
// beyond the basic plane give a unit no table knows).
char16_t firstUnit(std::string_view text)
{
    // The text must not be empty, as the first byte is read unchecked. Each lead byte gives its
    // low bits and each following byte six more: E4 B8 AD becomes 0x4000 | 0x0E00 | 0x2D = 0x4E2D.
    // A sequence cut short gives 0xFFFF.
    auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char lead = byte(0);
    if (lead < 0x80)
        return lead;
    if ((lead & 0xE0) == 0xC0 && text.size() >= 2)
        return static_cast<char16_t>(((lead & 0x1F) << 6) | (byte(1) & 0x3F));
    if ((lead & 0xF0) == 0xE0 && text.size() >= 3)
        return static_cast<char16_t>(((lead & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F));
    return 0xFFFF;
}

bool containsIgnoringAsciiCase(std::string_view haystack, std::string_view needle)
{
    // The cast to unsigned char is needed because std::tolower is undefined for negative values,
    // which UTF-8 bytes become where char is signed. An empty needle is found in every haystack
    // except an empty one.
    auto lower = [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); };
    auto it = std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end(),
        [&](char a, char b) { return lower(a) == lower(b); });
    return it != haystack.end();
}

}

const std::vector<FriendInfo*>& FriendsSections::rows(const std::string& key) const
{
    auto it = contents.find(key);
    return it == contents.end() ? kNoRows : it->second;
}

int FriendsSections::rowCount(int section) const
{
    if (section < 0 || section >= static_cast<int>(keys.size()))
        return 0;
    return static_cast<int>(rows(keys[static_cast<size_t>(section)]).size());
}

FriendInfo* FriendsSections::row(int section, int index) const
{
    if (section < 0 || section >= static_cast<int>(keys.size()))
        return nullptr;
    const auto& list = rows(keys[static_cast<size_t>(section)]);
    if (index < 0 || index >= static_cast<int>(list.size()))
        return nullptr;
    return list[static_cast<size_t>(index)];
}

std::string friendSectionKey(std::string_view showName)
{
    if (showName.empty())
        return {};
    // ASCII letters are settled here, so "bob" gives "B" without the table. Other names, including
    // those that start with a digit, go by what hanziInitialLetter returns for their first
    // character.
    unsigned char first = static_cast<unsigned char>(showName[0]);
    if (std::isalpha(first))
        return std::string(1, static_cast<char>(std::toupper(first)));
    char initial = hanziInitialLetter(firstUnit(showName));
    if (initial == '#')
        return "#";
    return std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(initial))));
}

FriendsSections buildFriendsSections(const std::vector<FriendInfo*>& roster, const std::vector<FriendInfo*>& newJoined,
    FriendInfo* assistant, const FriendsSectionOptions& options)
{
    FriendsSections sections;
    // Rows go in at the front, so each section runs opposite to its input: friends added as Ann,
    // then Amy, are listed as Amy, Ann. The leaveOut test sits here and so covers the assistant
    // and the new joiners too.
    auto insert = [&](const std::string& key, FriendInfo* info) {
        if (options.leaveOut && options.leaveOut(*info))
            return;
        auto& list = sections.contents[key];
        list.insert(list.begin(), info);
    };
    sections.keys.push_back(kIndexSearchKey);
    sections.contents[kIndexSearchKey];
    if (options.showWaiter && assistant)
        insert(kIndexSearchKey, assistant);
    if (!newJoined.empty()) {
        sections.keys.push_back(kNewJoinedKey);
        sections.contents[kNewJoinedKey];
        for (FriendInfo* info : newJoined) {
            if (!info->stranger)
                insert(kNewJoinedKey, info);
        }
    }
    // All 27 keys are added whether or not they get rows, which keeps the index complete. A letter
    // without friends has no entry in `contents`, and rows() answers for it with the empty list.
    for (char letter = 'A'; letter <= 'Z'; ++letter)
        sections.keys.emplace_back(1, letter);
    sections.keys.emplace_back("#");
    // New joiners are not skipped here: one who is also in the roster appears under "&" and again
    // under the initial.
    for (FriendInfo* info : roster) {
        if (info->stranger)
            continue;
        std::string key = friendSectionKey(fixedText(info->showName));
        if (!key.empty())
            insert(key, info);
    }
    return sections;
}

FriendsSections buildFriendsSections(FriendList& roster, const FriendsSectionOptions& options)
{
    return buildFriendsSections(roster.snapshot(), roster.newJoinedSnapshot(), roster.assistantRecord(), options);
}

std::vector<FriendInfo*> searchFriends(const std::vector<FriendInfo*>& roster, std::string_view text)
{
    std::vector<FriendInfo*> results;
    for (FriendInfo* info : roster) {
        if (info->stranger)
            continue;
        // One condition covers both names, so a friend who matches on both is listed once.
        if (containsIgnoringAsciiCase(fixedText(info->showName), text) || containsIgnoringAsciiCase(fixedText(info->username), text))
            results.insert(results.begin(), info);
    }
    return results;
}

}
