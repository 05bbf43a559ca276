// Watches the main thread for turns of its run loop that keep it from its
// sources too long: a join on a worker, a read of a socket, a long piece of
// work. The watch sees a stall while it is still going on and writes down
// where the main thread stands: its own stack (the watch signals the main
// thread, which records its frames), the callback the loop was running and
// what the main thread said it was about (`setActivity`, a driver script's
// line). The headless driver runs every script under the watch and fails a
// script whose main thread stalled.
//
// A turn is a stretch of the main thread's work between two marks of the
// main loop: a pass begins, the pass's wait for its sources ends, a pass
// ends (a pass nested in a callback, an alert's or a script's, marks its own
// turns, and what the callback does after it counts from there). The loop's
// wait for its sources is no turn. Time is the main thread's own: wall time
// less the time it waited for a processor (the scheduler's run delay), so a
// loaded machine does not make an ordinary turn look long.
#pragma once

#include "platform/foundation/Clock.h"

#include <optional>
#include <string>
#include <typeinfo>

namespace murrex::platform {

struct Stall {
    double seconds { 0 }; // the turn's length (wall time), or how long it ran when last seen
    std::string where;    // what ran, the script's activity and the main thread's stack
};

class StallWatch {
public:
    // Starts watching the thread that calls it (the main loop's). Calling it
    // again only changes the limit. The limit grows tenfold in builds under
    // a sanitizer, whose instrumented code runs several times slower.
    static void start(Duration limit);
    // Ends the watch and joins its thread.
    static void stop();
    static bool isWatching();
    // The first stall noticed since the last call, if any; ends the main
    // thread's current turn first. Main thread.
    static std::optional<Stall> take();
    // Whether a stall was noticed and not yet taken. Any thread.
    static bool noticed();
    // The longest turn the watch saw since it started (it looks twenty
    // times a second, so shorter turns count as none): its own time and
    // what ran. For a script's closing line, so that a run shows how far
    // its turns stand from the limit.
    static Stall longestTurn();
    // What the main thread is about, for a report ("line 12: tap ..."). Main thread.
    // One activity that goes on for thirty times the limit (a script's line
    // whose wait does not end) is logged with the main thread's stack, and
    // again as often while it lasts, from then on with every thread's stack
    // when the debugger is installed, so that a run killed from outside has
    // said where it stood.
    static void setActivity(std::string text);
    // How many such reports were logged in this process.
    static int longLineReports();

    // While one lives, the main thread does a driver's work, not the
    // application's (a screenshot's encoding and its layout check): it
    // counts in no turn.
    class NotCounted {
    public:
        NotCounted() { loopWaits(); }
        ~NotCounted() { turnBegins(); }
        NotCounted(const NotCounted&) = delete;
        NotCounted& operator=(const NotCounted&) = delete;
    };

    // Marks of the main loop (RunLoop calls them for the main loop only).
    static void turnBegins();
    static void loopWaits();
    // While one lives, the loop runs this callback (innermost wins).
    class Running {
    public:
        Running(const std::type_info& callback, const char* kind);
        ~Running();
        Running(const Running&) = delete;
        Running& operator=(const Running&) = delete;

    private:
        const std::type_info* m_outer;
        const char* m_outerKind;
        bool m_on;
    };
};

// The calling thread's stack, one line a frame named as in a stall's
// report, innermost first, without this function's frame and the SKIP
// frames under it.
std::string callerStack(int skip = 0);

// The calling thread's own clock: steady time less the time the thread has
// waited for a processor so far. A difference of two readings is how long
// work took on the thread, whatever the load of the machine; steady time
// where the system keeps no count of the waits.
SteadyTime threadOwnTime();

}
