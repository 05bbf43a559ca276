// What a start costs: each round is a process of its own, timed from its
// spawn to its first drawn screen, so that it pays for what a person's start
// pays for (the program and its libraries loaded and set up, fonts found,
// data read, the pictures kept from an earlier run read back: the rounds
// share a cache folder of their own). The application is murrex-app itself,
// signed in against murrex-service (a process of its own, so that its
// memory is not the client's), driven by a script of three lines: draw the
// screen, say so, and wait for the benchmark to have read what it measures
// (`draw`, `say`, `await-mark`). Its floor is a minimal C++ program that
// draws what the headless start draws (bench_launch_floor: no window, the
// screen drawn into memory by cairo with one line of CJK text through Pango),
// in wall time and in processor time (every thread's, the ended ones' too,
// read by each program itself as it announces its first screen: the
// application's driver script says it with `say-processor-time`). Apart from that, the application's own
// loading: `murrex-app --version` (its libraries mapped and set up, nothing
// else) from its spawn to its exit, beside the static `murrex --version` (a
// process that loads nothing). Prints the ratios of the medians (after a
// warm-up round of each, rounds interleaved) with each side's range, and
// murrex-app's memory when its first screen is drawn and after the sign-in:
// resident, file-backed and anonymous, from its /proc/PID/smaps_rollup.
// Beside the first start (an empty data folder), a returning person's: a
// data folder that already holds the signed-in account and its store, of
// 100,000, 1,000,000 and 5,000,000 messages (about 20 MB, 200 MB and 1 GB),
// which the start opens and checks before its first screen. The stores are
// written once by the store's own code and kept in the build folder
// (bench/app/launch-stores) for the next run; each round's start ends as a
// person's does (the application leaves cleanly), so that the next finds
// its store as a clean close left it.
// Goals: the launch, first and returning at every size, at most 1.3 times
// the floor; resident memory after the sign-in at most 50 MB.
//
//   build/bench/app/bench_launch [rounds]
//   MURREX_LAUNCH_STORES=100000,1000000  other store sizes (messages)
//   MURREX_LAUNCH_SMAPS=FILE  also keeps the last round's smaps after the sign-in
//   MURREX_LAUNCH_APP=PATH  another build's murrex-app (the build before a change)
//   MURREX_LAUNCH_OUTSIDE_READING=1  the processor time read from /proc as the
//     announcement is read (for a murrex-app that cannot say its own: late,
//     and without the threads that ended)
#include "bench/Classes/storage/ChatBacklog.h"
#include "bench/GoalLine.h"

#include "Classes/storage/DB.h"
#include "Classes/storage/DBSettings.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace murrex;
using namespace std::chrono_literals;

