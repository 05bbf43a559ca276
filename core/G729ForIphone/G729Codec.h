// G.729 Annex A frames: 80 samples of 16-bit PCM at 8000 Hz (10 ms) to and
// from the 10-byte frame of the standard, bits packed most significant first
// as RFC 3551 lays them out. An audio packet of a call carries two frames;
// a ".g729" voice message is a run of them.
//
// Each encoder and decoder keeps its own state, so a call and a voice message
// can run at once. The free functions work on one process-wide pair for the
// voice-message recorder and player.
#pragma once

#include <cstdint>
#include <memory>

namespace murrex::core {

inline constexpr int kG729FrameSamples = 80;
inline constexpr int kG729FrameBytes = 10;

class G729Encoder {
public:
    G729Encoder();
    ~G729Encoder();
    G729Encoder(const G729Encoder&) = delete;
    G729Encoder& operator=(const G729Encoder&) = delete;

    // Starts from a fresh state.
    void reset();
    // Encodes 80 samples into one 10-byte frame.
    void encode(const int16_t samples[kG729FrameSamples], uint8_t frame[kG729FrameBytes]);

private:
    struct State;
    std::unique_ptr<State> m_state;
};

class G729Decoder {
public:
    G729Decoder();
    ~G729Decoder();
    G729Decoder(const G729Decoder&) = delete;
    G729Decoder& operator=(const G729Decoder&) = delete;

    void reset();
    // Decodes one frame into 80 samples; with erasure set the frame is not
    // read (it may be null) and the decoder conceals a lost frame instead.
    void decode(const uint8_t* frame, int16_t samples[kG729FrameSamples], bool erasure);

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// The process-wide pair of the voice-message recorder and player.
void initG729Decoder();
void decodeG729Frame(const uint8_t* frame, int16_t samples[kG729FrameSamples], bool erasure);
void initG729Encoder();
void encodeG729Frame(const int16_t samples[kG729FrameSamples], uint8_t frame[kG729FrameBytes]);

}
