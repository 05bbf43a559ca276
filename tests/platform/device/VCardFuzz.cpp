// Fuzz target of the vCard reader: any bytes as an address-book file. A
// card read back must write and read again to the same people.
#include "platform/device/VCard.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace murrex::platform;
    auto first = readVCards(std::string_view(reinterpret_cast<const char*>(data), size));
    auto second = readVCards(writeVCards(first.people));
    if (second.people.size() != first.people.size())
        std::abort();
    return 0;
}
