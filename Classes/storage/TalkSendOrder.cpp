/*
 * Finds an arriving message's place by scanning the conversation from its start for the first
 * message that passes every test of sentAfter.
 */
#include "Classes/storage/TalkSendOrder.h"

#include "Classes/common/FixedText.h"

#include <algorithm>

namespace murrex {

int64_t earliestLaterTick(const TalkMsg& arriving)
{
    // Raising the tick first keeps the subtraction from overflowing near INT64_MIN; a tick of 1000
    // gives 400.
    return std::max(arriving.tick, INT64_MIN + kSendOrderWindowSeconds) - kSendOrderWindowSeconds;
}

bool sentAfter(const TalkMsg& stored, const TalkMsg& arriving)
{
    // An equal id does not count as later, and the window's edge is included: for tick 1000, a
    // stored 400 passes and 399 does not.
    return stored.msgId > arriving.msgId && !fixedText(stored.body).starts_with(kSystemTipBodyPrefix) && stored.tick >= earliestLaterTick(arriving) && stored.type == arriving.type
        && fixedText(stored.from) == fixedText(arriving.from) && fixedText(stored.to) == fixedText(arriving.to);
}

size_t sendOrderPosition(std::span<const TalkMsg> conversation, const TalkMsg& arriving)
{
    for (size_t i = 0; i < conversation.size(); ++i)
        if (sentAfter(conversation[i], arriving))
            return i;
    // Also the result for an empty conversation, so the index may be one past the last message.
    return conversation.size();
}

}
