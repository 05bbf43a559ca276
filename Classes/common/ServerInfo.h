// An IM or VoIP server from the distributor's list, with its ping
// measurements.
#pragma once

#include "Classes/common/FixedText.h"

#include <cstdint>
#include <string>
#include <vector>

namespace murrex {

struct PingData {
    double replyTime[5] {}; // seconds from send to echo, one per pass
    double totalTime { 0 }; // sum of the five; the sort key
    double sentAt[5] {};    // Unix time (fractional) each pass was sent
};

struct ServerInfo {
    char host[64] {};                  // dotted IPv4 text or a host name
    int16_t port { 0 };                // VoIP: the relay's TCP port (pings go to port + 1); IM: 0
    std::vector<std::string> udpPorts; // IM: UDP ports, decimal texts; the first is used
    std::vector<std::string> tcpPorts; // IM: TCP ports, decimal texts; the first is used
    int32_t type { 0 };                // 0: preferred, goes to the front of a list
    PingData ping;
};

}
