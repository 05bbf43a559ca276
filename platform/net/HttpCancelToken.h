// Cancels HTTP transfers from any thread. A transfer waiting on the network
// wakes at once and ends with HttpError::Cancelled.
#pragma once

#include <atomic>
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

}
