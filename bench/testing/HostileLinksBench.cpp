// murrex-service as its own process allowed 256 descriptors, two phones
// signed in, against 260 IM links that never sign in and send a message of
// an unknown type every 3 s and 200 uploads that declare the largest body
// and send 1 MB of it, each link opened again whenever the service closes
// it. For 20 s a new client signs in and a new web request is made every
// second. Prints how long the new clients waited (median and worst), how
// many were answered, whether the two phones kept their sessions, and the
// service's resident memory over its start against the budget of bodies on
// their way in. Goal: every new client answered within a second, the
// phones kept, the memory within the budget.
#include "bench/GoalLine.h"
#include "testing/service/HttpServer.h"
#include "tests/testing/service/HostileLinks.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <thread>
#include <vector>

using namespace murrex::testing;
using namespace std::chrono_literals;
using hostile::Clock;

namespace {

constexpr int kDescriptors = 256;
constexpr int kChatty = 260;
constexpr int kUploads = 200;
constexpr auto kRun = 20s;

struct Result {
    std::vector<double> loginMs, requestMs;
    int probes { 0 };
    bool phonesKept { false };
    double growthMb { 0 };
    int closedByService { 0 };
    int refusedUploads { 0 };
};

Result g_result;
bool g_ran = false;

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

Result run()
{
    Result result;
    auto dir = std::filesystem::temp_directory_path() / ("murrex-hostile-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    {
        hostile::LimitedService service(MURREX_SERVICE_BINARY, kDescriptors, dir);
        if (!service.ready()) {
            std::fprintf(stderr, "service did not start: %s\n", service.portsText.c_str());
            return result;
        }
        hostile::Session bob(service.im, "13800000002", "123456");
        hostile::Session carol(service.im, "13800000003", "123456");
        const size_t before = service.residentBytes();
        size_t peak = before;
        hostile::HostileLinks links(service.im, service.http, kChatty, kUploads, 3s, 1024 * 1024);
        std::atomic<bool> done { false };
        std::thread flood([&] {
            while (!done) {
                links.round();
                std::this_thread::sleep_for(20ms);
            }
        });
        const auto end = Clock::now() + kRun;
        while (Clock::now() < end) {
            const auto next = Clock::now() + 1s;
            ++result.probes;
            if (auto waited = hostile::probeLogin(service.im, "13800000001", "123456", 30s))
                result.loginMs.push_back(ms(*waited));
            if (auto waited = hostile::probeRequest(service.http, 30s))
                result.requestMs.push_back(ms(*waited));
            peak = std::max(peak, service.residentBytes());
            std::this_thread::sleep_until(next);
        }
        done = true;
        flood.join();
        result.phonesKept = bob.keepAlive() && carol.keepAlive();
        result.growthMb = double(peak - std::min(peak, before)) / (1024 * 1024);
        result.closedByService = links.closedByService();
        result.refusedUploads = links.refusedUploads();
    }
    std::filesystem::remove_all(dir);
    return result;
}

void BM_HostileLinks(benchmark::State& state)
{
    for (auto _ : state) {
        g_result = run();
        g_ran = true;
        state.counters["worst_login_ms"] = g_result.loginMs.empty() ? -1 : *std::max_element(g_result.loginMs.begin(), g_result.loginMs.end());
        state.counters["growth_mb"] = g_result.growthMb;
    }
}
BENCHMARK(BM_HostileLinks)->Iterations(1)->Unit(benchmark::kSecond);

void print(const char* what, std::vector<double> waits, int probes)
{
    if (waits.empty()) {
        std::printf("%-22s none of %d answered\n", what, probes);
        return;
    }
    std::sort(waits.begin(), waits.end());
    std::printf("%-22s %d of %d answered, median %7.1f ms, worst %7.1f ms\n", what, int(waits.size()), probes, waits[waits.size() / 2],
        waits.back());
}

}

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!g_ran)
        return 0; // filtered out: nothing measured, nothing to judge
    print("new client signs in:", g_result.loginMs, g_result.probes);
    print("new web request:", g_result.requestMs, g_result.probes);
    std::printf("phones kept:           %s\n", g_result.phonesKept ? "yes" : "NO");
    std::printf("links closed:          %d (uploads refused with 503: %d)\n", g_result.closedByService, g_result.refusedUploads);
    // Judged as printed, one decimal.
    const double budget = murrex::bench::asPrinted(double(HttpServer::kMaxBodyBytesInFlight + hostile::kLinksOwnBytes) / (1024 * 1024), 1);
    const double growth = murrex::bench::asPrinted(g_result.growthMb, 1);
    std::printf("memory over its start: %.1f MB (budget %.1f MB)\n", growth, budget);
    const double worst
        = g_result.loginMs.empty() ? 0 : murrex::bench::asPrinted(*std::max_element(g_result.loginMs.begin(), g_result.loginMs.end()), 1);
    const bool met = int(g_result.loginMs.size()) == g_result.probes && g_result.probes > 0 && worst <= 1000 && g_result.phonesKept
        && growth <= budget;
    std::printf("under 460 hostile links: new clients %d of %d answered, worst %.1f ms (goal: all within 1000 ms), phones %s (goal: kept), "
                "memory %.1f of %.1f MB (goal: within the budget): %s\n",
        int(g_result.loginMs.size()), g_result.probes, worst, g_result.phonesKept ? "kept" : "NOT kept", growth, budget,
        met ? "met" : "NOT met");
    return 0;
}
