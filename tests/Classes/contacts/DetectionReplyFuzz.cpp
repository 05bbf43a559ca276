// Fuzz target for the user-detection reply read from the network.
//
// Built against libFuzzer when its runtime is installed; CTest runs it for
// a bounded number of inputs from the seed corpus in tests/data/contacts-fuzz.
#include "Classes/contacts/FriendInfoXmlParser.h"
#include "platform/foundation/Log.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

using namespace murrex;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool quiet = [] {
        platform::setLogThreshold(platform::LogLevel::Error);
        return true;
    }();
    (void)quiet;
    FriendInfoXmlParser parser("13800000001", [](std::string_view hex) { return std::string(hex.substr(0, 11)); });
    parser.BSInitParser(std::string_view(reinterpret_cast<const char*>(data), size));
    for (const auto& record : parser.getAllServerArray()) {
        if (record->username[0] == 0)
            __builtin_trap();
    }
    return 0;
}
