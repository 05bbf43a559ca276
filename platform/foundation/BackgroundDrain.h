// The program's end: waiting for the background work (BackgroundWork.h)
// while the main loop runs what that work hands back to it, then joining
// the threads handed off (ThreadReaper.h).
#pragma once

#include "platform/foundation/BackgroundWork.h"

#include <vector>

namespace murrex::platform {

// The program's end, on the main thread: spins the main loop until no
// background work is under way and the loop has nothing left to run, or the
// real-time limit passes; returns what is still under way then (logged).
std::vector<BackgroundWork::Entry> drainBackgroundWork(Duration limit);

// The program's end, after the main loop's last turn: drains the background
// work as above, then joins the threads handed off (ThreadReaper.h). True
// when nothing was left running.
bool finishBackgroundWork(Duration limit);

}
