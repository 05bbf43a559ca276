// The reaper: one thread that joins the workers handed to it, in the order
// they came, started with the first.
#include "platform/foundation/ThreadReaper.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Thread.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <system_error>

namespace murrex::platform {

namespace {

struct Reaper {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::thread> waiting;
    size_t joining { 0 }; // taken from the list, being joined
    bool leaving { false };
    bool started { false };

    void loop()
    {
        std::unique_lock lock(mutex);
        for (;;) {
            changed.wait(lock, [&] { return !waiting.empty(); });
            std::thread next = std::move(waiting.front());
            waiting.pop_front();
            ++joining;
            lock.unlock();
            next.join();
            lock.lock();
            --joining;
            changed.notify_all();
        }
    }
};

Reaper& reaper()
{
    // Lives for the whole process, with its thread: threads may be handed
    // over until the very end.
    static auto* r = new Reaper;
    return *r;
}

}

void handOffThread(std::thread thread)
{
    if (!thread.joinable())
        return;
    if (thread.get_id() == std::this_thread::get_id()) {
        thread.detach();
        return;
    }
    Reaper& r = reaper();
    std::unique_lock lock(r.mutex);
    if (r.leaving) {
        lock.unlock();
        thread.join();
        return;
    }
    if (!r.started) {
        try {
            std::thread([&r] {
                setCurrentThreadName("reaper");
                r.loop();
            }).detach();
            r.started = true;
        } catch (const std::system_error& e) {
            // No reaper: the thread is let go; it owns what it uses.
            logError("thread", std::string("cannot start the reaper: ") + e.what());
            thread.detach();
            return;
        }
    }
    r.waiting.push_back(std::move(thread));
    r.changed.notify_all();
}

size_t joinHandedOffThreads(Duration limit)
{
    Reaper& r = reaper();
    {
        std::lock_guard lock(r.mutex);
        r.leaving = true;
    }
    auto done = [&r] {
        std::lock_guard lock(r.mutex);
        return r.waiting.empty() && r.joining == 0;
    };
    // A worker may still post its answer to the main loop or wait for it.
    RunLoop::main().runUntil(done, limit);
    std::lock_guard lock(r.mutex);
    size_t left = r.waiting.size() + r.joining;
    if (left)
        logWarning("thread", std::to_string(left) + " worker threads still running at the end");
    return left;
}

size_t handedOffThreads()
{
    Reaper& r = reaper();
    std::lock_guard lock(r.mutex);
    return r.waiting.size() + r.joining;
}

bool runUnlessStopped(std::function<void()> work, std::stop_token stop)
{
    if (stop.stop_requested())
        return false;
    struct Done {
        std::mutex mutex;
        std::condition_variable_any ended;
        bool finished { false };
    };
    auto done = std::make_shared<Done>();
    std::thread worker([done, work = std::move(work)] {
        work();
        std::lock_guard lock(done->mutex);
        done->finished = true;
        done->ended.notify_all();
    });
    bool finished;
    {
        std::unique_lock lock(done->mutex);
        finished = done->ended.wait(lock, stop, [&] { return done->finished; });
    }
    if (finished)
        worker.join();
    else
        handOffThread(std::move(worker));
    return finished;
}

}
