// Automatic gain control for one direction of a call (microphone or
// playout): adaptive-analog mode with a simulated analog level of 0..255
// carried from block to block, target 3 dBFS, compression gain 9 dB, limiter
// on. Works on whole packets, in 10 ms blocks inside.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace murrex::core {

class GainControl {
public:
    // rate 8000 or 16000 Hz, mono. ready() is false when the processor could
    // not be set up; process() then leaves the samples as they are.
    explicit GainControl(int sampleRate);
    ~GainControl();
    GainControl(const GainControl&) = delete;
    GainControl& operator=(const GainControl&) = delete;

    bool ready() const;
    // Processes `count` samples in place (whole 10 ms blocks; a tail shorter
    // than a block passes unchanged). Returns false on a processing error.
    bool process(int16_t* samples, size_t count);
    int analogLevel() const { return m_analogLevel; }

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
    int m_sampleRate;
    int m_analogLevel { 128 };
};

}
