// G.729 frames through bcg729. The encoder runs without voice-activity
// detection, so every frame is a full 10-byte frame.
#include "core/G729ForIphone/G729Codec.h"

extern "C" {
#include <bcg729/decoder.h>
#include <bcg729/encoder.h>
}

#include <cstring>
#include <mutex>

namespace murrex::core {

// Keeps the bcg729 types out of the header. The pointer is raw, so the encoder closes the channel
// itself, and its destructor has to be defined here, where State is complete.
struct G729Encoder::State {
    bcg729EncoderChannelContextStruct* context = nullptr;
};

struct G729Decoder::State {
    bcg729DecoderChannelContextStruct* context = nullptr;
};

G729Encoder::G729Encoder() : m_state(std::make_unique<State>()) { reset(); }

G729Encoder::~G729Encoder()
{
    if (m_state->context)
        closeBcg729EncoderChannel(m_state->context);
}

// The constructor comes through here too, with a null context, so there is nothing to close the
// first time.
void G729Encoder::reset()
{
    if (m_state->context)
        closeBcg729EncoderChannel(m_state->context);
    m_state->context = initBcg729EncoderChannel(0);
}

void G729Encoder::encode(const int16_t samples[kG729FrameSamples], uint8_t frame[kG729FrameBytes])
{
    uint8_t length = 0;
    // Without a channel the caller still gets defined bytes, a frame of zeros.
    if (!m_state->context) {
        std::memset(frame, 0, kG729FrameBytes);
        return;
    }
    bcg729Encoder(m_state->context, samples, frame, &length);
    // Fills the rest with zeros, so the caller can always pass on ten bytes.
    if (length != kG729FrameBytes)
        std::memset(frame + length, 0, kG729FrameBytes - length);
}

G729Decoder::G729Decoder() : m_state(std::make_unique<State>()) { reset(); }

G729Decoder::~G729Decoder()
{
    if (m_state->context)
        closeBcg729DecoderChannel(m_state->context);
}

void G729Decoder::reset()
{
    if (m_state->context)
        closeBcg729DecoderChannel(m_state->context);
    m_state->context = initBcg729DecoderChannel();
}

void G729Decoder::decode(const uint8_t* frame, int16_t samples[kG729FrameSamples], bool erasure)
{
    if (!m_state->context) {
        std::memset(samples, 0, kG729FrameSamples * sizeof(int16_t));
        return;
    }
    // Gives the library a readable frame when the caller has none; the erasure flag tells it to
    // conceal.
    static const uint8_t kSilentFrame[kG729FrameBytes] {};
    // A null frame counts as lost even when erasure is not set.
    const bool lost = erasure || !frame;
    bcg729Decoder(m_state->context, lost ? kSilentFrame : frame, kG729FrameBytes, lost ? 1 : 0, 0, 0, samples);
}

namespace {
// Covers both shared codecs, so an encode also waits for a running decode.
std::mutex g_sharedMutex;
G729Encoder& sharedEncoder()
{
    // Built on first use, so a process that never records opens no shared encoder.
    static G729Encoder encoder;
    return encoder;
}
G729Decoder& sharedDecoder()
{
    static G729Decoder decoder;
    return decoder;
}
}

void initG729Decoder()
{
    std::lock_guard lock(g_sharedMutex);
    sharedDecoder().reset();
}

void decodeG729Frame(const uint8_t* frame, int16_t samples[kG729FrameSamples], bool erasure)
{
    std::lock_guard lock(g_sharedMutex);
    sharedDecoder().decode(frame, samples, erasure);
}

void initG729Encoder()
{
    std::lock_guard lock(g_sharedMutex);
    sharedEncoder().reset();
}

void encodeG729Frame(const int16_t samples[kG729FrameSamples], uint8_t frame[kG729FrameBytes])
{
    std::lock_guard lock(g_sharedMutex);
    sharedEncoder().encode(samples, frame);
}

}
