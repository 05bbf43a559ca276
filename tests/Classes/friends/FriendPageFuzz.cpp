// Fuzz target for the friend page's reader of outside bytes: the IM
// service's new-friend notice (the album and received-gifts replies are
// read by the web-API client, fuzzed as WebApiListsFuzz).
//
// Built against libFuzzer when its runtime is installed; CTest runs it for
// a bounded number of inputs from the seed corpus in tests/data/friends-page-fuzz.
#include "Classes/friends/NewFriendNotice.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

using namespace murrex;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (auto notice = parseNewFriendNotice(bytes)) {
        if (!notice->reloadRoster && (notice->userName.empty() || notice->userName.size() >= 20))
            __builtin_trap();
    }
    return 0;
}
