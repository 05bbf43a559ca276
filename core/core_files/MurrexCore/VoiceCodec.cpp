// The call's voice codecs: G.729 Annex A over bcg729 and SILK over the kit.
#include "core/core_files/MurrexCore/VoiceCodec.h"

#include "core/G729ForIphone/G729Codec.h"
#include "core/core_files/MurrexCore/AudioCallSettings.h"
#include "core/core_files/MurrexCore/SilkFrames.h"

#include <climits>
#include <cstring>
#include <vector>

namespace murrex::core {

namespace {

// Two 10-byte frames per 20 ms packet at 8000 Hz; with redundancy on, each
// packet also carries the one before (zeros before the first).
class G729VoiceCodec final : public VoiceCodec {
public:
    MediaCodecId id() const override { return MediaCodecId::G729; }
    void reset(const AudioCallSettings& settings) override
    {
        m_encoder.reset();
        m_decoder.reset();
        m_redundancy = settings.redundancy;
        // Both saved payloads are zeroed so that the first packet of a new call does not repeat
        // speech from the call before.
        std::memset(m_previous, 0, sizeof m_previous);
        std::memset(m_last, 0, sizeof m_last);
    }
    int decodedRate() const override { return 8000; }
    bool scrambled() const override { return false; }

    size_t encode(const int16_t* samples, uint8_t* out, size_t capacity) override
    {
        if (capacity < kG729PacketPayload)
            return 0;
        // The encoder carries state from frame to frame, so the two halves must go through in time
        // order. They fill the payload as two 10-byte frames, 20 bytes in all.
        m_encoder.encode(samples, out);
        m_encoder.encode(samples + kG729FrameSamples, out + kG729FrameBytes);
        // Shift first, then store: after packet 3 is encoded, m_last holds packet 3 and m_previous
        // packet 2. Swapping the two copies would make the redundancy repeat the current packet.
        std::memcpy(m_previous, m_last, kG729PacketPayload);
        std::memcpy(m_last, out, kG729PacketPayload);
        return kG729PacketPayload;
    }
    size_t redundancy(uint8_t* out, size_t capacity) const override
    {
        // Call it after encode for the same packet, as encode is what moves the earlier payload
        // into m_previous.
        if (!m_redundancy || capacity < kG729PacketPayload)
            return 0;
        std::memcpy(out, m_previous, kG729PacketPayload);
        return kG729PacketPayload;
    }
    // Alone or with one redundant copy, never longer.
    bool wholePayload(size_t length) const override
    {
        // That is 20 or 40 bytes.
        return length == kG729PacketPayload || length == 2 * kG729PacketPayload;
    }

    size_t decode(const uint8_t* payload, size_t length, int16_t* out, size_t capacity) override
    {
        // A longer payload is accepted, but only its first two frames are decoded; a redundant
        // copy behind them is left alone.
        if (!payload || length < kG729PacketPayload || capacity < 2 * kG729FrameSamples)
            return 0;
        m_decoder.decode(payload, out, false);
        m_decoder.decode(payload + kG729FrameBytes, out + kG729FrameSamples, false);
        return 2 * kG729FrameSamples;
    }
    size_t conceal(int16_t* out, size_t capacity) override
    {
        if (capacity < 2 * kG729FrameSamples)
            return 0;
        // With no payload and the flag set, the decoder makes up both frames from its own state,
        // which therefore has to follow the stream in order.
        m_decoder.decode(nullptr, out, true);
        m_decoder.decode(nullptr, out + kG729FrameSamples, true);
        return 2 * kG729FrameSamples;
    }
    // In effect no limit: concealment may go on for as long as packets are missing.
    int concealLimit() const override { return INT_MAX; }
    // Answers -1 for every packet, so a lost G.729 packet is never rebuilt through this call.
    long recover(const uint8_t*, size_t, int, int16_t*, size_t) override { return -1; }

private:
    G729Encoder m_encoder;
    G729Decoder m_decoder;
    bool m_redundancy { false };
    uint8_t m_previous[kG729PacketPayload] {};
    uint8_t m_last[kG729PacketPayload] {};
};

// SILK at the call's rate with in-band redundancy of the packets before.
class SilkVoiceCodec final : public VoiceCodec {
public:
    static constexpr int kLossPercentage = 25;
    // With 20 ms packets, five in a row cover 100 ms of loss.
    static constexpr int kConcealRun = 5;

    MediaCodecId id() const override { return MediaCodecId::Silk; }
    void reset(const AudioCallSettings& settings) override
    {
        // Kept for decodedRate, which answers 16000 until the first reset.
        m_rate = settings.sampleRate;
        m_encoder.init(settings.sampleRate, settings.bitRate, settings.packetMs, kLossPercentage, false);
        m_decoder.init(settings.sampleRate);
    }
    int decodedRate() const override { return m_rate; }
    bool scrambled() const override { return true; }

    size_t encode(const int16_t* samples, uint8_t* out, size_t capacity) override
    {
        // The payload is held to 255 bytes even when the buffer has more room; a zero or negative
        // answer from the encoder becomes 0, nothing to send.
        const int n = m_encoder.encode(samples, out, std::min<size_t>(capacity, 255));
        return n > 0 ? size_t(n) : 0;
    }
    // SILK carries its redundancy inside the payload, so nothing is appended after it.
    size_t redundancy(uint8_t*, size_t) const override { return 0; }
    // SILK payloads vary in size, so only an empty one can be turned down by length.
    bool wholePayload(size_t length) const override { return length > 0; }

    size_t decode(const uint8_t* payload, size_t length, int16_t* out, size_t capacity) override
    {
        // The decoder counts in bytes and this interface in 16-bit samples: 640 bytes decoded are
        // answered as 320 samples, and an error becomes 0.
        const int bytes = m_decoder.decode(payload, length, out, capacity * sizeof(int16_t));
        return bytes > 0 ? size_t(bytes) / 2 : 0;
    }
    size_t conceal(int16_t* out, size_t capacity) override
    {
        // A null payload of length 0 stands for a lost packet.
        const int bytes = m_decoder.decode(nullptr, 0, out, capacity * sizeof(int16_t));
        return bytes > 0 ? size_t(bytes) / 2 : 0;
    }
    int concealLimit() const override { return kConcealRun; }
    long recover(const uint8_t* next, size_t length, int lostOffset, int16_t* out, size_t capacity) override
    {
        if (!next || length == 0)
            return -1;
        // The search writes the record it finds here, with room for as many bytes as the packet
        // has. The buffer is reused between calls and belongs to the decoding side alone.
        m_record.resize(length);
        const size_t found = searchSilkFec(next, length, lostOffset, m_record.data());
        // Nothing found is -1, while a record that is found but fails to decode gives 0 below, so
        // the caller can tell the two apart.
        if (found == 0)
            return -1;
        const int bytes = m_decoder.decodeFec(m_record.data(), found, out, capacity * sizeof(int16_t));
        return bytes > 0 ? long(bytes) / 2 : 0;
    }

private:
    SilkFrameEncoder m_encoder;
    SilkFrameDecoder m_decoder;
    int m_rate { 16000 };
    std::vector<uint8_t> m_record;
};

}

std::unique_ptr<VoiceCodec> makeVoiceCodec(MediaCodecId id)
{
    switch (id) {
    case MediaCodecId::G729:
        return std::make_unique<G729VoiceCodec>();
    case MediaCodecId::Silk:
        return std::make_unique<SilkVoiceCodec>();
    // Any other id gives null, so the result has to be checked before use.
    default:
        return nullptr;
    }
}

}
