// A two-minute voice call between two engines in one process through the
// whole call screen path: two IM clients signed in to the stand-in service,
// the caller's call screen placing the call, the callee's session answering,
// the media through the service's media relay, the call screen's clock and
// signal display ticking each second. Its CPU time per call second is set
// beside the bare codec work on the same audio in both directions (the
// floor), the two interleaved second by second so that a busy machine slows
// both alike; the goal is at most 1.5 times the floor. The run ends with the
// ratio (the median of the seconds' ratios).
//
// The service, and with it the media relay, runs in a process of its own:
// its CPU time is not the client's. On 127.0.0.1 one piece of it still lands
// here: a send on the loopback device delivers the datagram into the relay's
// socket (and wakes the relay) inside the sender's system call, work that
// over a real network the relay's machine does.
#include "bench/GoalLine.h"
#include "Classes/calls/control/AutoCallViewController.h"
#include "Classes/calls/control/CallHooks.h"
#include "Classes/calls/control/CallSignalling.h"
#include "Classes/calls/control/CallTypes.h"
#include "Classes/common/FixedText.h"
#include "Classes/common/ServiceConfig.h"
#include "Classes/im/IMProtocol.h"
#include "Classes/im/ImDefaultServices.h"
#include "Classes/im/ImNotificationNames.h"
#include "Classes/im/ImWireConstants.h"
#include "Classes/im/TcpImLink.h"
#include "Classes/shell/GlobalSettings.h"
#include "core/core_files/MurrexCore/SilkFrames.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/RunLoop.h"
#include "platform/media/FileAudioDevice.h"
#include "tests/Classes/im/ImTestSupport.h"
#include "tests/support/GeneratedAudio.h"
#include "tests/support/TempDir.h"

#include "platform/foundation/File.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <thread>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>

using namespace murrex;
using namespace murrex::calls;
using namespace std::chrono_literals;

namespace {

constexpr const char* kA = "13800000001";
constexpr const char* kB = "13800000002";
constexpr int kRate = 16000;
constexpr int kCallSeconds = 120;

std::vector<int16_t> speech(int seconds)
{
    const auto second = test::speechLike(size_t(kRate), kRate);
    std::vector<int16_t> out;
    out.reserve(second.size() * size_t(seconds));
    for (int i = 0; i < seconds; ++i)
        out.insert(out.end(), second.begin(), second.end());
    return out;
}

bool waitFor(const std::function<bool()>& predicate, std::chrono::milliseconds timeout = 10s)
{
    return platform::RunLoop::main().runUntil(predicate, timeout);
}

std::unique_ptr<IMProtocol> signedIn(const char* account)
{
    auto client = std::make_unique<IMProtocol>(makeDefaultImServices(), im::TcpImLink::factory());
    client->InitServerList();
    waitFor([&] { return client->IsServerInit(); });
    platform::ObserverScope scope;
    bool in = false;
    scope.observe("LoginSuccess", [&](const platform::Notification&) { in = true; });
    client->ChooseResetImServer();
    client->start(0);
    client->Login(account, "123456", "102", false);
    waitFor([&] { return in; });
    return client;
}

// murrex-service beside this program in the build folder, started with the
// demo accounts; stopped when this goes.
struct ServiceProcess {
    pid_t pid = -1;
    int port = 0;
    explicit ServiceProcess(const std::filesystem::path& folder)
    {
        const auto build = std::filesystem::canonical("/proc/self/exe").parent_path() / "../../../..";
        const std::string program = (build / "testing/service/murrex-service").lexically_normal().string();
        const std::string ports = (folder / "service.ports").string();
        const std::string serviceData = (folder / "service").string();
        std::vector<std::string> args { program, "--seed-demo", "--data", serviceData, "--port-file", ports };
        std::vector<char*> argv;
        for (auto& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
            pid = -1;
            return;
        }
        for (int i = 0; i < 100 && !port; ++i) {
            std::this_thread::sleep_for(100ms);
            auto text = platform::readFile(ports);
            if (!text || text->empty())
                continue;
            auto json = nlohmann::json::parse(*text, nullptr, false);
            if (json.is_object() && json.contains("http"))
                port = json["http"].get<int>();
        }
    }
    ~ServiceProcess()
    {
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
        }
    }
};

// The floor: one second of SILK work for both directions of the call.
class CodecFloor {
public:
    CodecFloor() : m_pcm(test::speechLike(kRate, kRate))
    {
        m_encA.init(kRate, 35000, 20, 25, false);
        m_encB.init(kRate, 35000, 20, 25, false);
        m_decA.init(kRate);
        m_decB.init(kRate);
    }
    void oneSecond()
    {
        uint8_t packet[255];
        int16_t out[640];
        for (size_t at = 0; at + 320 <= m_pcm.size(); at += 320) {
            int n = m_encA.encode(m_pcm.data() + at, packet, sizeof packet);
            m_decB.decode(packet, size_t(n), out, sizeof out);
            n = m_encB.encode(m_pcm.data() + at, packet, sizeof packet);
            m_decA.decode(packet, size_t(n), out, sizeof out);
        }
        benchmark::DoNotOptimize(out);
    }

private:
    std::vector<int16_t> m_pcm;
    core::SilkFrameEncoder m_encA, m_encB;
    core::SilkFrameDecoder m_decA, m_decB;
};

