// Hardware model identifiers.
#include "core/core_files/MurrexCore/UIDeviceHardware.h"

#include "platform/foundation/DeviceInfo.h"

#include <charconv>

namespace murrex::core {

// Reads the machine identifier, splits identifiers of the form family, number, comma, number into
// their parts, and maps those in a fixed table to readable names; none of these functions calls
// another.
std::string UIDeviceHardware::platform() { return murrex::platform::DeviceInfo::current().machine(); }

std::optional<HardwareModelId> HardwareModelId::parse(std::string_view identifier)
{
    // Ends as the index of the first digit, which is also the family's length: 6 for "iPhone3,1",
    // whose comma is then found at 7.
    size_t digits = 0;
    while (digits < identifier.size() && !(identifier[digits] >= '0' && identifier[digits] <= '9'))
        ++digits;
    const auto comma = identifier.find(',', digits);
    // An identifier without a comma, such as "i386", has no model here, though platformString can
    // still name it.
    if (digits == 0 || digits == identifier.size() || comma == std::string_view::npos)
        return std::nullopt;
    HardwareModelId id;
    id.family = std::string(identifier.substr(0, digits));
    const char* end = identifier.data() + identifier.size();
    auto major = std::from_chars(identifier.data() + digits, identifier.data() + comma, id.major);
    auto minor = std::from_chars(identifier.data() + comma + 1, end, id.minor);
    // from_chars stops at the first non-digit without an error, so the end pointers must be
    // checked too: "iPhone3,1b" parses minor 1 but is refused for the leftover "b".
    if (major.ec != std::errc() || major.ptr != identifier.data() + comma || minor.ec != std::errc() || minor.ptr != end)
        return std::nullopt;
    return id;
}

std::string UIDeviceHardware::platformString(std::string_view identifier)
{
    static constexpr std::pair<std::string_view, std::string_view> kNames[] = {
        { "iPhone1,1", "iPhone 1G" }, { "iPhone1,2", "iPhone 3G" }, { "iPhone2,1", "iPhone 3GS" }, { "iPhone3,1", "iPhone 4" },
        { "iPhone4,1", "iPhone 4S" }, { "iPod1,1", "iPod Touch 1G" }, { "iPod2,1", "iPod Touch 2G" }, { "iPod3,1", "iPod Touch 3G" },
        { "iPod4,1", "iPod Touch 4G" }, { "iPad1,1", "iPad" }, { "i386", "iPhone Simulator" }, { "x86_64", "iPhone Simulator" },
    };
    for (const auto& [id, name] : kNames) {
        if (id == identifier)
            return std::string(name);
    }
    // An identifier that matches no entry exactly comes back unchanged.
    return std::string(identifier);
}

}
