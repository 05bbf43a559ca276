// A voice codec of a call, behind the few things the audio channel needs of
// it: one packet of samples in, its payload out; a payload in, samples out;
// a lost packet concealed from what came before, or rebuilt from the
// redundancy a later packet carries. The channel makes one per codec when
// it is made (makeVoiceCodec) and picks by the codec byte of each packet.
// The encoding side (encode, redundancy) and the decoding side (decode,
// conceal, recover) keep apart state and may run on two threads at once.
#pragma once

#include "core/core_files/MurrexCore/MediaPacket.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace murrex::core {

struct AudioCallSettings;

class VoiceCodec {
public:
    virtual ~VoiceCodec() = default;

    virtual MediaCodecId id() const = 0;
    // A new call: encoder and decoder start afresh with the call's settings.
    virtual void reset(const AudioCallSettings& settings) = 0;
    // The rate of the samples decode, conceal and recover give.
    virtual int decodedRate() const = 0;
    // Payloads travel scrambled.
    virtual bool scrambled() const = 0;

    // Encodes one packet of the call's samples into `out`; answers the
    // payload length (0: nothing to send).
    virtual size_t encode(const int16_t* samples, uint8_t* out, size_t capacity) = 0;
    // What goes after the payload just encoded: the previous packet's payload
    // when the codec repeats it (length, possibly 0).
    virtual size_t redundancy(uint8_t* out, size_t capacity) const = 0;
    // Whether a received payload of this length is whole (datagram check).
    virtual bool wholePayload(size_t length) const = 0;

    // Samples written to out, 0 when the payload does not decode.
    virtual size_t decode(const uint8_t* payload, size_t length, int16_t* out, size_t capacity) = 0;
    // One lost packet made up from what came before; 0 when it cannot be.
    virtual size_t conceal(int16_t* out, size_t capacity) = 0;
    // How many lost packets in a row conceal may fill before silence.
    virtual int concealLimit() const = 0;
    // The packet `lostOffset` packets before the payload `next`, rebuilt from
    // the redundancy `next` carries: samples written, 0 when it was found
    // but did not decode, -1 when `next` carries none of it.
    virtual long recover(const uint8_t* next, size_t length, int lostOffset, int16_t* out, size_t capacity) = 0;
};

// The codec of that id (G.729 or SILK), null for others.
std::unique_ptr<VoiceCodec> makeVoiceCodec(MediaCodecId id);

}