namespace {

// The account the rounds sign in as.
constexpr const char* kAccount = "13800000001";
// What a returning person's store holds.
constexpr int kStoredPeers = 100;

// The murrex-app the rounds start: this build's unless MURREX_LAUNCH_APP
// names another.
const char* appPath()
{
    const char* other = std::getenv("MURREX_LAUNCH_APP");
    return other && *other ? other : MURREX_APP_PATH;
}

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// A program run as a person runs it (`program --version`): the seconds
// from its spawn to its exit (negative when it failed), its processor time
// and its peak resident memory in MB. It is spawned as a shell starts a
// command (posix_spawn, which shares this process's memory until the exec):
// a fork would first copy the page tables of this large benchmark and
// charge the copy to the program.
double runVersion(const char* program, double* peakMb, double* cpuMs)
{
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
    char* argv[] = { const_cast<char*>(program), const_cast<char*>("--version"), nullptr };
    pid_t pid = -1;
    const auto start = std::chrono::steady_clock::now();
    const int spawned = ::posix_spawn(&pid, program, &files, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&files);
    if (spawned != 0)
        return -1;
    int status = 0;
    struct rusage usage {};
    ::wait4(pid, &status, 0, &usage);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (peakMb)
        *peakMb = double(usage.ru_maxrss) / 1024.0;
    if (cpuMs)
        *cpuMs = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000 + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1;
}

// The account's store in a data folder a start signed in on (the deepest
// "murrex.sqlite3" under it); empty when there is none.
std::filesystem::path accountStore(const std::filesystem::path& data)
{
    std::filesystem::path found;
    int foundDepth = -1;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(data, ec); !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        if (it->path().filename() == kMainDatabaseFileName && it.depth() > foundDepth) {
            found = it->path();
            foundDepth = it.depth();
        }
    return found;
}

// Fills a new store with a returning person's chats, through the store's
// own writes (its kept statements, 100,000 messages a transaction), in a
// process of its own so that this one stays the size it was. False when it
// failed.
bool fillStore(const std::filesystem::path& file, int messages)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        MemoryDBSettings settings;
        settings.setOwnAccount(kAccount);
        bool right;
        {
            DB db(DBOptions { file, "", &settings });
            right = db.isOpen();
            for (int start = 0; right && start < messages; start += 100'000) {
                DB::Burst burst(db);
                for (int i = start; i < std::min(messages, start + 100'000); ++i) {
                    TalkMsg msg = bench::backlogMessage(i, kAccount, kStoredPeers);
                    db.AddTalkMsg(&msg);
                    db.AddRecentTalk(msg, 0, true);
                }
                right = burst.commit();
            }
        }
        ::_exit(right ? 0 : 1);
    }
    int status = 0;
    return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// murrex-service as a process of its own.
class ServiceProcess {
public:
    bool start(const std::filesystem::path& ports, const std::filesystem::path& data)
    {
        m_pid = ::fork();
        if (m_pid == 0) {
            if (int quiet = ::open("/dev/null", O_WRONLY); quiet >= 0)
                ::dup2(quiet, 1);
            ::execl(MURREX_SERVICE_PATH, MURREX_SERVICE_PATH, "--seed-demo", "--data", data.c_str(), "--port-file", ports.c_str(), nullptr);
            ::_exit(127);
        }
        if (m_pid < 0)
            return false;
        for (int i = 0; i < 200 && !(std::filesystem::exists(ports) && std::filesystem::file_size(ports) > 0); ++i)
            std::this_thread::sleep_for(50ms);
        return std::filesystem::exists(ports) && std::filesystem::file_size(ports) > 0;
    }
    ~ServiceProcess()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
    }

private:
    pid_t m_pid { -1 };
};

// Every thread's processor time of a running process so far, in ms (the
// first field of each /proc/PID/task/TID/schedstat, in nanoseconds).
double threadsCpuMs(pid_t pid)
{
    double ns = 0;
    std::error_code ec;
    const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
    for (auto it = std::filesystem::directory_iterator(tasks, ec); !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        std::ifstream stat(it->path() / "schedstat");
        double taskNs = 0;
        if (stat >> taskNs)
            ns += taskNs;
    }
    return ns / 1e6;
}

// One line of a process's memory at a stage, from its smaps_rollup; the
// resident MB also through `residentMb`.
std::string processMemoryLine(pid_t pid, const char* stage, double* residentMb = nullptr)
{
    std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
    rollup.ignore(4096, '\n');
    long rss = 0, anon = 0;
    for (std::string key; rollup >> key;) {
        long kb = 0;
        if (!(rollup >> kb))
            break;
        rollup.ignore(64, '\n');
        if (key == "Rss:")
            rss = kb;
        else if (key == "Anonymous:")
            anon = kb;
    }
    if (residentMb)
        *residentMb = rss / 1024.0;
    char line[200];
    std::snprintf(line, sizeof line, "  %-26s resident %5.1f MB (anonymous %5.1f, file-backed %5.1f)\n", stage, rss / 1024.0, anon / 1024.0,
        (rss - anon) / 1024.0);
    return line;
}

// A process spawned with its standard output on a pipe, read line by line.
class Spawned {
public:
    Spawned(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv)
    {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_adddup2(&files, fds[1], 1);
        posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
        std::vector<std::string> all(args);
        std::vector<char*> argv;
        for (auto& a : all)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<std::string> env(extraEnv);
        for (char** e = environ; *e; ++e)
            env.emplace_back(*e);
        std::vector<char*> envp;
        for (auto& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        m_start = std::chrono::steady_clock::now();
        if (::posix_spawn(&m_pid, argv[0], &files, nullptr, argv.data(), envp.data()) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&files);
        ::close(fds[1]);
        m_fd = fds[0];
    }
    ~Spawned()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        if (m_pid > 0 && !m_reaped) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    pid_t pid() const { return m_pid; }
    double msSinceSpawn() const { return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - m_start).count(); }

