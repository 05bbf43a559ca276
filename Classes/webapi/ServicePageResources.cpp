// A page's own pictures, style sheets and scripts through the checked fetch.
#include "Classes/webapi/ServicePageResources.h"

#include "Classes/webapi/ServiceHosts.h"

#include "platform/net/HttpCacheRules.h"
#include "platform/net/HttpQueue.h"

namespace murrex {

namespace {

// A page of many pictures queues them on a few connections rather than a
// thread each; results are handed on from the worker that fetched them.
platform::HttpQueue& resourceQueue()
{
    static platform::HttpQueue queue(6, nullptr);
    return queue;
}

}

void fetchServicePageResource(const platform::ui::WebRequest& request, std::function<void(platform::ui::WebResponse)> done)
{
    platform::HttpRequest http = serviceMediaRequest(request.url);
    // A cache's validators go along: the answer may be "304 Not Modified".
    for (const char* name : { "If-None-Match", "If-Modified-Since" })
        if (const std::string* value = request.header(name); value && value->find_first_of("\r\n") == std::string::npos)
            http.headers.emplace_back(name, *value);
    resourceQueue().add(std::move(http), [asked = request.url, done = std::move(done)](const platform::HttpReply& reply) {
        platform::ui::WebResponse response;
        response.status = reply.status;
        // Moved within the service's hosts: the answer names where it came
        // from, and a cache keeps it only there.
        if (!reply.url.empty() && reply.url != asked)
            response.url = reply.url;
        response.headers = platform::cacheFields(reply.headers);
        response.ok = reply.transportOk() && reply.status >= 200 && reply.status < 300;
        if (response.ok) {
            response.body = reply.body;
            if (auto type = reply.header("Content-Type"))
                response.mimeType = type->substr(0, type->find(';'));
            if (auto control = reply.header("Cache-Control"))
                response.noStore = control->find("no-store") != std::string::npos;
        } else if (!reply.transportOk()) {
            response.error = reply.errorText.empty() ? "the resource could not be fetched" : reply.errorText;
        } else {
            response.error = "HTTP " + std::to_string(reply.status);
        }
        if (done)
            done(std::move(response));
    });
}

}
