// The app's own background work, counted while it is under way: every task
// of a dispatch queue other than the main one from its adding until it has
// run, every detached thread's task (detachThread) until it returns, every
// request of an HTTP queue until its answer has been handed over. Work that
// leaves something for the main loop posts it before its count ends, so
// "none under way, and the main loop has nothing left to run" means all of
// it ended: a test waits for that instead of guessing a time.
#pragma once

#include <cstddef>

namespace murrex::platform {

class BackgroundWork {
public:
    BackgroundWork();
    ~BackgroundWork();
    BackgroundWork(const BackgroundWork&) = delete;
    BackgroundWork& operator=(const BackgroundWork&) = delete;

    // Pieces of work under way now (for tests and diagnostics).
    static size_t underWay();
};

}
