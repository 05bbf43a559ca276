// Cancels HTTP transfers from any thread. A transfer waiting on the network
// wakes at once and ends with HttpError::Cancelled.
//
// HttpCancelScope gives a thread a token for a while: every transfer the
// thread performs without a token of its own is cancelled by it, so an
// owner of worker threads can end all their requests at once.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace murrex::platform {

class HttpCancelToken {
public:
    void cancel();
    bool isCancelled() const { return m_cancelled.load(); }

    // Used by the client while a transfer runs: a registered waiter is woken
    // by cancel().
    void attach(void* waiter);
    void detach(void* waiter);

private:
    std::atomic<bool> m_cancelled { false };
    std::mutex m_mutex;
    std::vector<void*> m_waiters;
};

class HttpCancelScope {
public:
    explicit HttpCancelScope(std::shared_ptr<HttpCancelToken> token);
    ~HttpCancelScope();
    HttpCancelScope(const HttpCancelScope&) = delete;
    HttpCancelScope& operator=(const HttpCancelScope&) = delete;

    // The token of the innermost scope on this thread, else null.
    static const std::shared_ptr<HttpCancelToken>& current();

private:
    std::shared_ptr<HttpCancelToken> m_outer;
};

}
