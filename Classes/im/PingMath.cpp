/*
 * Sorts servers by their measured ping time and judges a ten-datagram ping by its echo count and
 * by how steady the reply times are.
 */
#include "Classes/im/PingMath.h"

#include <cmath>
#include <utility>

namespace murrex::im {

void bubbleSortPingServer(std::vector<std::shared_ptr<ServerInfo>>& list)
{
    for (size_t i = 0; i + 1 < list.size(); ++i) {
        for (size_t j = i + 1; j < list.size(); ++j) {
            if (list[i]->ping.totalTime > list[j]->ping.totalTime)
                std::swap(list[i], list[j]);
        }
    }
}

CallPingVerdict judgeCallPing(const double (&replyTimes)[10], const bool (&answered)[10], bool wifi, int32_t threshold)
{
    CallPingVerdict verdict;
    int previous = -1;
    for (int i = 0; i < 10; ++i) {
        if (!answered[i])
            continue;
        ++verdict.received;
        // Only directly neighbouring datagrams are compared: with 0, 1 and 3 answered, 0 and 1
        // form a pair, but the lost 2 leaves 3 without one.
        if (previous >= 0 && i == previous + 1 && std::fabs(replyTimes[i] - replyTimes[previous]) > 0.2)
            ++verdict.jumps;
        previous = i;
    }
    // Jumps are tested first, so two of them fail the ping even when all ten echoes came back.
    if (verdict.jumps >= 2)
        verdict.good = false;
    else if (wifi)
        verdict.good = verdict.received >= threshold;
    else
        verdict.good = verdict.received == 10;
    return verdict;
}

}
