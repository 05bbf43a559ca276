// The main thread's stall watch: marks the main loop leaves, a thread that
// looks at them twenty times a second, and the stack the main thread writes
// down when asked by a signal.
#include "platform/foundation/StallWatch.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/Thread.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <link.h>
#include <elf.h>
#include <execinfo.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace murrex::platform {

using namespace std::chrono_literals;

namespace {

#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
constexpr int kSanitizerSlowdown = 10;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer) || __has_feature(address_sanitizer)
constexpr int kSanitizerSlowdown = 10;
#else
constexpr int kSanitizerSlowdown = 1;
#endif
#else
constexpr int kSanitizerSlowdown = 1;
#endif

constexpr auto kLookEvery = 50ms;
// One script line that runs this many times the stall limit (a minute for a
// script's two seconds) is reported, and again as often while it runs: an
// await whose other side is gone, a loop that never comes back to its
// sources. From the second report on, with every thread's stack.
constexpr int kLongLineTimes = 30;
constexpr int kMaxFrames = 48;

int64_t steadyNs() { return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// The scheduler's count of the nanoseconds the thread has waited for a
// processor (the second figure of its schedstat), or -1.
int64_t runDelayNs(const char* statPath)
{
    FILE* f = std::fopen(statPath, "re");
    if (!f)
        return -1;
    unsigned long long running = 0, waited = 0;
    int n = std::fscanf(f, "%llu %llu", &running, &waited);
    std::fclose(f);
    return n == 2 ? int64_t(waited) : -1;
}

struct Watch {
    std::atomic<bool> on { false };
    std::atomic<uint64_t> turn { 0 };
    std::atomic<int64_t> turnStart { 0 }; // steady ns
    std::atomic<bool> waiting { true };
    std::atomic<const std::type_info*> callback { nullptr };
    std::atomic<const char*> callbackKind { nullptr };
    // A stall was noticed in the turn still going on: the main loop's next
    // mark writes down its length.
    std::atomic<bool> stallOpen { false };
    // When the loop last waited for its sources (steady ns).
    std::atomic<int64_t> lastWait { 0 };

    std::mutex mutex;
    std::condition_variable wake;
    bool stopping { false };
    std::thread thread;
    int64_t limitNs { 0 };
    std::string activity;
    int64_t activitySince { 0 }; // steady ns
    int lineReports { 0 };       // of the activity going on
    std::optional<Stall> stall; // noticed and not yet taken
    Stall longest;
    pthread_t mainThread {};
    std::string mainStatPath;
};

Watch& watch()
{
    // Lives for the whole process: the loop's marks may come after stop().
    static auto* w = new Watch;
    return *w;
}

// The main thread's frames, written by the main thread itself in the signal
// handler and read by the watch once the count is set.
void* g_frames[kMaxFrames];
std::atomic<int> g_frameCount { -1 };
int g_stackSignal = 0;
std::atomic<int> g_longLineReports { 0 };

void onStackSignal(int)
{
    const int saved = errno;
    g_frameCount.store(::backtrace(g_frames, kMaxFrames), std::memory_order_release);
    errno = saved;
}

std::string demangle(const char* name)
{
    int status = 0;
    char* text = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    std::string out = status == 0 && text ? text : name;
    std::free(text);
    return out;
}

std::string baseName(const std::string& path)
{
    auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// What a program found on the PATH writes to its standard output; nullopt
// when it cannot be started.
std::optional<std::string> commandOutput(std::vector<std::string> words)
{
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0)
        return std::nullopt;
    std::vector<char*> argv;
    for (auto& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = -1;
    int spawned = ::posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    std::string text;
    if (spawned == 0) {
        char buffer[4096];
        ssize_t n;
        while ((n = ::read(out[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
            if (n > 0)
                text.append(buffer, size_t(n));
        int status;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) { }
    }
    ::close(out[0]);
    if (spawned != 0)
        return std::nullopt;
    return text;
}

// Names for addresses inside one object file, from its symbol table and
// line tables (binutils' addr2line: the program's own functions are not in
// its dynamic symbols). Empty strings where it could not say.
std::vector<std::string> namesFromFile(const std::string& file, const std::vector<uintptr_t>& offsets)
{
    std::vector<std::string> names(offsets.size());
    std::vector<std::string> words { "addr2line", "-C", "-f", "-p", "-e", file };
    for (uintptr_t offset : offsets) {
        char hex[32];
        std::snprintf(hex, sizeof hex, "0x%zx", size_t(offset));
        words.emplace_back(hex);
    }
    const std::string text = commandOutput(std::move(words)).value_or(std::string());
    size_t at = 0;
    for (auto& name : names) {
        auto end = text.find('\n', at);
        if (end == std::string::npos)
            break;
        std::string line = text.substr(at, end - at);
        at = end + 1;
        if (line.rfind("??", 0) != 0)
            name = line;
    }
    return names;
}

// Where the program's own file is loaded: dladdr names it by the command
// the program was started with, which may be another file (a launcher).
uintptr_t programBase()
{
    uintptr_t base = 0;
    ::dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* out) {
            for (int i = 0; i < info->dlpi_phnum; ++i)
                if (info->dlpi_phdr[i].p_type == PT_LOAD && info->dlpi_phdr[i].p_offset == 0) {
                    *static_cast<uintptr_t*>(out) = info->dlpi_addr + info->dlpi_phdr[i].p_vaddr;
                    break;
                }
            return 1; // the program comes first
        },
        &base);
    return base;
}

// One line a frame, innermost first, from FIRST on; the frame at EXACT is
// where a signal stopped the thread, every other one a return address.
std::string describeFrames(void* const* frames, int count, int first, int exact)
{
    struct Frame {
        uintptr_t address;
        std::string file, name;
        uintptr_t offset { 0 };
    };
    std::vector<Frame> list;
    const uintptr_t program = programBase();
    for (int i = first; i < count; ++i) {
        // A return address points past its call; the call's line is wanted.
        auto address = reinterpret_cast<uintptr_t>(frames[i]) - (i != exact ? 1 : 0);
        Frame f { address, {}, {} };
        Dl_info info {};
        if (::dladdr(reinterpret_cast<void*>(address), &info) && info.dli_fname) {
            auto base = reinterpret_cast<uintptr_t>(info.dli_fbase);
            f.file = base == program ? std::string() : info.dli_fname;
            auto* header = static_cast<const Elf64_Ehdr*>(info.dli_fbase);
            f.offset = header && header->e_type == ET_EXEC ? address : address - base;
            if (info.dli_sname)
                f.name = demangle(info.dli_sname);
        }
        list.push_back(std::move(f));
    }
    // Functions without a dynamic symbol are named from their file.
    std::map<std::string, std::vector<size_t>> unnamed;
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].name.empty() && list[i].offset)
            unnamed[list[i].file].push_back(i);
    for (auto& [file, which] : unnamed) {
        std::string path = file;
        if (path.empty()) {
            char self[4096];
            ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
            if (n <= 0)
                continue;
            path.assign(self, size_t(n));
        }
        std::vector<uintptr_t> offsets;
        for (size_t i : which)
            offsets.push_back(list[i].offset);
        auto names = namesFromFile(path, offsets);
        for (size_t k = 0; k < which.size(); ++k)
            list[which[k]].name = names[k];
    }
    std::string out;
    for (auto& f : list) {
        char address[32];
        std::snprintf(address, sizeof address, "0x%zx", size_t(f.offset));
        out += "\n    " + (f.name.empty() ? std::string("?") : f.name) + "  (" + (f.file.empty() ? std::string("program") : baseName(f.file)) + "+" + address + ")";
    }
    return out;
}

// Asks the main thread for its frames and waits up to a second for them.
std::string mainThreadStack(pthread_t main)
{
    g_frameCount.store(-1);
    if (!g_stackSignal || ::pthread_kill(main, g_stackSignal) != 0)
        return "\n    (no stack: the main thread could not be signalled)";
    for (int i = 0; i < 200 && g_frameCount.load(std::memory_order_acquire) < 0; ++i)
        std::this_thread::sleep_for(5ms);
    int count = g_frameCount.load(std::memory_order_acquire);
    if (count < 0)
        return "\n    (no stack: the main thread did not answer the signal)";
    void* frames[kMaxFrames];
    std::memcpy(frames, g_frames, sizeof frames);
    // The handler and the kernel's return trampoline come first.
    return describeFrames(frames, count, 2, 2);
}

// Every thread's stack as the debugger sees it, when it is installed and may
// look at this process.
std::string everyThreadsStack()
{
    // Where only a process's ancestors may look at it, the debugger this
    // process starts may look at it too.
    (void)::prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
    auto text = commandOutput({ "gdb", "-nx", "-batch", "-p", std::to_string(::getpid()), "-ex", "thread apply all bt" });
    if (!text)
        return "\n  (no debugger to show every thread's stack)";
    std::string out = "\n  every thread's stack:";
    size_t at = 0;
    while (at < text->size()) {
        size_t end = text->find('\n', at);
        if (end == std::string::npos)
            end = text->size();
        const std::string_view line(text->data() + at, end - at);
        if (line.rfind("Thread ", 0) == 0 || line.rfind("#", 0) == 0)
            out += "\n    " + std::string(line);
        at = end + 1;
    }
    return out;
}

// Reports a script line that has run long; the mutex is held on entry and
// on return.
void reportLongLine(Watch& w, std::unique_lock<std::mutex>& lock)
{
    const int64_t now = steadyNs();
    const int report = ++w.lineReports;
    const std::string activity = w.activity;
    char text[160];
    if (w.waiting.load())
        std::snprintf(text, sizeof text, "one script line has run for %.0f s; the main loop waits for its sources", double(now - w.activitySince) / 1e9);
    else
        std::snprintf(text, sizeof text, "one script line has run for %.0f s; the main loop last waited for its sources %.1f s ago",
            double(now - w.activitySince) / 1e9, double(now - w.lastWait.load()) / 1e9);
    lock.unlock();
    std::string where = std::string(text) + "\n  while: " + activity + "\n  main thread's stack:" + mainThreadStack(w.mainThread);
    if (report >= 2)
        where += everyThreadsStack();
    logWarning("stall", where);
    g_longLineReports.fetch_add(1);
    lock.lock();
}

std::string callbackText(const std::type_info* type, const char* kind)
{
    if (!type)
        return "no callback of the loop (the code that spins it)";
    return std::string(kind ? kind : "callback") + " " + demangle(type->name());
}

void watchLoop()
{
    Watch& w = watch();
    uint64_t seenTurn = ~uint64_t(0);
    int64_t seenDelay = 0;
    bool reported = false;
    std::unique_lock lock(w.mutex);
    while (!w.stopping) {
        w.wake.wait_for(lock, kLookEvery);
        if (w.stopping)
            continue;
        if (!w.activity.empty() && steadyNs() - w.activitySince > (w.lineReports + 1) * kLongLineTimes * w.limitNs)
            reportLongLine(w, lock);
        if (w.stopping || w.waiting.load())
            continue;
        const uint64_t turn = w.turn.load();
        const int64_t start = w.turnStart.load();
        const int64_t delay = runDelayNs(w.mainStatPath.c_str());
        if (turn != seenTurn) {
            seenTurn = turn;
            seenDelay = delay;
            reported = false;
            continue;
        }
        const int64_t wall = steadyNs() - start;
        const int64_t own = wall - (delay >= 0 && seenDelay >= 0 ? delay - seenDelay : 0);
        if (double(own) / 1e9 > w.longest.seconds)
            w.longest = Stall { double(own) / 1e9, callbackText(w.callback.load(), w.callbackKind.load()) + (w.activity.empty() ? "" : ", while: " + w.activity) };
        if (reported || own <= w.limitNs)
            continue;
        reported = true;
        const std::string running = callbackText(w.callback.load(), w.callbackKind.load());
        const std::string activity = w.activity;
        const int64_t limit = w.limitNs;
        lock.unlock();
        std::string stack = mainThreadStack(w.mainThread);
        char seen[96];
        std::snprintf(seen, sizeof seen, " (seen %.1f s into the turn, more than %.1f s)", double(own) / 1e9, double(limit) / 1e9);
        std::string where = running + seen + (activity.empty() ? "" : "\n  while: " + activity) + "\n  main thread's stack:" + stack;
        logError("stall", "the main thread is stuck in one turn of its loop: " + where);
        lock.lock();
        if (w.turn.load() == turn)
            w.stallOpen = true;
        if (!w.stall)
            w.stall = Stall { double(wall) / 1e9, std::move(where) };
    }
}

// The main loop's mark: a stall noticed in the turn that ends now gets its
// length.
void endTurn(Watch& w, int64_t now)
{
    if (!w.stallOpen.exchange(false))
        return;
    std::lock_guard lock(w.mutex);
    if (w.stall)
        w.stall->seconds = double(now - w.turnStart.load()) / 1e9;
}

}

