// The HTTP caching rules of a private cache (a phone's URL cache): which
// responses may be kept, when a kept one answers a request without the
// network (fresh by its own header fields), and how it is asked again when
// it is not (with its validators, If-None-Match and If-Modified-Since, a
// "304 Not Modified" then refreshing the kept copy).
//
// A kept response is fresh while its age is below its freshness lifetime:
// "Cache-Control: max-age=N", else "Expires" less "Date". A response that
// gives neither has no lifetime and is asked again every time (no
// heuristic freshness: what a page does not say stays is taken as
// changing). "no-cache" (response or request, also "Pragma: no-cache" of a
// request without Cache-Control) always asks again, a request's "max-age=N"
// caps the age it accepts, and "no-store" (either side) keeps nothing.
// Field names compare in any case; times are Unix seconds of the client's
// clock.
#pragma once

#include "platform/net/HttpRequest.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace murrex::platform {

// What a cache keeps of a response besides its body.
struct CachedResponseFields {
    HttpHeaders headers;      // the fields the rules read (cacheFields)
    int64_t receivedAt { 0 }; // when the response (or its last 304) came
};

// The fields of a response that the rules read: Cache-Control, Expires,
// Date, Age, ETag, Last-Modified, Pragma.
HttpHeaders cacheFields(const HttpHeaders& headers);

// Whether a response to a GET may be kept: a 200 that neither it nor its
// request marks "no-store".
bool mayStoreResponse(const HttpHeaders& requestHeaders, int status, const HttpHeaders& responseHeaders);

// Whether the kept response answers the request now without the network.
bool isFreshFor(const HttpHeaders& requestHeaders, const CachedResponseFields& stored, int64_t now);

// The request's fields that ask whether the kept response still holds
// (none when it has no validator).
HttpHeaders conditionalFields(const CachedResponseFields& stored);

// The kept response after a "304 Not Modified" at `now`: the 304's fields
// replace the kept ones of the same names; its age counts from the 304.
CachedResponseFields refreshedBy304(const CachedResponseFields& stored, const HttpHeaders& notModifiedHeaders, int64_t now);

// The parts the rules compute, for tests: the lifetime (0 without one) and
// the current age in seconds.
int64_t freshnessLifetime(const CachedResponseFields& stored);
int64_t currentAge(const CachedResponseFields& stored, int64_t now);
// An HTTP date ("Sun, 06 Nov 1994 08:49:37 GMT" and the older forms) in
// Unix seconds; nullopt when it does not read as one.
std::optional<int64_t> parseHttpDate(std::string_view text);

}
