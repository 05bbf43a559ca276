// The messages of a chat backlog as the benchmarks store them: message `i`
// of it, to `own`, from the `peers` senders in turn, a second after the one
// before.
#pragma once

#include "Classes/common/FixedText.h"
#include "Classes/common/TalkMsg.h"

#include <cstdint>
#include <string>

namespace murrex::bench {

inline TalkMsg backlogMessage(int i, const char* own, int peers)
{
    TalkMsg msg {};
    setFixedText(msg.from, "139000" + std::to_string(10000 + i % peers));
    setFixedText(msg.to, own);
    setFixedText(msg.fromId, std::to_string(5000 + i % peers));
    setFixedText(msg.body, "message number " + std::to_string(i) + ", a line of chat of ordinary length");
    msg.msgId = 1'700'000'000'000ull + static_cast<uint64_t>(i);
    msg.tick = 1'700'000'000 + i;
    msg.type = TalkMsgTypeTalk;
    return msg;
}

}
