#include "platform/foundation/RunLoop.h"
#include "platform/foundation/StallWatch.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

using namespace murrex::platform;
using namespace std::chrono_literals;

namespace {

// Keeps the main thread in one turn until the watch has seen it stall (a
// safety bound of 30 s, never reached when the watch works).
[[gnu::noinline]] void holdTheMainThreadUntilNoticed()
{
    for (int i = 0; i < 3000 && !StallWatch::noticed(); ++i)
        std::this_thread::sleep_for(10ms);
}

struct StallWatchRun {
    explicit StallWatchRun(Duration limit)
    {
        StallWatch::start(limit);
        (void)StallWatch::take();
    }
    ~StallWatchRun()
    {
        StallWatch::stop();
        StallWatch::setActivity({});
        (void)StallWatch::take();
    }
};

}

TEST(StallWatch, NamesWhereTheMainThreadStoodInATurnOverTheLimit)
{
    StallWatchRun watch(100ms);
    StallWatch::setActivity("script line 7: tap \"back\"");
    RunLoop::main().post([] { holdTheMainThreadUntilNoticed(); });
    RunLoop::main().drain();
    auto stall = StallWatch::take();
    ASSERT_TRUE(stall);
    EXPECT_GE(stall->seconds, 0.1);
    EXPECT_NE(stall->where.find("holdTheMainThreadUntilNoticed"), std::string::npos) << "the main thread's stack:\n" << stall->where;
    EXPECT_NE(stall->where.find("posted task"), std::string::npos) << "what the loop ran:\n" << stall->where;
    EXPECT_NE(stall->where.find("script line 7"), std::string::npos) << stall->where;
    EXPECT_FALSE(StallWatch::take()) << "a stall is reported once";
}

TEST(StallWatch, TheLoopsWaitForItsSourcesAndShortTurnsAreNoStall)
{
    StallWatchRun watch(100ms);
    int ran = 0;
    for (int i = 0; i < 20; ++i)
        RunLoop::main().post([&] { ++ran; });
    // Three times the limit, nearly all of it waiting for something to happen.
    RunLoop::main().runUntil([] { return false; }, 300ms);
    EXPECT_EQ(ran, 20);
    EXPECT_FALSE(StallWatch::noticed());
    EXPECT_FALSE(StallWatch::take());
}

TEST(StallWatch, ReportsAScriptLineThatRunsLongWithWhereTheMainThreadStands)
{
    // A line runs long after thirty times the limit: three seconds.
    StallWatchRun watch(100ms);
    const int before = StallWatch::longLineReports();
    StallWatch::setActivity("script line 9: await-mark p-waiting 600");
    testing::internal::CaptureStderr();
    // Waits for the report, never for a guessed time: the bound is a fault's.
    RunLoop::main().runUntil([&] { return StallWatch::longLineReports() > before; }, 60s);
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_EQ(StallWatch::longLineReports(), before + 1) << log;
    EXPECT_NE(log.find("one script line has run for"), std::string::npos) << log;
    EXPECT_NE(log.find("while: script line 9: await-mark p-waiting 600"), std::string::npos) << log;
    EXPECT_NE(log.find("RunLoop::runUntil"), std::string::npos) << "the main thread's stack:\n" << log;
    EXPECT_FALSE(StallWatch::take()) << "a long line that waits is no stall of the loop";
}
