// The HTTP caching rules of the URL cache, on tables of header fields:
// freshness by max-age and by Expires less Date, the age a kept copy has
// (its Date, its Age field, its time in the cache), what a request's own
// directives ask, what may be kept, the validators of a new asking and the
// refresh by a 304.
#include "platform/net/HttpCacheRules.h"

#include <gtest/gtest.h>

namespace murrex::platform {
namespace {

// The arrival time of the copies in these tests. The header dates used below lie 60 seconds before
// it, at it, or 600 seconds after it.
constexpr int64_t kReceived = 1'700'000'000; // Tue, 14 Nov 2023 22:13:20 GMT

// One instant in the fixed-length form, the older form with a two-digit year (94 read as 1994) and
// the C asctime form, whose day is padded with a space. Spaces around a date are skipped, and a
// text that is no date gives no value instead of a zero time.
TEST(HttpCacheRules, HttpDatesInTheirThreeForms)
{
    EXPECT_EQ(parseHttpDate("Sun, 06 Nov 1994 08:49:37 GMT"), 784111777);
    EXPECT_EQ(parseHttpDate("Sunday, 06-Nov-94 08:49:37 GMT"), 784111777);
    EXPECT_EQ(parseHttpDate("Sun Nov  6 08:49:37 1994"), 784111777);
    EXPECT_EQ(parseHttpDate(" Tue, 14 Nov 2023 22:13:20 GMT "), kReceived);
    for (const char* bad : { "", "tomorrow", "Sun, 99 Foo 1994 08:49:37 GMT" })
        EXPECT_FALSE(parseHttpDate(bad)) << bad;
}

TEST(HttpCacheRules, WhenAKeptCopyAnswersWithoutTheNetwork)
{
    const std::string received = "Tue, 14 Nov 2023 22:13:20 GMT";
    const std::string tenMinutesOn = "Tue, 14 Nov 2023 22:23:20 GMT";
    const std::string aMinuteBefore = "Tue, 14 Nov 2023 22:12:20 GMT";
    struct Case {
        const char* what;
        HttpHeaders kept;
        HttpHeaders request;
        // Added to the arrival time to make the present of the case. A negative value stands for a
        // clock set back since the copy came.
        int64_t later; // seconds since the copy came
        bool fresh;
    } cases[] = {
        { "max-age, within it", { { "Cache-Control", "max-age=600" } }, {}, 599, true },
        { "max-age, at its end", { { "Cache-Control", "max-age=600" } }, {}, 600, false },
        { "max-age among other directives, any case", { { "cache-control", "private, MAX-AGE=\"600\"" } }, {}, 10, true },
        { "max-age=0", { { "Cache-Control", "max-age=0" } }, {}, 0, false },
        { "an unreadable max-age is stale", { { "Cache-Control", "max-age=soon" } }, {}, 0, false },
        { "max-age wins over Expires", { { "Cache-Control", "max-age=5" }, { "Expires", tenMinutesOn }, { "Date", received } }, {}, 10, false },
        { "Expires less Date", { { "Expires", tenMinutesOn }, { "Date", received } }, {}, 599, true },
        { "Expires passed", { { "Expires", tenMinutesOn }, { "Date", received } }, {}, 601, false },
        { "Expires without Date counts from the arrival", { { "Expires", tenMinutesOn } }, {}, 300, true },
        { "an Expires of 0 is in the past", { { "Expires", "0" }, { "Date", received } }, {}, 0, false },
        { "no lifetime: asked again", { { "Last-Modified", aMinuteBefore }, { "ETag", "\"v1\"" } }, {}, 0, false },
        { "nothing at all", {}, {}, 0, false },
        { "no-cache, whatever its age", { { "Cache-Control", "no-cache, max-age=600" } }, {}, 0, false },
        { "no-cache naming fields is no-cache", { { "Cache-Control", "max-age=600, no-cache=\"Set-Cookie, X-A\"" } }, {}, 0, false },
        { "an Age field adds to the age", { { "Cache-Control", "max-age=600" }, { "Age", "590" } }, {}, 20, false },
        { "a Date long before the arrival adds to the age", { { "Cache-Control", "max-age=120" }, { "Date", aMinuteBefore } }, {}, 61, false },
        { "a Date after the arrival adds nothing", { { "Cache-Control", "max-age=120" }, { "Date", tenMinutesOn } }, {}, 100, true },
        { "the request's no-cache", { { "Cache-Control", "max-age=600" } }, { { "Cache-Control", "no-cache" } }, 0, false },
        { "the request's Pragma", { { "Cache-Control", "max-age=600" } }, { { "Pragma", "no-cache" } }, 0, false },
        { "Pragma yields to the request's Cache-Control", { { "Cache-Control", "max-age=600" } },
            { { "Pragma", "no-cache" }, { "Cache-Control", "max-age=100" } }, 10, true },
        { "the request's max-age caps the age", { { "Cache-Control", "max-age=600" } }, { { "Cache-Control", "max-age=30" } }, 31, false },
        { "a copy from the future is not younger", { { "Cache-Control", "max-age=600" } }, {}, -100, true },
    };
    // A copy is fresh while its age is below its lifetime, so 599 of 600 seconds passes and 600
    // does not. An Age of 590 and 20 seconds in the cache make 610, past 600. A Date 60 seconds
    // before the arrival and 61 seconds in the cache make 121, past 120.
    for (const Case& c : cases) {
        CachedResponseFields kept { c.kept, kReceived };
        EXPECT_EQ(isFreshFor(c.request, kept, kReceived + c.later), c.fresh) << c.what;
    }
    CachedResponseFields dated { { { "Date", aMinuteBefore }, { "Age", "30" }, { "Expires", tenMinutesOn } }, kReceived };
    // At the arrival the Date gives an age of 60 and the Age field gives 30. The larger counts,
    // not their sum, and 5 seconds in the cache make 65.
    EXPECT_EQ(currentAge(dated, kReceived + 5), 65);
    // Expires less Date is 600 + 60 = 660, measured from the Date and not from the arrival.
    EXPECT_EQ(freshnessLifetime(dated), 660);
}

// Request, status and response each have a say. The no-store directive from either side forbids
// keeping, while no-cache only forces a new asking and so does not.
TEST(HttpCacheRules, WhatMayBeKept)
{
    struct Case {
        const char* what;
        HttpHeaders request;
        int status;
        HttpHeaders response;
        bool kept;
    } cases[] = {
        { "a plain 200", {}, 200, {}, true },
        { "no-cache may be kept, to be asked again", {}, 200, { { "Cache-Control", "no-cache" } }, true },
        { "the response's no-store", {}, 200, { { "Cache-Control", "private, no-store" } }, false },
        { "the request's no-store", { { "Cache-Control", "no-store" } }, 200, {}, false },
        { "not a 200", {}, 404, {}, false },
        { "a 304 is no page", {}, 304, {}, false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(mayStoreResponse(c.request, c.status, c.response), c.kept) << c.what;
}

TEST(HttpCacheRules, ValidatorsAndTheRefreshOfA304)
{
    const std::string modified = "Tue, 14 Nov 2023 22:12:20 GMT";
    // The validators go back exactly as the server sent them, with the quotes of the tag, since
    // the server compares them with its own.
    EXPECT_EQ(conditionalFields({ { { "ETag", "\"v1\"" }, { "Last-Modified", modified } }, kReceived }),
        (HttpHeaders { { "If-None-Match", "\"v1\"" }, { "If-Modified-Since", modified } }));
    // The field name is found in any case and the spaces around the value are dropped, but the
    // weak mark W/ is part of the tag and stays.
    EXPECT_EQ(conditionalFields({ { { "etag", " W/\"v2\" " } }, kReceived }), (HttpHeaders { { "If-None-Match", "W/\"v2\"" } }));
    // A date that cannot be read and an empty tag are left out, so the new asking is then a plain
    // request.
    EXPECT_TRUE(conditionalFields({ { { "Last-Modified", "yesterday" }, { "ETag", "" } }, kReceived }).empty()) << "no validator";
    EXPECT_TRUE(conditionalFields({ {}, kReceived }).empty());

    // A 304 replaces the fields it carries and restarts the age; the old
    // Date and Age go with the old answer.
    CachedResponseFields kept { { { "Cache-Control", "no-cache" }, { "ETag", "\"v1\"" }, { "Date", modified }, { "Age", "100" } }, kReceived };
    // Were the old Date kept, 60 seconds before the first arrival, the copy would be 560 seconds
    // old at once and stale under its new max-age of 60. The Content-Length of the 304 is not
    // taken over, as it does not describe the kept body.
    CachedResponseFields refreshed = refreshedBy304(kept, { { "Cache-Control", "max-age=60" }, { "Content-Length", "0" } }, kReceived + 500);
    EXPECT_EQ(refreshed.receivedAt, kReceived + 500);
    EXPECT_EQ(refreshed.headers, (HttpHeaders { { "ETag", "\"v1\"" }, { "Cache-Control", "max-age=60" } }));
    // The age restarts at the 304: 559 - 500 = 59 seconds is within the 60, and one second later
    // the copy is stale.
    EXPECT_TRUE(isFreshFor({}, refreshed, kReceived + 559));
    EXPECT_FALSE(isFreshFor({}, refreshed, kReceived + 560));

    // Fields that play no part in caching are dropped; the others keep their order and the
    // spelling of their names.
    EXPECT_EQ(cacheFields({ { "Set-Cookie", "a=1" }, { "ETag", "\"x\"" }, { "content-type", "text/html" }, { "expires", "0" } }),
        (HttpHeaders { { "ETag", "\"x\"" }, { "expires", "0" } }));
}

}
}
