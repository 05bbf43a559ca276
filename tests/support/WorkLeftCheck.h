// Every test program's check that a test waited for what it started: at
// each test's end, the background work (dispatch queues' tasks, detached
// threads, HTTP transfers: BackgroundWork) and the main loop's timers that
// began during the test and are still under way fail the test, each named
// by where it was started. Work that needs no main loop is given a limit
// only a fault reaches to end first, so the machine's speed never decides. A test waits for its work on events
// (awaitBackgroundWork, or the effect it waits for and then this), and
// ends its timers by ending their owners.
//
// The check is a GoogleTest listener that every program built by
// murrex_test installs before its first test (WorkLeftCheck.cpp).
#pragma once

#include "platform/foundation/Clock.h"

#include <cstdint>
#include <string>
#include <vector>

namespace murrex::test {

// Where a test began: the serials of the first work and timer it may own.
struct WorkMark {
    uint64_t work { 0 };
    uint64_t timers { 0 };
};
WorkMark markWork();

// What began at the mark or later and is still under way: background work,
// then the main loop's timers.
std::vector<std::string> workLeftSince(const WorkMark& mark);

// How long the check waits for work that needs no main loop: a limit only
// a fault reaches (MURREX_WORK_LEFT_SECONDS overrides it, for a run that
// shows the check on work left for good).
inline constexpr platform::Duration kWorkLeftLimit = std::chrono::seconds(20);
platform::Duration workLeftLimit();

// Fails the running test once for each piece left since the mark and
// returns how many were left. Work that needs no main loop to end is
// waited for first, up to `limit` (a worker that has posted its answer and
// is letting its task go, a decode, the test's writes of the app's state,
// as the program's end waits for them); what still runs then, what waits
// for the main loop, and the timers are left.
size_t reportWorkLeft(const WorkMark& mark, platform::Duration limit = kWorkLeftLimit);

// Spins the main loop until no background work is under way and the loop
// has nothing left to run, or the real-time limit passes. True when all
// ended.
bool awaitBackgroundWork(platform::Duration limit = std::chrono::seconds(20));

}
