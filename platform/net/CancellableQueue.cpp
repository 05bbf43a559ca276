/*
 * Wraps a dispatch queue so that its tasks share one cancel token.
 */
#include "platform/net/CancellableQueue.h"

namespace murrex::platform {

CancellableQueue::CancellableQueue(std::string label)
    : m_queue(std::move(label))
{
}

CancellableQueue::~CancellableQueue()
{
    cancel();
}

void CancellableQueue::async(DispatchQueue::Task task)
{
    // The task holds its own reference to the token, which therefore outlives this object while a
    // task still waits or runs.
    m_queue.async([cancel = m_cancel, task = std::move(task)] {
        HttpCancelScope transfers(cancel);
        task();
    });
}

void CancellableQueue::cancel() { m_cancel->cancel(); }

bool CancellableQueue::isCancelled() const { return m_cancel->isCancelled(); }

}
