// One HTTP request run on a worker thread with its outcome (and progress)
// delivered on the main run loop: the asynchronous requests of the delegate
// GET, the cached template, chat-media downloads and the download queue.
// cancel() ends it without any further report.
#pragma once

#include "platform/net/HttpReply.h"
#include "platform/net/HttpRequest.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>

namespace murrex {

class AsyncHttpRequest : public std::enable_shared_from_this<AsyncHttpRequest> {
public:
    using Completion = std::function<void(const platform::HttpReply& reply)>;
    // Bytes that arrived (or left) since the last report, and the totals.
    using Progress = std::function<void(const platform::HttpProgress& progress, uint64_t newBytes)>;
    // Each piece of the reply's body as it arrives, before the completion.
    using Data = std::function<void(const std::string& piece)>;

    static std::shared_ptr<AsyncHttpRequest> create(platform::HttpRequest request);

    // Starts on the global queue; the request holds itself until the
    // completion has run (or it was cancelled).
    void start(Completion completion, Progress progress = {}, Data data = {});
    // Thread-safe; after it no callback runs.
    void cancel();
    bool isCancelled() const { return m_cancelled; }
    // True once the outcome was handed over on the main run loop.
    bool isDone() const { return m_done; }

    const platform::HttpRequest& request() const { return m_request; }

private:
    explicit AsyncHttpRequest(platform::HttpRequest request);

    platform::HttpRequest m_request;
    std::shared_ptr<platform::HttpCancelToken> m_token;
    std::atomic<bool> m_cancelled { false };
    std::atomic<bool> m_done { false };
};

}
