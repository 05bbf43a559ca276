// Hardware model identifiers.
#include "core/core_files/MurrexCore/UIDeviceHardware.h"

#include "platform/foundation/DeviceInfo.h"

#include <charconv>

namespace murrex::core {

std::string UIDeviceHardware::platform() { return murrex::platform::DeviceInfo::current().machine(); }

std::optional<HardwareModelId> HardwareModelId::parse(std::string_view identifier)
{
    size_t digits = 0;
    while (digits < identifier.size() && !(identifier[digits] >= '0' && identifier[digits] <= '9'))
        ++digits;
    const auto comma = identifier.find(',', digits);
    if (digits == 0 || digits == identifier.size() || comma == std::string_view::npos)
        return std::nullopt;
    HardwareModelId id;
    id.family = std::string(identifier.substr(0, digits));
    const char* end = identifier.data() + identifier.size();
    auto major = std::from_chars(identifier.data() + digits, identifier.data() + comma, id.major);
    auto minor = std::from_chars(identifier.data() + comma + 1, end, id.minor);
    if (major.ec != std::errc() || major.ptr != identifier.data() + comma || minor.ec != std::errc() || minor.ptr != end)
        return std::nullopt;
    return id;
}

}
