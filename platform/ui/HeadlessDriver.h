// Drives the interface without a person: finds views by what they show, by
// tag or by class, taps, long-presses, swipes and types as a finger and a
// keyboard would (through the same event path), steps time and writes
// screenshots. Tests use it directly; `murrex --headless --script FILE`
// runs a script of its commands (see runScript and docs/testing.md).
#pragma once

#include "platform/ui/Forward.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/GestureRecognizer.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace murrex::platform::ui {

class HeadlessDriver {
public:
    // Views on screen now, front-most window first, depth first within it.
    std::vector<View*> visibleViews() const;
    // The front-most visible view showing exactly this text, else one whose
    // text contains it.
    View* find(const std::string& text) const;
    View* findByTag(int tag) const;
    // The index-th visible view of a class ("Button", "TextField", ...).
    View* findByClass(const std::string& className, int index = 0) const;

    bool tap(View* view);
    bool tap(Point screenPoint);
    // Two taps as a finger makes them in quick succession: the second
    // comes as soon as the first one's touches are handled, without waiting
    // for what they started.
    bool doubleTap(View* view);
    bool longPress(View* view, double seconds = 1.0);
    // A drag of `distance` points from the view's centre (120 by default).
    bool swipe(View* view, SwipeDirection direction, double distance = 120);
    // Into the first responder; "\n" presses return. False when nothing has focus.
    bool type(const std::string& text);
    bool deleteBackward(int count = 1);

    // Lets time pass: the clock is stepped when it is manual, else the loop
    // runs for that long.
    void step(double seconds);
    // Runs what is pending and ends running animations, so the screen is
    // what it will be.
    void settle();
    bool screenshot(const std::filesystem::path& path);
    // One line per visible view: class, frame, text (for error messages).
    std::string describe() const;

private:
    Point centerOnScreen(View* view) const;
};

struct ScriptResult {
    bool ok { true };
    int line { 0 };       // the failing line, 1-based
    std::string error;
    std::vector<std::filesystem::path> screenshots;
    // Each `within` command that ran: its line, the limit and the main
    // thread's own time its command took (also printed as it ends).
    struct Timed {
        int line { 0 };
        double limit { 0 };
        double seconds { 0 };
    };
    std::vector<Timed> timed;
};

// A command an application adds to driver scripts (the app adds `show` and
// `hide` for its screens). The handler gets the words after the command,
// quotes removed, and returns an error text, empty when it worked. Built-in
// commands cannot be replaced. Main thread.
using ScriptCommand = std::function<std::string(const std::vector<std::string>& words)>;
void addScriptCommand(std::string name, ScriptCommand handler);

// A script's wait for what the application does (an `await`, a command an
// application adds): runs the main loop a tenth of a second at a time
// (`eachStep` after each, the driver's settling of the screen for `await`)
// until `done` holds, and gives up once the application has had SECONDS of
// its own time to get there. Its own time leaves out the time its own work
// was under way (BackgroundWork: a reply on its way, a decode, a write),
// which is waited for instead, and its waits for a processor; so a loaded
// machine, or a slow service answering the application's requests, makes it
// later, never a failure. A wait for its own work that never ends gives up
// after kScriptFaultSeconds of real time. It never moves a manual clock on.
// False when `done` did not hold, or the application is leaving. Main
// thread.
inline constexpr double kScriptFaultSeconds = 120;
bool awaitInScript(double seconds, const std::function<bool()>& done, const std::function<void()>& eachStep = {});

// Leaves the mark NAME for the other client of a two-client run, as a
// script's `mark NAME` does; false when no run of two is going on
// ($MURREX_SCRIPT_MARKS unset), the name is not one of letters, digits, '-'
// and '_', or the mark cannot be written. An application leaves marks of
// its own (murrex: "ready-ACCOUNT" once signed in with its friends listed),
// so that a script meets the other client when it is ready rather than
// after a guessed time.
bool leaveScriptMark(const std::string& name);

// Starts watching the main thread for stalls as a script does (a turn of the
// main loop over two seconds fails the script), for an application that
// wants its own start watched too. Main thread.
void watchScriptStalls();

// Runs a script; relative screenshot paths are taken from outputDir.
ScriptResult runScript(const std::string& script, const std::filesystem::path& outputDir);

}
