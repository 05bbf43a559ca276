// The device's hardware model identifier ("iPhone5,1"), which the engine's
// device checks compare by family, then by the numbers around the comma.
#pragma once

#include <compare>
#include <optional>
#include <string>
#include <string_view>

namespace murrex::core {

class UIDeviceHardware {
public:
    // The machine name of this device.
    static std::string platform();
    // A display name for an identifier ("iPhone3,1" is "iPhone 4"); one the
    // table does not know is answered unchanged.
    static std::string platformString(std::string_view identifier);
    static std::string platformString() { return platformString(platform()); }
};

// A parsed identifier: family "iPhone", major 5, minor 1.
struct HardwareModelId {
    std::string family;
    int major = 0;
    int minor = 0;

    static std::optional<HardwareModelId> parse(std::string_view identifier);
    auto operator<=>(const HardwareModelId&) const = default;
};

}