void StallWatch::start(Duration limit)
{
    Watch& w = watch();
    std::lock_guard lock(w.mutex);
    w.limitNs = std::chrono::duration_cast<std::chrono::nanoseconds>(limit).count() * kSanitizerSlowdown;
    if (w.thread.joinable())
        return;
    // The frames are written in a signal handler: backtrace() loads what it
    // needs on its first call, here, not there.
    void* warm[4];
    ::backtrace(warm, 4);
    g_stackSignal = SIGRTMIN + 5;
    struct sigaction action {};
    action.sa_handler = onStackSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    ::sigaction(g_stackSignal, &action, nullptr);
    w.mainThread = ::pthread_self();
    w.mainStatPath = "/proc/self/task/" + std::to_string(::syscall(SYS_gettid)) + "/schedstat";
    w.stopping = false;
    w.longest = {};
    w.turnStart = steadyNs();
    w.lastWait = w.turnStart.load();
    w.activitySince = w.turnStart.load();
    w.lineReports = 0;
    w.turn.fetch_add(1);
    w.waiting = false;
    w.on = true;
    w.thread = std::thread([] {
        setCurrentThreadName("stall-watch");
        watchLoop();
    });
}

void StallWatch::stop()
{
    Watch& w = watch();
    std::thread thread;
    {
        std::lock_guard lock(w.mutex);
        w.on = false;
        w.stopping = true;
        thread = std::move(w.thread);
    }
    w.wake.notify_all();
    if (thread.joinable())
        thread.join();
}

