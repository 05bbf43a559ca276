// A queue of HTTP requests run by at most N worker threads at once.
//
// Completions run on the delivery loop (the main loop unless told
// otherwise; nullptr runs them on the worker thread). A failed request does
// not stop the others. cancel() and cancelAll() abort running transfers and
// drop waiting ones, and none of them reports afterwards, not even a reply
// that was already on its way to the loop.
#pragma once

#include "platform/foundation/RunLoop.h"
#include "platform/net/HttpClient.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace murrex::platform {

class HttpQueue {
public:
    using Completion = std::function<void(const HttpReply& reply)>;

    explicit HttpQueue(size_t maxConcurrent = 4, RunLoop* deliverOn = &RunLoop::main(), HttpClient client = {});
    // Cancels everything and returns at once; the workers end in the
    // background.
    ~HttpQueue();
    HttpQueue(const HttpQueue&) = delete;
    HttpQueue& operator=(const HttpQueue&) = delete;

    // Returns the request's id (never 0).
    uint64_t add(HttpRequest request, Completion completion);
    void cancel(uint64_t id);
    void cancelAll();

    size_t maxConcurrent() const;
    size_t runningCount() const;
    size_t waitingCount() const;

private:
    struct Shared;
    std::shared_ptr<Shared> m_shared;
};

}
