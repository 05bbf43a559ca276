#include "tests/support/WorkLeftCheck.h"

#include "platform/foundation/BackgroundDrain.h"
#include "platform/foundation/RunLoop.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace murrex::test {

using namespace std::chrono_literals;

WorkMark markWork() { return { platform::BackgroundWork::serialNow(), platform::RunLoop::timerSerialNow() }; }

std::vector<std::string> workLeftSince(const WorkMark& mark)
{
    std::vector<std::string> left;
    for (auto& entry : platform::BackgroundWork::listUnderWay(mark.work))
        left.push_back(entry.waitsForLoop ? entry.what + " (its answer waits for the main loop)" : std::move(entry.what));
    if (platform::RunLoop* loop = platform::RunLoop::mainIfMade())
        for (auto& timer : loop->pendingTimers(mark.timers))
            left.push_back(std::move(timer));
    return left;
}

platform::Duration workLeftLimit()
{
    // A run that shows the check on work left for good shortens the wait.
    if (const char* seconds = std::getenv("MURREX_WORK_LEFT_SECONDS"); seconds && *seconds) {
        char* end = nullptr;
        double value = std::strtod(seconds, &end);
        if (end && !*end && value >= 0 && value <= 600)
            return std::chrono::duration_cast<platform::Duration>(std::chrono::duration<double>(value));
    }
    return kWorkLeftLimit;
}

size_t reportWorkLeft(const WorkMark& mark, platform::Duration limit)
{
    // Work that needs no main loop to end (a decode, a transfer, a write of
    // the app's state, a worker letting its task go after it posted the
    // answer the test waited for) is waited for, without running the loop,
    // up to a limit only a fault reaches: a loaded machine makes it later,
    // never a failure. What still runs then, what waits for the main loop
    // (a reply the test never let the loop run) and the timers are work
    // the test left.
    platform::BackgroundWork::waitForNoneOffLoop(limit, mark.work);
    auto left = workLeftSince(mark);
    for (const auto& what : left)
        ADD_FAILURE() << "the test ended with work it started still under way: " << what
                      << " (wait for it to end, or end its owner, before the test ends)";
    return left.size();
}

bool awaitBackgroundWork(platform::Duration limit)
{
    return platform::drainBackgroundWork(limit).empty();
}

namespace {

class WorkLeftListener : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override { m_mark = markWork(); }

    void OnTestEnd(const ::testing::TestInfo&) override { reportWorkLeft(m_mark, workLeftLimit()); }

    WorkMark m_mark;
};

// Installed before main() runs, in every test program (last appended, so
// it runs before the result printer at a test's end and its failures show
// under the test's name).
const bool g_installed = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new WorkLeftListener);
    return true;
}();

}

}
