// Automatic gain control for one direction of a call (microphone or
// playout): adaptive-analog mode with a simulated analog level of 0..255
// carried from block to block, target 3 dBFS, compression gain 9 dB, limiter
// on. Works on whole packets, in 10 ms blocks inside.
//
// Where the controller has nothing to do it is not run: a block of digital
// silence stays silent, and while the level holds steady (the last blocks
// got the same gain, the analog level stayed put, this block is within
// 3 dB of the last one processed, or up to 12 dB quieter once the controller
// has settled, and its peak stays under the limiter) up to eight blocks in a
// row get that gain directly before the controller sees one again. A rise of
// level, or a larger drop, goes through the controller at once.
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

    // Whether steady blocks may get the steady gain without the controller
    // (on by default; off runs it on every block that is not silence).
    void setCarrySteadyGain(bool on) { m_carry = on; }
    // Blocks given the steady gain, and blocks the controller processed.
    uint64_t carriedBlocks() const { return m_carried; }
    uint64_t processedBlocks() const { return m_processed; }

    // The block work around the controller, eight samples at a time where the
    // processor allows: a block's sum of squares and largest magnitude, and a
    // Q14 gain applied with rounding and saturation.
    struct Level {
        int64_t energy = 0; // sum of squares
        int peak = 0;
    };
    static Level measure(const int16_t* samples, size_t count);
    static void applyGain(int16_t* samples, size_t count, int32_t gainQ14);

private:
    struct Impl;
    bool carries(const Level& level) const;
    void learn(const Level& in, const Level& out, bool analogMoved);

    std::unique_ptr<Impl> m_impl;
    int m_sampleRate;
    int m_analogLevel { 128 };

    bool m_carry { true };
    int m_steadyBlocks { 0 };  // processed blocks in a row with the same gain
    int m_carriedInRow { 0 };
    int m_analogStill { 0 };   // processed blocks since the analog level moved (capped)
    double m_gain { 1.0 };
    int32_t m_gainQ14 { 1 << 14 };
    int64_t m_lastEnergy { 0 };
    uint64_t m_carried { 0 };
    uint64_t m_processed { 0 };
};

}
