#include "platform/foundation/RunLoop.h"
#include "platform/foundation/ScopedTimer.h"
#include "tests/support/Patience.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace murrex::platform;
using namespace std::chrono_literals;

class ManualTime : public ::testing::Test {
protected:
    void SetUp() override { setClock(&m_clock); }
    void TearDown() override { setClock(nullptr); }
    ManualClock m_clock;
    RunLoop m_loop;
};

TEST(RunLoop, PostedTasksRunInOrderFromManyThreads)
{
    RunLoop loop;
    std::vector<int> seen;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 100; ++i)
                loop.post([&, t, i] { seen.push_back(t * 1000 + i); });
        });
    for (auto& th : threads)
        th.join();
    loop.runUntil([&] { return seen.size() == 400; }, murrex::test::kPatience);
    ASSERT_EQ(seen.size(), 400u);
    // Each thread's own tasks keep their order.
    for (int t = 0; t < 4; ++t) {
        int last = -1;
        for (int v : seen)
            if (v / 1000 == t) {
                EXPECT_GT(v % 1000, last);
                last = v % 1000;
            }
    }
}

TEST(RunLoop, PostAndWaitFromWorkerRunsOnLoopThread)
{
    RunLoop loop;
    std::atomic<bool> done { false };
    bool ranOnLoop = false;
    std::thread worker([&] {
        loop.postAndWait([&] { ranOnLoop = loop.isCurrentThread(); });
        done = true;
    });
    loop.runUntil([&] { return done.load(); }, murrex::test::kPatience);
    worker.join();
    EXPECT_TRUE(ranOnLoop);
}

TEST_F(ManualTime, TimersFireAtTheirTimesInOrder)
{
    std::vector<std::string> fired;
    m_loop.runAfter(5s, [&] { fired.push_back("relogin"); });
    auto resend = m_loop.scheduleTimer(3s, true, [&] { fired.push_back("resend"); });
    m_loop.advanceBy(2999ms);
    EXPECT_TRUE(fired.empty());
    m_loop.advanceBy(1ms);
    EXPECT_EQ(fired, (std::vector<std::string> { "resend" }));
    m_loop.advanceBy(3s); // t = 6 s
    EXPECT_EQ(fired, (std::vector<std::string> { "resend", "relogin", "resend" }));
    resend.invalidate();
    m_loop.advanceBy(30s);
    EXPECT_EQ(fired.size(), 3u);
}

TEST_F(ManualTime, InvalidatedTimerNeverFiresAndFireEndsOneShot)
{
    int count = 0;
    auto t = m_loop.runAfter(1s, [&] { ++count; });
    t.fire();
    EXPECT_EQ(count, 1);
    EXPECT_FALSE(t.isValid());
    m_loop.advanceBy(2s);
    EXPECT_EQ(count, 1);
}

TEST_F(ManualTime, TimerCanCancelAnotherDueInTheSamePass)
{
    int second = 0;
    Timer b;
    m_loop.runAfter(1s, [&] { b.invalidate(); });
    b = m_loop.runAfter(1s, [&] { ++second; });
    m_loop.advanceBy(1s);
    EXPECT_EQ(second, 0);
}

TEST_F(ManualTime, ATurnFiresOnlyTheTimersDueWhenItBegan)
{
    // A chain of zero-delay timers is always due; work posted by the first
    // runs before the second, and a repeating timer whose interval the clock
    // passed many times fires once per turn, not once per interval missed.
    std::vector<std::string> order;
    int repeated = 0;
    std::function<void()> chain = [&] {
        order.push_back("timer");
        if (order.size() == 1)
            m_loop.post([&] { order.push_back("posted"); });
        if (order.size() < 1000) // ends a loop that never stops on its own
            m_loop.runAfter(0s, chain);
    };
    m_loop.runAfter(0s, chain);
    ScopedTimer busy = m_loop.scheduleTimer(1ms, true, [&] { ++repeated; });
    m_clock.advance(10ms);
    m_loop.runOnce(0s);
    ASSERT_GE(order.size(), 2u);
    EXPECT_EQ(order[1], "posted");
    EXPECT_LE(order.size(), 3u);
    EXPECT_LE(repeated, 2);
}

