// A counting semaphore with an optional time-out, for threads that wait for
// another one's answer (a permission callback, a finished request).
#pragma once

#include "platform/foundation/Clock.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>

namespace murrex::platform {

class Semaphore {
public:
    explicit Semaphore(int64_t initial = 0) : m_count(initial) { }

    void signal();
    // Waits until the count is above zero and takes one. A time-out is
    // real time (a worker waiting on another thread, never a timer of the
    // run loop); returns false when it passed first.
    bool wait(std::optional<Duration> timeout = std::nullopt);

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    int64_t m_count { 0 };
};

}
