// Fuzz target of the push reader: any bytes as a file the push carrier
// hands to the phone. A payload that reads must have its "aps" dictionary
// and read again from its own written form.
#include "platform/device/PushRegistration.h"
#include "platform/foundation/PropertyList.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace murrex::platform;
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (auto payload = PushRegistration::parsePush(bytes)) {
        if (!payload->find("aps") || !payload->find("aps")->dictionary())
            std::abort();
        (void)PushRegistration::alertOf(*payload);
        if (!PushRegistration::parsePush(propertyListXml(*payload)))
            std::abort();
    }
    return 0;
}
