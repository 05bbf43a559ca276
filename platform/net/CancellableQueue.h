// A serial queue for the web work of something that may go first (a
// screen): every task runs under the queue's cancel token (HttpCancelScope),
// and the queue's end cancels it, so the transfer in flight ends at once and
// the tasks still waiting run with nothing to wait for. The end returns at
// once (DispatchQueue hands its worker to the reaper); the tasks' answers
// posted to the main loop find their screen gone through a weak reference.
#pragma once

#include "platform/foundation/DispatchQueue.h"
#include "platform/net/HttpCancelToken.h"

#include <memory>
#include <string>

namespace murrex::platform {

class CancellableQueue {
public:
    explicit CancellableQueue(std::string label);
    // Cancels, then lets the worker finish in the background.
    ~CancellableQueue();
    CancellableQueue(const CancellableQueue&) = delete;
    CancellableQueue& operator=(const CancellableQueue&) = delete;

    // Thread-safe.
    void async(DispatchQueue::Task task);
    // Ends the transfer in flight and every later one of the queue's tasks.
    void cancel();
    bool isCancelled() const;

    const std::string& label() const { return m_queue.label(); }
    // Tasks added and not yet finished.
    size_t pendingCount() const { return m_queue.pendingCount(); }

private:
    std::shared_ptr<HttpCancelToken> m_cancel { std::make_shared<HttpCancelToken>() };
    DispatchQueue m_queue;
};

}
