// The rows of the friend list: the assistant's section (under the index's
// search key), the friends who joined during the run ("&"), then "A" to "Z"
// and "#" by the initial of each friend's display name, and the live
// search over display names and user names.
//
// A FriendsSections value is built whole (on any thread) from a snapshot
// of the roster and then handed to the screen, which swaps it in on the
// main thread: the table never reads a list that is being rebuilt.
#pragma once

#include "Classes/common/FriendInfo.h"

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace murrex {

class FriendList;

// The index entry shown as a magnifier.
inline constexpr const char* kIndexSearchKey = "{search}";
inline constexpr const char* kNewJoinedKey = "&";

struct FriendsSections {
    std::vector<std::string> keys;
    std::map<std::string, std::vector<FriendInfo*>> contents;

    const std::vector<FriendInfo*>& rows(const std::string& key) const;
    // Non-empty sections count for headers; every key stays in the index.
    int rowCount(int section) const;
    FriendInfo* row(int section, int index) const;
};

struct FriendsSectionOptions {
    bool showWaiter { true };
    // Picking mode leaves some users out of the sections (not of searches).
    std::function<bool(const FriendInfo&)> leaveOut;
};

// "A".."Z" for a name starting with a letter or a Chinese character with
// that pinyin initial; "#" for anything else; "" for an empty name.
std::string friendSectionKey(std::string_view showName);

FriendsSections buildFriendsSections(const std::vector<FriendInfo*>& roster, const std::vector<FriendInfo*>& newJoined,
    FriendInfo* assistant, const FriendsSectionOptions& options);
FriendsSections buildFriendsSections(FriendList& roster, const FriendsSectionOptions& options);

// Friends (never strangers) whose showName, else username, contains text,
// ignoring ASCII case; newest roster entries first.
std::vector<FriendInfo*> searchFriends(const std::vector<FriendInfo*>& roster, std::string_view text);

}
