// The headless driver and its small script language.
#include "platform/ui/HeadlessDriver.h"
#include "platform/ui/Switch.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Button.h"
#include "platform/ui/EventDispatcher.h"
#include "platform/ui/LayoutCheck.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Responder.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include "platform/foundation/BackgroundWork.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/File.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/StallWatch.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <sstream>

namespace murrex::platform::ui {

namespace {

void collect(View* v, std::vector<View*>& out)
{
    if (v->isHidden() || v->alpha() <= 0.01)
        return;
    out.push_back(v);
    auto& subs = v->subviews();
    for (auto it = subs.rbegin(); it != subs.rend(); ++it)
        collect(it->get(), out);
}

Duration toDuration(double seconds) { return std::chrono::duration_cast<Duration>(std::chrono::duration<double>(std::max(0.0, seconds))); }

// A view whose middle lies on screen (scrolled-away cells do not count).
bool onScreen(const View* v)
{
    Rect r = v->convertRect(v->bounds(), nullptr);
    return Screen::main().bounds().contains(r.center()) || Screen::main().bounds().intersects(r);
}

}

std::vector<View*> HeadlessDriver::visibleViews() const
{
    std::vector<View*> out;
    auto windows = Screen::main().windows();
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        (*it)->layoutIfNeeded();
        collect(*it, out);
    }
    std::vector<View*> shown;
    for (View* v : out)
        if (onScreen(v))
            shown.push_back(v);
    return shown;
}

View* HeadlessDriver::find(const std::string& text) const
{
    auto views = visibleViews();
    for (View* v : views)
        if (v->textForSearch() == text)
            return v;
    for (View* v : views) {
        std::string t = v->textForSearch();
        if (!text.empty() && t.find(text) != std::string::npos)
            return v;
    }
    return nullptr;
}

View* HeadlessDriver::findByTag(int tag) const
{
    for (View* v : visibleViews())
        if (v->tag() == tag)
            return v;
    return nullptr;
}

View* HeadlessDriver::findByClass(const std::string& className, int index) const
{
    for (View* v : visibleViews())
        if (className == v->className() && index-- == 0)
            return v;
    return nullptr;
}

Point HeadlessDriver::centerOnScreen(View* v) const
{
    Rect r = v->convertRect(v->bounds(), nullptr).intersection(Screen::main().bounds());
    return r.center();
}

namespace {

// A tap is one moment: the finger goes down and up on the screen as it
// is, with no reply of the network landing between them to move or build
// again what it touches (which took a tap on a machine slow enough to let
// one in).
bool touchAt(Point p)
{
    auto& d = EventDispatcher::shared();
    if (!d.touchDown(p))
        return false;
    d.touchUp(p);
    return true;
}

}

// On the screen as it is after everything that has already happened: a
// reply that came meanwhile (a list reloaded under the finger) lands before
// the finger does.
bool HeadlessDriver::tap(Point p)
{
    settle();
    const bool reached = touchAt(p);
    settle();
    return reached;
}

bool HeadlessDriver::tap(View* v)
{
    if (!v)
        return false;
    Ref<View> keep = v->ref();
    settle();
    // Where the view is now; one the settling took away is not tapped.
    if (!v->window())
        return false;
    const bool reached = touchAt(centerOnScreen(v));
    settle();
    return reached;
}

bool HeadlessDriver::doubleTap(View* v)
{
    if (!v)
        return false;
    Ref<View> keep = v->ref();
    settle();
    if (!v->window())
        return false;
    const Point p = centerOnScreen(v);
    bool reached = touchAt(p);
    reached = touchAt(p) && reached;
    settle();
    return reached;
}

bool HeadlessDriver::longPress(View* v, double seconds)
{
    if (!v)
        return false;
    Point p = centerOnScreen(v);
    auto& d = EventDispatcher::shared();
    if (!d.touchDown(p))
        return false;
    step(seconds);
    d.touchUp(p);
    settle();
    return true;
}

