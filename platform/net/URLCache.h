// The process-wide URL cache that the phone's URL loading consults: a web
// view asks it for every GET of a page or of a page's picture, style sheet
// or script. A stored response is used without the network only while it
// is fresh by its own header fields (HttpCacheRules.h) or when the network
// fails; otherwise the address is asked again, with the stored response's
// validators, and a "304 Not Modified" refreshes it. A GET the network
// answered whole (status 200, not marked "no-store") is offered to it to
// keep. None is installed unless the application installs one; the
// application's cache decides what it keeps.
#pragma once

#include "platform/net/HttpRequest.h"

#include <cstdint>
#include <memory>
#include <string>

namespace murrex::platform {

struct CachedURLResponse {
    std::string url;
    std::string mimeType;
    std::string data;
    std::string textEncodingName;
    // The response's caching fields and when it came (HttpCacheRules.h).
    HttpHeaders headers;
    int64_t receivedAt { 0 };
};

class URLCache {
public:
    virtual ~URLCache() = default;

    // The stored response for the request, or null: the request then goes
    // to the network. Called on the thread that loads, the main one or a
    // worker.
    virtual std::shared_ptr<const CachedURLResponse> cachedResponseForRequest(const HttpRequest& request) = 0;
    // The network's answer to the request, offered to keep. Called on the
    // thread that loaded.
    virtual void storeCachedResponse(const HttpRequest& request, const CachedURLResponse& response) = 0;

    // The installed cache (null: none). Any thread.
    static std::shared_ptr<URLCache> shared();
    static void setShared(std::shared_ptr<URLCache> cache);
};

}
