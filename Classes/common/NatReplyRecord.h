// The answer to an outgoing call request: the object of "nfNatReply".
#pragma once

#include "Classes/common/FixedText.h"

#include <cstdint>

namespace murrex {

struct NatReplyRecord {
    char from[20];
    char channel[64];
    int32_t reason;   // P2PClearReason: 1 busy, 2 accepted, 3 refused, 4 peer offline, 10 out of credit
    int32_t waitTime; // seconds to wait for an offline peer (reason 4)
};

}