    // Whether a line that starts with `prefix` was printed since the spawn,
    // waiting at most `limit` for it; false at the end of the output or the
    // limit. Every line read is kept: the lines waited for may come in
    // either order (the sign-in can end before the first screen is drawn).
    bool awaitLine(const std::string& prefix, std::chrono::milliseconds limit) { return !lineWith(prefix, limit).empty(); }
    // The first line printed that starts with `prefix`, waiting as
    // awaitLine does; empty when none came.
    std::string lineWith(const std::string& prefix, std::chrono::milliseconds limit)
    {
        const auto until = std::chrono::steady_clock::now() + limit;
        for (;;) {
            for (size_t end; (end = m_text.find('\n')) != std::string::npos;) {
                m_lines.push_back(m_text.substr(0, end));
                m_text.erase(0, end + 1);
            }
            if (auto it = std::find_if(m_lines.begin(), m_lines.end(), [&](const std::string& line) { return line.starts_with(prefix); });
                it != m_lines.end())
                return *it;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
            if (m_fd < 0 || left <= 0)
                return {};
            pollfd p { m_fd, POLLIN, 0 };
            if (::poll(&p, 1, int(left)) <= 0)
                continue;
            char buffer[4096];
            const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
            if (n <= 0) {
                ::close(m_fd);
                m_fd = -1;
                continue;
            }
            m_text.append(buffer, size_t(n));
        }
    }
    // Waits for its exit (at most `limit`); true when it ended with 0.
    bool finish(std::chrono::milliseconds limit)
    {
        if (m_pid <= 0)
            return false;
        const auto until = std::chrono::steady_clock::now() + limit;
        int status = 0;
        for (;;) {
            const pid_t done = ::waitpid(m_pid, &status, WNOHANG);
            if (done == m_pid)
                break;
            if (done < 0 || std::chrono::steady_clock::now() > until)
                return false;
            std::this_thread::sleep_for(5ms);
        }
        m_reaped = true;
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

private:
    pid_t m_pid { -1 };
    int m_fd { -1 };
    bool m_reaped { false };
    // What was read of the output: its whole lines, and the rest.
    std::vector<std::string> m_lines;
    std::string m_text;
    std::chrono::steady_clock::time_point m_start;
};

constexpr const char* kDrawnLine = "bench-launch: first screen drawn";

// The processor time a line says its process had taken when it printed it
// ("... 12.345 ms" at its end: every thread's, the ended ones' too, read by
// the process itself at that point); negative when it says none.
double saidProcessorMs(const std::string& line)
{
    const size_t unit = line.rfind(" ms");
    const size_t number = unit == std::string::npos ? std::string::npos : line.rfind(' ', unit - 1);
    if (unit == std::string::npos || unit + 3 != line.size() || number == std::string::npos)
        return -1;
    char* end = nullptr;
    const std::string text = line.substr(number + 1, unit - number - 1);
    const double ms = std::strtod(text.c_str(), &end);
    return end && *end == '\0' && !text.empty() ? ms : -1;
}

// One start's figures: to its first drawn screen, in wall time and in every
// thread's processor time (negative when it failed).
struct Start {
    double ms { -1 };
    double cpuMs { 0 };
};

// The floor: the minimal program that draws a line of text, from its spawn to its "drawn".
Start runFloor()
{
    Spawned floor({ MURREX_LAUNCH_FLOOR_PATH }, {});
    Start start;
    if (const std::string line = floor.pid() > 0 ? floor.lineWith("drawn", 30s) : std::string(); !line.empty()) {
        start.ms = floor.msSinceSpawn();
        const double said = saidProcessorMs(line);
        start.cpuMs = said >= 0 ? said : threadsCpuMs(floor.pid());
    }
    if (!floor.finish(30s))
        start.ms = -1;
    return start;
}

// murrex-app's start on this data folder, signed in as the account, to its
// first drawn screen; `memory` (when given) also gets its memory then and
// after the sign-in (and what the sign-in set off) settled, `residentMb`
// the resident MB after the sign-in. The run then ends as a person's does.
Start runApp(const std::filesystem::path& ports, const std::filesystem::path& data, const std::filesystem::path& script,
    const std::filesystem::path& marks, std::string* memory = nullptr, double* residentMb = nullptr)
{
    std::error_code ec;
    std::filesystem::remove_all(marks, ec);
    std::filesystem::create_directories(marks, ec);
    Spawned app({ appPath(), "--data", data.string(), "--service", ports.string(), "--account", kAccount, "--script", script.string() },
        { "MURREX_SCRIPT_MARKS=" + marks.string() });
    Start start;
    if (const std::string line = app.pid() > 0 ? app.lineWith(kDrawnLine, 60s) : std::string(); !line.empty()) {
        start.ms = app.msSinceSpawn();
        // The application's own reading at its first screen; a build that
        // cannot say it (`MURREX_LAUNCH_APP` of an older one) is read from
        // outside, late and without its ended threads.
        const double said = saidProcessorMs(line);
        start.cpuMs = said >= 0 ? said : threadsCpuMs(app.pid());
        if (memory) {
            *memory += processMemoryLine(app.pid(), "first screen drawn");
            const bool signedIn = app.awaitLine("signed in as", 15s);
            // What the sign-in started (roster, pictures, lists) settles first.
            std::this_thread::sleep_for(1s);
            double resident = 0;
            *memory += processMemoryLine(app.pid(), signedIn ? "signed in" : "NOT signed in", &resident);
            if (residentMb)
                *residentMb = signedIn ? resident : 1e9;
            if (const char* keep = std::getenv("MURREX_LAUNCH_SMAPS"))
                std::ofstream(keep) << std::ifstream("/proc/" + std::to_string(app.pid()) + "/smaps").rdbuf();
        }
    }
    // The script's last line waits for this mark; the application then
    // leaves cleanly.
    std::ofstream(marks / "measured").flush();
    if (!app.finish(60s))
        start.ms = -1;
    return start;
}

// A returning person's store of `messages`, kept in the build folder for
// the next run (written once, by the store's own code, to a new name and
// renamed when whole). Empty when it could not be made.
std::filesystem::path keptStore(int messages)
{
    std::error_code ec;
    const auto folder = std::filesystem::read_symlink("/proc/self/exe", ec).parent_path() / "launch-stores";
    std::filesystem::create_directories(folder, ec);
    const auto file = folder / ("store-" + std::to_string(messages) + "-v1.sqlite3");
    if (std::filesystem::exists(file, ec))
        return file;
    const auto making = folder / ("making-" + std::to_string(messages) + ".sqlite3");
    for (const char* suffix : { "", "-wal", "-shm", ".closed" })
        std::filesystem::remove(making.string() + suffix, ec);
    std::fprintf(stderr, "bench_launch: writing a store of %d messages once (kept in %s)\n", messages, folder.c_str());
    if (!fillStore(making, messages))
        return {};
    std::filesystem::rename(making, file, ec);
    // Its copies are taken as files a crash left: their first start reads
    // every page, as the warm-up round does.
    std::filesystem::remove(making.string() + ".closed");
    return ec ? std::filesystem::path() : file;
}

double storeMbOf(const std::filesystem::path& store)
{
    double mb = 0;
    for (const char* suffix : { "", "-wal" })
        if (std::error_code ec; std::filesystem::exists(store.string() + suffix, ec))
            mb += double(std::filesystem::file_size(store.string() + suffix, ec)) / 1048576.0;
    return mb;
}

std::string range(const std::vector<double>& v)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.1f-%.1f", *std::min_element(v.begin(), v.end()), *std::max_element(v.begin(), v.end()));
    return text;
}

