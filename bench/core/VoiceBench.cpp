// The voice engine's hot paths: jitter buffer insert and pull, codec
// frames, and the processor time of one second of a two-way call next to
// its socket floor: the bare codec work on the same audio with one send and
// one receive a packet over the same kind of sockets between its calls
// (what any call over this machine's sockets costs at least). Beside them,
// the bare codec work alone and what the sockets alone cost the kernel for
// the same packets. All four run in turn in every iteration, so that they
// see the same moment of the machine.
// Goal: the engine at most 1.05 times its socket floor; the run ends with
// the ratios.
#include "bench/GoalLine.h"
#include "core/G729ForIphone/G729Codec.h"
#include "core/core_files/MurrexCore/AudioJitterBuffer.h"
#include "core/core_files/MurrexCore/MediaSocket.h"
#include "core/core_files/MurrexCore/SilkFrames.h"
#include "core/core_files/MurrexCore/SoundChannel.h"
#include "platform/foundation/RunLoop.h"
#include "platform/media/FileAudioDevice.h"
#include "tests/support/GeneratedAudio.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <cstdio>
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

// Two sockets on 127.0.0.1 facing each other: carries each packet of
// CodecFloor from one side to the other (one send, one batch receive), and
// sends and receives on their own for SocketsAlone.
class PacketPath {
public:
    PacketPath()
        : m_a(std::move(*MediaSocket::openBound(false, std::chrono::milliseconds(300))))
        , m_b(std::move(*MediaSocket::openBound(false, std::chrono::milliseconds(300))))
        , m_toA(*MediaAddress::parse("127.0.0.1", m_a.localPort()))
        , m_toB(*MediaAddress::parse("127.0.0.1", m_b.localPort()))
        , m_batch(16, 2048)
    {
    }
    // Sends `length` bytes from one side, receives them on the other and
    // points `bytes` at what arrived.
    void carry(bool fromA, const uint8_t*& bytes, size_t& length)
    {
        send(fromA, bytes, length);
        receive(!fromA);
        bytes = m_batch.bytes(0);
        length = m_batch.length(0);
    }
    void send(bool fromA, const uint8_t* bytes, size_t length) { (fromA ? m_a : m_b).sendTo(bytes, length, fromA ? m_toB : m_toA); }
    // Waits for a batch on one side.
    void receive(bool onA)
    {
        MediaSocket& to = onA ? m_a : m_b;
        while (to.receiveBatch(m_batch) == 0)
            to.waitReadable(std::chrono::milliseconds(100));
    }

private:
    MediaSocket m_a, m_b;
    MediaAddress m_toA, m_toB;
    MediaDatagramBatch m_batch;
};

// One second of bare codec work for both directions of a call (the floor):
// each side encodes 50 packets and decodes the other side's 50; with a
// packet path, each packet crosses the sockets between encoding and decoding.
class CodecFloor {
public:
    explicit CodecFloor(bool silk) : m_silk(silk), m_pcm(test::speechLike(silk ? 16000 : 8000, silk ? 16000 : 8000))
    {
        m_silkEncA.init(16000, 35000, 20, 25, false);
        m_silkEncB.init(16000, 35000, 20, 25, false);
        m_silkDecA.init(16000);
        m_silkDecB.init(16000);
    }
    void oneSecond(PacketPath* path = nullptr)
    {
        auto cross = [path](bool fromA, const uint8_t*& bytes, size_t& length) {
            if (path)
                path->carry(fromA, bytes, length);
        };
        if (m_silk) {
            uint8_t packet[255];
            int16_t out[640];
            for (size_t at = 0; at + 320 <= m_pcm.size(); at += 320) {
                const uint8_t* bytes = packet;
                size_t n = size_t(m_silkEncA.encode(m_pcm.data() + at, packet, sizeof packet));
                cross(true, bytes, n);
                m_silkDecB.decode(bytes, n, out, sizeof out);
                bytes = packet;
                n = size_t(m_silkEncB.encode(m_pcm.data() + at, packet, sizeof packet));
                cross(false, bytes, n);
                m_silkDecA.decode(bytes, n, out, sizeof out);
            }
            benchmark::DoNotOptimize(out);
            return;
        }
        if (!path) {
            int16_t out[80];
            uint8_t frame[10];
            for (size_t at = 0; at + 80 <= m_pcm.size(); at += 80) {
                m_g729EncA.encode(m_pcm.data() + at, frame);
                m_g729DecB.decode(frame, out, false);
                m_g729EncB.encode(m_pcm.data() + at, frame);
                m_g729DecA.decode(frame, out, false);
            }
            benchmark::DoNotOptimize(out);
            return;
        }
        // Over the sockets, two 10 ms frames make a 20 ms packet, as in the
        // call.
        int16_t out[160];
        uint8_t packet[20];
        for (size_t at = 0; at + 160 <= m_pcm.size(); at += 160) {
            const uint8_t* bytes = packet;
            size_t n = sizeof packet;
            m_g729EncA.encode(m_pcm.data() + at, packet);
            m_g729EncA.encode(m_pcm.data() + at + 80, packet + 10);
            cross(true, bytes, n);
            m_g729DecB.decode(bytes, out, false);
            m_g729DecB.decode(bytes + 10, out + 80, false);
            bytes = packet;
            n = sizeof packet;
            m_g729EncB.encode(m_pcm.data() + at, packet);
            m_g729EncB.encode(m_pcm.data() + at + 80, packet + 10);
            cross(false, bytes, n);
            m_g729DecA.decode(bytes, out, false);
            m_g729DecA.decode(bytes + 10, out + 80, false);
        }
        benchmark::DoNotOptimize(out);
    }

private:
    bool m_silk;
    std::vector<int16_t> m_pcm;
    G729Encoder m_g729EncA, m_g729EncB;
    G729Decoder m_g729DecA, m_g729DecB;
    SilkFrameEncoder m_silkEncA, m_silkEncB;
    SilkFrameDecoder m_silkDecA, m_silkDecB;
};