bool HeadlessDriver::swipe(View* v, SwipeDirection direction, double distance)
{
    if (!v)
        return false;
    Point from = centerOnScreen(v);
    double dx = direction == SwipeDirection::Left ? -1 : direction == SwipeDirection::Right ? 1 : 0;
    double dy = direction == SwipeDirection::Up ? -1 : direction == SwipeDirection::Down ? 1 : 0;
    auto& d = EventDispatcher::shared();
    if (!d.touchDown(from))
        return false;
    constexpr int steps = 6;
    for (int i = 1; i <= steps; ++i) {
        step(0.02);
        d.touchMove({ from.x + dx * distance * i / steps, from.y + dy * distance * i / steps });
    }
    d.touchUp({ from.x + dx * distance, from.y + dy * distance });
    settle();
    return true;
}

bool HeadlessDriver::type(const std::string& text)
{
    Responder* r = Responder::firstResponder();
    if (!r)
        return false;
    auto keep = r->shared_from_this();
    r->insertText(text);
    settle();
    return true;
}

bool HeadlessDriver::deleteBackward(int count)
{
    Responder* r = Responder::firstResponder();
    if (!r)
        return false;
    for (int i = 0; i < count; ++i)
        r->deleteBackward();
    settle();
    return true;
}

void HeadlessDriver::step(double seconds)
{
    if (clock().isManual())
        RunLoop::main().advanceBy(toDuration(seconds));
    else
        RunLoop::main().runUntil([] { return RunLoop::main().isStopping(); }, toDuration(seconds));
}

void HeadlessDriver::settle()
{
    // The application is leaving (a signal ended a wait): nothing is
    // looked at any more, so nothing is laid out for it.
    auto& loop = RunLoop::main();
    if (loop.isStopping())
        return;
    for (int i = 0; i < 8; ++i) {
        loop.drain();
        if (!Animator::hasAnimations())
            break;
        Animator::finishAll();
    }
    loop.drain();
    for (Window* w : Screen::main().windows())
        w->layoutIfNeeded();
}

bool HeadlessDriver::screenshot(const std::filesystem::path& path)
{
    settle();
    std::error_code ec;
    if (path.has_parent_path())
        std::filesystem::create_directories(path.parent_path(), ec);
    // The screen is drawn as the application draws it; writing the file
    // is the driver's own work.
    Image shot = Renderer::renderScreen();
    StallWatch::NotCounted driverWork;
    // A screenshot is made again by running the script again: no sync.
    auto png = shot.pngData();
    return png && platform::writeCacheFileAtomically(path, *png);
}

std::string HeadlessDriver::describe() const
{
    std::ostringstream out;
    for (View* v : visibleViews()) {
        Rect r = v->convertRect(v->bounds(), nullptr);
        std::string t = v->textForSearch();
        if (t.empty() && v->tag() == 0)
            continue;
        out << v->className() << " (" << r.x() << "," << r.y() << " " << r.width() << "x" << r.height() << ")";
        if (v->tag())
            out << " #" << v->tag();
        if (!t.empty())
            out << " \"" << t << "\"";
        out << "\n";
    }
    return out.str();
}

// ---- scripts

namespace {

// Splits a line into words; "quoted text" is one word, with \n and \" inside.
std::vector<std::string> words(const std::string& line, bool& ok)
{
    std::vector<std::string> out;
    ok = true;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        if (i >= line.size())
            break;
        std::string w;
        if (line[i] == '"') {
            ++i;
            bool closed = false;
            while (i < line.size()) {
                char c = line[i++];
                if (c == '\\' && i < line.size()) {
                    char e = line[i++];
                    w += e == 'n' ? '\n' : e;
                } else if (c == '"') {
                    closed = true;
                    break;
                } else {
                    w += c;
                }
            }
            if (!closed)
                ok = false;
            out.push_back("\"" + w);
        } else {
            while (i < line.size() && line[i] != ' ' && line[i] != '\t')
                w += line[i++];
            out.push_back(w);
        }
    }
    return out;
}

