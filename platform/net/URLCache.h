// The process-wide URL cache that the phone's URL loading consults: a web
// view asks it for every GET of a page or of a page's picture, style sheet
// or script, and a stored response is used without the network; a GET the
// network answered whole (status 200, not marked "Cache-Control: no-store")
// is offered to it to keep. None is installed unless the application
// installs one; the application's cache decides what it keeps.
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
    // The network's answer to the request, offered to keep. Called on the
    // thread that loaded.
    virtual void storeCachedResponse(const HttpRequest& request, const CachedURLResponse& response) = 0;

    // The installed cache (null: none). Any thread.
    static std::shared_ptr<URLCache> shared();
    static void setShared(std::shared_ptr<URLCache> cache);
};

}
