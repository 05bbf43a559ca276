// Queues of work for other threads than the main one.
//
// A serial queue runs its tasks one after another, in the order they were
// added, on a thread of its own (started on the first task). Screens name
// theirs like "com.murrex.queueForFriend". The global queue runs tasks side
// by side on a pool that grows while every worker is busy, so a task that
// blocks on the network never holds up the others. The main queue is the
// main run loop.
//
// Delayed work (asyncAfter) is timed by the main run loop, so it follows the
// process clock: under a ManualClock it runs when a test advances time.
#pragma once

#include "platform/foundation/Clock.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <source_location>
#include <string>

namespace murrex::platform {

class DispatchQueue {
public:
    using Task = std::function<void()>;

    // A serial queue.
    explicit DispatchQueue(std::string label);
    // Takes no more tasks and returns at once: the queue's thread runs the
    // tasks already added in the background, then ends, and the reaper
    // (ThreadReaper.h) joins it. So an owner that goes while its worker
    // waits on the network never waits with it; what the tasks touch must
    // not be the owner's (they hold what they need, and find a screen gone
    // through a weak reference).
    ~DispatchQueue();
    DispatchQueue(const DispatchQueue&) = delete;
    DispatchQueue& operator=(const DispatchQueue&) = delete;

    // The process-wide concurrent queue.
    static DispatchQueue& global();
    // The main thread's run loop as a queue.
    static DispatchQueue& main();

    const std::string& label() const;
    bool isSerial() const;

    // Thread-safe. `where` names the task while it is under way
    // (BackgroundWork), as the caller's file and line.
    void async(Task task, std::source_location where = std::source_location::current());
    // Runs the task on the queue and waits for it. Called from the queue's
    // own thread (a serial queue or the main loop) it runs the task at once
    // instead of waiting for itself forever.
    void sync(Task task);
    // Adds the task after the delay (process clock).
    void asyncAfter(Duration delay, Task task, std::source_location where = std::source_location::current());

    // True when the calling thread is running a task of this queue.
    bool isCurrent() const;
    // Tasks added and not yet finished (for tests and diagnostics).
    size_t pendingCount() const;

    struct Impl;

private:
    enum class Kind { Serial, Concurrent, Main };
    DispatchQueue(std::string label, Kind kind);
    std::shared_ptr<Impl> m_impl;
};

}
