// The two indexes of the friend roster: every record by user name, and the
// user names in the order they entered. FriendList guards both with its
// lock; nothing else holds a FriendsManager.
#pragma once

#include "Classes/common/FriendInfo.h"

#include <string>
#include <unordered_map>
#include <vector>

namespace murrex {

struct FriendsManager {
    std::unordered_map<std::string, FriendInfo*> infoList;
    std::vector<std::string> keyList;
};

}
