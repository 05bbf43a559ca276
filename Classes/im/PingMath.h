// The arithmetic of the relay pings: the order of the VoIP list after a
// server ping, and the verdict of a pre-call ping.
#pragma once

#include "Classes/common/ServerInfo.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace murrex::im {

// Orders by ping.totalTime, ascending; an entry is exchanged only with a
// strictly smaller one.
void bubbleSortPingServer(std::vector<std::shared_ptr<ServerInfo>>& list);

struct CallPingVerdict {
    bool good { false };
    int32_t received { 0 }; // echoes that came back
    int32_t jumps { 0 };    // reply-time jumps above 0.2 s between neighbours
};

// replyTimes[i] and answered[i] for datagrams 0..9. On Wi-Fi threshold
// echoes suffice; otherwise all ten must come back; two jumps fail it.
CallPingVerdict judgeCallPing(const double (&replyTimes)[10], const bool (&answered)[10], bool wifi, int32_t threshold);

}
