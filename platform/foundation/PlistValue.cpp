/*
 * Converts a stored property-list value to the type the reader asks for, whichever type it was
 * saved as. The converters try the exact accessors in turn and answer from the first that fits.
 * Empty values, dates, bytes, arrays and dictionaries fit none and give std::nullopt. Text is
 * trimmed first, and its numbers go through parseReal, except that toInteger tries a plain integer
 * parse before it.
 */
#include "platform/foundation/PlistValue.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace murrex::platform {

namespace {
std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// Copies the text because strtod needs a terminating NUL, which a string_view does not promise.
// Only a leading number is required, so "3.5pt" gives 3.5; "inf" and "nan" parse too, so callers
// that need a finite value must check.
std::optional<double> parseReal(std::string_view text)
{
    std::string s(trimmed(text));
    if (s.empty())
        return std::nullopt;
    char* end = nullptr;
    double v = std::strtod(s.c_str(), &end);
    if (end == s.c_str())
        return std::nullopt;
    return v;
}
}

PlistValue::Date PlistValue::Date::fromWallTime(WallTime t)
{
    return Date { std::chrono::duration_cast<std::chrono::microseconds>(t.time_since_epoch()).count() };
}

WallTime PlistValue::Date::wallTime() const
{
    return WallTime(std::chrono::duration_cast<WallTime::duration>(std::chrono::microseconds(unixMicros)));
}

std::optional<std::string> PlistValue::toString() const
{
    if (auto* s = string())
        return *s;
    if (auto* i = integer())
        return std::to_string(*i);
    if (auto* b = boolean())
        return std::string(*b ? "1" : "0");
    if (auto* r = real()) {
        char buf[64];
        // Seventeen digits always read back exactly, so this is the fallback when no shorter form
        // does. 0.1 stops at precision 1 as "0.1" instead of 0.10000000000000001; a NaN equals
        // nothing and ends here.
        std::snprintf(buf, sizeof buf, "%.17g", *r);
        // The shortest form that reads back as the same number.
        for (int precision = 1; precision < 17; ++precision) {
            char shorter[64];
            std::snprintf(shorter, sizeof shorter, "%.*g", precision, *r);
            if (std::strtod(shorter, nullptr) == *r)
                return std::string(shorter);
        }
        return std::string(buf);
    }
    return std::nullopt;
}

std::optional<int64_t> PlistValue::toInteger() const
{
    if (auto* i = integer())
        return *i;
    if (auto* b = boolean())
        return *b ? 1 : 0;
    if (auto* r = real()) {
        // Casting a double outside the int64_t range is undefined, so the bound sits just inside
        // the limit of about 9.223e18.
        if (!std::isfinite(*r) || *r >= 9.2e18 || *r <= -9.2e18)
            return std::nullopt;
        return static_cast<int64_t>(*r);
    }
    if (auto* s = string()) {
        // Like a settings reader: leading digits count, a fraction is cut.
        std::string_view t = trimmed(*s);
        int64_t v = 0;
        // from_chars rejects a leading plus, so it is skipped. "12.7" stops at the point and gives
        // 12; ".5" fails here and becomes 0 through parseReal.
        auto [ptr, ec] = std::from_chars(t.data() + (t.starts_with('+') ? 1 : 0), t.data() + t.size(), v);
        if (ec == std::errc())
            return v;
        if (auto r = parseReal(t); r && std::isfinite(*r) && std::fabs(*r) < 9.2e18)
            return static_cast<int64_t>(*r);
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<double> PlistValue::toReal() const
{
    if (auto* r = real())
        return *r;
    if (auto* i = integer())
        return static_cast<double>(*i);
    if (auto* b = boolean())
        return *b ? 1.0 : 0.0;
    if (auto* s = string())
        return parseReal(*s);
    return std::nullopt;
}

std::optional<bool> PlistValue::toBool() const
{
    if (auto* b = boolean())
        return *b;
    if (auto* i = integer())
        return *i != 0;
    if (auto* r = real())
        return *r != 0.0;
    if (auto* s = string()) {
        std::string_view t = trimmed(*s);
        if (t.empty())
            return false;
        char c = t.front();
        if (c == 'Y' || c == 'y' || c == 'T' || c == 't')
            return true;
        // "10" is true and "0" false; text without a number, such as "no", is false rather than
        // std::nullopt.
        if (auto i = toInteger())
            return *i != 0;
        return false;
    }
    return std::nullopt;
}

// The pointer refers into this value's own map and lasts only while that entry does.
const PlistValue* PlistValue::find(const std::string& key) const
{
    auto* d = dictionary();
    if (!d)
        return nullptr;
    auto it = d->find(key);
    return it == d->end() ? nullptr : &it->second;
}

}
