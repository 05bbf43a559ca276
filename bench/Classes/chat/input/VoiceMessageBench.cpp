// Recording a 60 s voice message (capture buffers through the ring, the
// reduction to 8000 Hz, two G.729A frames per 20 ms, the file writes and the
// main-thread ticks) side by side with bare G.729A encoding of the same
// 8000 Hz samples. The goal: recording costs at most 1.5 times the codec.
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

void BM_RecordSixtySeconds(benchmark::State& state)
{
    prepareDataRoot();
    speech48k();
    platform::FileAudioDevice* device = nullptr;
    platform::AudioSession::shared().setDeviceFactory([&device] {
        platform::FileAudioDevice::Options options;
        options.pacing = platform::FileAudioDevice::Pacing::Manual;
        auto d = std::make_unique<platform::FileAudioDevice>(options);
        d->setInputSamples(speech48k(), 48000);
        device = d.get();
        return d;
    });
    for (auto _ : state) {
        TalkMessageRecorder recorder;
        recorder.Start();
        for (int i = 0; i < kSeconds * 50; ++i)
            device->step();
        platform::RunLoop::main().drain();
        recorder.Stop();
        benchmark::DoNotOptimize(recorder.fileWriteLength());
        state.PauseTiming();
        std::filesystem::remove(recorder.GetRecordFile());
        state.ResumeTiming();
    }
    platform::AudioSession::shared().setDeviceFactory({});
    state.SetItemsProcessed(state.iterations() * kSeconds * 100);
}

void BM_BareG729SixtySeconds(benchmark::State& state)
{
    // The same samples the recorder keeps: every sixth one.
    std::vector<int16_t> reduced;
    for (size_t i = 0; i + 6 <= size_t(kSeconds) * 48000; i += 6)
        reduced.push_back(speech48k()[i]);
    uint8_t frame[core::kG729FrameBytes];
    for (auto _ : state) {
        core::initG729Encoder();
        for (size_t at = 0; at + core::kG729FrameSamples <= reduced.size(); at += core::kG729FrameSamples)
            core::encodeG729Frame(reduced.data() + at, frame);
        benchmark::DoNotOptimize(frame);
    }
    state.SetItemsProcessed(state.iterations() * kSeconds * 100);
}

}

BENCHMARK(BM_RecordSixtySeconds)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareG729SixtySeconds)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return murrex::bench::runWithGoal(argc, argv,
        { "a 60 s voice message recorded", "BM_RecordSixtySeconds", "bare G.729A encoding", "BM_BareG729SixtySeconds", 1.5 });
}