bool isQuoted(const std::string& w) { return !w.empty() && w[0] == '"'; }

// Gives the application up to `limit` seconds of its own time until `done`
// holds (awaitInScript), the screen settled after each step; says whether
// it held. Under a manual clock the application's time is the clock's, and
// each step moves it on.
bool waitUntil(HeadlessDriver& driver, double limit, const std::function<bool()>& done)
{
    if (!clock().isManual())
        return awaitInScript(limit, done, [&] { driver.settle(); });
    bool ok = done();
    for (double waited = 0; !ok && waited < limit && !RunLoop::main().isStopping(); waited += 0.1) {
        driver.step(0.1);
        driver.settle();
        ok = done();
    }
    return ok;
}

// Whether `done` holds once the application's own work under way now (a
// reply on its way, a decode, a write: BackgroundWork) has ended, that work
// waited for as an event with the screen settled after each step; at once
// when none is under way. A wait for work that never ends gives up after
// kScriptFaultSeconds of real time.
bool afterOwnWork(HeadlessDriver& driver, const std::function<bool()>& done)
{
    RunLoop& loop = RunLoop::main();
    const auto giveUp = std::chrono::steady_clock::now() + toDuration(kScriptFaultSeconds);
    bool ok = done();
    while (!ok && BackgroundWork::underWay() > 0 && !loop.isStopping() && std::chrono::steady_clock::now() < giveUp) {
        loop.runUntil([&] { return loop.isStopping() || done(); }, toDuration(0.1));
        driver.settle();
        ok = done();
    }
    if (!ok && !loop.isStopping()) {
        // What the work posted to the main loop as it ended.
        driver.settle();
        ok = done();
    }
    return ok;
}

// A mark's name becomes a file name: letters, digits, '-' and '_' only.
bool isMarkName(const std::string& w)
{
    return !w.empty() && w.size() <= 64
        && std::all_of(w.begin(), w.end(), [](unsigned char c) { return std::isalnum(c) || c == '-' || c == '_'; });
}

// The file of a mark: marks are files in $MURREX_SCRIPT_MARKS, which the
// two-client runner sets; none outside such a run.
std::optional<std::filesystem::path> markFile(const std::string& name)
{
    const char* dir = std::getenv("MURREX_SCRIPT_MARKS");
    if (!dir || !*dir || !isMarkName(name))
        return std::nullopt;
    return std::filesystem::path(dir) / name;
}

// The mark a client's script leaves as it ends, passed or failed, named by
// its process: the other client's await of a mark this one never left then
// ends at once instead of at its limit (a partner that failed midway).
std::string endedMarkName() { return "ended-" + std::to_string(::getpid()); }

// Whether another client beside this one has ended its script.
bool anotherClientEnded()
{
    const char* dir = std::getenv("MURREX_SCRIPT_MARKS");
    if (!dir || !*dir)
        return false;
    const std::string own = endedMarkName();
    std::error_code ec;
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.rfind("ended-", 0) == 0 && name != own)
            return true;
    }
    return false;
}

// An allow line's view path: "*" stands for any run of characters, all
// else (the "[2]" of a path included) for itself.
bool pathMatches(std::string_view pattern, std::string_view path)
{
    if (pattern.empty())
        return path.empty();
    if (pattern[0] == '*') {
        for (size_t i = 0; i <= path.size(); ++i)
            if (pathMatches(pattern.substr(1), path.substr(i)))
                return true;
        return false;
    }
    return !path.empty() && pattern[0] == path[0] && pathMatches(pattern.substr(1), path.substr(1));
}

// A word as it was written, for messages.
std::string shown(const std::string& w) { return isQuoted(w) ? w + "\"" : w; }

std::optional<double> number(const std::string& w)
{
    char* end = nullptr;
    double v = std::strtod(w.c_str(), &end);
    if (w.empty() || end != w.c_str() + w.size())
        return std::nullopt;
    return v;
}

