// Dates as text, with patterns like "yyyy-MM-dd HH:mm:ss" or
// "yyyy年MM月dd日", in an explicit time zone.
//
// The zone is the process's local zone (see Calendar.h) unless one is
// given. A formatter is cheap to keep and may be used from several threads.
#pragma once

#include "platform/foundation/Clock.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace murrex::platform {

class DateFormatter {
public:
    // pattern: the usual date-pattern letters (yyyy, MM, dd, HH, hh, mm, ss,
    // SSS, EEE, a, Z ...). timeZone: an IANA id ("Asia/Shanghai", "UTC");
    // empty for the local zone. locale: names of months and weekdays.
    explicit DateFormatter(std::string pattern, std::string timeZone = {}, std::string locale = "zh_CN");
    ~DateFormatter();
    DateFormatter(DateFormatter&&) noexcept;
    DateFormatter& operator=(DateFormatter&&) noexcept;

    std::string format(WallTime time) const;
    // nullopt when the text does not fit the pattern.
    std::optional<WallTime> parse(std::string_view text) const;

    const std::string& pattern() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}
