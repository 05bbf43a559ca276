// What a start costs: each round is a process of its own, timed from its
// fork to its first drawn screen, so that it pays for what a person's start
// pays for (the program and its libraries loaded and set up, fonts found,
// data read, the pictures kept from an earlier run read back: the rounds
// share a cache folder of their own). The signed-in application's launch against murrex-service
// (itself a process of its own, so that its memory is not the client's) is
// set beside a bare start of the same program (the floor), which sets up
// the run loop and draws one empty window, in wall time and in processor
// time. Apart from that, the application's own loading: `murrex-app
// --version` (its libraries mapped and set up, nothing else) from its spawn
// to its exit, beside the static `murrex --version` (a process that loads
// nothing). Prints the ratios of the medians (after a warm-up round of each,
// rounds interleaved) with each side's range, and the client's memory at
// the stages of its start: resident (file-backed and anonymous) from
// /proc/self/smaps_rollup, and what malloc holds.
// Beside the first start (an empty data folder), a returning person's: a
// data folder that already holds the signed-in account and its store of
// 100,000 messages (written once before the rounds by the store's own
// code), which the start opens and checks before its first screen.
// Goals: the launch, first and returning, at most 1.3 times the bare start;
// resident memory after the sign-in at most 50 MB.
//
//   build/bench/app/bench_launch [rounds]
//   MURREX_LAUNCH_SMAPS=FILE  also keeps the last round's /proc/self/smaps after the sign-in
#include "bench/Classes/storage/ChatBacklog.h"
#include "bench/GoalLine.h"

#include "Classes/common/ServiceConfig.h"
#include "Classes/shell/GlobalSettings.h"
#include "Classes/storage/DB.h"
#include "Classes/storage/DBSettings.h"
#include "app/HeadlessSession.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <optional>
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
constexpr int kStoredMessages = 100'000;
constexpr int kStoredPeers = 100;

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// One line of the child's memory at a stage: resident, of it file-backed
// and anonymous, and malloc's bytes in use and kept, in MB; the resident
// MB also through `residentMb`.
std::string memoryLine(const char* stage, double* residentMb = nullptr)
{
    std::ifstream rollup("/proc/self/smaps_rollup");
    rollup.ignore(4096, '\n'); // the line naming the whole address space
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
    struct mallinfo2 m = mallinfo2();
    char line[256];
    std::snprintf(line, sizeof line, "  %-26s resident %5.1f MB (anonymous %5.1f, file-backed %5.1f); malloc in use %5.1f MB, kept free %5.1f MB\n",
        stage, rss / 1024.0, anon / 1024.0, (rss - anon) / 1024.0, double(m.uordblks + m.hblkhd) / 1048576.0, double(m.fordblks) / 1048576.0);
    return line;
}

void say(int fd, const std::string& text)
{
    for (size_t done = 0; done < text.size();) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n <= 0)
            return;
        done += size_t(n);
    }
}

// The processor time this process used so far (all its threads), in ms.
double processCpuMs()
{
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000 + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000;
}

// Tells the parent the first screen is drawn, with the processor time it
// took: on a busy machine the wall time also counts other programs' turns.
void sayDrawn(int fd) { say(fd, "drawn " + std::to_string(processCpuMs()) + "\n"); }

// The bare start: the run loop, one empty window drawn.
int bareChild(int fd)
{
    platform::RunLoop::main();
    platform::ui::Screen::main().reset();
    auto window = platform::ui::make<platform::ui::Window>();
    window->setRootViewController(platform::ui::make<platform::ui::ViewController>());
    window->makeKeyAndVisible();
    (void)platform::ui::Renderer::renderScreen();
    sayDrawn(fd);
    return 0;
}

// The application's start, signed in as the first demo account.
int appChild(int fd, const std::filesystem::path& ports, const std::filesystem::path& data, bool report)
{
    std::string memory = report ? memoryLine("program started") : "";
    platform::RunLoop::main();
    platform::setDataRoot(data);
    resetServiceConfig();
    setGlobalSettingsDefaults(g_settings);
    bool signedIn = false;
    platform::ObserverScope scope;
    scope.observe("LoginSuccess", [&](const platform::Notification&) { signedIn = true; });
    auto session = std::make_unique<app::HeadlessSession>(app::HeadlessOptions { ports, kAccount });
    if (!session->start())
        return 1;
    (void)platform::ui::Renderer::renderScreen();
    sayDrawn(fd);
    if (!report)
        return 0;
    memory += memoryLine("first screen drawn");
    platform::RunLoop::main().runUntil([&] { return signedIn; }, 15s);
    // What the sign-in started (roster, pictures, lists) settles first.
    platform::RunLoop::main().runUntil([] { return false; }, 1s);
    double resident = 0;
    memory += memoryLine(signedIn ? "signed in" : "NOT signed in", &resident);
    // For the parent's verdict; taken out of what it prints.
    memory += "@resident " + std::to_string(signedIn ? resident : 1e9) + "\n";
    malloc_trim(0);
    memory += memoryLine("signed in, malloc trimmed");
    // MURREX_LAUNCH_SMAPS=FILE keeps the mappings then, for a closer look.
    if (const char* keep = std::getenv("MURREX_LAUNCH_SMAPS"))
        std::ofstream(keep) << std::ifstream("/proc/self/smaps").rdbuf();
    say(fd, memory);
    session.reset();
    platform::RunLoop::main().drain();
    return 0;
}

