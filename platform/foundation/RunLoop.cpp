/*
 * Drives one thread's turns over three sources: timers in a map ordered by deadline, posted tasks
 * in a queue, and descriptor watches handed to poll(). Each source has its own mutex, released
 * before a callback runs, so a callback may post, arm timers, change watches or spin the loop
 * again. Other threads add work and then write to an eventfd that poll() also watches, which ends
 * a wait early. Timer handles and the loop share a State, which the loop detaches when it is
 * destroyed, so a handle may outlive its loop.
 */
#include "platform/foundation/RunLoop.h"

#include "platform/foundation/BackgroundWork.h"
#include "platform/foundation/StallWatch.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace murrex::platform {

struct Timer::State {
    std::mutex mutex;
    // Not owning; the loop's destructor sets it to null for the timers still queued.
    RunLoop::Impl* loop { nullptr };
    Duration interval {};
    bool repeats { false };
    // Goes from true to false once and never back; a one-shot timer turns invalid before its task
    // runs.
    bool valid { true };
    SteadyTime deadline {};
    // Where the timer stands in its loop's queue: its deadline and the order
    // it was (re)armed in, which tells a turn's own timers from later ones.
    std::pair<SteadyTime, uint64_t> key {};
    // Dropped when the timer ends, so that what it captured does not live as long as the handles.
    RunLoop::Task task;
    // Set when made, never changed: read for reports without the mutex.
    uint64_t serial { 0 };
    std::source_location where;
};

struct RunLoop::Impl {
    std::thread::id owner;
    int wakeFd { -1 };

    std::mutex tasksMutex;
    std::deque<Task> tasks;

    mutable std::mutex timersMutex;
    // The sequence number keeps keys unique and lets timers with equal deadlines fire in the order
    // they were armed.
    std::map<std::pair<SteadyTime, uint64_t>, std::shared_ptr<Timer::State>> timers;
    uint64_t nextTimerSeq { 0 };

    struct Watch {
        int fd;
        FdEvent events;
        // Shared, so that a callback which removes its own watch is not destroyed while it runs.
        std::shared_ptr<FdCallback> callback;
    };
    std::mutex watchesMutex;
    std::map<uint64_t, Watch> watches;
    uint64_t nextWatchId { 1 };

    std::atomic<bool> stopRequested { false };
    // The main loop tells the stall watch where its turns begin and end.
    bool watched { false };

    // Wake-ups add up in the eventfd's counter, so several before the next poll() cost the loop
    // one early return.
    void wake()
    {
        uint64_t one = 1;
        [[maybe_unused]] auto n = ::write(wakeFd, &one, sizeof one);
    }

    // Called with the state's mutex held.
    void addTimer(const std::shared_ptr<Timer::State>& state)
    {
        std::lock_guard lock(timersMutex);
        state->key = { state->deadline, nextTimerSeq++ };
        timers.emplace(state->key, state);
    }

    // The caller has cleared `valid` already, which stops runDueTimers() from re-arming the timer,
    // so the key copied here stays its last one. A timer the loop has just taken out is simply not
    // found.
    void removeTimer(Timer::State* state)
    {
        std::pair<SteadyTime, uint64_t> key;
        {
            std::lock_guard stateLock(state->mutex);
            key = state->key;
        }
        std::lock_guard lock(timersMutex);
        auto it = timers.find(key);
        if (it != timers.end() && it->second.get() == state)
            timers.erase(it);
    }