bool StallWatch::isWatching() { return watch().on.load(); }

int StallWatch::longLineReports() { return g_longLineReports.load(); }

std::optional<Stall> StallWatch::take()
{
    Watch& w = watch();
    turnBegins();
    std::lock_guard lock(w.mutex);
    return std::exchange(w.stall, std::nullopt);
}

Stall StallWatch::longestTurn()
{
    Watch& w = watch();
    std::lock_guard lock(w.mutex);
    return w.longest;
}

bool StallWatch::noticed()
{
    Watch& w = watch();
    std::lock_guard lock(w.mutex);
    return w.stall.has_value();
}

void StallWatch::setActivity(std::string text)
{
    Watch& w = watch();
    std::lock_guard lock(w.mutex);
    if (text != w.activity) {
        w.activitySince = steadyNs();
        w.lineReports = 0;
    }
    w.activity = std::move(text);
}

void StallWatch::turnBegins()
{
    Watch& w = watch();
    if (!w.on.load(std::memory_order_relaxed))
        return;
    const int64_t now = steadyNs();
    endTurn(w, now);
    w.turnStart.store(now, std::memory_order_relaxed);
    w.turn.fetch_add(1, std::memory_order_release);
    w.waiting.store(false, std::memory_order_relaxed);
}

void StallWatch::loopWaits()
{
    Watch& w = watch();
    if (!w.on.load(std::memory_order_relaxed))
        return;
    const int64_t now = steadyNs();
    endTurn(w, now);
    w.lastWait.store(now, std::memory_order_relaxed);
    w.waiting.store(true, std::memory_order_release);
}

StallWatch::Running::Running(const std::type_info& callback, const char* kind)
    : m_outer(nullptr)
    , m_outerKind(nullptr)
    , m_on(watch().on.load(std::memory_order_relaxed))
{
    if (!m_on)
        return;
    Watch& w = watch();
    m_outer = w.callback.exchange(&callback, std::memory_order_relaxed);
    m_outerKind = w.callbackKind.exchange(kind, std::memory_order_relaxed);
}

StallWatch::Running::~Running()
{
    if (!m_on)
        return;
    Watch& w = watch();
    w.callback.store(m_outer, std::memory_order_relaxed);
    w.callbackKind.store(m_outerKind, std::memory_order_relaxed);
}

std::string callerStack(int skip)
{
    void* frames[kMaxFrames];
    const int count = ::backtrace(frames, kMaxFrames);
    return describeFrames(frames, count, 1 + skip, -1);
}

SteadyTime threadOwnTime()
{
    const auto now = std::chrono::steady_clock::now();
    const int64_t delay = runDelayNs("/proc/thread-self/schedstat");
    return delay < 0 ? now : now - std::chrono::duration_cast<Duration>(std::chrono::nanoseconds(delay));
}

}
