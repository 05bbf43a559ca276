// The member badges of one user as the service reports them.
#pragma once

#include "Classes/common/FixedText.h"

#include <cstdint>

namespace murrex {

struct FriendAddValueServices {
    char userName[32] {};
    char memberRed[32] {};
    char memberBlue[32] {};
    char photo[32] {};
    int64_t memberYellow { 0 };
    int64_t vip { 0 };
};

}