// One second of a two-way call between two engines over 127.0.0.1: capture,
// gain control, encoding, sending, the receive threads, the jitter buffers,
// decoding and playout gain control.
class TwoWayCall {
public:
    explicit TwoWayCall(bool silk) : m_settings(silk ? AudioCallSettings::silk() : AudioCallSettings::g729(false))
    {
        auto socketA = MediaSocket::openBound(false, std::chrono::milliseconds(300));
        auto socketB = MediaSocket::openBound(false, std::chrono::milliseconds(300));
        const auto addrA = *MediaAddress::parse("127.0.0.1", socketA->localPort());
        const auto addrB = *MediaAddress::parse("127.0.0.1", socketB->localPort());
        m_a = std::make_unique<SoundChannel>(makeDevice(m_devA));
        m_b = std::make_unique<SoundChannel>(makeDevice(m_devB));
        m_a->createBySocket(std::move(*socketA), addrB, m_settings);
        m_b->createBySocket(std::move(*socketB), addrA, m_settings);
        m_a->start();
        m_b->start();
    }
    void oneSecond()
    {
        for (int t = 0; t < 50; ++t) {
            m_devA->step();
            m_devB->step();
            ++m_ticks;
            // Up to four packets in flight, as on a network: the stepping
            // thread rarely has to sleep on the receive side.
            m_a->waitForDatagrams(m_ticks > 4 ? m_ticks - 4 : 0, std::chrono::seconds(2));
            m_b->waitForDatagrams(m_ticks > 4 ? m_ticks - 4 : 0, std::chrono::seconds(2));
        }
        // What the channels posted to the main thread (their quality
        // reports) runs at the end of the second: the application's run loop
        // sleeps until a post wakes it, it does not look fifty times a
        // second.
        platform::RunLoop::main().drain();
    }
    uint64_t concealed() const { return m_b->stats().concealedBlocks; }

private:
    std::unique_ptr<platform::FileAudioDevice> makeDevice(platform::FileAudioDevice*& raw)
    {
        const int rate = m_settings.sampleRate;
        auto device = std::make_unique<platform::FileAudioDevice>(
            platform::FileAudioDevice::Options { {}, {}, platform::FileAudioDevice::Pacing::Manual, false });
        // One second of speech over and over: the microphone never goes quiet.
        const auto second = test::speechLike(size_t(rate), rate);
        std::vector<int16_t> speech;
        speech.reserve(second.size() * 600);
        for (int i = 0; i < 600; ++i)
            speech.insert(speech.end(), second.begin(), second.end());
        device->setInputSamples(std::move(speech), rate);
        raw = device.get();
        return device;
    }

