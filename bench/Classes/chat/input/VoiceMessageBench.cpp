// Recording a 60 s voice message (capture buffers through the ring, the
// reduction to 8000 Hz, two G.729A frames per 20 ms, the file writes and the
// main-thread ticks) in turn with bare G.729A encoding of the same 8000 Hz
// samples (the floor): the goal line from rounds of the two in turn
// (bench/GoalLine.h). The goal: recording costs at most 1.5 times the
// codec.
//
//   build/bench/Classes/chat/input/bench_voice_message [rounds]
#include "bench/GoalLine.h"
#include "Classes/chat/input/TalkMessageRecorder.h"

#include "core/G729ForIphone/G729Codec.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/RunLoop.h"
#include "platform/media/AudioSession.h"
#include "platform/media/FileAudioDevice.h"
#include "tests/support/GeneratedAudio.h"

#include <benchmark/benchmark.h>

#include <filesystem>

namespace {

using namespace murrex;

constexpr int kSeconds = 60;

const std::vector<int16_t>& speech48k()
{
    static const std::vector<int16_t> samples = test::speechLike(size_t(kSeconds) * 48000 + 960, 48000);
    return samples;
}

void prepareDataRoot()
{
    static bool done = [] {
        auto root = std::filesystem::temp_directory_path() / "murrex-bench-voice";
        std::filesystem::create_directories(root);
        platform::setDataRoot(root);
        platform::RunLoop::main();
        return true;
    }();
    (void)done;
}

// Recording through the recorder, its microphone a file device stepped by
// hand (the device's 20 ms buffers as fast as the recorder takes them).
struct Recording {
    platform::FileAudioDevice* device { nullptr };
    std::filesystem::path file;
    Recording()
    {
        prepareDataRoot();
        speech48k();
        platform::AudioSession::shared().setDeviceFactory([this] {
            platform::FileAudioDevice::Options options;
            options.pacing = platform::FileAudioDevice::Pacing::Manual;
            auto d = std::make_unique<platform::FileAudioDevice>(options);
            d->setInputSamples(speech48k(), 48000);
            device = d.get();
            return d;
        });
    }
    ~Recording() { platform::AudioSession::shared().setDeviceFactory({}); }
    void once()
    {
        TalkMessageRecorder recorder;
        recorder.Start();
        for (int i = 0; i < kSeconds * 50; ++i)
            device->step();
        platform::RunLoop::main().drain();
        recorder.Stop();
        benchmark::DoNotOptimize(recorder.fileWriteLength());
        file = recorder.GetRecordFile();
    }
    // Untimed: the recorded file removed.
    void after() { std::filesystem::remove(file); }
};

// The same samples the recorder keeps (every sixth one) encoded bare.
struct BareEncoding {
    std::vector<int16_t> reduced;
    BareEncoding()
    {
        for (size_t i = 0; i + 6 <= size_t(kSeconds) * 48000; i += 6)
            reduced.push_back(speech48k()[i]);
    }
    void once()
    {
        uint8_t frame[core::kG729FrameBytes];
        core::initG729Encoder();
        for (size_t at = 0; at + core::kG729FrameSamples <= reduced.size(); at += core::kG729FrameSamples)
            core::encodeG729Frame(reduced.data() + at, frame);
        benchmark::DoNotOptimize(frame);
    }
};

void BM_RecordSixtySeconds(benchmark::State& state)
{
    Recording recording;
    for (auto _ : state) {
        recording.once();
        state.PauseTiming();
        recording.after();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kSeconds * 100);
}

void BM_BareG729SixtySeconds(benchmark::State& state)
{
    BareEncoding bare;
    for (auto _ : state)
        bare.once();
    state.SetItemsProcessed(state.iterations() * kSeconds * 100);
}

}

BENCHMARK(BM_RecordSixtySeconds)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareG729SixtySeconds)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    const int rounds = murrex::bench::roundsThenBenchmarks(argc, argv);
    {
        Recording recording;
        BareEncoding bare;
        murrex::bench::goalInTurn({ "a 60 s voice message recorded", "bare G.729A encoding", 1.5 },
            { [&] { recording.once(); }, [&] { recording.after(); } }, { [&] { bare.once(); } }, rounds);
    }
    benchmark::Shutdown();
    return 0;
}
