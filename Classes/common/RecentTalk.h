// One line of the conversation list: the peer, the last message, its time
// and the unread count. One-to-one lines come from the main database, group
// lines (type 4, empty fromUser, uid = group id) from the group database.
#pragma once

#include "Classes/common/FixedText.h"

#include <cstdint>

namespace murrex {

struct FriendInfo;

struct RecentTalk {
    char fromUser[255] {};   // the peer account
    char content[1024] {};   // body of the last message
    uint32_t uid { 0 };      // sender id of the last message; a group line's group id
    uint64_t msgId { 0 };
    int64_t tick { 0 };
    int64_t type { 0 };      // 0 one-to-one, 4 a group line
    FriendInfo* friendInfo { nullptr }; // set by the conversation list; not owned
    int32_t sceneId { 0 };
    int32_t unread { 0 };
    int32_t totalTime { 0 };     // traceless times of the last message
    int32_t remainingTime { 0 };
};

}
