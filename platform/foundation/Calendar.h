// Calendar arithmetic in an explicit time zone: the parts of a date, the
// start of a local day, and how many local days lie between two moments
// (what "today", "yesterday" and "n days ago" labels need).
//
// The local zone is the system's ($TZ or /etc/localtime) until
// setLocalTimeZone() chooses another; tests set one explicitly.
#pragma once

#include "platform/foundation/Clock.h"

#include <optional>
#include <string>

namespace murrex::platform {

// Sets the zone that "local" means for the whole process; empty: the
// system's again. False (and no change) for an id the time-zone database
// does not know.
bool setLocalTimeZone(const std::string& id);
// The IANA id of the local zone.
std::string localTimeZone();
bool isKnownTimeZone(const std::string& id);

struct DateComponents {
    int year { 1970 };
    int month { 1 }; // 1-12
    int day { 1 }; // 1-31
    int hour { 0 };
    int minute { 0 };
    int second { 0 };
    int millisecond { 0 };
    int weekday { 5 }; // 1 = Sunday ... 7 = Saturday (read only)
};

// The parts of a moment in a zone (empty: local).
DateComponents dateComponents(WallTime time, const std::string& timeZone = {});
// The moment of the given parts (weekday ignored). Out-of-range parts roll
// over (month 13 is January of the next year). nullopt for an unknown zone.
std::optional<WallTime> dateFromComponents(const DateComponents& parts, const std::string& timeZone = {});
// Midnight at the start of the local day holding time.
WallTime startOfDay(WallTime time, const std::string& timeZone = {});
// Local calendar days from `from` to `to`: 1 when `to` is on the next local
// day, however few hours apart; negative when `to` is earlier.
int daysBetween(WallTime from, WallTime to, const std::string& timeZone = {});
// Whether both moments fall on one local calendar day. In the system's
// zone it is answered by the C library alone, without a calendar (a start
// asks it, and a calendar brings its data and rules into memory).
bool sameLocalDay(WallTime a, WallTime b);
// The zone's offset from UTC at that moment, in seconds.
int utcOffsetSeconds(WallTime time, const std::string& timeZone = {});

}
