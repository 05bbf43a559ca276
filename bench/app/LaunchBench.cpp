// Launch to the first drawn screen of the signed-in application, headless,
// beside a bare start that draws one empty screen with the same libraries
// loaded; prints the ratio of the two (medians of the rounds, after a round
// of each that warms caches up) and the client's resident memory after the
// sign-in, with the stand-in service running as a process of its own.
// Goal: ratio at most 2, memory at most 60 MB.
#include "Classes/common/ServiceConfig.h"
#include "Classes/shell/GlobalSettings.h"
#include "app/HeadlessSession.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace murrex;
using namespace std::chrono_literals;

namespace {

std::vector<double> g_bareSeconds;
std::vector<double> g_appSeconds;
double g_residentMB = 0;

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

double residentMB()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

std::filesystem::path freshDir(const char* name)
{
    auto dir = std::filesystem::temp_directory_path() / ("murrex-bench-" + std::to_string(getpid())) / name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

void bareRound(std::vector<double>* seconds)
{
    auto start = std::chrono::steady_clock::now();
    platform::ui::Screen::main().reset();
    auto window = platform::ui::make<platform::ui::Window>();
    window->setRootViewController(platform::ui::make<platform::ui::ViewController>());
    window->makeKeyAndVisible();
    auto picture = platform::ui::Renderer::renderScreen();
    benchmark::DoNotOptimize(picture);
    if (seconds)
        seconds->push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    window->close();
}

void BM_BareScreen(benchmark::State& state)
{
    platform::RunLoop::main();
    bareRound(nullptr); // fonts, cairo and the kept screen warm up
    for (auto _ : state)
        bareRound(&g_bareSeconds);
}

// murrex-service as a process of its own: its memory is not the client's.
class ServiceProcess {
public:
    bool start(const std::filesystem::path& ports, const std::filesystem::path& data)
    {
        m_pid = ::fork();
        if (m_pid == 0) {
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

void BM_AppLaunchToFirstScreen(benchmark::State& state)
{
    platform::RunLoop::main();
    ServiceProcess service;
    auto ports = freshDir("ports.json");
    std::filesystem::remove_all(ports);
    if (!service.start(ports, freshDir("service"))) {
        state.SkipWithError("murrex-service did not start");
        return;
    }
    setenv("MURREX_PASSWORD", "123456", 1);
    int round = 0;
    auto launch = [&](std::vector<double>* seconds) {
        platform::setDataRoot(freshDir(("client" + std::to_string(round++)).c_str()));
        resetServiceConfig();
        setGlobalSettingsDefaults(g_settings);
        bool signedIn = false;
        platform::ObserverScope scope;
        scope.observe("LoginSuccess", [&](const platform::Notification&) { signedIn = true; });
        platform::ui::Screen::main().reset();

        auto start = std::chrono::steady_clock::now();
        auto session = std::make_unique<app::HeadlessSession>(app::HeadlessOptions { ports, "13800000001" });
        session->start();
        auto picture = platform::ui::Renderer::renderScreen();
        benchmark::DoNotOptimize(picture);
        if (seconds)
            seconds->push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());

        // The warm-up round runs before the timed loop, where timing cannot pause.
        if (seconds)
            state.PauseTiming();
        platform::RunLoop::main().runUntil([&] { return signedIn; }, 15s);
        if (seconds)
            g_residentMB = residentMB();
        session.reset();
        platform::RunLoop::main().drain();
        if (seconds)
            state.ResumeTiming();
    };
    launch(nullptr); // the first launch warms the same caches the bare start's does
    for (auto _ : state)
        launch(&g_appSeconds);
    state.counters["resident_MB"] = g_residentMB;
}

}

BENCHMARK(BM_BareScreen)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_AppLaunchToFirstScreen)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!g_bareSeconds.empty() && !g_appSeconds.empty())
        std::printf("launch ratio (app / bare, medians of the rounds): %.2f (app %.1f ms, bare %.1f ms)   client resident after sign-in: %.1f MB\n",
            median(g_appSeconds) / median(g_bareSeconds), median(g_appSeconds) * 1000, median(g_bareSeconds) * 1000, g_residentMB);
    std::filesystem::remove_all(std::filesystem::temp_directory_path() / ("murrex-bench-" + std::to_string(getpid())));
    return 0;
}
