#include "platform/foundation/DispatchQueue.h"

#include "platform/foundation/BackgroundWork.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Thread.h"
#include "platform/foundation/ThreadReaper.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

namespace murrex::platform {

using namespace std::chrono_literals;

struct DispatchQueue::Impl : std::enable_shared_from_this<DispatchQueue::Impl> {
    using Task = DispatchQueue::Task;
    explicit Impl(std::string label) : label(std::move(label)) { }
    virtual ~Impl() = default;
    virtual bool serial() const = 0;
    virtual void async(Task task, const std::source_location& where) = 0;
    virtual void sync(Task task) = 0;
    virtual bool isCurrent() const = 0;
    virtual size_t pending() const = 0;
    virtual void shutdown() { }

    const std::string label;
};

namespace {
thread_local const DispatchQueue::Impl* t_running = nullptr;

// Marks the running queue for isCurrent() while a task runs.
class RunningScope {
public:
    explicit RunningScope(const DispatchQueue::Impl* queue) : m_previous(t_running) { t_running = queue; }
    ~RunningScope() { t_running = m_previous; }

private:
    const DispatchQueue::Impl* m_previous;
};

void runGuarded(const DispatchQueue::Impl* queue, const DispatchQueue::Task& task)
{
    RunningScope scope(queue);
    if (task)
        task();
}

// Runs a task elsewhere and blocks the caller until it is done.
void postAndWait(const std::function<void(DispatchQueue::Task)>& post, DispatchQueue::Task task)
{
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;
    post([&] {
        task();
        std::lock_guard lock(mutex);
        done = true;
        cv.notify_one();
    });
    std::unique_lock lock(mutex);
    cv.wait(lock, [&] { return done; });
}

// A queue whose tasks wait in a list for its own worker threads.
class WorkerQueue : public DispatchQueue::Impl {
public:
    using Impl::Impl;

    void async(Task task, const std::source_location& where) override
    {
        // Counted as under way until it has run (the wrapper goes then).
        auto work = std::make_shared<BackgroundWork>("a task of " + label + " added at " + sourcePlace(where.file_name(), where.line()),
            BackgroundWork::kindOfQueue(label));
        Task counted = [work = std::move(work), task = std::move(task)] {
            if (task)
                task();
        };
        std::lock_guard lock(m_mutex);
        m_tasks.push_back(std::move(counted));
        ++m_pending;
        added();
        m_cv.notify_one();
    }

    bool isCurrent() const override { return t_running == this; }

    size_t pending() const override
    {
        std::lock_guard lock(m_mutex);
        return m_pending;
    }

protected:
    // A task was added; called with m_mutex held.
    virtual void added() = 0;

    // Runs the first task with the lock released.
    void runFront(std::unique_lock<std::mutex>& lock)
    {
        Task task = std::move(m_tasks.front());
        m_tasks.pop_front();
        lock.unlock();
        runGuarded(this, task);
        task = nullptr;
        lock.lock();
        --m_pending;
    }

    // The body of a worker thread.
    virtual void loop() = 0;

    // Starts a worker thread; false (logged) when the system refuses one.
    bool startThread(std::thread& out)
    {
        try {
            out = std::thread([self = shared_from_this(), this] {
                setCurrentThreadName(label);
                loop();
            });
            return true;
        } catch (const std::system_error& e) {
            logError("dispatch", label + ": cannot start a thread: " + e.what());
            return false;
        }
    }

    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<Task> m_tasks;
    size_t m_pending { 0 }; // added and not yet finished
};

class SerialQueue final : public WorkerQueue {
public:
    using WorkerQueue::WorkerQueue;

    bool serial() const override { return true; }

    void sync(Task task) override
    {
        if (isCurrent()) {
            task();
            return;
        }
        postAndWait([this](Task t) { async(std::move(t), std::source_location::current()); }, std::move(task));
    }

