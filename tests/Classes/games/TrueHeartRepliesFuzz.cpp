// Fuzz target for what the TrueHeart game reads from the service and the
// IM client: the start, level and balance replies, the match command's
// fields and a relayed game's hang-up message.
//
// Built against libFuzzer when its runtime is installed; CTest runs it for
// a bounded number of inputs from the seed corpus in tests/data/trueheart-fuzz.
#include "Classes/games/trueheart/TrueHeartTypes.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using namespace murrex;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string input(reinterpret_cast<const char*>(data), size);
    auto reply = readTrueHeartStartReply(input);
    if (reply.costs) {
        trueHeartNetTips("wifi", true, *reply.costs);
        trueHeartCostLine(*reply.costs);
        isYellowPrivilege(*reply.costs);
    }
    if (reply.offerCosts) {
        checkZorbetIsEnoght(1, reply.offerCosts);
        addFriendOfferAtEnd(60, reply.offerCosts, false);
    }
    readTrueHeartLevelReply(input);
    readTrueHeartBalanceReply(input);
    isTrueHeartHangUpMessage(input);
    std::vector<std::string> fields;
    size_t start = 0;
    for (size_t at; (at = input.find(':', start)) != std::string::npos; start = at + 1)
        fields.push_back(input.substr(start, at - start));
    fields.push_back(input.substr(start));
    trueHeartRoute(fields, "wifi");
    trueHeartRoute(fields, "3g");
    processOriginalLoc(input);
    getShowCity(input);
    wholeNumber(input);
    return 0;
}
