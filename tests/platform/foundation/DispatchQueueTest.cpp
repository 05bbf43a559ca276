#include "platform/foundation/BackgroundWork.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Semaphore.h"
#include "platform/foundation/Thread.h"
#include "platform/foundation/ThreadReaper.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <condition_variable>
#include <mutex>
#include <latch>
#include <memory>
#include <thread>
#include <vector>

using namespace murrex::platform;
using namespace std::chrono_literals;

TEST(DispatchQueue, SerialQueueRunsTasksOneAtATimeInOrder)
{
    DispatchQueue queue("com.murrex.queueForFriend");
    std::vector<int> seen;
    std::atomic<int> running { 0 };
    std::atomic<bool> overlapped { false };
    std::vector<std::thread> producers;
    for (int t = 0; t < 4; ++t)
        producers.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i)
                queue.async([&, t, i] {
                    if (running.fetch_add(1) != 0)
                        overlapped = true;
                    seen.push_back(t * 1000 + i);
                    running.fetch_sub(1);
                });
        });
    for (auto& p : producers)
        p.join();
    queue.sync([] { });
    ASSERT_EQ(seen.size(), 800u);
    EXPECT_FALSE(overlapped);
    for (int t = 0; t < 4; ++t) {
        int last = -1;
        for (int v : seen)
            if (v / 1000 == t) {
                EXPECT_EQ(v % 1000, last + 1);
                last = v % 1000;
            }
    }
}

TEST(DispatchQueue, SyncFromInsideItsOwnQueueRunsAtOnce)
{
    DispatchQueue queue("com.murrex.test.reentrant");
    std::vector<int> order;
    queue.sync([&] {
        EXPECT_TRUE(queue.isCurrent());
        order.push_back(1);
        queue.sync([&] { order.push_back(2); });
        order.push_back(3);
    });
    EXPECT_EQ(order, (std::vector<int> { 1, 2, 3 }));
    EXPECT_FALSE(queue.isCurrent());
}

TEST(DispatchQueue, DestroyingAQueueReturnsAtOnceWhileItsWorkerWaitsAndTheWorkerFinishesAfter)
{
    // The first task waits until the queue is gone (a request that will not
    // end soon); destroying the queue must not wait for it.
    std::mutex mutex;
    std::condition_variable changed;
    bool queueGone = false;
    bool sawQueueGone = false;
    std::atomic<int> ran { 0 };
    {
        DispatchQueue queue("com.murrex.test.drain");
        queue.async([&] {
            std::unique_lock lock(mutex);
            sawQueueGone = changed.wait_for(lock, 20s, [&] { return queueGone; });
            ++ran;
        });
        for (int i = 0; i < 50; ++i)
            queue.async([&] { ++ran; });
    }
    {
        std::lock_guard lock(mutex);
        queueGone = true;
    }
    changed.notify_all();
    // The tasks already added still run, on the worker the reaper joins.
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return ran == 51 && handedOffThreads() == 0; }, 20s));
    EXPECT_TRUE(sawQueueGone) << "the queue's end waited for its worker";
}

// A blocking call nothing else ends (a host lookup) run aside: the waiter
// has its answer when it comes, and returns at once at a stop while the
// call goes on by itself into what it holds.
TEST(ThreadReaper, RunUnlessStoppedReturnsAtTheStopWhileTheWorkStillBlocks)
{
    auto answer = std::make_shared<int>(0);
    EXPECT_TRUE(runUnlessStopped([answer] { *answer = 7; }, std::stop_token {}));
    EXPECT_EQ(*answer, 7);

    std::stop_source stop;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    auto late = std::make_shared<std::atomic<bool>>(false);
    auto entered = std::make_shared<std::promise<void>>();
    std::future<void> inside = entered->get_future();
    auto waiting = std::async(std::launch::async, [&] {
        return runUnlessStopped([released, late, entered] {
            entered->set_value();
            released.wait();
            *late = true;
        }, stop.get_token());
    });
    inside.wait();
    stop.request_stop();
    ASSERT_EQ(waiting.wait_for(60s), std::future_status::ready) << "the stop did not end the wait";
    EXPECT_FALSE(waiting.get());
    EXPECT_FALSE(*late);
    release.set_value();
    EXPECT_FALSE(runUnlessStopped([] { }, stop.get_token())) << "nothing runs after the stop";
}

TEST(DispatchQueue, GlobalQueueGrowsSoBlockingTasksDoNotStarveEachOther)
{
    // Each task waits until all have started: a fixed pool smaller than the
    // count would never get there.
    constexpr int kTasks = 12;
    std::latch allStarted(kTasks);
    Semaphore finished;
    for (int i = 0; i < kTasks; ++i)
        DispatchQueue::global().async([&] {
            allStarted.arrive_and_wait();
            finished.signal();
        });
    for (int i = 0; i < kTasks; ++i)
        ASSERT_TRUE(finished.wait(10s));
}