// A target: "text", #tag, Class or Class[n], or x,y.
View* resolve(HeadlessDriver& driver, const std::string& w, std::optional<Point>& point)
{
    point.reset();
    if (isQuoted(w)) {
        View* v = driver.find(w.substr(1));
        // A view that shows the text at a place of its own (a web page's
        // link) is tapped there.
        if (v)
            if (auto at = v->pointForText(w.substr(1))) {
                point = v->convertPoint(*at, nullptr);
                return nullptr;
            }
        return v;
    }
    if (w.size() > 1 && w[0] == '#') {
        if (auto n = number(w.substr(1)))
            return driver.findByTag(int(*n));
        return nullptr;
    }
    if (auto comma = w.find(','); comma != std::string::npos) {
        auto x = number(w.substr(0, comma));
        auto y = number(w.substr(comma + 1));
        if (x && y)
            point = Point { *x, *y };
        return nullptr;
    }
    int index = 0;
    std::string cls = w;
    if (auto open = w.find('['); open != std::string::npos && w.back() == ']') {
        cls = w.substr(0, open);
        index = int(number(w.substr(open + 1, w.size() - open - 2)).value_or(-1));
    }
    return index < 0 ? nullptr : driver.findByClass(cls, index);
}

}

namespace {

std::map<std::string, ScriptCommand>& scriptCommands()
{
    static std::map<std::string, ScriptCommand> commands;
    return commands;
}

}

bool awaitInScript(double seconds, const std::function<bool()>& done, const std::function<void()>& eachStep)
{
    RunLoop& loop = RunLoop::main();
    bool ok = done();
    const auto giveUp = std::chrono::steady_clock::now() + toDuration(std::max(seconds, kScriptFaultSeconds));
    double own = 0;
    SteadyTime before = threadOwnTime();
    while (!ok && own < seconds && !loop.isStopping() && std::chrono::steady_clock::now() < giveUp) {
        const bool working = BackgroundWork::underWay() > 0;
        loop.runUntil([&] { return loop.isStopping() || done(); }, toDuration(0.1));
        if (eachStep)
            eachStep();
        const SteadyTime after = threadOwnTime();
        // Counted only when none of its own work was under way at either
        // end of the step.
        if (!working && BackgroundWork::underWay() == 0)
            own += secondsOf(after - before);
        before = after;
        ok = done();
    }
    return ok;
}

bool leaveScriptMark(const std::string& name)
{
    auto file = markFile(name);
    if (!file)
        return false;
    std::error_code ec;
    std::filesystem::create_directories(file->parent_path(), ec);
    // Only its being there counts, for this run only: no sync.
    return platform::writeCacheFileAtomically(*file, "");
}

void addScriptCommand(std::string name, ScriptCommand handler)
{
    scriptCommands()[std::move(name)] = std::move(handler);
}

namespace {

// The stand-in service a script runs against, paused and resumed by the
// script (`service pause|resume`): its process id comes from the runner in
// $MURREX_SERVICE_PID.
class ServiceProcess {
public:
    ~ServiceProcess() { resume(); }

    std::string command(const std::vector<std::string>& w)
    {
        if (w.size() != 2 || (w[1] != "pause" && w[1] != "resume"))
            return "service needs pause or resume";
        const char* text = std::getenv("MURREX_SERVICE_PID");
        char* end = nullptr;
        long pid = text ? std::strtol(text, &end, 10) : 0;
        if (!text || end == text || *end || pid <= 1)
            return "service needs the service's process id in MURREX_SERVICE_PID (the script runners set it)";
        if (w[1] == "pause") {
            if (::kill(pid_t(pid), SIGSTOP) != 0)
                return "cannot pause the service (process " + std::to_string(pid) + ")";
            m_paused = pid_t(pid);
        } else if (!resume() || ::kill(pid_t(pid), SIGCONT) != 0) {
            return "cannot resume the service (process " + std::to_string(pid) + ")";
        }
        return {};
    }

