// The process-wide URL cache that the phone's URL loading consults: a web
// view asks it for every GET of a page or of a page's picture, style sheet
// or script, and a stored response is used without the network. None is
// installed unless the application installs one; the application's cache
// decides what it stores.
#pragma once

#include "platform/net/HttpRequest.h"

#include <memory>
#include <string>

namespace murrex::platform {

struct CachedURLResponse {
    std::string url;
    std::string mimeType;
    std::string data;
    std::string textEncodingName;
};

class URLCache {
public:
    virtual ~URLCache() = default;

    // The stored response for the request, or null: the request then goes
    // to the network. Called on the thread that loads, the main one or a
    // worker.
    virtual std::shared_ptr<const CachedURLResponse> cachedResponseForRequest(const HttpRequest& request) = 0;

    // The installed cache (null: none). Any thread.
    static std::shared_ptr<URLCache> shared();
    static void setShared(std::shared_ptr<URLCache> cache);
};

}
