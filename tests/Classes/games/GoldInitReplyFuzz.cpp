// Fuzz target for the gold room's reply reader: tip texts, time-out, host
// right and the queue's users scanned behind "</right>".
//
// Built against libFuzzer when its runtime is installed; CTest runs it for
// a bounded number of inputs from the seed corpus in tests/data/gold-init-fuzz.
#include "Classes/games/gold/GoldInitReply.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace murrex;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view input(reinterpret_cast<const char*>(data), size);
    GoldInitReply reply = readGoldInitReply(input);
    if (reply.users.size() > 4)
        std::abort();
    for (const auto& user : reply.users)
        if (user.name.size() > size || user.imgUrl.size() > size)
            std::abort();
    return 0;
}
