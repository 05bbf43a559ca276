// Relative time and balance texts.
#include "Classes/webapi/TimeText.h"

#include "platform/foundation/Calendar.h"
#include "platform/foundation/Clock.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace murrex {

namespace {

// Calendar fields in local time, filled by localTime. No seconds are kept, as the texts below go
// down to minutes at most.
struct LocalTime {
    int year, month, day, hour, minute;
};

platform::WallTime wall(int64_t unix)
{
    return platform::WallTime(std::chrono::seconds(unix));
}

LocalTime localTime(int64_t unix)
{
    platform::DateComponents parts = platform::dateComponents(wall(unix));
    return { parts.year, parts.month, parts.day, parts.hour, parts.minute };
}

// Sends all four numbers to snprintf whatever the pattern uses; surplus arguments are ignored, so
// a two-number pattern works with c and d left at 0. A pattern may take at most four ints. Text
// beyond 63 bytes would be cut off.
std::string format(const char* pattern, int a, int b, int c = 0, int d = 0)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, pattern, a, b, c, d);
    return buffer;
}

}

int calendarDaysBetween(int64_t a, int64_t b)
{
    return platform::daysBetween(wall(a), wall(b));
}

std::string friendActivityTimeText(int64_t time, int64_t now)
{
    // Counts calendar dates, not spans of 24 hours: 23:50 seen at 00:10 the next day gives 1 and
    // reads "昨天 23:50", though only 20 minutes have passed.
    int d = calendarDaysBetween(time, now);
    LocalTime t = localTime(time);
    switch (d) {
    case 0:
        return format("今天 %02d:%02d", t.hour, t.minute);
    case 1:
        return format("昨天 %02d:%02d", t.hour, t.minute);
    case 2:
        return format("前天 %02d:%02d", t.hour, t.minute);
    default:
        // Days 3 to 6 show the date, and from 7 on the fixed text replaces it. A time on a later
        // date than now gives a negative d, which also lands here and shows its date.
        if (d >= 7)
            return "一周前";
        return format("%d-%d %02d:%02d", t.month, t.day, t.hour, t.minute);
    }
}

std::string conversationTimeText(int64_t time, int64_t now)
{
    int d = calendarDaysBetween(time, now);
    LocalTime t = localTime(time);
    switch (d) {
    case 0:
        return format("今天 %02d:%02d", t.hour, t.minute);
    case 1:
        return format("昨天 %02d:%02d", t.hour, t.minute);
    case 2:
        return format("前天 %02d:%02d", t.hour, t.minute);
    default:
        // Unlike friendActivityTimeText there is no limit of a week, so older times keep showing
        // month, day and time, without a year.
        return format("%d-%d %02d:%02d", t.month, t.day, t.hour, t.minute);
    }
}

std::string callRecordTimeText(int64_t time, int64_t now)
{
    int d = calendarDaysBetween(time, now);
    LocalTime t = localTime(time);
    switch (d) {
    case 0:
        return format("%02d:%02d", t.hour, t.minute);
    case 1:
        return "昨天";
    case 2:
        return "前天";
    default:
        return format("%d-%d", t.month, t.day);
    }
}

std::string friendActivityTimeText(int64_t time) { return friendActivityTimeText(time, platform::unixSeconds()); }
std::string conversationTimeText(int64_t time) { return conversationTimeText(time, platform::unixSeconds()); }
std::string callRecordTimeText(int64_t time) { return callRecordTimeText(time, platform::unixSeconds()); }

std::optional<std::string> balanceText(std::string_view value, int type)
{
    // The value in hundredths, in single precision as the balance page has
    // always computed it.
    float x = std::strtof(std::string(value).c_str(), nullptr) * 100.0f;
    int m = static_cast<int>(x / 10.0f);
    char buffer[64];
    switch (type) {
    case 1:
        if (x <= 0)
            return "0分钟";
        if (m > 0 && x < 60)
            std::snprintf(buffer, sizeof buffer, "%d分钟", m);
        else
            std::snprintf(buffer, sizeof buffer, "%d小时%d分钟", m / 60, m % 60);
        return buffer;
    case 2:
        // Floor comes first because "%.0f" rounds to nearest: "12.39" gives about 123.9 and must
        // read "123", not "124".
        std::snprintf(buffer, sizeof buffer, "%.0f", std::floor(x / 10.0f));
        return buffer;
    case 3:
        if (m <= 0)
            return "0条";
        std::snprintf(buffer, sizeof buffer, "%d条", m);
        return buffer;
    default:
        return std::nullopt;
    }
}

}
