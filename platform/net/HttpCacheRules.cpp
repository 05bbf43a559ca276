/*
 * Decides from header fields alone whether a response is stored, reused or asked for again; it
 * holds no state and reads no clock, the time being passed in. The helpers split fields into
 * directives and seconds, from which freshnessLifetime and currentAge get the two numbers that
 * isFreshFor compares. When a copy is stale, conditionalFields gives the fields for the new
 * request, and refreshedBy304 turns a 304 answer into the next stored state. Dates are read
 * through libcurl, so without it they count as unreadable.
 */
#include "platform/net/HttpCacheRules.h"

#include "platform/net/CurlLibrary.h"

#include <algorithm>
#include <cctype>
#include <limits>
#include <map>

namespace murrex::platform {

namespace {

bool sameName(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// Every value of the fields of that name, in order.
std::vector<std::string_view> valuesOf(const HttpHeaders& headers, std::string_view name)
{
    std::vector<std::string_view> values;
    for (const auto& [key, value] : headers)
        if (sameName(key, name))
            values.push_back(value);
    return values;
}

// The view, like those of valuesOf, points into the headers, which must outlive it.
std::optional<std::string_view> firstValue(const HttpHeaders& headers, std::string_view name)
{
    for (const auto& [key, value] : headers)
        if (sameName(key, name))
            return std::string_view(value);
    return std::nullopt;
}

// The directives of every Cache-Control (or Pragma) field: lower-case
// names, values without their quotes ("" for none). The first of a name
// counts.
std::map<std::string, std::string> directives(const HttpHeaders& headers, std::string_view field)
{
    std::map<std::string, std::string> found;
    for (std::string_view text : valuesOf(headers, field)) {
        size_t at = 0;
        while (at <= text.size()) {
            // A comma inside a quoted value does not end the directive.
            size_t end = at;
            // With private="a,b", max-age=60 the first comma is skipped, giving private with the
            // value a,b and max-age with 60. An unclosed quote takes the rest of the field.
            bool quoted = false;
            while (end < text.size() && (quoted || text[end] != ',')) {
                if (text[end] == '"')
                    quoted = !quoted;
                ++end;
            }
            std::string_view part = trimmed(text.substr(at, end - at));
            // Steps over the comma; at the end of the text this passes its size and ends the loop.
            at = end + 1;
            if (part.empty())
                continue;
            size_t equals = part.find('=');
            std::string name(trimmed(part.substr(0, equals)));
            std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return char(std::tolower(c)); });
            std::string value;
            if (equals != std::string_view::npos) {
                std::string_view raw = trimmed(part.substr(equals + 1));
                if (raw.size() >= 2 && raw.front() == '"' && raw.back() == '"')
                    raw = raw.substr(1, raw.size() - 2);
                value = raw;
            }
            // emplace leaves an existing entry alone, which is what makes the first of a name
            // count, also across repeated fields.
            found.emplace(std::move(name), std::move(value));
        }
    }
    return found;
}

// A delta-seconds value; an unreadable one is 0 (the response counts as
// stale, as it should when its lifetime cannot be read).
int64_t deltaSeconds(const std::string& text)
{
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return 0;
    // At most ten digits reach stoll, so it cannot overflow: 9999999999 fits 64 bits and is then
    // capped at 2147483647.
    if (text.size() > 10)
        return std::numeric_limits<int32_t>::max();
    return std::min<int64_t>(std::stoll(text), std::numeric_limits<int32_t>::max());
}

}

std::optional<int64_t> parseHttpDate(std::string_view text)
{
    // The copy gives libcurl the terminated string it needs, as a view may end in the middle of a
    // longer text.
    std::string date(trimmed(text));
    if (date.empty() || date.size() > 64)
        return std::nullopt;
    const CurlLibrary* curl = curlLibrary();
    if (!curl)
        return std::nullopt;
    time_t parsed = curl->getdate(date.c_str(), nullptr);
    // libcurl answers -1 for a text it cannot read as a date.
    if (parsed == -1)
        return std::nullopt;
    return int64_t(parsed);
}

// Repeated fields are all kept, in their order and with their names as received.
HttpHeaders cacheFields(const HttpHeaders& headers)
{
    static constexpr std::string_view kept[] = { "Cache-Control", "Expires", "Date", "Age", "ETag", "Last-Modified", "Pragma" };
    HttpHeaders fields;
    for (const auto& [name, value] : headers)
        if (std::any_of(std::begin(kept), std::end(kept), [&](std::string_view k) { return sameName(name, k); }))
            fields.emplace_back(name, value);
    return fields;
}

bool mayStoreResponse(const HttpHeaders& requestHeaders, int status, const HttpHeaders& responseHeaders)
{
    return status == 200 && !directives(requestHeaders, "Cache-Control").count("no-store")
        && !directives(responseHeaders, "Cache-Control").count("no-store");
}