    // Fires the timers that were due when the turn began, and only those: a
    // timer armed or re-armed by one of them waits for the next turn, so a
    // page or a peer that keeps re-arming timers cannot keep the loop from
    // its descriptors and posted work.
    bool runDueTimers()
    {
        bool ran = false;
        // Both limits are fixed here. With a turn start of 100 ms and a sequence limit of 7, a
        // timer keyed (95 ms, 3) fires, while one keyed (90 ms, 7) was armed during this turn and
        // is passed over.
        const SteadyTime turnStart = clock().now();
        uint64_t seqLimit;
        {
            std::lock_guard lock(timersMutex);
            seqLimit = nextTimerSeq;
        }
        // One at a time: a timer's task may add or remove others (or spin
        // the loop, which then fires the rest of this turn's timers itself).
        for (;;) {
            std::shared_ptr<Timer::State> state;
            {
                std::lock_guard lock(timersMutex);
                auto it = timers.begin();
                while (it != timers.end() && it->first.first <= turnStart && it->first.second >= seqLimit)
                    ++it;
                if (it == timers.end() || it->first.first > turnStart)
                    break;
                state = it->second;
                // Out of the queue before it runs, so a nested turn cannot fire the same arming
                // twice.
                timers.erase(it);
            }
            Task task;
            {
                std::lock_guard lock(state->mutex);
                // Another thread may have invalidated the timer after it left the queue and before
                // this lock was taken.
                if (!state->valid)
                    continue;
                // A copy, because a repeating timer needs its task again; it runs after the mutex
                // is released, so it may invalidate its own timer.
                task = state->task;
                if (state->repeats) {
                    // Counted from the old deadline, not from now, so that small delays do not add
                    // up. If a 10 ms timer due at 100 is served at 135, 110 has passed too, so the
                    // next is 145 and the missed ones are dropped. A manual clock keeps 110, so
                    // that each step still fires.
                    state->deadline += state->interval;
                    auto now = clock().now();
                    if (state->deadline <= now && !clock().isManual())
                        state->deadline = now + state->interval;
                    addTimer(state);
                } else {
                    state->valid = false;
                    state->task = nullptr;
                }
            }
            ran = true;
            if (task) {
                StallWatch::Running running(task.target_type(), "timer");
                task();
            }
        }
        return ran;
    }

    bool runPostedTasks()
    {
        // Only the tasks queued at this point run; one that posts another leaves it to a later
        // call, so timers and descriptors get their turn.
        size_t count;
        {
            std::lock_guard lock(tasksMutex);
            count = tasks.size();
        }
        bool ran = false;
        for (size_t i = 0; i < count; ++i) {
            Task task;
            {
                std::lock_guard lock(tasksMutex);
                // A task that spins the loop may have run the rest of the counted tasks itself.
                if (tasks.empty())
                    break;
                task = std::move(tasks.front());
                tasks.pop_front();
            }
            ran = true;
            if (task) {
                StallWatch::Running running(task.target_type(), "posted task");
                task();
            }
        }
        return ran;
    }

    bool hasPostedTasks()
    {
        std::lock_guard lock(tasksMutex);
        return !tasks.empty();
    }
};

namespace {
thread_local RunLoop* t_current = nullptr;
std::atomic<RunLoop*> g_main { nullptr };
std::mutex g_mainMutex;

// ReadWrite is 3, both bits, and so yields POLLIN and POLLOUT together. poll() reports errors and
// hang-ups without being asked.
short pollEvents(FdEvent e)
{
    short events = 0;
    if (static_cast<uint8_t>(e) & static_cast<uint8_t>(FdEvent::Read))
        events |= POLLIN;
    if (static_cast<uint8_t>(e) & static_cast<uint8_t>(FdEvent::Write))
        events |= POLLOUT;
    return events;
}
}

// Does not wait for a task the loop has already copied out: called from another thread, it may
// return while that task still runs.
void Timer::invalidate()
{
    if (!m_state)
        return;
    RunLoop::Impl* loop;
    {
        std::lock_guard lock(m_state->mutex);
        if (!m_state->valid)
            return;
        m_state->valid = false;
        m_state->task = nullptr;
        loop = m_state->loop;
    }
    // Outside the block above, since removeTimer() locks the same mutex again.
    if (loop)
        loop->removeTimer(m_state.get());
}

bool Timer::isValid() const
{
    if (!m_state)
        return false;
    std::lock_guard lock(m_state->mutex);
    return m_state->valid;
}

