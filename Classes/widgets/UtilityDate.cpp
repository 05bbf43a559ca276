// Local calendar days from the system time zone; "now" from the process
// clock so tests can pin it.
#include "Classes/widgets/UtilityDate.h"

#include <ctime>

namespace murrex::UtilityDate {

namespace {

std::tm localParts(platform::WallTime t)
{
    const std::time_t secs = std::chrono::system_clock::to_time_t(t);
    std::tm parts {};
    localtime_r(&secs, &parts);
    return parts;
}

}

bool isSomeDay(std::optional<platform::WallTime> a, std::optional<platform::WallTime> b)
{
    if (!a || !b)
        return false;
    const std::tm x = localParts(*a);
    const std::tm y = localParts(*b);
    return x.tm_mday != y.tm_mday || x.tm_mon != y.tm_mon || x.tm_year != y.tm_year;
}

std::string dateTONSString(std::optional<platform::WallTime> date)
{
    const std::tm parts = localParts(date.value_or(platform::wallNow()));
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S", &parts);
    return buffer;
}

}
