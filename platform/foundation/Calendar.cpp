/*
 * Turns moments into calendar parts and back through ICU, and builds the day arithmetic on those
 * two conversions. Moments cross to ICU as milliseconds since 1970. An empty zone id is resolved
 * to the process's local zone at each call, under a mutex, so a newly chosen zone takes effect at
 * once. Reading and building share one calendar per thread, so each use first sets or clears what
 * the previous one left in it.
 */
#include "platform/foundation/Calendar.h"

#include "platform/foundation/Log.h"

#include <unicode/calendar.h>
#include <unicode/gregocal.h>
#include <unicode/timezone.h>

#include <atomic>
#include <cmath>
#include <ctime>
#include <memory>
#include <mutex>
#include <tuple>

namespace murrex::platform {

namespace {
std::mutex g_zoneMutex;
// Guarded by g_zoneMutex. Empty means not looked up yet; localTimeZone() then stores the system's
// zone here, so a filled value does not tell whether the zone was chosen.
std::string g_zone;
// Whether setLocalTimeZone() chose the local zone: until it does, local
// is the system's zone, the C library's own.
std::atomic<bool> g_zoneChosen { false };

double toUDate(WallTime t)
{
    return static_cast<double>(std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count());
}

WallTime fromUDate(double ms)
{
    // Rounds towards the past, also before 1970: -0.5 ms becomes -1, where a plain cast would give
    // 0.
    return WallTime(std::chrono::duration_cast<WallTime::duration>(std::chrono::milliseconds(static_cast<int64_t>(std::floor(ms)))));
}

std::unique_ptr<icu::TimeZone> zoneFor(const std::string& id)
{
    std::string name = id.empty() ? localTimeZone() : id;
    // ICU answers an id it does not know with its unknown zone, which behaves like UTC, so a
    // caller that must refuse such ids checks isKnownTimeZone() first.
    return std::unique_ptr<icu::TimeZone>(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(name)));
}

// A Gregorian calendar in the zone, set to time; nullptr when ICU fails.
// Each thread keeps one for the zone it last read: making a calendar and
// loading its zone's rules costs far more than a reading, and lists read the
// date of every row. Callers use it at once and never hold it.
icu::Calendar* calendarAt(WallTime time, const std::string& timeZone)
{
    struct Kept {
        std::string zone;
        std::unique_ptr<icu::Calendar> calendar;
    };
    thread_local Kept kept;
    // Resolved before the comparison below, so a change of the local zone replaces the kept
    // calendar.
    std::string zone = timeZone.empty() ? localTimeZone() : timeZone;
    UErrorCode status = U_ZERO_ERROR;
    if (!kept.calendar || kept.zone != zone) {
        // The calendar takes ownership of the released zone. On failure the calendar kept earlier
        // stays as it was.
        auto made = std::make_unique<icu::GregorianCalendar>(zoneFor(zone).release(), status);
        if (U_FAILURE(status))
            return nullptr;
        kept = { std::move(zone), std::move(made) };
    }
    kept.calendar->setTime(toUDate(time), status);
    return U_SUCCESS(status) ? kept.calendar.get() : nullptr;
}

std::string systemZone()
{
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::detectHostTimeZone());
    icu::UnicodeString id;
    std::string out;
    if (zone)
        zone->getID(id).toUTF8String(out);
    return out.empty() || out == "Etc/Unknown" ? std::string("UTC") : out;
}
}

bool isKnownTimeZone(const std::string& id)
{
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(id)));
    // An unknown id does not come back as null, so the result has to be compared with the unknown
    // zone.
    return zone && *zone != icu::TimeZone::getUnknown();
}

bool setLocalTimeZone(const std::string& id)
{
    if (id.empty()) {
        std::lock_guard lock(g_zoneMutex);
        // Makes the next localTimeZone() detect the system's zone afresh.
        g_zone.clear();
        g_zoneChosen = false;
        return true;
    }
    if (!isKnownTimeZone(id)) {
        logWarning("calendar", "unknown time zone " + id);
        return false;
    }
    std::lock_guard lock(g_zoneMutex);
    g_zone = id;
    g_zoneChosen = true;
    return true;
}

std::string localTimeZone()
{
    std::lock_guard lock(g_zoneMutex);
    if (g_zone.empty())
        g_zone = systemZone();
    return g_zone;
}

