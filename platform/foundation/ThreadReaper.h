// Threads whose owners went before them. A queue or a screen that goes away
// while its worker still waits on a request hands the worker here instead of
// joining it, so the main thread never waits for a worker's request to end;
// the worker finishes (or ends at the cancel its owner gave it) and the
// reaper joins it in the background.
//
// At the program's end, after the main loop's last turn, joinHandedOffThreads()
// joins what is still running, spinning the main loop meanwhile so that a
// worker posting to it or waiting for it can end; from then on a thread
// handed over is joined at once, as its owner would have joined it, since
// what it uses (the store, the program's statics) is about to go.
#pragma once

#include "platform/foundation/Clock.h"

#include <cstddef>
#include <functional>
#include <stop_token>
#include <thread>

namespace murrex::platform {

// Takes the thread; a thread that is the caller's own is let go instead (it
// ends by itself, its owner gone).
void handOffThread(std::thread thread);

// The program's end: joins the threads handed off, giving them up to
// `limit` (real time) while the main loop runs, and returns how many were
// still running after it (counted in the log). Main thread.
size_t joinHandedOffThreads(Duration limit);

// Threads handed off and not yet joined (for tests and diagnostics).
size_t handedOffThreads();

// Runs work on a thread of its own and waits until it ends or stop is
// requested, whichever comes first: for a blocking call nothing else can
// end (a host lookup). True when the work ended first. After a stop the
// work goes on by itself and its thread is handed off, so what it writes
// must be its own (held by a shared pointer), never the caller's locals.
bool runUnlessStopped(std::function<void()> work, std::stop_token stop);

}