TEST(DispatchQueue, GlobalQueueGrowsPastItsIdleWorkersBeforeTheyWake)
{
    // Tasks that each wait until all have started, added at once: first as
    // many as leaves that many workers idle, then one more. Workers woken
    // for the first ones are taken even before they wake, so the last task
    // needs a worker of its own.
    struct Gate {
        std::mutex mutex;
        std::condition_variable cv;
        int started { 0 };
        int needed { 0 };
        std::atomic<int> met { 0 };
        Semaphore finished;
    };
    auto run = [](int tasks) {
        auto gate = std::make_shared<Gate>();
        gate->needed = tasks;
        for (int i = 0; i < tasks; ++i)
            DispatchQueue::global().async([gate] {
                std::unique_lock lock(gate->mutex);
                ++gate->started;
                gate->cv.notify_all();
                if (gate->cv.wait_for(lock, 10s, [&] { return gate->started >= gate->needed; }))
                    ++gate->met;
                gate->finished.signal();
            });
        for (int i = 0; i < tasks; ++i)
            EXPECT_TRUE(gate->finished.wait(60s));
        return gate->met.load();
    };
    for (int tasks = 2; tasks <= 6; ++tasks) {
        EXPECT_EQ(run(tasks), tasks) << tasks << " tasks";
        EXPECT_EQ(run(tasks + 1), tasks + 1) << tasks + 1 << " tasks after " << tasks;
    }
}

TEST(DispatchQueue, AsyncAfterFollowsTheManualClock)
{
    ManualClock manual;
    setClock(&manual);
    RunLoop& main = RunLoop::main();
    DispatchQueue queue("com.murrex.test.delay");
    std::atomic<int> ran { 0 };
    queue.asyncAfter(3s, [&] { ran = 1; });
    main.advanceBy(2900ms);
    queue.sync([] { });
    EXPECT_EQ(ran.load(), 0);
    main.advanceBy(100ms);
    queue.sync([] { });
    EXPECT_EQ(ran.load(), 1);
    setClock(nullptr);
}

TEST(DispatchQueue, MainQueueRunsOnTheMainLoop)
{
    RunLoop& main = RunLoop::main();
    std::atomic<bool> onMain { false };
    std::atomic<bool> done { false };
    ASSERT_TRUE(detachThread("test-worker", [&] {
        DispatchQueue::main().async([&] {
            onMain = DispatchQueue::main().isCurrent();
            done = true;
        });
    }));
    main.runUntil([&] { return done.load(); }, 10s);
    EXPECT_TRUE(onMain.load());
}

TEST(Semaphore, CountsSignalsAndTimesOut)
{
    Semaphore sem(1);
    EXPECT_TRUE(sem.wait(0ms));
    EXPECT_FALSE(sem.wait(0ms));
    std::thread signaller([&] {
        sem.signal();
        sem.signal();
    });
    EXPECT_TRUE(sem.wait());
    EXPECT_TRUE(sem.wait(10s));
    signaller.join();
    EXPECT_FALSE(sem.wait(1ms));
}

// Work is under way from its hand-over until it has run: a queued task
// (serial or concurrent) and a detached thread's task, each held on a
// semaphore, count once while held and no more once they returned; the
// main queue's tasks are the main loop's and never count.
TEST(BackgroundWork, CountsEachTaskFromItsHandOverUntilItHasRun)
{
    struct Case {
        const char* name;
        std::function<void(std::function<void()>)> start;
        size_t whileHeld;
    };
    DispatchQueue serial("com.murrex.test.underway");
    const Case cases[] = {
        { "a serial queue's task", [&](std::function<void()> task) { serial.async(std::move(task)); }, 1 },
        { "the global queue's task", [](std::function<void()> task) { DispatchQueue::global().async(std::move(task)); }, 1 },
        { "a detached thread", [](std::function<void()> task) { ASSERT_TRUE(detachThread("underway", std::move(task))); }, 1 },
        { "the main queue's task", [](std::function<void()> task) { DispatchQueue::main().async(std::move(task)); }, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(RunLoop::main().runUntil([] { return BackgroundWork::underWay() == 0; }, 10s));
        Semaphore release;
        std::atomic<bool> ran { false };
        c.start([&] {
            if (!isMainThread())
                release.wait();
            ran = true;
        });
        EXPECT_EQ(BackgroundWork::underWay(), c.whileHeld);
        release.signal();
        ASSERT_TRUE(RunLoop::main().runUntil([&] { return ran && BackgroundWork::underWay() == 0; }, 10s));
    }
}
