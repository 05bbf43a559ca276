// One line of the free-SMS conversation list.
#pragma once

#include "Classes/common/FixedText.h"

#include <cstdint>

namespace murrex {

struct RecentSMS {
    char fromUser[255] {};  // the correspondent's telephone number
    uint32_t uid { 0 };
    char content[1024] {};  // body of the last message
    int32_t unread { 0 };
    char name[64] {};       // display name, filled by the SMS list; never stored
    uint64_t msgId { 0 };
    int64_t tick { 0 };     // when the line was last written
};

}
