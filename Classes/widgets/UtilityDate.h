// Calendar-day comparison and the standard date-time text.
#pragma once

#include "platform/foundation/Clock.h"

#include <optional>
#include <string>

namespace murrex::UtilityDate {

// True when both are dates on different local calendar days; false on the
// same day and when either is missing (callers pass "not a date" as none).
bool isSomeDay(std::optional<platform::WallTime> a, std::optional<platform::WallTime> b);
// "yyyy-MM-dd HH:mm:ss" in local time; now when no date is given.
std::string dateTONSString(std::optional<platform::WallTime> date = std::nullopt);

}