// Runs the task on the calling thread. A repeating timer keeps its place in the queue and its
// deadline.
void Timer::fire()
{
    if (!m_state)
        return;
    RunLoop::Task task;
    bool oneShot;
    {
        std::lock_guard lock(m_state->mutex);
        if (!m_state->valid)
            return;
        task = m_state->task;
        oneShot = !m_state->repeats;
    }
    // Ended before the task runs, so the loop does not fire it as well and the task sees an
    // invalid timer.
    if (oneShot)
        invalidate();
    if (task)
        task();
}

RunLoop::RunLoop()
    : m_impl(std::make_unique<Impl>())
{
    m_impl->owner = std::this_thread::get_id();
    m_impl->wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    // A further loop made on the same thread does not displace the first as current().
    if (!t_current)
        t_current = this;
}

RunLoop::~RunLoop()
{
    {
        std::lock_guard lock(m_impl->timersMutex);
        for (auto& [deadline, state] : m_impl->timers) {
            std::lock_guard stateLock(state->mutex);
            // Handles that remain find an invalid state and return before they would reach the
            // loop.
            state->loop = nullptr;
            state->valid = false;
            state->task = nullptr;
        }
        m_impl->timers.clear();
    }
    if (t_current == this)
        t_current = nullptr;
    RunLoop* self = this;
    // Clears the main pointer only when it points at this loop.
    g_main.compare_exchange_strong(self, nullptr);
    ::close(m_impl->wakeFd);
}

RunLoop& RunLoop::main()
{
    if (RunLoop* loop = g_main.load(std::memory_order_acquire))
        return *loop;
    // Checked again under the lock, so two threads that both found no loop do not each make one.
    std::lock_guard lock(g_mainMutex);
    if (RunLoop* loop = g_main.load())
        return *loop;
    // The main loop lives for the whole process.
    auto* loop = new RunLoop();
    loop->m_impl->watched = true;
    t_current = loop;
    g_main.store(loop, std::memory_order_release);
    return *loop;
}

RunLoop* RunLoop::current() { return t_current; }

bool RunLoop::isCurrentThread() const { return std::this_thread::get_id() == m_impl->owner; }

void RunLoop::post(Task task)
{
    {
        std::lock_guard lock(m_impl->tasksMutex);
        m_impl->tasks.push_back(std::move(task));
    }
    m_impl->wake();
}

void RunLoop::postAndWait(Task task)
{
    // Posting and then waiting on the loop's own thread would block the thread that has to run the
    // task.
    if (isCurrentThread()) {
        task();
        return;
    }
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    post([&] {
        task();
        // Notifying under the lock keeps the waiter from returning, and so destroying `done` on
        // its stack, before notify_one() has finished.
        std::lock_guard lock(mutex);
        finished = true;
        done.notify_one();
    });
    std::unique_lock lock(mutex);
    done.wait(lock, [&] { return finished; });
}

namespace {
std::atomic<uint64_t> g_nextTimerSerial { 1 };
}

uint64_t RunLoop::timerSerialNow() { return g_nextTimerSerial.load(); }

// Lists only queued timers, so a one-shot whose task is running is absent. With `since` at 12,
// serials 12 and up are listed.
std::vector<std::string> RunLoop::pendingTimers(uint64_t since) const
{
    std::vector<std::pair<uint64_t, std::string>> found;
    {
        std::lock_guard lock(m_impl->timersMutex);
        for (const auto& [key, state] : m_impl->timers)
            if (state->serial >= since)
                found.emplace_back(state->serial, "a timer scheduled at " + sourcePlace(state->where.file_name(), state->where.line())
                        + (state->repeats ? ", repeating" : ""));
    }
    // The map is in deadline order; the report goes by the order in which the timers were made.
    std::sort(found.begin(), found.end());
    std::vector<std::string> out;
    for (auto& [serial, what] : found)
        out.push_back(std::move(what));
    return out;
}

