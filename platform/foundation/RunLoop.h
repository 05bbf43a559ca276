// The run loop: one per thread that wants one, and the main one that runs
// the interface and the IM protocol.
//
// Work posted from any thread runs on the loop's thread in the order it was
// posted. Timers fire on the loop's thread at the process clock's time, so
// under a ManualClock they fire only when a test advances time (advanceBy).
// File-descriptor watches deliver socket readiness on the loop's thread.
// runUntil() is re-entrant: a blocking alert or a test can spin the loop
// from inside a callback of the same loop.
#pragma once

#include "platform/foundation/Clock.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <source_location>
#include <string>
#include <vector>

namespace murrex::platform {

class RunLoop;

// A scheduled timer. Copies share one timer; invalidating any copy stops it.
// A default-constructed handle refers to nothing.
class Timer {
public:
    Timer() = default;
    void invalidate();
    bool isValid() const;
    // Fires the timer now, as the loop would (a one-shot timer then ends).
    void fire();

private:
    friend class RunLoop;
    struct State;
    explicit Timer(std::shared_ptr<State> state) : m_state(std::move(state)) { }
    std::shared_ptr<State> m_state;
};

enum class FdEvent : uint8_t { Read = 1, Write = 2, ReadWrite = 3 };

class RunLoop {
public:
    using Task = std::function<void()>;
    using FdCallback = std::function<void(int fd, bool readable, bool writable, bool error)>;

    RunLoop();
    ~RunLoop();
    RunLoop(const RunLoop&) = delete;
    RunLoop& operator=(const RunLoop&) = delete;

    // The loop of the main thread. Created on first use by the thread that
    // calls main() first (the app's main(), or a test's body).
    static RunLoop& main();
    // The main loop if it has been made, else nullptr (never makes it).
    static RunLoop* mainIfMade();
    // The loop bound to the calling thread, or nullptr.
    static RunLoop* current();
    bool isCurrentThread() const;

    // Thread-safe. Tasks run in posting order.
    void post(Task task);
    // Runs the task on the loop's thread and waits for it; runs it at once
    // when called on that thread.
    void postAndWait(Task task);

    // `where` names the timer where a report lists it (pendingTimers), as
    // the caller's file and line.
    Timer scheduleTimer(Duration interval, bool repeats, Task task, std::source_location where = std::source_location::current());
    Timer runAfter(Duration delay, Task task, std::source_location where = std::source_location::current())
    {
        return scheduleTimer(delay, false, std::move(task), where);
    }

    // The timers scheduled and not yet ended, by where they were scheduled
    // ("a timer scheduled at Screen.cpp:40, repeating"); `since` leaves out
    // those made before that serial (timerSerialNow()'s value then).
    std::vector<std::string> pendingTimers(uint64_t since = 0) const;
    // The serial the next timer made on any loop gets.
    static uint64_t timerSerialNow();

    // Watches a descriptor; the callback runs on the loop's thread while the
    // watch exists. Returns an id for unwatch (never 0).
    uint64_t watchFd(int fd, FdEvent events, FdCallback callback);
    void changeFdEvents(uint64_t watchId, FdEvent events);
    void unwatchFd(uint64_t watchId);

    // Runs one pass: due timers, posted tasks, ready descriptors. Waits at
    // most maxWait (real time) for something to happen. Returns true when
    // anything ran.
    bool runOnce(Duration maxWait);
    // Spins the loop until the predicate holds or the (real-time) time-out
    // passes. Returns the predicate's last value. Re-entrant.
    bool runUntil(const std::function<bool()>& predicate, Duration timeout);
    // Runs everything that is ready now without waiting.
    void drain();
    // Runs until stop() is called (from any thread).
    void run();
    void stop();
    // Whether stop() was called while run() is on its way out: code that
    // spins the loop for a while (a driver script's wait) ends early then.
    bool isStopping() const;

    // For a ManualClock: advances the clock by d in steps, stopping at every
    // timer deadline on the way and running the loop there, so timers fire
    // at their exact times and in order. Must be called on the loop's thread.
    void advanceBy(Duration d);

    // Time until the next timer, if any.
    bool nextTimerDeadline(SteadyTime& out) const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
    friend class Timer;
};

// Helpers for the main loop.
inline void runOnMain(RunLoop::Task task) { RunLoop::main().post(std::move(task)); }
void runOnMainAndWait(RunLoop::Task task);
bool isMainThread();

}
