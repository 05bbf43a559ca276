// The app's own background work, counted and named while it is under way:
// every task of a dispatch queue other than the main one from its adding
// until it has run, every detached thread's task (detachThread) until it
// returns, every request of an HTTP queue until its answer has been handed
// over, and whatever else holds a BackgroundWork for as long as it has work
// pending (a writer thread's unwritten copies). Work that leaves something
// for the main loop posts it before its count ends, so "none under way, and
// the main loop has nothing left to run" means all of it ended: a test waits
// for that instead of guessing a time, every test program fails a test that
// ends with work of its own still under way (tests/support/WorkLeftCheck),
// and the application waits for it before it exits (BackgroundDrain.h).
#pragma once

#include "platform/foundation/Clock.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace murrex::platform {

class BackgroundWork {
public:
    // Work whose end some event of the app's tells (an answer posted to the
    // main loop, a transfer's completion), or a write of the app's state
    // that nothing waits for until a switch or the program's end, which
    // flush it (a settings or defaults writer's turn).
    enum class Kind { Answer, Write };

    // `what` names the work where a report lists it ("a task of
    // com.murrex.queueForFriend added at Friends.cpp:120").
    explicit BackgroundWork(std::string what = "unnamed background work", Kind kind = Kind::Answer);
    ~BackgroundWork();
    BackgroundWork(const BackgroundWork&) = delete;
    BackgroundWork& operator=(const BackgroundWork&) = delete;

    // Pieces of work under way now (for tests and diagnostics).
    static size_t underWay();

    // The rest of this piece is a run loop's to do: it has handed its
    // answer to the loop (an HTTP reply posted to the main loop) and ends
    // when the loop has run it. Any thread.
    void waitsForLoop();

    struct Entry {
        uint64_t serial; // in the order the pieces began
        std::string what;
        Kind kind;
        bool waitsForLoop; // see waitsForLoop()
    };
    // What is under way now, oldest first; `since` leaves out what began
    // before that serial (serialNow()'s value then).
    static std::vector<Entry> listUnderWay(uint64_t since = 0);
    // The serial the next piece of work gets.
    static uint64_t serialNow();

    // Blocks the calling thread (not running any loop) until no piece that
    // began at `since` or later is under way, or the real-time limit
    // passes. True when none is left.
    static bool waitForNone(Duration limit, uint64_t since = 0);
    // The same for the writes alone (Kind::Write).
    static bool waitForWrites(Duration limit, uint64_t since = 0);
    // The same for the pieces that need no loop to end: true when every
    // piece left waits for a loop (waitsForLoop()).
    static bool waitForNoneOffLoop(Duration limit, uint64_t since = 0);

    // The tasks of the dispatch queue so labelled are of that kind from now
    // on (a writer queue's: Kind::Write); Kind::Answer unless told.
    static void setQueueKind(const std::string& label, Kind kind);
    static Kind kindOfQueue(const std::string& label);

private:
    uint64_t m_serial;
};

// Where a piece of work was asked for, for the names above: "File.cpp:120".
std::string sourcePlace(const char* file, unsigned line);


}
