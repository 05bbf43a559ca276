// The voice engine's hot paths: jitter buffer insert and pull, codec
// frames, and the CPU time of one second of a two-way call next to the bare
// codec work on the same audio (the floor). The engine should stay within
// 1.5 times the floor; the run ends with the ratios.
#include "core/G729ForIphone/G729Codec.h"
#include "core/core_files/MurrexCore/AudioJitterBuffer.h"
#include "core/core_files/MurrexCore/MediaSocket.h"
#include "core/core_files/MurrexCore/SilkFrames.h"
#include "core/core_files/MurrexCore/SoundChannel.h"
#include "platform/foundation/RunLoop.h"
#include "platform/media/FileAudioDevice.h"
#include "tests/support/GeneratedAudio.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

using namespace murrex;
using namespace murrex::core;

namespace {

void BM_JitterInsertPull(benchmark::State& state)
{
    AudioJitterBuffer jb("bench", 327, 20, 50);
    jb.setAdaptive(12, 12, 15);
    std::vector<uint8_t> frame(27, 0x86);
    uint8_t out[327];
    int64_t seq = 0;
    for (int i = 0; i < 12; ++i, ++seq)
        jb.put(frame.data(), frame.size(), 0, seq, 0);
    for (auto _ : state) {
        // A little reordering, as a real network gives.
        const int64_t s = (seq % 7 == 3) ? seq + 1 : (seq % 7 == 4) ? seq - 1 : seq;
        jb.put(frame.data(), frame.size(), 0, s, uint32_t(s * 20));
        benchmark::DoNotOptimize(jb.get(out));
        ++seq;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_JitterInsertPull);

// One second of bare codec work for both directions of a call: each side
// encodes 50 packets and decodes the other side's 50.
void codecFloorG729(benchmark::State& state)
{
    const auto pcm = test::speechLike(8000, 8000);
    G729Encoder encA, encB;
    G729Decoder decA, decB;
    int16_t out[80];
    uint8_t frame[10];
    auto oneSecond = [&] {
        for (size_t at = 0; at + 80 <= pcm.size(); at += 80) {
            encA.encode(pcm.data() + at, frame);
            decB.decode(frame, out, false);
            encB.encode(pcm.data() + at, frame);
            decA.decode(frame, out, false);
        }
        benchmark::DoNotOptimize(out);
    };
    oneSecond();
    for (auto _ : state)
        oneSecond();
}

void codecFloorSilk(benchmark::State& state)
{
    const auto pcm = test::speechLike(16000, 16000);
    SilkFrameEncoder encA, encB;
    SilkFrameDecoder decA, decB;
    encA.init(16000, 35000, 20, 25, false);
    encB.init(16000, 35000, 20, 25, false);
    decA.init(16000);
    decB.init(16000);
    uint8_t packet[255];
    int16_t out[640];
    auto oneSecond = [&] {
        for (size_t at = 0; at + 320 <= pcm.size(); at += 320) {
            int n = encA.encode(pcm.data() + at, packet, sizeof packet);
            decB.decode(packet, size_t(n), out, sizeof out);
            n = encB.encode(pcm.data() + at, packet, sizeof packet);
            decA.decode(packet, size_t(n), out, sizeof out);
        }
        benchmark::DoNotOptimize(out);
    };
    oneSecond();
    for (auto _ : state)
        oneSecond();
}

void BM_CodecFloor(benchmark::State& state)
{
    if (state.range(0) == 0)
        codecFloorG729(state);
    else
        codecFloorSilk(state);
}
BENCHMARK(BM_CodecFloor)->Arg(0)->Arg(1)->ArgName("silk")->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond)
    ->Repetitions(3)->ReportAggregatesOnly(true);

// One second of a two-way call between two engines over 127.0.0.1: capture,
// gain control, encoding, sending, the receive threads, the jitter buffers,
// decoding and playout gain control.
void BM_TwoWayCall(benchmark::State& state)
{
    const bool silk = state.range(0) == 1;
    const AudioCallSettings settings = silk ? AudioCallSettings::silk() : AudioCallSettings::g729(false);
    const int rate = settings.sampleRate;
    auto makeDevice = [&](platform::FileAudioDevice*& raw) {
        auto device = std::make_unique<platform::FileAudioDevice>(
            platform::FileAudioDevice::Options { {}, {}, platform::FileAudioDevice::Pacing::Manual, false });
        // One second of speech over and over: the microphone never goes quiet.
        const auto second = test::speechLike(size_t(rate), rate);
        std::vector<int16_t> speech;
        speech.reserve(second.size() * 400);
        for (int i = 0; i < 400; ++i)
            speech.insert(speech.end(), second.begin(), second.end());
        device->setInputSamples(std::move(speech), rate);
        raw = device.get();
        return device;
    };
    auto socketA = MediaSocket::openBound(false, std::chrono::milliseconds(300));
    auto socketB = MediaSocket::openBound(false, std::chrono::milliseconds(300));
    const auto addrA = *MediaAddress::parse("127.0.0.1", socketA->localPort());
    const auto addrB = *MediaAddress::parse("127.0.0.1", socketB->localPort());
    platform::FileAudioDevice* devA = nullptr;
    platform::FileAudioDevice* devB = nullptr;
    SoundChannel a(makeDevice(devA));
    SoundChannel b(makeDevice(devB));
    a.createBySocket(std::move(*socketA), addrB, settings);
    b.createBySocket(std::move(*socketB), addrA, settings);
    a.start();
    b.start();
    uint64_t ticks = 0;
    auto oneSecond = [&] {
        for (int t = 0; t < 50; ++t) {
            devA->step();
            devB->step();
            ++ticks;
            // Up to four packets in flight, as on a network: the stepping
            // thread rarely has to sleep on the receive threads.
            a.waitForDatagrams(ticks > 4 ? ticks - 4 : 0, std::chrono::seconds(2));
            b.waitForDatagrams(ticks > 4 ? ticks - 4 : 0, std::chrono::seconds(2));
            platform::RunLoop::main().drain();
        }
    };
    // The steady state of a call: buffers filled, codecs and caches warm.
    oneSecond();
    oneSecond();
    for (auto _ : state)
        oneSecond();
    state.counters["concealed"] = double(b.stats().concealedBlocks);
}
BENCHMARK(BM_TwoWayCall)->Arg(0)->Arg(1)->ArgName("silk")->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond)
    ->Repetitions(3)->ReportAggregatesOnly(true);

