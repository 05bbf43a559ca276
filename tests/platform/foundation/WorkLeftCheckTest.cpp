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
std::vector<std::string> reportedFailures(const WorkMark& mark)
{
    ::testing::TestPartResultArray results;
    {
        ::testing::ScopedFakeTestPartResultReporter catcher(::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
        reportWorkLeft(mark);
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

    platform::DispatchQueue queue("com.murrex.test.left");
    std::atomic<bool> release { false };
    queue.async([&] { while (!release) std::this_thread::yield(); });
    ASSERT_TRUE(platform::detachThread("com.murrex.test.thread", [&] { while (!release) std::this_thread::yield(); }));
    platform::Timer timer = platform::RunLoop::main().runAfter(1h, [] { });
    // Work begun and waited for is not named.
    std::atomic<bool> ran { false };
    platform::DispatchQueue::global().async([&] { ran = true; });
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return ran.load(); }, 10s));

    auto failures = reportedFailures(mark);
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

// A test's writes of the app's state land before the check judges: they
// are waited for, as the program's end waits for them, and never named.
TEST(WorkLeftCheck, WaitsForTheTestsWritesInsteadOfNamingThem)
{
    platform::BackgroundWork::setQueueKind("com.murrex.test.writer", platform::BackgroundWork::Kind::Write);
    platform::DispatchQueue writer("com.murrex.test.writer");
    const WorkMark mark = markWork();
    std::atomic<bool> written { false };
    // A write slower than the moment granted to answers (a sync to disk).
    writer.async([&] {
        std::this_thread::sleep_for(300ms);
        written = true;
    });
    EXPECT_TRUE(reportedFailures(mark).empty());
    EXPECT_TRUE(written);
}

// Run by CTest on its own (WorkLeftCheck.FailsATestThatLeavesWorkRunning),
// which expects this test to fail in the program's own run, named by the
// listener every test program installs. The task ends by itself a moment
// later, so that the program exits cleanly after the report.
TEST(WorkLeftCheck, DISABLED_LeavesATaskAndATimerRunning)
{
    static platform::DispatchQueue* queue = new platform::DispatchQueue("com.murrex.test.leftBehind");
    queue->async([] { std::this_thread::sleep_for(2s); });
    platform::RunLoop::main().runAfter(1h, [] { });
}

}
}
