// How long a test waits for an event it expects (a reply handled, a frame
// shown, a thread ended) before it gives up: a limit only a fault reaches,
// so a loaded machine makes a test slower, never failed. A test that checks
// that something does not happen waits for what comes instead (the work
// under way ended: awaitBackgroundWork in WorkLeftCheck.h), not for a
// guessed moment.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace murrex::test {

inline constexpr std::chrono::seconds kPatience { 60 };

// Waits without running any loop (for a thread of the test's, or a file
// another process writes) until `done` holds, looking every millisecond,
// for up to `limit`; says whether it held.
inline bool pollUntil(const std::function<bool()>& done, std::chrono::steady_clock::duration limit = kPatience)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end)
            return done();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}