std::string withThousands(int n)
{
    std::string digits = std::to_string(n), out;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i && (digits.size() - i) % 3 == 0)
            out += ',';
        out += digits[i];
    }
    return out;
}

// A returning person's data folder for one store size.
struct Returning {
    int messages { 0 };
    std::filesystem::path data;
    double storeMb { 0 };
    std::vector<double> wall, cpu;
};

}

int main(int argc, char** argv)
{
    // The number of rounds is its only argument (it has no Google Benchmark
    // part to filter).
    if (argc > 2 || (argc == 2 && std::strspn(argv[1], "0123456789") != std::strlen(argv[1]))) {
        std::fprintf(stderr, "usage: bench_launch [rounds]\n");
        return 2;
    }
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    std::vector<int> sizes { 100'000, 1'000'000, 5'000'000 };
    if (const char* asked = std::getenv("MURREX_LAUNCH_STORES"); asked && *asked) {
        sizes.clear();
        std::stringstream list(asked);
        for (std::string item; std::getline(list, item, ',');)
            if (int n = std::atoi(item.c_str()); n > 0)
                sizes.push_back(n);
    }
    const auto root = std::filesystem::temp_directory_path() / ("murrex-bench-launch-" + std::to_string(::getpid()));
    std::filesystem::create_directories(root);
    int status = 0;
    {
        ServiceProcess service;
        const auto ports = root / "ports.json";
        const auto script = root / "launch.script";
        const auto marks = root / "marks";
        std::ofstream(script) << "# bench_launch: the first screen drawn, then the run goes on until the benchmark has read it\n"
                                 "draw\n"
                              << (std::getenv("MURREX_LAUNCH_OUTSIDE_READING") ? "say \"" : "say-processor-time \"") << kDrawnLine << "\"\n"
                              << "await-mark measured 60\n";
        if (!service.start(ports, root / "service")) {
            std::fprintf(stderr, "bench_launch: murrex-service did not start\n");
            status = 1;
        } else {
            ::setenv("MURREX_PASSWORD", "123456", 1);
            // The person's caches (drawings and icons kept from an earlier
            // run) in a folder of this benchmark's own, warmed by the first
            // round and kept through the others, as on a person's machine:
            // in the shared ~/.cache a start of another build of the
            // program (several are built and run side by side here) puts
            // its own kept drawings in place of these, and a round would
            // then draw the first screen's pictures anew, as the first
            // start after an update does.
            ::setenv("XDG_CACHE_HOME", (root / "caches").c_str(), 1);
            std::vector<double> bare, app, loading, process, bareCpu, appCpu, loadingCpu;
            double loadingPeak = 0;
            std::string memory;
            double resident = 1e9;
            // The returning person's data folders: signed in once, then the
            // account's store replaced by a kept one of its size; every
            // round starts on it again, as a person's next start does (the
            // warm-up round, the first on the copy, checks every page).
            std::vector<Returning> returning;
            for (int messages : sizes) {
                if (status != 0)
                    break;
                Returning r { messages, root / ("returning-" + std::to_string(messages)) };
                std::filesystem::create_directories(r.data);
                std::filesystem::path store;
                const auto kept = keptStore(messages);
                if (kept.empty() || runApp(ports, r.data, script, marks).ms < 0 || (store = accountStore(r.data)).empty()) {
                    std::fprintf(stderr, "bench_launch: the returning person's store of %d messages could not be made\n", messages);
                    status = 1;
                    break;
                }
                std::error_code ec;
                for (const char* suffix : { "", "-wal", "-shm", ".closed" })
                    std::filesystem::remove(store.string() + suffix, ec);
                std::filesystem::copy_file(kept, store, ec);
                if (ec) {
                    std::fprintf(stderr, "bench_launch: cannot copy %s: %s\n", kept.c_str(), ec.message().c_str());
                    status = 1;
                    break;
                }
                r.storeMb = storeMbOf(store);
                returning.push_back(std::move(r));
            }
            // A round of each first warms the page cache, the service and the
            // caches.
            for (int round = -1; round < rounds && status == 0; ++round) {
                const Start b = runFloor();
                const auto data = root / ("client" + std::to_string(round + 1));
                std::filesystem::create_directories(data);
                const bool last = round == rounds - 1;
                // The warm-up start goes on through the sign-in as the last
                // does, so that what that part keeps in the caches (icons
                // drawn) is there for the last, as from a person's earlier
                // run.
                std::string stages;
                double signedInMb = 1e9;
                const Start a = runApp(ports, data, script, marks, last || round < 0 ? &stages : nullptr, &signedInMb);
                if (last) {
                    memory = stages;
                    resident = signedInMb;
                }
                bool failed = b.ms < 0 || a.ms < 0;
                std::vector<Start> r;
                for (const auto& person : returning) {
                    r.push_back(runApp(ports, person.data, script, marks));
                    failed = failed || r.back().ms < 0;
                }
                double lc = 0;
                const double l = runVersion(appPath(), &loadingPeak, &lc);
                const double p = runVersion(MURREX_PATH, nullptr, nullptr);
                if (failed || l < 0 || p < 0) {
                    std::fprintf(stderr, "bench_launch: a round failed (%s)\n",
                        b.ms < 0         ? "the floor"
                            : a.ms < 0   ? "the first launch"
                            : l < 0      ? "murrex-app --version"
                            : p < 0      ? "murrex --version"
                                         : "a returning launch");
                    status = 1;
                } else if (round >= 0) {
                    bare.push_back(b.ms);
                    app.push_back(a.ms);
                    bareCpu.push_back(b.cpuMs);
                    appCpu.push_back(a.cpuMs);
                    for (size_t i = 0; i < returning.size(); ++i) {
                        returning[i].wall.push_back(r[i].ms);
                        returning[i].cpu.push_back(r[i].cpuMs);
                    }
                    loading.push_back(l * 1000);
                    process.push_back(p * 1000);
                    loadingCpu.push_back(lc);
                }
            }
            if (status == 0) {
                // Every verdict judged on the figure as printed.
                const double ratio = bench::asPrinted(median(app) / median(bare), 2);
                const double cpuRatio = bench::asPrinted(median(appCpu) / median(bareCpu), 2);
                std::printf("launch to the first screen, signed in (murrex-app, a first start on an empty data folder): median %.1f ms (%s); "
                            "the floor (a minimal C++ program, bench_launch_floor: no window, one screen drawn into memory by cairo "
                            "with a line of CJK text through Pango): median %.1f ms (%s); ratio %.2f (goal <= 1.3): %s; wall time, over %d rounds each\n",
                    median(app), range(app).c_str(), median(bare), range(bare).c_str(), ratio, ratio <= 1.3 ? "met" : "NOT met", rounds);
                std::printf("  in processor time (user and system, every thread): launch %.1f ms (%s), floor %.1f ms (%s), ratio %.2f "
                            "(against the same goal: %s)\n",
                    median(appCpu), range(appCpu).c_str(), median(bareCpu), range(bareCpu).c_str(), cpuRatio, cpuRatio <= 1.3 ? "met" : "NOT met");
                for (const auto& person : returning) {
                    const double wallRatio = bench::asPrinted(median(person.wall) / median(bare), 2);
                    const double personCpuRatio = bench::asPrinted(median(person.cpu) / median(bareCpu), 2);
                    std::printf("a returning person's launch to the first screen (the account's store of %s messages, %.1f MB, closed "
                                "cleanly by the last run): median %.1f ms (%s); the floor: median %.1f ms; ratio %.2f (goal <= 1.3): %s; "
                                "wall time\n",
                        withThousands(person.messages).c_str(), person.storeMb, median(person.wall), range(person.wall).c_str(), median(bare),
                        wallRatio, wallRatio <= 1.3 ? "met" : "NOT met");
                    std::printf("  in processor time: returning launch %.1f ms (%s), floor %.1f ms, ratio %.2f (against the same goal: %s); "
                                "against the first launch: %.2f in wall time, %.2f in processor time\n",
                        median(person.cpu), range(person.cpu).c_str(), median(bareCpu), personCpuRatio, personCpuRatio <= 1.3 ? "met" : "NOT met",
                        median(person.wall) / median(app), median(person.cpu) / median(appCpu));
                }
                std::printf("murrex-app's loading (`murrex-app --version`, spawn to exit): median %.1f ms (%s), processor time %.1f ms, peak "
                            "resident %.1f MB; a process that loads nothing (the static `murrex --version`): median %.1f ms (%s); ratio %.1f\n",
                    median(loading), range(loading).c_str(), median(loadingCpu), loadingPeak, median(process), range(process).c_str(),
                    median(process) > 0 ? median(loading) / median(process) : 0.0);
                resident = bench::asPrinted(resident, 1);
                std::printf("murrex-app's own memory (its process, read from /proc/PID/smaps_rollup; the service apart; goal <= 50 MB resident "
                            "after the sign-in: %s):\n%s",
                    resident <= 50 ? "met" : "NOT met", memory.c_str());
            }
        }
    }
    std::filesystem::remove_all(root);
    return status;
}