    void shutdown() override
    {
        std::thread thread;
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
            thread = std::move(m_thread);
        }
        m_cv.notify_one();
        // The worker may be waiting on a request: it finishes what was added
        // in the background (the loop holds the queue's state), and the
        // reaper joins it. A queue let go by its own task lets its thread
        // end by itself.
        handOffThread(std::move(thread));
    }

private:
    void added() override
    {
        if (!m_thread.joinable() && !m_stopping)
            startThread(m_thread);
    }

    void loop() override
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_cv.wait(lock, [&] { return m_stopping || !m_tasks.empty(); });
            if (m_tasks.empty())
                return; // stopping and nothing left
            runFront(lock);
        }
    }

    bool m_stopping { false };
    std::thread m_thread;
};
class ConcurrentQueue final : public WorkerQueue {
public:
    using WorkerQueue::WorkerQueue;

    bool serial() const override { return false; }

    // Nothing orders a concurrent queue's tasks, so waiting for one is the
    // same as running it here.
    void sync(Task task) override { runGuarded(this, task); }

private:
    static constexpr size_t kMaxThreads = 64;
    static constexpr size_t kKeptThreads = 2;

    // A worker idle when a task came is taken by it even before it wakes:
    // a task more than the idle workers gets a worker of its own.
    void added() override
    {
        std::thread worker;
        if (m_tasks.size() > m_idle && m_threads < kMaxThreads && startThread(worker)) {
            worker.detach();
            ++m_threads;
        }
    }

    void loop() override
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            ++m_idle;
            bool ready = m_cv.wait_for(lock, 30s, [&] { return !m_tasks.empty(); });
            --m_idle;
            if (!ready) {
                if (m_threads > kKeptThreads) {
                    --m_threads;
                    return;
                }
                continue;
            }
            runFront(lock);
        }
    }

    size_t m_idle { 0 };
    size_t m_threads { 0 };
};

class MainQueue final : public DispatchQueue::Impl {
public:
    using Impl::Impl;
    bool serial() const override { return true; }
    void async(Task task, const std::source_location&) override { RunLoop::main().post(std::move(task)); }
    void sync(Task task) override { RunLoop::main().postAndWait(std::move(task)); }
    bool isCurrent() const override { return RunLoop::main().isCurrentThread(); }
    size_t pending() const override { return 0; }
};
}

DispatchQueue::DispatchQueue(std::string label)
    : m_impl(std::make_shared<SerialQueue>(std::move(label)))
{
}

DispatchQueue::DispatchQueue(std::string label, Kind kind)
{
    if (kind == Kind::Concurrent)
        m_impl = std::make_shared<ConcurrentQueue>(std::move(label));
    else if (kind == Kind::Main)
        m_impl = std::make_shared<MainQueue>(std::move(label));
    else
        m_impl = std::make_shared<SerialQueue>(std::move(label));
}

DispatchQueue::~DispatchQueue() { m_impl->shutdown(); }

DispatchQueue& DispatchQueue::global()
{
    // Lives for the whole process: detached workers may still be running.
    static auto* queue = new DispatchQueue("com.murrex.global", Kind::Concurrent);
    return *queue;
}

DispatchQueue& DispatchQueue::main()
{
    static auto* queue = new DispatchQueue("com.murrex.main", Kind::Main);
    return *queue;
}

const std::string& DispatchQueue::label() const { return m_impl->label; }

bool DispatchQueue::isSerial() const { return m_impl->serial(); }

void DispatchQueue::async(Task task, std::source_location where) { m_impl->async(std::move(task), where); }

void DispatchQueue::sync(Task task) { m_impl->sync(std::move(task)); }

void DispatchQueue::asyncAfter(Duration delay, Task task, std::source_location where)
{
    std::weak_ptr<Impl> queue = m_impl;
    RunLoop::main().runAfter(delay, [queue, task = std::move(task), where]() mutable {
        // A queue that went away meanwhile drops the task.
        if (auto q = queue.lock())
            q->async(std::move(task), where);
    }, where);
}

bool DispatchQueue::isCurrent() const { return m_impl->isCurrent(); }

size_t DispatchQueue::pendingCount() const { return m_impl->pending(); }

}
