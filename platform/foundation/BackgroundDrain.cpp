#include "platform/foundation/BackgroundDrain.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/ThreadReaper.h"

namespace murrex::platform {

std::vector<BackgroundWork::Entry> drainBackgroundWork(Duration limit)
{
    RunLoop& loop = RunLoop::main();
    // A turn that ran something may have started more work; the loop is
    // idle only when a turn finds nothing to run and nothing is under way.
    loop.runUntil([&] { return BackgroundWork::underWay() == 0 && !loop.runOnce(Duration::zero()); }, limit);
    auto left = BackgroundWork::listUnderWay();
    for (const auto& entry : left)
        logWarning("work", "still under way at the end: " + entry.what);
    return left;
}

bool finishBackgroundWork(Duration limit)
{
    bool drained = drainBackgroundWork(limit).empty();
    return joinHandedOffThreads(limit) == 0 && drained;
}

}
