/*
 * Hands out the build's MURREX_VERSION as one string, built on first use.
 */
#include "Classes/common/AppVersion.h"

namespace murrex {

const std::string& appVersion()
{
    static const std::string version = MURREX_VERSION;
    return version;
}

}