double processCpuMs()
{
    timespec ts {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

// Each iteration is one second of the floor, then one second of the call.
void BM_CallScreenCall(benchmark::State& state)
{
    test::TempDir data;
    platform::setDataRoot(data.path());
    im::test::ManualClockScope time;
    setGlobalSettingsDefaults(g_settings);
    setFixedText(g_settings.account, kA);
    setFixedText(g_settings.password, "123456");
    g_settings.loggedIn = 1;
    // The service runs in a process of its own: its relay's work is not
    // the client's.
    ServiceProcess service(data.path());
    if (!service.port) {
        state.SkipWithError("murrex-service did not start");
        return;
    }
    setServiceConfigValue(im::kDistributorBaseKey, "http://127.0.0.1:" + std::to_string(service.port) + "/");

    std::vector<platform::FileAudioDevice*> devices;
    CallHooks hooks;
    hooks.makeSoundChannel = [&devices] {
        auto device = std::make_unique<platform::FileAudioDevice>(
            platform::FileAudioDevice::Options { {}, {}, platform::FileAudioDevice::Pacing::Manual, false });
        device->setInputSamples(speech(kCallSeconds + 10), kRate);
        devices.push_back(device.get());
        return std::make_unique<core::SoundChannel>(std::move(device));
    };
    setCallHooks(std::move(hooks));
    auto a = signedIn(kA);
    auto b = signedIn(kB);
    callScreenEnvironment() = {};
    callScreenEnvironment().im = a.get();

    // B answers as its root and its user would.
    struct Callee final : P2PCallDelegate {
        void onP2PNatFind(P2PCallView& v, bool) override { v.AcceptCall(); }
    } callee;
    std::unique_ptr<P2PCallView> callB;
    platform::ObserverScope root;
    root.observe(ImNotificationNames::NatRequest, [&](const platform::Notification& n) {
        auto* request = n.objectAs<NatRequest>();
        if (!request || callB)
            return;
        b->SendAudioAnswer(*request);
        callB = std::make_unique<P2PCallView>(imCallSignalling(*b));
        callB->setDelegate(&callee);
        callB->SetChannel(fixedString(request->channel));
        callB->setPeerAudioCodec(fixedString(request->audioCodec));
        callB->P2PCallStart(kA, fixedString(request->uid), P2PCallDirIncoming, false);
    });
    FriendInfo peer {};
    setFixedText(peer.username, kB);
    AutoCallViewController::StartP2PCallOut(peer);
    auto* screen = AutoCallViewController::sharedInstance();
    if (!screen || !waitFor([&] { return screen->callStatus() == "00:00:00" && devices.size() == 2; })) {
        state.SkipWithError("the call did not connect");
        return;
    }
    uint64_t sent = 0;
    auto* channelA = screen->p2pSession()->soundChannel();
    auto* channelB = callB->soundChannel();
    auto oneSecond = [&] {
        for (int t = 0; t < 50; ++t) {
            devices[0]->step();
            devices[1]->step();
            ++sent;
            // Up to four packets in flight through the relay.
            if (sent > 4) {
                channelA->waitForDatagrams(sent - 4, 2s);
                channelB->waitForDatagrams(sent - 4, 2s);
            }
        }
        time.advance(1); // the call screen's clock and signal display
    };
    CodecFloor floor;
    floor.oneSecond();
    oneSecond();
    std::vector<double> floorMs, callMs, ratios;
    for (auto _ : state) {
        const double t0 = processCpuMs();
        floor.oneSecond();
        const double t1 = processCpuMs();
        oneSecond();
        const double t2 = processCpuMs();
        floorMs.push_back(t1 - t0);
        callMs.push_back(t2 - t1);
        ratios.push_back((t2 - t1) / std::max(t1 - t0, 1e-6));
    }
    state.counters["floor_ms"] = median(floorMs);
    state.counters["call_ms"] = median(callMs);
    state.counters["ratio"] = median(ratios);
    state.counters["concealed"] = double(channelB->stats().concealedBlocks);
    state.counters["clock"] = screen->seconds();
    state.counters["signal"] = screen->shownSignalLevel();
    screen->endAction();
    time.advance(3.1);
    platform::RunLoop::main().drain();
    callB.reset();
    setCallHooks({});
    callScreenEnvironment() = {};
    a.reset();
    b.reset();
}
BENCHMARK(BM_CallScreenCall)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond)->Iterations(kCallSeconds);

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& run : runs)
            if (run.benchmark_name().rfind("BM_CallScreenCall", 0) == 0)
                m_runs.push_back(run);
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        for (const auto& run : m_runs) {
            auto counter = [&](const char* name) {
                const auto it = run.counters.find(name);
                return it == run.counters.end() ? 0.0 : double(it->second);
            };
            // Judged as printed, two decimals.
            const double ratio = bench::asPrinted(counter("ratio"), 2);
            std::printf("two-minute call through the call screen: %.2f ms, codec floor %.2f ms per call second, ratio %.2f (goal <= 1.5): %s\n",
                counter("call_ms"), counter("floor_ms"), ratio, ratio <= 1.5 ? "met" : "NOT met");
        }
    }

private:
    std::vector<Run> m_runs;
};

}

// Our own entry point: the gain-control library exports a `main` of its own.
int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
