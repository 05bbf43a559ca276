// The playout resampler: G.729 speech decoded at 8000 Hz into a channel that
// runs at another rate. Mono, synchronous (samples in, samples out, no
// thread), the filter state carried from block to block.
#pragma once

#include <cstddef>
#include <cstdint>

namespace murrex::core {

class PlayoutResampler {
public:
    PlayoutResampler() = default;
    ~PlayoutResampler();
    PlayoutResampler(const PlayoutResampler&) = delete;
    PlayoutResampler& operator=(const PlayoutResampler&) = delete;

    // (Re)sets the rates; false when the resampler cannot be made.
    bool reset(int fromRate, int toRate);
    bool ready() const { return m_state != nullptr; }
    int fromRate() const { return m_from; }
    int toRate() const { return m_to; }
    // Resamples `count` samples into out (capacity samples); returns the
    // samples written (0 on error).
    size_t process(const int16_t* in, size_t count, int16_t* out, size_t capacity);

private:
    void* m_state { nullptr };
    int m_from { 0 };
    int m_to { 0 };
    float m_in[4096] {};
    float m_out[8192] {};
};

}
