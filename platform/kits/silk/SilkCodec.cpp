// SILK layer over libopus: the encoder is pinned to voice, VoIP application
// and at most wideband, which keeps libopus in its SILK mode at the bit rates
// calls use; the decoder conceals with the codec's own loss concealment and
// recovers a lost packet from the in-band redundancy of the next one.
#include "platform/kits/silk/SilkCodec.h"

#include <opus/opus.h>

#include <cstring>
#include <new>

namespace murrex::platform {

namespace {

// Memory layout of an encoder or decoder: our header, then the opus state.
struct EncoderHeader {
    // The settings opus last accepted in full. Its apiSampleRate is the rate chosen at
    // initialisation, which silkEncode holds callers to.
    SilkEncoderControl applied;
    // False until the first successful applySettings, so the first encode sends its settings to
    // opus even when they equal the defaults stored here.
    bool configured = false;
};
struct DecoderHeader {
    int32_t sampleRate = 16000;
};

// Rounds up to a multiple of 16: 37 gives 48, and 48 stays 48. The opus state behind the header is
// thus as well aligned, up to 16 bytes, as the caller's block.
constexpr size_t alignUp(size_t n) { return (n + 15) & ~size_t(15); }

// The size functions add the same offset; if the two disagreed, opus would write past the end of
// the caller's block.
OpusEncoder* opusEncoderOf(void* encoder)
{
    return reinterpret_cast<OpusEncoder*>(static_cast<uint8_t*>(encoder) + alignUp(sizeof(EncoderHeader)));
}

OpusDecoder* opusDecoderOf(void* decoder)
{
    return reinterpret_cast<OpusDecoder*>(static_cast<uint8_t*>(decoder) + alignUp(sizeof(DecoderHeader)));
}

bool validRate(int32_t rate) { return rate == 8000 || rate == 16000; }

// Stops at the first setting opus refuses, so earlier ones may already be in force. silkEncode
// then leaves its header as it was, and the whole set is sent again on the next call with these
// settings.
int applySettings(OpusEncoder* enc, const SilkEncoderControl& c)
{
    const int bandwidth = c.maxInternalSampleRate <= 8000 ? OPUS_BANDWIDTH_NARROWBAND : OPUS_BANDWIDTH_WIDEBAND;
    // Negative values count as 0; the scaling below turns 0, 1 and 2 into 0, 5 and 10, and
    // anything larger into 10.
    int complexity = c.complexity < 0 ? 0 : c.complexity;
    // The SDK counts 0..2; opus 0..10.
    complexity = complexity >= 2 ? 10 : complexity * 5;
    if (opus_encoder_ctl(enc, OPUS_SET_BITRATE(c.bitRate > 0 ? c.bitRate : OPUS_AUTO)) != OPUS_OK
        || opus_encoder_ctl(enc, OPUS_SET_MAX_BANDWIDTH(bandwidth)) != OPUS_OK
        || opus_encoder_ctl(enc, OPUS_SET_BANDWIDTH(bandwidth)) != OPUS_OK
        || opus_encoder_ctl(enc, OPUS_SET_SIGNAL(OPUS_SIGNAL_VOICE)) != OPUS_OK
        || opus_encoder_ctl(enc, OPUS_SET_COMPLEXITY(complexity)) != OPUS_OK
        || opus_encoder_ctl(enc, OPUS_SET_INBAND_FEC(c.useInBandFEC ? 1 : 0)) != OPUS_OK
        || opus_encoder_ctl(enc, OPUS_SET_PACKET_LOSS_PERC(c.packetLossPercentage)) != OPUS_OK
        || opus_encoder_ctl(enc, OPUS_SET_DTX(c.useDTX ? 1 : 0)) != OPUS_OK
        || opus_encoder_ctl(enc, OPUS_SET_VBR(1)) != OPUS_OK)
        return kSilkInternalError;
    return kSilkOk;
}

// silkEncode skips applySettings when this is true, so a setting left out of the comparison would
// not reach opus when it alone changes.
bool sameSettings(const SilkEncoderControl& a, const SilkEncoderControl& b)
{
    return a.apiSampleRate == b.apiSampleRate && a.maxInternalSampleRate == b.maxInternalSampleRate
        && a.packetSize == b.packetSize && a.bitRate == b.bitRate && a.packetLossPercentage == b.packetLossPercentage
        && a.complexity == b.complexity && a.useInBandFEC == b.useInBandFEC && a.useDTX == b.useDTX;
}

// Whether an opus packet of the SILK mode carries redundancy for the packet
// before it: the flag follows the per-frame voice-activity bits at the very
// start of the first frame's range-coded data.
bool carriesRedundancy(const uint8_t* packet, int32_t bytes)
{
    if (!packet || bytes < 2)
        return false;
    // The top five bits of an opus packet's first byte give mode, bandwidth and frame length. A
    // first byte of 0x48 gives 9: SILK mode, wideband, 20 ms.
    const int config = packet[0] >> 3;
    if (config >= 12) // hybrid or CELT: no SILK redundancy we can use
        return false;
    // An opus packet holds at most 48 frames, so the parser cannot overrun these arrays.
    const unsigned char* frames[48];
    opus_int16 sizes[48];
    const int count = opus_packet_parse(packet, bytes, nullptr, frames, sizes, nullptr);
    // An empty first frame has no byte to take the flag from.
    if (count <= 0 || sizes[0] == 0)
        return false;
    const int silkFrames = (config & 3) == 3 ? 3 : (config & 3) == 2 ? 2 : 1; // 60/40 ms hold 3/2 SILK frames
    // One voice-activity bit per SILK frame comes first, from the top bit down. For 20 ms the flag
    // is therefore bit 6 (0x40), for 60 ms bit 4 (0x10).
    return ((frames[0][0] >> (7 - silkFrames)) & 1) != 0;
}

}

// The caller allocates and owns the block; the 1 stands for a single channel, matching
// silkInitEncoder.
int silkEncoderSize(int32_t* bytes)
{
    if (!bytes)
        return kSilkBadArgument;
    *bytes = static_cast<int32_t>(alignUp(sizeof(EncoderHeader)) + opus_encoder_get_size(1));
    return kSilkOk;
}

int silkInitEncoder(void* encoder, SilkEncoderControl* control)
{
    if (!encoder)
        return kSilkBadArgument;
    auto* header = new (encoder) EncoderHeader;
    // A missing control or an unsupported rate such as 44100 falls back to 16000. The rate really
    // used is written back through control, with a packet size of 20 ms: 320 samples at 16000, 160
    // at 8000.
    const int32_t rate = control && validRate(control->apiSampleRate) ? control->apiSampleRate : 16000;
    if (opus_encoder_init(opusEncoderOf(encoder), rate, 1, OPUS_APPLICATION_VOIP) != OPUS_OK)
        return kSilkInternalError;
    header->applied = SilkEncoderControl {};
    header->applied.apiSampleRate = rate;
    header->applied.maxInternalSampleRate = rate;
    header->applied.packetSize = rate / 50;
    header->configured = false;
    if (control)
        *control = header->applied;
    return kSilkOk;
}

int silkEncode(void* encoder, const SilkEncoderControl& control, const int16_t* samples, int32_t sampleCount,
    uint8_t* out, int16_t* outBytes)
{
    // outBytes works both ways: the room in out on entry, the bytes written on return.
    if (!encoder || !samples || !out || !outBytes || *outBytes <= 0)
        return kSilkBadArgument;
    auto* header = static_cast<EncoderHeader*>(encoder);
    // Also protects the divisions below: the stored rate is 8000 or 16000, so the divisor is not
    // zero.
    if (control.apiSampleRate != header->applied.apiSampleRate)
        return kSilkBadArgument; // the rate is fixed at initialisation
    const int32_t frame = control.packetSize;
    // The packet must last 10, 20, 40 or 60 ms: at 16000, 320 samples give 320 * 1000 / 16000 =
    // 20. Samples beyond one packet are ignored, so the caller passes them again next time.
    if (frame <= 0 || sampleCount < frame
        || (frame * 1000 / control.apiSampleRate != 10 && frame * 1000 / control.apiSampleRate != 20
            && frame * 1000 / control.apiSampleRate != 40 && frame * 1000 / control.apiSampleRate != 60))
        return kSilkBadArgument;
    OpusEncoder* enc = opusEncoderOf(encoder);
    if (!header->configured || !sameSettings(header->applied, control)) {
        if (applySettings(enc, control) != kSilkOk)
            return kSilkInternalError;
        // Stored only after opus took everything, so a failed attempt is not mistaken for settings
        // in force.
        header->applied = control;
        header->configured = true;
    }
    // opus writes no more than *outBytes, so the result fits the 16-bit size.
    const opus_int32 n = opus_encode(enc, samples, frame, out, *outBytes);
    if (n < 0) {
        *outBytes = 0;
        return n == OPUS_BUFFER_TOO_SMALL ? kSilkBufferTooSmall : kSilkInternalError;
    }
    *outBytes = static_cast<int16_t>(n);
    return kSilkOk;
}

int silkDecoderSize(int32_t* bytes)
{
    if (!bytes)
        return kSilkBadArgument;
    *bytes = static_cast<int32_t>(alignUp(sizeof(DecoderHeader)) + opus_decoder_get_size(1));
    return kSilkOk;
}

int silkInitDecoder(void* decoder, int32_t apiSampleRate)
{
    // Unlike the encoder there is no fallback: an unsupported rate is refused.
    if (!decoder || !validRate(apiSampleRate))
        return kSilkBadArgument;
    auto* header = new (decoder) DecoderHeader;
    header->sampleRate = apiSampleRate;
    return opus_decoder_init(opusDecoderOf(decoder), apiSampleRate, 1) == OPUS_OK ? kSilkOk : kSilkInternalError;
}

// samples holds the room in out on entry and the number decoded on return. Opus carries state from
// packet to packet, so calls must follow the order of the stream.
int silkDecode(void* decoder, SilkDecoderControl* control, SilkLoss loss, const uint8_t* data, int32_t bytes,
    int16_t* out, int32_t* samples)
{
    if (!decoder || !out || !samples || *samples <= 0)
        return kSilkBadArgument;
    auto* header = static_cast<DecoderHeader*>(decoder);
    OpusDecoder* dec = opusDecoderOf(decoder);
    // 320 samples at 16000, 160 at 8000. Concealment and recovery fill exactly this much, however
    // much room the caller has.
    const int32_t packetSamples = header->sampleRate / 50; // one 20 ms packet
    int n = 0;
    switch (loss) {
    case SilkLoss::Lost:
        if (*samples < packetSamples)
            return kSilkBufferTooSmall;
        // Null data tells opus that the packet is missing, and it continues the sound from its
        // state.
        n = opus_decode(dec, nullptr, 0, out, packetSamples, 0);
        break;
    case SilkLoss::FromFec:
        if (!data || bytes <= 0 || *samples < packetSamples)
            return kSilkBadArgument;
        // The data is the packet after the lost one; the final 1 asks for its redundant copy. That
        // packet must then be decoded again with SilkLoss::None to get its own sound.
        n = opus_decode(dec, data, bytes, out, packetSamples, 1);
        break;
    case SilkLoss::None:
        if (!data || bytes <= 0)
            return kSilkBadArgument;
        // Offers all the room, since a packet may last longer than 20 ms.
        n = opus_decode(dec, data, bytes, out, *samples, 0);
        break;
    }
    // One opus_decode call returns the whole packet, so the caller has no further frames to fetch.
    if (control)
        control->moreInternalDecoderFrames = 0;
    if (n < 0) {
        *samples = 0;
        return n == OPUS_BUFFER_TOO_SMALL ? kSilkBufferTooSmall : kSilkInternalError;
    }
    *samples = n;
    return kSilkOk;
}

// A size of 0 in fecBytes means that nothing usable was found, and the caller is left with
// SilkLoss::Lost.
void silkSearchForFec(const uint8_t* packet, int32_t bytes, int32_t lostOffset, uint8_t* fec, int32_t* fecBytes)
{
    if (!fecBytes)
        return;
    *fecBytes = 0;
    // The redundancy covers only the packet right before this one.
    if (!fec || lostOffset != 1 || !carriesRedundancy(packet, bytes))
        return;
    // Copies the whole packet, because opus picks the redundancy out itself when silkDecode gets
    // it with SilkLoss::FromFec. The caller's fec buffer must have room for bytes.
    std::memcpy(fec, packet, static_cast<size_t>(bytes));
    *fecBytes = bytes;
}

}
