// A friend request from another account.
#pragma once

#include "Classes/common/FixedText.h"

#include <cstdint>

namespace murrex {

// The id under which all requests appear as one line among the conversations.
inline constexpr const char* kNewFriendsLineId = "1001";

struct NewFriend {
    char userName[20] {};  // the requesting account
    char nickName[255] {};
    int32_t uid { 0 };
    int32_t status { 0 };  // 1 or 2 from the notice; 0 once the user answered
    int64_t tick { 0 };
};

}