RunLoop* RunLoop::mainIfMade() { return g_main.load(std::memory_order_acquire); }

Timer RunLoop::scheduleTimer(Duration interval, bool repeats, Task task, std::source_location where)
{
    auto state = std::make_shared<Timer::State>();
    state->serial = g_nextTimerSerial++;
    state->where = where;
    state->loop = m_impl.get();
    state->interval = interval;
    // A repeating timer without a positive interval would be due again at once on each turn, so it
    // becomes a one-shot.
    state->repeats = repeats && interval > Duration::zero();
    state->deadline = clock().now() + interval;
    state->task = std::move(task);
    {
        std::lock_guard lock(state->mutex);
        m_impl->addTimer(state);
    }
    // A poll() already waiting was given its time-out before this timer existed; waking it makes
    // the loop work out a new one.
    m_impl->wake();
    return Timer(state);
}

uint64_t RunLoop::watchFd(int fd, FdEvent events, FdCallback callback)
{
    uint64_t id;
    {
        std::lock_guard lock(m_impl->watchesMutex);
        id = m_impl->nextWatchId++;
        m_impl->watches.emplace(id, Impl::Watch { fd, events, std::make_shared<FdCallback>(std::move(callback)) });
    }
    // The descriptor set is built once per pass, so a waiting poll() must end before the new watch
    // counts.
    m_impl->wake();
    return id;
}

void RunLoop::changeFdEvents(uint64_t watchId, FdEvent events)
{
    {
        std::lock_guard lock(m_impl->watchesMutex);
        auto it = m_impl->watches.find(watchId);
        if (it != m_impl->watches.end())
            it->second.events = events;
    }
    m_impl->wake();
}

void RunLoop::unwatchFd(uint64_t watchId)
{
    {
        std::lock_guard lock(m_impl->watchesMutex);
        m_impl->watches.erase(watchId);
    }
    m_impl->wake();
}

// Gives the deadline itself as a time on the process clock, not the time left; `out` is untouched
// when no timer is queued.
bool RunLoop::nextTimerDeadline(SteadyTime& out) const
{
    std::lock_guard lock(m_impl->timersMutex);
    if (m_impl->timers.empty())
        return false;
    out = m_impl->timers.begin()->first.first;
    return true;
}

// Timers and tasks run both before and after poll(), so what arrives during the wait is served in
// the same pass.
bool RunLoop::runOnce(Duration maxWait)
{
    const bool watched = m_impl->watched;
    if (watched)
        StallWatch::turnBegins();
    bool ran = m_impl->runDueTimers();
    ran |= m_impl->runPostedTasks();

    // Wait for descriptors (and wake-ups) no longer than the next timer.
    Duration wait = ran || m_impl->hasPostedTasks() ? Duration::zero() : maxWait;
    SteadyTime deadline;
    // With 500 ms allowed and a timer due in 120, the wait is 120; an overdue timer makes it zero.
    // A manual clock's deadlines say nothing about real time and are left out.
    if (wait > Duration::zero() && !clock().isManual() && nextTimerDeadline(deadline))
        wait = std::clamp(deadline - clock().now(), Duration::zero(), wait);

    // Slot 0 is the wake descriptor, so fds[i] belongs to ids[i - 1].
    std::vector<pollfd> fds;
    std::vector<uint64_t> ids;
    fds.push_back({ m_impl->wakeFd, POLLIN, 0 });
    {
        std::lock_guard lock(m_impl->watchesMutex);
        for (auto& [id, watch] : m_impl->watches) {
            fds.push_back({ watch.fd, pollEvents(watch.events), 0 });
            ids.push_back(id);
        }
    }
    // Rounded up: 0.4 ms cut to 0 would make the loop spin until the timer is due.
    int timeoutMs = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(wait).count());
    if (watched && timeoutMs > 0)
        StallWatch::loopWaits();
    int n = ::poll(fds.data(), fds.size(), timeoutMs);
    if (watched && timeoutMs > 0)
        StallWatch::turnBegins();
    if (n > 0) {
        if (fds[0].revents & POLLIN) {
            uint64_t value;
            // One read sets the counter back to zero; otherwise poll() would keep returning at
            // once.
            [[maybe_unused]] auto r = ::read(m_impl->wakeFd, &value, sizeof value);
        }
        for (size_t i = 1; i < fds.size(); ++i) {
            if (!fds[i].revents)
                continue;
            std::shared_ptr<FdCallback> callback;
            {
                // A watch removed by an earlier callback of this pass is skipped.
                std::lock_guard lock(m_impl->watchesMutex);
                auto it = m_impl->watches.find(ids[i - 1]);
                if (it == m_impl->watches.end())
                    continue;
                callback = it->second.callback;
            }
            // A hang-up counts as readable, so the callback reads and meets the end of the stream.
            bool readable = fds[i].revents & (POLLIN | POLLHUP);
            bool writable = fds[i].revents & POLLOUT;
            bool error = fds[i].revents & (POLLERR | POLLNVAL);
            ran = true;
            StallWatch::Running running(callback->target_type(), "descriptor watch");
            (*callback)(fds[i].fd, readable, writable, error);
        }
    }
    ran |= m_impl->runDueTimers();
    ran |= m_impl->runPostedTasks();
    if (watched)
        StallWatch::turnBegins();
    return ran;
}

