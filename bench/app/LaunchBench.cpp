// Launch to the first drawn screen of the signed-in application, headless,
// beside a bare start that draws one empty screen with the same libraries
// loaded; prints the ratio of the two and the resident memory after the
// sign-in. Goal: ratio at most 2, memory at most 60 MB.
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
#include "testing/service/Service.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace murrex;
using namespace std::chrono_literals;

namespace {

double g_bareSeconds = 0;
double g_appSeconds = 0;
double g_residentMB = 0;
int g_bareRounds = 0;
int g_appRounds = 0;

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

void BM_BareScreen(benchmark::State& state)
{
    platform::RunLoop::main();
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        platform::ui::Screen::main().reset();
        auto window = platform::ui::make<platform::ui::Window>();
        window->setRootViewController(platform::ui::make<platform::ui::ViewController>());
        window->makeKeyAndVisible();
        auto picture = platform::ui::Renderer::renderScreen();
        benchmark::DoNotOptimize(picture);
        g_bareSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++g_bareRounds;
        window->close();
    }
}

void BM_AppLaunchToFirstScreen(benchmark::State& state)
{
    platform::RunLoop::main();
    murrex::testing::Service service;
    murrex::testing::ServiceOptions options;
    options.hosts = { "127.0.0.1" };
    options.seedDemo = true;
    std::string error;
    if (!service.start(options, &error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    auto ports = freshDir("ports.json");
    std::filesystem::remove_all(ports);
    service.writePortFile(ports);
    setenv("MURREX_PASSWORD", "123456", 1);
    int round = 0;
    for (auto _ : state) {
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
        g_appSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++g_appRounds;

        state.PauseTiming();
        platform::RunLoop::main().runUntil([&] { return signedIn; }, 15s);
        g_residentMB = residentMB();
        session.reset();
        platform::RunLoop::main().drain();
        state.ResumeTiming();
    }
    state.counters["resident_MB"] = g_residentMB;
    service.stop();
}

}

BENCHMARK(BM_BareScreen)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_AppLaunchToFirstScreen)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_bareRounds > 0 && g_appRounds > 0)
        std::printf("launch ratio (app / bare, mean of the rounds): %.2f   resident after sign-in: %.1f MB\n",
            (g_appSeconds / g_appRounds) / (g_bareSeconds / g_bareRounds), g_residentMB);
    std::filesystem::remove_all(std::filesystem::temp_directory_path() / ("murrex-bench-" + std::to_string(getpid())));
    return 0;
}