    AudioCallSettings m_settings;
    platform::FileAudioDevice* m_devA { nullptr };
    platform::FileAudioDevice* m_devB { nullptr };
    std::unique_ptr<SoundChannel> m_a, m_b;
    uint64_t m_ticks { 0 };
};

// What any call pays the kernel, engine or not: one send and one batch
// receive per packet each way over 127.0.0.1, on datagrams of a call's size
// (the bare sockets, no codec, no engine).
class SocketsAlone {
public:
    void oneSecond()
    {
        uint8_t datagram[33] {};
        for (int t = 0; t < 50; ++t) {
            m_path.send(true, datagram, sizeof datagram);
            m_path.send(false, datagram, sizeof datagram);
            m_path.receive(true);
            m_path.receive(false);
        }
    }

private:
    PacketPath m_path;
};

double processCpuMs()
{
    timespec ts {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// The engine against its floor, interleaved: every iteration runs one second
// of bare codec work and one second of the call, back to back, so both see
// the same machine (a busy neighbour slows both, not one). The ratio is the
// median of the iterations' ratios.
void BM_EngineToFloor(benchmark::State& state)
{
    const bool silk = state.range(0) == 1;
    CodecFloor floor(silk);
    TwoWayCall call(silk);
    SocketsAlone sockets;
    CodecFloor overSockets(silk);
    PacketPath path;
    // The steady state of a call: buffers filled, codecs and caches warm.
    floor.oneSecond();
    call.oneSecond();
    call.oneSecond();
    sockets.oneSecond();
    overSockets.oneSecond(&path);
    std::vector<double> floorMs, callMs, socketMs, overSocketsMs, ratios, socketFloorRatios, engineToSocketFloor;
    for (auto _ : state) {
        const double t0 = processCpuMs();
        floor.oneSecond();
        const double t1 = processCpuMs();
        call.oneSecond();
        const double t2 = processCpuMs();
        sockets.oneSecond();
        const double t3 = processCpuMs();
        overSockets.oneSecond(&path);
        const double t4 = processCpuMs();
        socketFloorRatios.push_back((t4 - t3) / std::max(t1 - t0, 1e-6));
        engineToSocketFloor.push_back((t2 - t1) / std::max(t4 - t3, 1e-6));
        socketMs.push_back(t3 - t2);
        overSocketsMs.push_back(t4 - t3);
        floorMs.push_back(t1 - t0);
        callMs.push_back(t2 - t1);
        ratios.push_back((t2 - t1) / std::max(t1 - t0, 1e-6));
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    state.counters["floor_ms"] = median(floorMs);
    state.counters["call_ms"] = median(callMs);
    state.counters["sockets_ms"] = median(socketMs);
    state.counters["socket_floor_ms"] = median(overSocketsMs);
    state.counters["ratio"] = median(ratios);
    state.counters["socket_floor"] = median(socketFloorRatios);
    state.counters["to_socket_floor"] = median(engineToSocketFloor);
    state.counters["concealed"] = double(call.concealed());
}
BENCHMARK(BM_EngineToFloor)->Arg(0)->Arg(1)->ArgName("silk")->Iterations(100)->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);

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
            if (run.benchmark_name().rfind("BM_EngineToFloor/", 0) == 0)
                m_lines.push_back(run);
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        for (const auto& run : m_lines) {
            auto counter = [&](const char* name) {
                const auto it = run.counters.find(name);
                return it == run.counters.end() ? 0.0 : double(it->second);
            };
            const bool silk = run.benchmark_name().find("silk:1") != std::string::npos;
            // Three decimals, the verdict on the figure as printed: at two
            // a ratio of 1.054 would read "1.05 ... NOT met".
            const double ratio = bench::asPrinted(counter("to_socket_floor"), 3);
            std::printf("%s two-way call: engine %.2f ms per call second; socket floor (the bare codec with one send and one receive a packet "
                        "over the same sockets) %.2f ms, ratio %.3f (goal <= 1.05): %s; against the bare codec (%.2f ms): the engine %.2f, "
                        "the socket floor %.2f; the sockets alone (a send and a receive per packet each way) %.2f ms; processor time, medians of "
                        "interleaved seconds\n",
                silk ? "SILK" : "G.729", counter("call_ms"), counter("socket_floor_ms"), ratio, ratio <= 1.05 ? "met" : "NOT met",
                counter("floor_ms"), counter("ratio"), counter("socket_floor"), counter("sockets_ms"));
        }
    }

private:
    std::vector<Run> m_lines;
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
