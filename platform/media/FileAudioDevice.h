// A voice device backed by files: the microphone reads a WAV file (or
// samples handed over in memory) and the speaker writes a WAV file, one
// packet period at a time. Clock pacing runs a thread that ticks every
// period by the process clock (headless runs); manual pacing ticks only when
// the owner calls step(), on the caller's thread, so tests decide exactly
// when audio moves. After the input ends the microphone delivers silence.
#pragma once

#include "platform/media/AudioDevice.h"
#include "platform/media/WavFile.h"

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

namespace murrex::platform {

class FileAudioDevice final : public AudioDevice {
public:
    enum class Pacing { Clock, Manual };
    struct Options {
        std::filesystem::path input;   // empty: silence (or setInputSamples)
        std::filesystem::path output;  // empty: played samples are only kept in memory
        Pacing pacing = Pacing::Clock;
        bool keepPlayed = false;       // keep everything played for playedSamples()
    };

    explicit FileAudioDevice(Options options);
    ~FileAudioDevice() override;

    // Microphone samples at `sampleRate` (converted to the stream rate).
    void setInputSamples(std::vector<int16_t> samples, int sampleRate);

    bool initialise(const AudioStreamFormat& format, CaptureCallback capture, PlayoutCallback playout) override;
    bool start() override;
    bool stop() override;
    bool isRunning() const override { return m_running; }
    void uninitialise() override;

    // Manual pacing: one period of capture, then one of playout. False when
    // the device is not running.
    bool step();
    // Periods run since initialise.
    uint64_t periods() const { return m_periods; }
    std::vector<int16_t> playedSamples() const;

private:
    void tick();
    void pacedLoop();

    Options m_options;
    AudioStreamFormat m_format;
    CaptureCallback m_capture;
    PlayoutCallback m_playout;
    std::vector<int16_t> m_pendingInput;
    int m_pendingInputRate { 0 };
    std::vector<int16_t> m_input;
    size_t m_inputAt { 0 };
    std::vector<int16_t> m_captureBuffer;
    std::vector<int16_t> m_playBuffer;
    WavWriter m_writer;
    bool m_initialised { false };
    std::atomic<bool> m_running { false };
    std::atomic<uint64_t> m_periods { 0 };
    mutable std::mutex m_playedMutex;
    std::vector<int16_t> m_played;
    std::mutex m_tickMutex;
    std::mutex m_wakeMutex;
    std::condition_variable m_wake;
    std::thread m_thread;
};

}