bool RunLoop::runUntil(const std::function<bool()>& predicate, Duration timeout)
{
    // Taken from the steady clock directly, so the time-out passes even under a manual clock.
    auto end = std::chrono::steady_clock::now() + timeout;
    while (!predicate()) {
        auto now = std::chrono::steady_clock::now();
        if (now >= end)
            return predicate();
        // At most 50 ms a pass, so a predicate made true without a wake-up is still noticed soon.
        runOnce(std::min<Duration>(end - now, std::chrono::milliseconds(50)));
    }
    return true;
}

void RunLoop::drain()
{
    // Work that posts more work is followed too; this ends with the first pass in which nothing
    // ran.
    while (runOnce(Duration::zero())) { }
}

void RunLoop::run()
{
    m_impl->stopRequested = false;
    while (!m_impl->stopRequested.load())
        runOnce(std::chrono::milliseconds(500));
    m_impl->stopRequested = false;
}

bool RunLoop::isStopping() const { return m_impl->stopRequested.load(); }

void RunLoop::stop()
{
    // Set before the wake-up, so the loop finds it when poll() returns.
    m_impl->stopRequested = true;
    m_impl->wake();
}

void RunLoop::advanceBy(Duration d)
{
    auto* manual = dynamic_cast<ManualClock*>(&clock());
    if (!manual) {
        // Without a manual clock, the loop is spun for that long in real time.
        runUntil([] { return false; }, d);
        return;
    }
    const SteadyTime target = manual->now() + d;
    // Work that is ready now may arm timers that fall inside the span, so it runs before the first
    // deadline is looked up.
    drain();
    for (;;) {
        SteadyTime deadline;
        if (!nextTimerDeadline(deadline) || deadline > target)
            break;
        // For 100 ms with a repeating 40 ms timer, the clock stops at 40 and 80, and the last 20
        // are added after the loop. A deadline already reached needs no step.
        if (deadline > manual->now())
            manual->advance(deadline - manual->now());
        drain();
    }
    if (target > manual->now())
        manual->advance(target - manual->now());
    drain();
}

void runOnMainAndWait(RunLoop::Task task) { RunLoop::main().postAndWait(std::move(task)); }

bool isMainThread() { return RunLoop::main().isCurrentThread(); }

}

namespace murrex::platform {
namespace {

// The main loop belongs to the process's main thread: it is made while the
// program loads, before any worker could be the first to ask for it.
const bool kMainLoopBound = (RunLoop::main(), true);

}
}