void BM_G729Packet(benchmark::State& state)
{
    const auto pcm = test::speechLike(160, 8000);
    G729Encoder enc;
    G729Decoder dec;
    uint8_t frame[20];
    int16_t out[160];
    for (auto _ : state) {
        enc.encode(pcm.data(), frame);
        enc.encode(pcm.data() + 80, frame + 10);
        dec.decode(frame, out, false);
        dec.decode(frame + 10, out + 80, false);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_G729Packet);

void BM_SilkPacket(benchmark::State& state)
{
    const auto pcm = test::speechLike(320 * 50, 16000);
    SilkFrameEncoder enc;
    SilkFrameDecoder dec;
    enc.init(16000, 35000, 20, 25, false);
    dec.init(16000);
    uint8_t packet[255];
    int16_t out[640];
    size_t at = 0;
    for (auto _ : state) {
        const int n = enc.encode(pcm.data() + at, packet, sizeof packet);
        dec.decode(packet, size_t(n), out, sizeof out);
        at = (at + 320) % (pcm.size() - 320);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_SilkPacket);

// Prints what ran, then the engine-to-floor ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& run : runs)
            m_cpu[run.benchmark_name()] = run.GetAdjustedCPUTime(); // medians of the repeated runs
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        for (const char* codec : { "0", "1" }) {
            const auto floor = find(std::string("BM_CodecFloor/silk:") + codec);
            const auto call = find(std::string("BM_TwoWayCall/silk:") + codec);
            if (floor != m_cpu.end() && call != m_cpu.end() && floor->second > 0)
                std::printf("%s two-way call: engine %.2f ms, codec floor %.2f ms per call second, ratio %.2f (goal <= 1.5)\n",
                    codec[0] == '1' ? "SILK" : "G.729", call->second, floor->second, call->second / floor->second);
        }
    }

private:
    // The median of a benchmark's repetitions, by the start of its name.
    std::map<std::string, double>::const_iterator find(const std::string& prefix) const
    {
        for (auto it = m_cpu.begin(); it != m_cpu.end(); ++it)
            if (it->first.rfind(prefix + "/", 0) == 0 && it->first.ends_with("_median"))
                return it;
        return m_cpu.end();
    }
    std::map<std::string, double> m_cpu;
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
