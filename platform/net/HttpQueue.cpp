/*
 * Runs HTTP requests on a limited pool of worker threads and hands each reply to its completion. A
 * job goes from waiting to running and, when there is a delivery loop, on to delivering; a cancel
 * seen before the completion starts drops it. The lists, counters and stop flag sit in Shared
 * under one mutex. The workers hold Shared too, so it outlives the queue while a transfer is still
 * ending.
 */
#include "platform/net/HttpQueue.h"

#include "platform/foundation/BackgroundWork.h"
#include "platform/foundation/ThreadReaper.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace murrex::platform {

namespace {

struct Job {
    uint64_t id { 0 };
    HttpRequest request;
    HttpQueue::Completion completion;
    // Atomic because it is read without the mutex just before the completion is called.
    std::atomic<bool> cancelled { false };
    // Under way until the last holder (the worker, the answer posted to
    // the loop) lets the job go.
    std::unique_ptr<BackgroundWork> work;
};

}

struct HttpQueue::Shared : std::enable_shared_from_this<HttpQueue::Shared> {
    size_t maxConcurrent { 1 };
    RunLoop* deliverOn { nullptr };
    HttpClient client;

    mutable std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::shared_ptr<Job>> waiting;
    std::vector<std::shared_ptr<Job>> running;
    // Replies posted to the delivery loop and not yet run.
    std::vector<std::shared_ptr<Job>> delivering;
    std::vector<std::thread> workers;
    size_t idleWorkers { 0 };
    uint64_t nextId { 1 };
    bool stopping { false };

    void work()
    {
        std::unique_lock lock(mutex);
        for (;;) {
            // A worker counts as idle only around the wait; add compares this number with the
            // waiting jobs. The lock is given up for the whole transfer, so add and cancel go on
            // meanwhile.
            ++idleWorkers;
            wake.wait(lock, [this] { return stopping || !waiting.empty(); });
            --idleWorkers;
            if (stopping)
                return;
            std::shared_ptr<Job> job = std::move(waiting.front());
            waiting.pop_front();
            running.push_back(job);
            lock.unlock();

            HttpReply reply = client.perform(job->request);

            lock.lock();
            std::erase(running, job);
            if (job->cancelled)
                continue;
            if (deliverOn) {
                // The job leaves running and enters delivering under one hold of the mutex, so a
                // cancel cannot miss it in between.
                delivering.push_back(job);
                job->work->waitsForLoop();
                // The weak pointer keeps a posted reply from holding Shared alive. If Shared still
                // exists after the queue, the cancelled flag set by the destructor stops the
                // completion.
                deliverOn->post([weak = weak_from_this(), job, reply = std::move(reply)] {
                    // Checked again here: a cancel may come between post and run.
                    auto self = weak.lock();
                    if (!self)
                        return;
                    {
                        std::lock_guard lock(self->mutex);
                        std::erase(self->delivering, job);
                    }
                    if (!job->cancelled && job->completion)
                        job->completion(reply);
                });
                continue;
            }
            // The completion runs unlocked, so it may itself call add or cancel.
            lock.unlock();
            if (!job->cancelled && job->completion)
                job->completion(reply);
            lock.lock();
        }
    }

    // Callers hold the mutex. The flag drops the completion and the token ends a transfer under
    // way; a token supplied by the caller is cancelled for its other users as well.
    static void cancelJob(Job& job)
    {
        job.cancelled = true;
        if (job.request.cancel)
            job.request.cancel->cancel();
    }
};

HttpQueue::HttpQueue(size_t maxConcurrent, RunLoop* deliverOn, HttpClient client)
    : m_shared(std::make_shared<Shared>())
{
    m_shared->maxConcurrent = std::max<size_t>(maxConcurrent, 1);
    m_shared->deliverOn = deliverOn;
    m_shared->client = std::move(client);
}

HttpQueue::~HttpQueue()
{
    cancelAll();
    std::vector<std::thread> workers;
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->stopping = true;
        // Swapped out so that the threads are handed off without the mutex, which they need in
        // order to end.
        workers.swap(m_shared->workers);
    }
    m_shared->wake.notify_all();
    // A cancelled transfer ends at once, but its worker may still be in a
    // host lookup or a connect: it ends in the background (it holds the
    // queue's state), and the reaper joins it.
    for (auto& worker : workers)
        handOffThread(std::move(worker));
}

uint64_t HttpQueue::add(HttpRequest request, Completion completion)
{
    auto job = std::make_shared<Job>();
    job->request = std::move(request);
    job->completion = std::move(completion);
    // Named without its query, which may carry an account's credentials.
    const std::string& url = job->request.url;
    job->work = std::make_unique<BackgroundWork>("an HTTP " + job->request.method + " of " + url.substr(0, url.find_first_of("?#")));
    if (!job->request.cancel)
        job->request.cancel = std::make_shared<HttpCancelToken>();
    std::lock_guard lock(m_shared->mutex);
    job->id = m_shared->nextId++;
    // Queued before the counts are compared: with one idle worker, a single waiting job starts no
    // thread, while a second one does if the limit allows.
    m_shared->waiting.push_back(job);
    // Workers start as they are needed, up to the limit, and then stay.
    if (m_shared->waiting.size() > m_shared->idleWorkers && m_shared->workers.size() < m_shared->maxConcurrent)
        m_shared->workers.emplace_back([shared = m_shared] { shared->work(); });
    // A worker started just above may miss this, but finds the job because the wait tests its
    // condition first.
    m_shared->wake.notify_one();
    return job->id;
}

void HttpQueue::cancel(uint64_t id)
{
    std::lock_guard lock(m_shared->mutex);
    auto& waiting = m_shared->waiting;
    // A waiting job is in no other list, so the search can stop at it. An id that is unknown or
    // already finished changes nothing.
    for (auto it = waiting.begin(); it != waiting.end(); ++it) {
        if ((*it)->id == id) {
            Shared::cancelJob(**it);
            waiting.erase(it);
            return;
        }
    }
    for (auto* list : { &m_shared->running, &m_shared->delivering }) {
        for (auto& job : *list) {
            if (job->id == id)
                Shared::cancelJob(*job);
        }
    }
}

void HttpQueue::cancelAll()
{
    std::lock_guard lock(m_shared->mutex);
    for (auto& job : m_shared->waiting)
        Shared::cancelJob(*job);
    m_shared->waiting.clear();
    for (auto& job : m_shared->running)
        Shared::cancelJob(*job);
    for (auto& job : m_shared->delivering)
        Shared::cancelJob(*job);
    // running is not cleared, as each worker takes out its own job. A posted reply whose job is
    // gone from here finds nothing to erase and sees the flag.
    m_shared->delivering.clear();
}

size_t HttpQueue::maxConcurrent() const { return m_shared->maxConcurrent; }

// Jobs whose reply still waits for the delivery loop are not counted.
size_t HttpQueue::runningCount() const
{
    std::lock_guard lock(m_shared->mutex);
    return m_shared->running.size();
}

size_t HttpQueue::waitingCount() const
{
    std::lock_guard lock(m_shared->mutex);
    return m_shared->waiting.size();
}

}
