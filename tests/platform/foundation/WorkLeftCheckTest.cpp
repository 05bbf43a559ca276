// The end-of-test check of every test program: a test that ends with a
// queue's task, a detached thread or a main-loop timer of its own still
// under way is failed, each named by where it was started; what began
// before the test, and what the test waited for, is not named.
#include "platform/foundation/BackgroundWork.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Thread.h"
#include "tests/support/WorkLeftCheck.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

namespace murrex::test {
namespace {

using namespace std::chrono_literals;

// The failures reportWorkLeft gives, caught instead of failing this test.
std::vector<std::string> reportedFailures(const WorkMark& mark, platform::Duration limit = kWorkLeftLimit)
{
    ::testing::TestPartResultArray results;
    {
        ::testing::ScopedFakeTestPartResultReporter catcher(::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
        reportWorkLeft(mark, limit);
    }
    std::vector<std::string> messages;
    for (int i = 0; i < results.size(); ++i)
        messages.push_back(results.GetTestPartResult(i).message());
    return messages;
}

bool anyHolds(const std::vector<std::string>& texts, const std::string& part)
{
    return std::any_of(texts.begin(), texts.end(), [&](const std::string& t) { return t.find(part) != std::string::npos; });
}

TEST(WorkLeftCheck, NamesEachKindOfWorkLeftByWhereItWasStarted)
{
    platform::DispatchQueue earlier("com.murrex.test.earlier");
    std::atomic<bool> releaseEarlier { false };
    earlier.async([&] { while (!releaseEarlier) std::this_thread::yield(); });
    const WorkMark mark = markWork();

    // Work begun and waited for is not named.
    std::atomic<bool> ran { false };
    platform::DispatchQueue::global().async([&] { ran = true; });
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return ran.load(); }, kWorkLeftLimit));
    ASSERT_TRUE(platform::BackgroundWork::waitForNone(kWorkLeftLimit, mark.work));

    platform::DispatchQueue queue("com.murrex.test.left");
    std::atomic<bool> release { false };
    queue.async([&] { while (!release) std::this_thread::yield(); });
    ASSERT_TRUE(platform::detachThread("com.murrex.test.thread", [&] { while (!release) std::this_thread::yield(); }));
    platform::Timer timer = platform::RunLoop::main().runAfter(1h, [] { });

    // The task and the thread run until released: the check's wait for them
    // is cut short here, as only a fault would reach its limit.
    auto failures = reportedFailures(mark, 200ms);
    ASSERT_EQ(failures.size(), 3u) << ::testing::PrintToString(failures);
    EXPECT_TRUE(anyHolds(failures, "a task of com.murrex.test.left added at WorkLeftCheckTest.cpp:")) << failures[0];
    EXPECT_TRUE(anyHolds(failures, "the thread com.murrex.test.thread started at WorkLeftCheckTest.cpp:"));
    EXPECT_TRUE(anyHolds(failures, "a timer scheduled at WorkLeftCheckTest.cpp:"));
    EXPECT_FALSE(anyHolds(failures, "com.murrex.test.earlier")) << "begun before the test";

    release = true;
    releaseEarlier = true;
    timer.invalidate();
    EXPECT_TRUE(awaitBackgroundWork());
    EXPECT_TRUE(workLeftSince(mark).empty());
    EXPECT_TRUE(reportedFailures(mark).empty());
}

// Work that needs no main loop to end is waited for before the check
// judges, however long a loaded machine makes it (up to a limit only a
// fault reaches), and never named: a test's writes of the app's state, as
// the program's end waits for them, and a worker still busy after the
// answer the test waited for (a decode of a picture it drew).
TEST(WorkLeftCheck, WaitsForWorkThatNeedsNoMainLoopInsteadOfNamingIt)
{
    platform::BackgroundWork::setQueueKind("com.murrex.test.writer", platform::BackgroundWork::Kind::Write);
    platform::DispatchQueue writer("com.murrex.test.writer");
    platform::DispatchQueue worker("com.murrex.test.slow");
    const WorkMark mark = markWork();
    std::atomic<bool> written { false }, decoded { false };
    // Slower than any moment a check could grant by guess (a sync to disk,
    // a decode on a machine whose every core is busy).
    writer.async([&] {
        std::this_thread::sleep_for(300ms);
        written = true;
    });
    worker.async([&] {
        std::this_thread::sleep_for(300ms);
        decoded = true;
    });
    EXPECT_TRUE(reportedFailures(mark).empty());
    EXPECT_TRUE(written);
    EXPECT_TRUE(decoded);
}

// Work whose rest is the main loop's to run (a reply posted to it) is named
// at once: the check runs no loop, so waiting would not end it.
TEST(WorkLeftCheck, NamesWorkWaitingForTheMainLoopWithoutWaitingForIt)
{
    const WorkMark mark = markWork();
    auto reply = std::make_shared<platform::BackgroundWork>("a reply for the test");
    reply->waitsForLoop();
    platform::RunLoop::main().post([reply] { });
    const auto began = std::chrono::steady_clock::now();
    auto failures = reportedFailures(mark);
    EXPECT_LT(std::chrono::steady_clock::now() - began, kWorkLeftLimit) << "waited for what only the loop ends";
    ASSERT_EQ(failures.size(), 1u) << ::testing::PrintToString(failures);
    EXPECT_TRUE(anyHolds(failures, "a reply for the test (its answer waits for the main loop)")) << failures[0];
    reply.reset();
    EXPECT_TRUE(awaitBackgroundWork());
    EXPECT_TRUE(reportedFailures(mark).empty());
}

// Run by CTest on its own (WorkLeftCheck.FailsATestThatLeavesWorkRunning),
// which expects this test to fail in the program's own run, named by the
// listener every test program installs, once the check's limit has passed
// (CTest shortens it: the task never ends). Its queue is never destroyed,
// so that the program exits with the task still asleep.
TEST(WorkLeftCheck, DISABLED_LeavesATaskAndATimerRunning)
{
    static platform::DispatchQueue* queue = new platform::DispatchQueue("com.murrex.test.leftBehind");
    queue->async([] {
        for (;;)
            std::this_thread::sleep_for(1h);
    });
    platform::RunLoop::main().runAfter(1h, [] { });
}

}
}