// Runs this program again as a child with these arguments; returns the
// seconds from the fork to its first drawn screen (negative when it failed)
// and whatever it wrote after that.
double runChild(const std::vector<std::string>& args, std::string* after, double* cpuMs = nullptr)
{
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return -1;
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipeFds[0]);
        // The application says what it does on its standard output: not here.
        if (int quiet = ::open("/dev/null", O_WRONLY); quiet >= 0) {
            ::dup2(quiet, 1);
            ::dup2(quiet, 2);
        }
        std::vector<std::string> all { "/proc/self/exe", "--child", std::to_string(pipeFds[1]) };
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : all)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv("/proc/self/exe", argv.data());
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    if (pid < 0) {
        ::close(pipeFds[0]);
        return -1;
    }
    double seconds = -1;
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;) {
        text.append(buffer, size_t(n));
        if (seconds < 0 && text.find("drawn ") != std::string::npos && text.find('\n', text.find("drawn ")) != std::string::npos) {
            seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            const size_t at = text.find("drawn ");
            if (cpuMs)
                *cpuMs = std::atof(text.c_str() + at + 6);
            text.erase(0, text.find('\n', at) + 1);
        }
    }
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    if (after)
        *after = text;
    return seconds;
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

// Fills the store with a returning person's chats, through the store's own
// writes (in bursts of 1,000, as a backlog is stored), in a process of its
// own so that this one stays the size it was. False when it failed.
bool fillStore(const std::filesystem::path& file)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        MemoryDBSettings settings;
        settings.setOwnAccount(kAccount);
        bool right;
        {
            DB db(DBOptions { file, "", &settings });
            right = db.isOpen();
            for (int start = 0; right && start < kStoredMessages; start += 1000) {
                DB::Burst burst(db);
                for (int i = start; i < start + 1000; ++i) {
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

}

int main(int argc, char** argv)
{
    if (argc >= 3 && std::strcmp(argv[1], "--child") == 0) {
        const int fd = std::atoi(argv[2]);
        if (argc == 4 && std::strcmp(argv[3], "bare") == 0)
            return bareChild(fd);
        if (argc == 7 && std::strcmp(argv[3], "app") == 0)
            return appChild(fd, argv[4], argv[5], std::strcmp(argv[6], "report") == 0);
        return 2;
    }
    // The number of rounds is its only argument (it has no Google Benchmark
    // part to filter).
    if (argc > 2 || (argc == 2 && std::strspn(argv[1], "0123456789") != std::strlen(argv[1]))) {
        std::fprintf(stderr, "usage: bench_launch [rounds]\n");
        return 2;
    }
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    const auto root = std::filesystem::temp_directory_path() / ("murrex-bench-launch-" + std::to_string(::getpid()));
    std::filesystem::create_directories(root);
    int status = 0;
    {
        ServiceProcess service;
        const auto ports = root / "ports.json";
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
            std::vector<double> bare, app, returning, loading, process, bareCpu, appCpu, returningCpu, loadingCpu;
            double loadingPeak = 0;
            std::string memory;
            // The returning person's data folder: signed in once, then its
            // store filled; every round starts on it again, as a person's
            // next start does.
            const auto returned = root / "returning";
            std::filesystem::create_directories(returned);
            std::filesystem::path store;
            if (runChild({ "app", ports.string(), returned.string(), "report" }, nullptr) < 0 || (store = accountStore(returned)).empty() || !fillStore(store)) {
                std::fprintf(stderr, "bench_launch: the returning person's store could not be made\n");
                status = 1;
            }
            double storeMb = 0;
            if (status == 0)
                for (const char* suffix : { "", "-wal" })
                    if (std::error_code ec; std::filesystem::exists(store.string() + suffix, ec))
                        storeMb += double(std::filesystem::file_size(store.string() + suffix, ec)) / 1048576.0;
            // A round of each first warms the page cache, the service and the
            // caches.
            for (int round = -1; round < rounds && status == 0; ++round) {
                double bc = 0, ac = 0, rc = 0, lc = 0;
                const double b = runChild({ "bare" }, nullptr, &bc);
                const auto data = root / ("client" + std::to_string(round + 1));
                std::filesystem::create_directories(data);
                const bool last = round == rounds - 1;
                // The warm-up start goes on through the sign-in as the last
                // does, so that what that part keeps in the caches (icons
                // drawn) is there for the last, as from a person's earlier
                // run.
                const bool throughSignIn = last || round < 0;
                const double a = runChild({ "app", ports.string(), data.string(), throughSignIn ? "report" : "quiet" }, last ? &memory : nullptr, &ac);
                const double r = runChild({ "app", ports.string(), returned.string(), "quiet" }, nullptr, &rc);
                const double l = runVersion(MURREX_APP_PATH, &loadingPeak, &lc);
                const double p = runVersion(MURREX_PATH, nullptr, nullptr);
                if (b < 0 || a < 0 || r < 0 || l < 0 || p < 0) {
                    std::fprintf(stderr, "bench_launch: a %s round failed\n",
                        b < 0 ? "bare" : a < 0 ? "launch" : r < 0 ? "returning launch" : l < 0 ? "murrex-app --version" : "murrex --version");
                    status = 1;
                } else if (round >= 0) {
                    bare.push_back(b * 1000);
                    app.push_back(a * 1000);
                    returning.push_back(r * 1000);
                    loading.push_back(l * 1000);
                    process.push_back(p * 1000);
                    bareCpu.push_back(bc);
                    appCpu.push_back(ac);
                    returningCpu.push_back(rc);
                    loadingCpu.push_back(lc);
                }
            }
            if (status == 0) {
                auto range = [](const std::vector<double>& v) {
                    char text[64];
                    std::snprintf(text, sizeof text, "%.1f-%.1f", *std::min_element(v.begin(), v.end()), *std::max_element(v.begin(), v.end()));
                    return std::string(text);
                };
                // Every verdict judged on the figure as printed.
                const double ratio = bench::asPrinted(median(app) / median(bare), 2);
                const double cpuRatio = bench::asPrinted(median(appCpu) / median(bareCpu), 2);
                std::printf("launch to the first screen, signed in: median %.1f ms (%s); bare start (the floor): median %.1f ms (%s); "
                            "ratio %.2f (goal <= 1.3): %s; wall time, over %d rounds each\n",
                    median(app), range(app).c_str(), median(bare), range(bare).c_str(), ratio, ratio <= 1.3 ? "met" : "NOT met", rounds);
                std::printf("  in processor time (user and system, all threads): launch %.1f ms (%s), bare start %.1f ms (%s), ratio %.2f "
                            "(against the same goal: %s)\n",
                    median(appCpu), range(appCpu).c_str(), median(bareCpu), range(bareCpu).c_str(), cpuRatio, cpuRatio <= 1.3 ? "met" : "NOT met");
                const double returningRatio = bench::asPrinted(median(returning) / median(bare), 2);
                const double returningCpuRatio = bench::asPrinted(median(returningCpu) / median(bareCpu), 2);
                std::printf("a returning person's launch to the first screen (the account's store of %d messages, %.1f MB, in the data folder): "
                            "median %.1f ms (%s); bare start (the floor): median %.1f ms; ratio %.2f (goal <= 1.3): %s; wall time\n",
                    kStoredMessages, storeMb, median(returning), range(returning).c_str(), median(bare), returningRatio, returningRatio <= 1.3 ? "met" : "NOT met");
                std::printf("  in processor time: returning launch %.1f ms (%s), bare start %.1f ms, ratio %.2f (against the same goal: %s); "
                            "the returning launch against the first: %.2f in wall time, %.2f in processor time\n",
                    median(returningCpu), range(returningCpu).c_str(), median(bareCpu), returningCpuRatio, returningCpuRatio <= 1.3 ? "met" : "NOT met",
                    median(returning) / median(app), median(returningCpu) / median(appCpu));
                std::printf("murrex-app's loading (`murrex-app --version`, spawn to exit): median %.1f ms (%s), processor time %.1f ms, peak "
                            "resident %.1f MB; a process that loads nothing (the static `murrex --version`): median %.1f ms (%s); ratio %.1f\n",
                    median(loading), range(loading).c_str(), median(loadingCpu), loadingPeak, median(process), range(process).c_str(),
                    median(process) > 0 ? median(loading) / median(process) : 0.0);
                double resident = 1e9;
                if (size_t at = memory.find("@resident "); at != std::string::npos) {
                    const size_t end = memory.find('\n', at);
                    // Printed with one decimal in the line of its stage.
                    resident = bench::asPrinted(std::atof(memory.c_str() + at + 10), 1);
                    memory.erase(at, end == std::string::npos ? std::string::npos : end - at + 1);
                }
                std::printf("the client's memory (the service apart; goal <= 50 MB resident after the sign-in: %s):\n%s",
                    resident <= 50 ? "met" : "NOT met", memory.c_str());
            }
        }
    }
    std::filesystem::remove_all(root);
    return status;
}
