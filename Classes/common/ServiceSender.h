// The account the service sends its own commands and notices from (a
// TrueHeart match, a system tip): "10000" unless the service configuration
// names another ("im.systemSender"). The stand-in service reads the same
// setting, so both ends agree.
#pragma once

#include "Classes/common/ServiceConfig.h"

#include <string>
#include <string_view>

namespace murrex {

inline constexpr std::string_view kServiceSystemSenderKey = "im.systemSender";
inline constexpr std::string_view kServiceSystemSenderDefault = "10000";

inline std::string serviceSystemSender() { return serviceConfigString(kServiceSystemSenderKey, kServiceSystemSenderDefault); }

inline bool isServiceSystemSender(std::string_view account)
{
    return !account.empty() && account == serviceSystemSender();
}

}
