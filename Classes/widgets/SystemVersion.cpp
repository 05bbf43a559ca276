// Reads the platform's version text the way the screens always have: as a
// floating-point number, so "7.0" and "8.1" count as 7 or later.
#include "Classes/widgets/SystemVersion.h"

#include "platform/foundation/DeviceInfo.h"

#include <cstdlib>

namespace murrex {

double systemVersionNumber()
{
    return std::strtod(platform::DeviceInfo::current().systemVersion().c_str(), nullptr);
}

}