DateComponents dateComponents(WallTime time, const std::string& timeZone)
{
    DateComponents parts;
    icu::Calendar* calendar = calendarAt(time, timeZone);
    // On failure the result is the default parts, 1970-01-01 00:00, which a caller cannot tell
    // from a real reading.
    if (!calendar)
        return parts;
    UErrorCode status = U_ZERO_ERROR;
    // The extended year runs on through 0 into negative numbers (1 BC is 0), so no era is needed
    // beside it.
    parts.year = calendar->get(UCAL_EXTENDED_YEAR, status);
    // ICU counts months from 0.
    parts.month = calendar->get(UCAL_MONTH, status) + 1;
    parts.day = calendar->get(UCAL_DATE, status);
    parts.hour = calendar->get(UCAL_HOUR_OF_DAY, status);
    parts.minute = calendar->get(UCAL_MINUTE, status);
    parts.second = calendar->get(UCAL_SECOND, status);
    parts.millisecond = calendar->get(UCAL_MILLISECOND, status);
    parts.weekday = calendar->get(UCAL_DAY_OF_WEEK, status);
    return parts;
}

std::optional<WallTime> dateFromComponents(const DateComponents& parts, const std::string& timeZone)
{
    // Without this check an unknown id would be computed as if it were UTC.
    if (!timeZone.empty() && !isKnownTimeZone(timeZone))
        return std::nullopt;
    icu::Calendar* calendar = calendarAt(WallTime(), timeZone);
    if (!calendar)
        return std::nullopt;
    // Drops the fields of the last reading, such as its weekday, which could otherwise compete
    // with the ones set below. The moment passed to calendarAt() therefore does not matter.
    calendar->clear();
    calendar->set(UCAL_EXTENDED_YEAR, parts.year);
    calendar->set(UCAL_MONTH, parts.month - 1);
    calendar->set(UCAL_DATE, parts.day);
    calendar->set(UCAL_HOUR_OF_DAY, parts.hour);
    calendar->set(UCAL_MINUTE, parts.minute);
    calendar->set(UCAL_SECOND, parts.second);
    calendar->set(UCAL_MILLISECOND, parts.millisecond);
    UErrorCode status = U_ZERO_ERROR;
    // The fields are resolved only here. The calendar is lenient by default, so day 32 of January
    // becomes 1 February.
    double ms = calendar->getTime(status);
    if (U_FAILURE(status))
        return std::nullopt;
    return fromUDate(ms);
}

WallTime startOfDay(WallTime time, const std::string& timeZone)
{
    DateComponents parts = dateComponents(time, timeZone);
    parts.hour = parts.minute = parts.second = parts.millisecond = 0;
    // If midnight cannot be computed, for example in an unknown zone, the moment comes back
    // unchanged.
    return dateFromComponents(parts, timeZone).value_or(time);
}

int daysBetween(WallTime from, WallTime to, const std::string& timeZone)
{
    // Count whole days between the local dates: days are not always 24
    // hours long where clocks change.
    auto civilDay = [&](WallTime t) {
        DateComponents p = dateComponents(t, timeZone);
        // Days from 1970-01-01 of a proleptic Gregorian date.
        int y = p.year - (p.month <= 2 ? 1 : 0);
        // Integer division rounds towards zero, so negative years are shifted first: year -1 gives
        // era -1 and yoe 399.
        int era = (y >= 0 ? y : y - 399) / 400;
        int yoe = y - era * 400;
        // Counts months from March (0) to February (11), which puts the leap day at the end of the
        // year.
        int mp = (p.month + 9) % 12;
        // Gives the day within that year, from 0: 1 April has mp 1, so 155 / 5 + 1 - 1 = 31, the
        // length of March.
        int doy = (153 * mp + 2) / 5 + p.day - 1;
        int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
        return static_cast<int64_t>(era) * 146097 + doe - 719468;
    };
    return static_cast<int>(civilDay(to) - civilDay(from));
}

bool sameLocalDay(WallTime a, WallTime b)
{
    // The C library does not know a zone set through setLocalTimeZone(), so the parts must come
    // from ICU then.
    if (g_zoneChosen) {
        const DateComponents x = dateComponents(a);
        const DateComponents y = dateComponents(b);
        return x.year == y.year && x.month == y.month && x.day == y.day;
    }
    auto localDay = [](WallTime t) {
        const std::time_t seconds = std::chrono::system_clock::to_time_t(std::chrono::floor<std::chrono::seconds>(t));
        std::tm parts {};
        localtime_r(&seconds, &parts);
        return std::tuple(parts.tm_year, parts.tm_yday);
    };
    return localDay(a) == localDay(b);
}

int utcOffsetSeconds(WallTime time, const std::string& timeZone)
{
    auto zone = zoneFor(timeZone);
    int32_t raw = 0, dst = 0;
    UErrorCode status = U_ZERO_ERROR;
    // The false says that the time is UTC, not local. Both offsets are in milliseconds: New York
    // in summer has -18000000 and 3600000, together -14400 seconds.
    zone->getOffset(toUDate(time), false, raw, dst, status);
    return U_SUCCESS(status) ? (raw + dst) / 1000 : 0;
}

}
