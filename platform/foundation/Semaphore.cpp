/*
 * Keeps a count under a mutex: signal() raises it and wakes one waiter, which rechecks it under
 * the lock before taking one.
 */
#include "platform/foundation/Semaphore.h"

namespace murrex::platform {

void Semaphore::signal()
{
    {
        std::lock_guard lock(m_mutex);
        ++m_count;
    }
    m_cv.notify_one();
}

bool Semaphore::wait(std::optional<Duration> timeout)
{
    std::unique_lock lock(m_mutex);
    auto ready = [&] { return m_count > 0; };
    if (timeout) {
        if (!m_cv.wait_for(lock, *timeout, ready))
            return false;
    } else {
        m_cv.wait(lock, ready);
    }
    --m_count;
    return true;
}

}
