/*
 * Runs a request on a detached thread and its result step on the main thread, counting it in
 * s_pending until that step has returned.
 */
#include "Classes/account/AccountTask.h"

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Thread.h"

#include <atomic>
#include <memory>

namespace murrex::AccountTask {

namespace {
std::atomic<int> s_pending { 0 };
}

int pending() { return s_pending.load(); }

void start(std::string name, std::function<std::function<void()>()> work)
{
    ++s_pending;
    // Shared, not moved into the thread, so the work is still here to run when no thread starts.
    auto shared = std::make_shared<std::function<std::function<void()>()>>(std::move(work));
    bool started = platform::detachThread(std::move(name), [shared] {
        auto finish = (*shared)();
        platform::runOnMain([finish = std::move(finish)] {
            finish();
            --s_pending;
        });
    });
    // Without a thread the request runs here: slower, but it is answered.
    if (!started) {
        auto finish = (*shared)();
        finish();
        --s_pending;
    }
}

}