int64_t freshnessLifetime(const CachedResponseFields& stored)
{
    // A max-age settles the lifetime even when its value is unreadable, which gives 0; Expires is
    // then not looked at.
    auto control = directives(stored.headers, "Cache-Control");
    if (auto maxAge = control.find("max-age"); maxAge != control.end())
        return deltaSeconds(maxAge->second);
    auto expires = firstValue(stored.headers, "Expires");
    if (!expires)
        return 0;
    // An Expires that does not read as a date ("0", say) is in the past.
    auto when = parseHttpDate(*expires);
    if (!when)
        return 0;
    auto dateField = firstValue(stored.headers, "Date");
    std::optional<int64_t> date = dateField ? parseHttpDate(*dateField) : std::nullopt;
    // Measures by the server's own clock when it sent a Date: Expires 08:59:37 less Date 08:49:37
    // is 600 seconds, however wrong the client's clock is. Without a readable Date the time of
    // receipt stands in, and an Expires before it gives 0.
    return std::max<int64_t>(0, *when - date.value_or(stored.receivedAt));
}

// Takes the larger of two estimates of the age on arrival and adds the time kept here. Received at
// 1000 with Date 990 and Age 30, the response is max(10, 30) + 60 = 90 seconds old at 1060.
// Negative differences count as 0, so a clock set back never makes the age negative.
int64_t currentAge(const CachedResponseFields& stored, int64_t now)
{
    auto dateField = firstValue(stored.headers, "Date");
    std::optional<int64_t> date = dateField ? parseHttpDate(*dateField) : std::nullopt;
    int64_t apparentAge = std::max<int64_t>(0, stored.receivedAt - date.value_or(stored.receivedAt));
    auto ageField = firstValue(stored.headers, "Age");
    int64_t ageValue = ageField ? deltaSeconds(std::string(trimmed(*ageField))) : 0;
    int64_t resident = std::max<int64_t>(0, now - stored.receivedAt);
    return std::max(apparentAge, ageValue) + resident;
}

bool isFreshFor(const HttpHeaders& requestHeaders, const CachedResponseFields& stored, int64_t now)
{
    auto asked = directives(requestHeaders, "Cache-Control");
    if (asked.count("no-cache") || asked.count("no-store"))
        return false;
    if (valuesOf(requestHeaders, "Cache-Control").empty() && directives(requestHeaders, "Pragma").count("no-cache"))
        return false;
    auto kept = directives(stored.headers, "Cache-Control");
    // mayStoreResponse bars no-store at first, but a later 304 can bring it into the kept fields
    // through refreshedBy304.
    if (kept.count("no-cache") || kept.count("no-store"))
        return false;
    int64_t age = currentAge(stored, now);
    // An age equal to the request's limit still passes, while the lifetime below must be strictly
    // greater than the age, so a lifetime of 0 is never fresh.
    if (auto maxAge = asked.find("max-age"); maxAge != asked.end() && age > deltaSeconds(maxAge->second))
        return false;
    return age < freshnessLifetime(stored);
}

HttpHeaders conditionalFields(const CachedResponseFields& stored)
{
    HttpHeaders fields;
    // The tag goes back as received, quotes and any W/ prefix included, since the server compares
    // it with its own.
    if (auto tag = firstValue(stored.headers, "ETag"); tag && !trimmed(*tag).empty())
        fields.emplace_back("If-None-Match", std::string(trimmed(*tag)));
    // The date is parsed only to leave out an unreadable one; the server gets its own text back,
    // not a reformatted date.
    if (auto modified = firstValue(stored.headers, "Last-Modified"); modified && parseHttpDate(*modified))
        fields.emplace_back("If-Modified-Since", std::string(trimmed(*modified)));
    return fields;
}

// Builds a new value and leaves the stored one as it was. If the 304 brings only a Cache-Control,
// the old ETag and Last-Modified stay and the old Cache-Control goes, so the next
// conditionalFields still has its validators.
CachedResponseFields refreshedBy304(const CachedResponseFields& stored, const HttpHeaders& notModifiedHeaders, int64_t now)
{
    CachedResponseFields refreshed { {}, now };
    HttpHeaders update = cacheFields(notModifiedHeaders);
    // The kept Date and Age told the old response's time: the 304's own
    // (or none, counting from now) replace them.
    for (const auto& field : stored.headers)
        if (!sameName(field.first, "Date") && !sameName(field.first, "Age")
            && std::none_of(update.begin(), update.end(), [&](const auto& u) { return sameName(u.first, field.first); }))
            refreshed.headers.push_back(field);
    refreshed.headers.insert(refreshed.headers.end(), update.begin(), update.end());
    return refreshed;
}

}