TEST_F(ManualTime, ScopedTimerStopsWithItsOwnerAndWhenReplaced)
{
    std::vector<std::string> fired;
    {
        ScopedTimer gone = m_loop.runAfter(1s, [&] { fired.push_back("gone"); });
        EXPECT_TRUE(gone.isValid());
    }
    ScopedTimer replaced = m_loop.runAfter(1s, [&] { fired.push_back("replaced"); });
    replaced = m_loop.runAfter(1s, [&] { fired.push_back("replacement"); });
    ScopedTimer moved = m_loop.scheduleTimer(1s, true, [&] { fired.push_back("moved"); });
    ScopedTimer target = std::move(moved);
    EXPECT_FALSE(moved.isValid()); // NOLINT: a moved-from handle refers to nothing
    {
        ScopedTimer tmp = std::move(target);
        target = std::move(tmp); // the running timer changes hands twice and stays
    }
    m_loop.advanceBy(1s);
    EXPECT_EQ(fired, (std::vector<std::string> { "replacement", "moved" }));
    target.invalidate();
    replaced = ScopedTimer();
    m_loop.advanceBy(5s);
    EXPECT_EQ(fired.size(), 2u);
}

TEST(RunLoop, RunUntilIsReentrant)
{
    RunLoop loop;
    std::vector<int> order;
    bool answered = false;
    loop.post([&] {
        order.push_back(1);
        // A blocking alert: spins the same loop until "tapped".
        loop.post([&] {
            order.push_back(2);
            answered = true;
        });
        loop.runUntil([&] { return answered; }, murrex::test::kPatience);
        order.push_back(3);
    });
    loop.post([&] { order.push_back(4); });
    loop.runUntil([&] { return order.size() == 4; }, murrex::test::kPatience);
    // The nested spin also ran the task queued behind the outer one.
    EXPECT_EQ(order, (std::vector<int> { 1, 4, 2, 3 }));
}

TEST(RunLoop, WatchesDescriptorReadiness)
{
    RunLoop loop;
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    std::string got;
    uint64_t id = loop.watchFd(fds[0], FdEvent::Read, [&](int fd, bool readable, bool, bool) {
        char buf[16];
        if (readable) {
            auto n = read(fd, buf, sizeof buf);
            if (n > 0)
                got.append(buf, static_cast<size_t>(n));
        }
    });
    ASSERT_EQ(write(fds[1], "ping", 4), 4);
    loop.runUntil([&] { return got == "ping"; }, murrex::test::kPatience);
    EXPECT_EQ(got, "ping");
    loop.unwatchFd(id);
    close(fds[0]);
    close(fds[1]);
}

TEST(RunLoop, BusyTimersLeaveRoomForDescriptors)
{
    RunLoop loop;
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    bool heard = false;
    uint64_t id = loop.watchFd(fds[0], FdEvent::Read, [&](int fd, bool readable, bool, bool) {
        char buf[8];
        if (readable && read(fd, buf, sizeof buf) > 0)
            heard = true;
    });
    // A busy callback that arms itself again at once, as a page's
    // setTimeout(f, 0) chain does. It ends on its own after a few seconds,
    // so a loop that never polls fails the test instead of hanging it.
    int firings = 0;
    std::function<void()> busy = [&] {
        std::this_thread::sleep_for(1ms);
        if (++firings < 3000)
            loop.runAfter(0s, busy);
    };
    loop.runAfter(0s, busy);
    ASSERT_EQ(write(fds[1], "x", 1), 1);
    EXPECT_TRUE(loop.runUntil([&] { return heard; }, 30s));
    EXPECT_LT(firings, 3000);
    loop.unwatchFd(id);
    close(fds[0]);
    close(fds[1]);
}
