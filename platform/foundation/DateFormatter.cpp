/*
 * Formats and parses dates with one ICU formatter per object, built on first use and rebuilt when
 * the zone it needs has changed. Both directions lock the mutex, fetch the formatter and pass
 * moments as milliseconds since 1970. When ICU cannot build it, formatting gives empty text and
 * parsing gives nullopt.
 */
#include "platform/foundation/DateFormatter.h"

#include "platform/foundation/Calendar.h"

#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <cmath>
#include <mutex>

namespace murrex::platform {

struct DateFormatter::Impl {
    std::string pattern;
    std::string zone; // empty: the local zone at each use
    std::string locale;
    // ICU formatters are not safe to share between threads.
    mutable std::mutex mutex;
    mutable std::unique_ptr<icu::SimpleDateFormat> format;
    mutable std::string formatZone;

    // Call with the mutex held, and keep it while using the result: a later call may replace the
    // formatter.
    icu::SimpleDateFormat* get() const
    {
        std::string wanted = zone.empty() ? localTimeZone() : zone;
        if (format && formatZone == wanted)
            return format.get();
        UErrorCode status = U_ZERO_ERROR;
        format = std::make_unique<icu::SimpleDateFormat>(icu::UnicodeString::fromUTF8(pattern), icu::Locale(locale.c_str()), status);
        if (U_FAILURE(status)) {
            // Leaves nothing half-built behind, so the next call tries again.
            format.reset();
            return nullptr;
        }
        // The formatter takes ownership of the zone. An unknown id is not reported; ICU's unknown
        // zone, which behaves like UTC, stands in.
        format->adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(wanted)));
        // Month 13 is refused when parsing, not rolled over as in dateFromComponents().
        format->setLenient(false);
        formatZone = wanted;
        return format.get();
    }
};

DateFormatter::DateFormatter(std::string pattern, std::string timeZone, std::string locale)
    : m_impl(std::make_unique<Impl>())
{
    m_impl->pattern = std::move(pattern);
    m_impl->zone = std::move(timeZone);
    m_impl->locale = std::move(locale);
}

// Defaulted here because Impl must be complete. A moved-from formatter has no Impl, so it may only
// be destroyed or assigned to.
DateFormatter::~DateFormatter() = default;
DateFormatter::DateFormatter(DateFormatter&&) noexcept = default;
DateFormatter& DateFormatter::operator=(DateFormatter&&) noexcept = default;

const std::string& DateFormatter::pattern() const { return m_impl->pattern; }

std::string DateFormatter::format(WallTime time) const
{
    std::lock_guard lock(m_impl->mutex);
    auto* f = m_impl->get();
    if (!f)
        return {};
    double ms = static_cast<double>(std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count());
    icu::UnicodeString out;
    f->format(ms, out);
    std::string text;
    out.toUTF8String(text);
    return text;
}

std::optional<WallTime> DateFormatter::parse(std::string_view text) const
{
    std::lock_guard lock(m_impl->mutex);
    auto* f = m_impl->get();
    if (!f)
        return std::nullopt;
    icu::UnicodeString input = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(std::min<size_t>(text.size(), INT32_MAX))));
    icu::ParsePosition position(0);
    // A failed parse still returns a number, so the position decides. With "yyyy-MM-dd",
    // "2024-01-05x" stops at 10 of 11 characters and is refused.
    double ms = f->parse(input, position);
    // The whole text must be a date, as a strict reader expects.
    if (position.getErrorIndex() >= 0 || position.getIndex() != input.length())
        return std::nullopt;
    return WallTime(std::chrono::duration_cast<WallTime::duration>(std::chrono::milliseconds(static_cast<int64_t>(std::floor(ms)))));
}

}
