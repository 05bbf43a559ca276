#include "tests/support/WorkLeftCheck.h"

#include "platform/foundation/BackgroundDrain.h"
#include "platform/foundation/RunLoop.h"

#include <gtest/gtest.h>

namespace murrex::test {

using namespace std::chrono_literals;

WorkMark markWork() { return { platform::BackgroundWork::serialNow(), platform::RunLoop::timerSerialNow() }; }

std::vector<std::string> workLeftSince(const WorkMark& mark)
{
    std::vector<std::string> left;
    for (auto& entry : platform::BackgroundWork::listUnderWay(mark.work))
        left.push_back(std::move(entry.what));
    if (platform::RunLoop* loop = platform::RunLoop::mainIfMade())
        for (auto& timer : loop->pendingTimers(mark.timers))
            left.push_back(std::move(timer));
    return left;
}

size_t reportWorkLeft(const WorkMark& mark)
{
    // A worker that posted the answer a test waited for lets its task go a
    // moment later: that moment is granted, without running the main loop,
    // so nothing that needs the loop can end in it.
    platform::BackgroundWork::waitForNone(50ms, mark.work);
    // The test's writes of the app's state (settings, defaults) are flushed
    // as the program's end flushes them: waited for, without the loop.
    platform::BackgroundWork::waitForWrites(20s, mark.work);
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

    void OnTestEnd(const ::testing::TestInfo&) override
    {
        if (reportWorkLeft(m_mark) == 0)
            return;
        // What was left may still be using what the program is about to
        // destroy: it gets its time to end before the next test or the
        // program's exit.
        platform::BackgroundWork::waitForNone(20s, m_mark.work);
    }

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