    // A script never leaves the service stopped behind it.
    bool resume()
    {
        if (m_paused > 0 && ::kill(m_paused, SIGCONT) != 0)
            return false;
        m_paused = 0;
        return true;
    }

private:
    pid_t m_paused { 0 };
};

constexpr auto kStallLimit = std::chrono::seconds(2);

}

void watchScriptStalls() { StallWatch::start(kStallLimit); }

ScriptResult runScript(const std::string& script, const std::filesystem::path& outputDir)
{
    ScriptResult result;
    HeadlessDriver driver;
    ServiceProcess service;
    // Every script runs with the main thread watched: a turn of its loop
    // longer than this fails the script, naming where the thread was. The
    // application starts the watch before its own start; a test that runs a
    // script watches for the script's length.
    const bool ownWatch = !StallWatch::isWatching();
    if (ownWatch)
        StallWatch::start(kStallLimit);
    // Once the application has started, no file is synced to the disk on
    // the main thread: its changes go to the file writer, which syncs them on
    // a thread of its own. The check notes each sync on this thread with
    // its caller; the script fails on the first.
    checkSyncsOnThisThread(true);
    struct WatchEnd {
        bool own;
        ~WatchEnd()
        {
            checkSyncsOnThisThread(false);
            StallWatch::setActivity({});
            if (own)
                StallWatch::stop();
        }
    } watchEnd { ownWatch };
    driver.settle();
    // Findings the script accepts: rule and view path (a glob), each with
    // the line that accepted it.
    struct Allowance {
        std::string rule, path;
        int line;
        bool used { false };
    };
    std::vector<Allowance> allowed;
    std::istringstream in(script);
    std::string line;
    int number_ = 0;
    auto fail = [&](const std::string& why) {
        result.ok = false;
        result.line = number_;
        result.error = why;
    };
    auto failOnStall = [&] {
        if (auto stall = StallWatch::take(); stall && result.ok) {
            char length[64];
            std::snprintf(length, sizeof length, "the main thread stalled in a turn of its loop of %.1f s: ", stall->seconds);
            fail(length + stall->where);
        }
        if (auto sync = takeNotedSync(); sync && result.ok)
            fail("a file was synced to the disk on the main thread" + (sync->count > 1 ? " (" + std::to_string(sync->count) + " times; the first)" : std::string()) + ": "
                + sync->where);
    };
    // What stalled before the script began (the application's start).
    failOnStall();
    while (result.ok && std::getline(in, line)) {
        ++number_;
        // The application is leaving (a signal): the rest of the script is
        // not run.
        if (RunLoop::main().isStopping()) {
            fail("stopped: the application is leaving");
            break;
        }
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        bool quotesOk = true;
        auto w = words(line, quotesOk);
        if (w.empty() || w[0][0] == '#')
            continue;
        if (!quotesOk) {
            fail("unclosed quote");
            break;
        }
        StallWatch::setActivity("script line " + std::to_string(number_) + ": " + line);
        // `within SECONDS COMMAND...`: the command's own handling, from the
        // settled screen on, takes the main thread no longer than that
        // (its own time: waits for a processor on a loaded machine do not
        // count, waits for anything else do).
        std::optional<double> within;
        if (w[0] == "within") {
            within = w.size() > 2 ? number(w[1]) : std::nullopt;
            if (!within || *within <= 0) {
                fail("within needs seconds and a command");
                break;
            }
            w.erase(w.begin(), w.begin() + 2);
        }
        const std::string cmd = w[0];
        // A command that touches picks its target on the screen as it is
        // after what already happened (a reply that came meanwhile).
        if (cmd == "tap" || cmd == "doubletap" || cmd == "focus" || cmd == "longpress" || cmd == "swipe" || cmd == "back")
            driver.settle();
        const SteadyTime began = threadOwnTime();
        std::optional<Point> point;
        auto target = [&](size_t at) -> View* {
            if (w.size() <= at) {
                fail(cmd + " needs a target");
                return nullptr;
            }
            View* v = resolve(driver, w[at], point);
            if (!v && !point)
                fail("nothing on screen matches " + shown(w[at]) + "\n" + driver.describe());
            return v;
        };
        if (cmd == "tap" || cmd == "focus") {
            View* v = target(1);
            if (!result.ok)
                break;
            Ref<View> named = v ? v->ref() : nullptr;
            bool ok = v ? driver.tap(v) : driver.tap(*point);
            // What the target named was taken off the screen while it
            // settled (a page built again by a reply that came): what the
            // target names now is tapped.
            if (!ok && named && !named->window()) {
                named.reset();
                point.reset();
                v = target(1);
                if (!result.ok)
                    break;
                ok = v ? driver.tap(v) : driver.tap(*point);
            }
            if (!ok)
                fail("the tap reached nothing");
        } else if (cmd == "doubletap") {
            View* v = target(1);
            if (!result.ok)
                break;
            if (!v || !driver.doubleTap(v))
                fail("cannot double-tap " + shown(w[1]));
        } else if (cmd == "longpress") {
            View* v = target(1);
            if (!result.ok)
                break;
            double seconds = w.size() > 2 ? number(w[2]).value_or(1.0) : 1.0;
            if (!v || !driver.longPress(v, seconds))
                fail("cannot long-press " + shown(w[1]));
        } else if (cmd == "swipe") {
            if (w.size() < 3) {
                fail("swipe needs a direction and a target");
                break;
            }
            SwipeDirection d;
            if (w[1] == "left")
                d = SwipeDirection::Left;
            else if (w[1] == "right")
                d = SwipeDirection::Right;
            else if (w[1] == "up")
                d = SwipeDirection::Up;
            else if (w[1] == "down")
                d = SwipeDirection::Down;
            else {
                fail("unknown direction " + w[1]);
                break;
            }
            View* v = target(2);
            double distance = w.size() > 3 ? number(w[3]).value_or(120) : 120;
            if (result.ok && (!v || !driver.swipe(v, d, distance)))
                fail("cannot swipe " + shown(w[2]));
        } else if (cmd == "type") {
            if (w.size() < 2 || !isQuoted(w[1]))
                fail("type needs \"text\"");
            else if (!driver.type(w[1].substr(1)))
                fail("nothing has the keyboard");
        } else if (cmd == "delete") {
            int count = w.size() > 1 ? int(number(w[1]).value_or(1)) : 1;
            if (!driver.deleteBackward(count))
                fail("nothing has the keyboard");
        } else if (cmd == "wait") {
            auto s = w.size() > 1 ? number(w[1]) : std::nullopt;
            if (!s || *s < 0)
                fail("wait needs seconds");
            else {
                driver.step(*s);
                driver.settle();
            }
        } else if (cmd == "await" || cmd == "await-not") {
            // Like expect, but gives the application up to SECONDS (default
            // 10) of its own time to get there: replies over the network.
            if (w.size() < 2 || !isQuoted(w[1])) {
                fail(cmd + " needs \"text\"");
                break;
            }
            double limit = w.size() > 2 ? number(w[2]).value_or(-1) : 10;
            if (limit < 0) {
                fail(cmd + " needs seconds");
                break;
            }
            bool wanted = cmd == "await";
            bool found = waitUntil(driver, limit, [&] { return (driver.find(w[1].substr(1)) != nullptr) == wanted; }) == wanted;
            if (found != wanted && RunLoop::main().isStopping())
                fail("stopped: the application is leaving");
            else if (found != wanted)
                fail((found ? "still there after " : "not there after ") + std::to_string(int(limit)) + " s: " + shown(w[1]) + "\n" + driver.describe());
        } else if (cmd == "expect-count") {
            // How many visible views show exactly the text (a row that
            // must not be listed twice).
            std::optional<double> wanted = w.size() == 3 && isQuoted(w[1]) ? number(w[2]) : std::nullopt;
            if (!wanted || *wanted < 0) {
                fail("expect-count needs \"text\" and a count");
                break;
            }
            const std::string text = w[1].substr(1);
            int found = 0;
            // A button and its title label are one thing that shows it.
            for (View* v : driver.visibleViews())
                found += v->textForSearch() == text && !(v->superview() && v->superview()->textForSearch() == text);
            if (found != int(*wanted))
                fail(std::to_string(found) + " views show " + shown(w[1]) + ", not " + std::to_string(int(*wanted)) + "\n" + driver.describe());
        } else if (cmd == "expect" || cmd == "expect-not") {
            if (w.size() < 2 || !isQuoted(w[1])) {
                fail(cmd + " needs \"text\"");
                break;
            }
            bool found = driver.find(w[1].substr(1)) != nullptr;
            // A text the application's own work under way brings (a step
            // just began it: a reply, a decode, a write) is looked for once
            // that work has ended, so that a loaded machine never fails the
            // check; what is there stays there.
            if (!found && cmd == "expect")
                found = afterOwnWork(driver, [&] { return driver.find(w[1].substr(1)) != nullptr; });
            if (found != (cmd == "expect"))
                fail((found ? "unexpected " : "missing ") + shown(w[1]) + "\n" + driver.describe());
        } else if (cmd == "expect-on" || cmd == "expect-off") {
            View* v = target(1);
            if (!result.ok)
                break;
            auto* toggle = dynamic_cast<Switch*>(v);
            if (!toggle)
                fail(shown(w[1]) + " is no switch\n" + driver.describe());
            else if (toggle->isOn() != (cmd == "expect-on"))
                fail(shown(w[1]) + " is " + (toggle->isOn() ? "on" : "off") + "\n" + driver.describe());
        } else if (cmd == "back") {
            View* back = nullptr;
            for (View* v : driver.visibleViews())
                if (auto* bar = dynamic_cast<NavigationBar*>(v); bar && !bar->backButton()->isHidden()) {
                    back = bar->backButton();
                    break;
                }
            if (!back || !driver.tap(back))
                fail("no back button on screen");
        } else if (cmd == "alert") {
            auto alerts = AlertView::visibleAlerts();
            if (alerts.empty() || w.size() < 2 || !isQuoted(w[1])) {
                fail(alerts.empty() ? "no alert on screen" : "alert needs \"button\"");
                break;
            }
            AlertView* top = alerts.back();
            int index = -1;
            for (int i = 0; i < top->numberOfButtons(); ++i)
                if (top->buttonTitleAtIndex(i) == w[1].substr(1))
                    index = i;
            if (index < 0)
                fail("the alert has no button " + shown(w[1]));
            else {
                top->tapButton(index);
                driver.settle();
            }
        } else if (cmd == "screenshot") {
            if (w.size() < 2) {
                fail("screenshot needs a file name");
                break;
            }
            std::filesystem::path p = isQuoted(w[1]) ? w[1].substr(1) : w[1];
            if (p.is_relative())
                p = outputDir / p;
            if (!driver.screenshot(p)) {
                fail("cannot write " + p.string());
                break;
            }
            result.screenshots.push_back(p);
            // Every screenshot is looked at as a person would look at it.
            std::string findings;
            std::vector<LayoutFinding> layout;
            {
                StallWatch::NotCounted driverWork;
                layout = checkScreenLayout();
            }
            for (auto& f : layout) {
                bool accepted = false;
                for (auto& a : allowed)
                    if (a.rule == f.rule && pathMatches(a.path, f.path))
                        accepted = a.used = true;
                if (!accepted)
                    findings += "\n  " + f.rule + " " + f.path + "  # " + f.detail;
            }
            if (!findings.empty())
                fail(p.filename().string() + " does not pass the layout check (accept one with `allow RULE VIEW-PATH # why`):" + findings);
        } else if (cmd == "mark" || cmd == "await-mark") {
            // Two clients walking one road meet at marks rather than at
            // guessed times: "mark NAME" tells the other client's script
            // that this one got there, "await-mark NAME [SECONDS]" (default
            // 60) runs this application until the other one has.
            if (w.size() < 2 || !isMarkName(w[1])) {
                fail(cmd + " needs a name of letters, digits, '-' and '_'");
                break;
            }
            auto file = markFile(w[1]);
            if (!file) {
                fail(cmd + " needs MURREX_SCRIPT_MARKS (a script run beside a second client)");
                break;
            }
            if (cmd == "mark") {
                if (!leaveScriptMark(w[1]))
                    fail("cannot write the mark " + file->string());
            } else {
                double limit = w.size() > 2 ? number(w[2]).value_or(-1) : 60;
                if (limit < 0) {
                    fail("await-mark needs seconds");
                    break;
                }
                bool gone = false;
                bool marked = waitUntil(driver, limit, [&] { return std::filesystem::exists(*file) || (gone = anotherClientEnded()); });
                // The other client may have marked it just before it ended.
                marked = std::filesystem::exists(*file);
                if (!marked && RunLoop::main().isStopping())
                    fail("stopped: the application is leaving");
                else if (!marked && gone)
                    fail("the other client's script ended without marking " + w[1] + " (its output tells why)");
                else if (!marked)
                    fail("the other client did not mark " + w[1] + " within " + std::to_string(int(limit)) + " s");
            }
        } else if (cmd == "draw") {
            // The screen drawn as a frame is, settled first, with no file
            // written: a start's first frame for a benchmark.
            driver.settle();
            (void)Renderer::renderScreen();
        } else if (cmd == "say") {
            // A line for whoever watches the script run (the tour's steps).
            std::string text;
            for (size_t i = 1; i < w.size(); ++i)
                text += (i > 1 ? " " : "") + (isQuoted(w[i]) ? w[i].substr(1) : w[i]);
            std::printf("%s\n", text.c_str());
            std::fflush(stdout);
        } else if (cmd == "service") {
            std::string error = service.command(w);
            if (!error.empty())
                fail(error);
        } else if (cmd == "allow") {
            if (w.size() < 4 || !isLayoutRule(w[1]) || w[3].empty() || w[3][0] != '#') {
                fail("allow needs a rule, a view path and # why");
                break;
            }
            allowed.push_back({ w[1], w[2], number_ });
        } else if (auto it = scriptCommands().find(cmd); it != scriptCommands().end()) {
            std::vector<std::string> args;
            for (size_t i = 1; i < w.size(); ++i)
                args.push_back(isQuoted(w[i]) ? w[i].substr(1) : w[i]);
            std::string error = it->second(args);
            if (!error.empty())
                fail(error);
            else
                driver.settle();
        } else {
            fail("unknown command " + cmd);
        }
        const double took = secondsOf(threadOwnTime() - began);
        // A stall names where the main thread stood: it comes first.
        failOnStall();
        if (within && result.ok) {
            // How far each timed command stands from its limit shows in the
            // run's output, pass or fail.
            result.timed.push_back({ number_, *within, took });
            std::printf("line %d: %.2f s of %g s: %s\n", number_, took, *within, line.c_str());
            std::fflush(stdout);
            if (took > *within) {
                char text[96];
                std::snprintf(text, sizeof text, "%s took the main thread %.2f s, more than %g s", cmd.c_str(), took, *within);
                fail(text);
            }
        }
    }
    // A client beside this one stops waiting for marks this script has
    // not left.
    if (markFile(endedMarkName()))
        (void)leaveScriptMark(endedMarkName());
    const Stall longest = StallWatch::longestTurn();
    std::printf("longest turn of the main loop: %.2f s%s%s\n", longest.seconds, longest.where.empty() ? "" : ": ", longest.where.c_str());
    std::fflush(stdout);
    for (auto& a : allowed)
        if (!a.used && result.ok)
            std::fprintf(stderr, "line %d: allow %s %s matched no finding\n", a.line, a.rule.c_str(), a.path.c_str());
    return result;
}

}
