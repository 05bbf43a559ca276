// Fuzz target for the services reply ("user/getcount_api.php"), read from
// the network by the More tab.
#include "Classes/profile/UserProfessionObj.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    murrex::UserProfessionXmlParser parser;
    auto obj = parser.xmlParser_(bytes);
    if (obj && obj->zorBit && obj->zorBit->empty())
        __builtin_trap();
    murrex::UserProfessionXmlParser::tenfoldWhole(bytes);
    return 0;
}
