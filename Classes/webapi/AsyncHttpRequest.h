// One HTTP request run on a worker thread with its outcome (and progress)
// delivered on the main run loop: the asynchronous requests of the delegate
// GET, the cached template, chat-media downloads and the download queue.
// cancel() ends it without any further report.
#pragma once

#include "platform/foundation/UserHandle.h"
#include "platform/net/HttpReply.h"
#include "platform/net/HttpRequest.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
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
    // A download into a file of ACCOUNT's folder (request.downloadPath):
    // the body goes to a scratch file outside every account's folder, and
    // ACCOUNT's handle moves it into place (a write of WHAT) only while that
    // account is still the one signed in. Once another one has signed in
    // the file is thrown away and the reply fails (HttpError::File), so a
    // download that ends after its account signed out leaves nothing in any
    // account's folder. A path outside ACCOUNT's folder fails the same way.
    static std::shared_ptr<AsyncHttpRequest> createDownload(platform::HttpRequest request, platform::UserHandle account,
        std::string what);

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
    // On the request's thread: REQUEST's download goes to scratch and
    // comes back with the path it must take in the end.
    std::filesystem::path toScratch(platform::HttpRequest& request) const;
    // Moves the scratch file of REPLY to DESTINATION through the owner's
    // handle, or throws it away.
    void place(platform::HttpReply& reply, const std::filesystem::path& destination) const;

    platform::HttpRequest m_request;
    std::shared_ptr<platform::HttpCancelToken> m_token;
    // The account a download is placed for, and what it is (createDownload).
    std::optional<platform::UserHandle> m_owner;
    std::string m_what;
    std::atomic<bool> m_cancelled { false };
    std::atomic<bool> m_done { false };
};

}
