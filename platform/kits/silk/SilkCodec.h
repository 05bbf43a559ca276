// The SILK speech codec as the engine expects to find it: callers ask for the
// size of an encoder or decoder, hand over that much memory, initialise it and
// then encode and decode one packet at a time, with loss concealment and a
// search for the in-band redundancy (FEC) that a later packet carries.
//
// Underneath is libopus held to its SILK mode (wideband at 16000 Hz,
// narrowband at 8000 Hz). Both ends of a call run this layer, so a packet
// only has to agree with itself; it is an Opus packet, not a bare SILK one.
#pragma once

#include <cstdint>

namespace murrex::platform {

// Error codes (0 is success).
inline constexpr int kSilkOk = 0;
inline constexpr int kSilkBadArgument = -1;
inline constexpr int kSilkInternalError = -2;
inline constexpr int kSilkBufferTooSmall = -3;

struct SilkEncoderControl {
    int32_t apiSampleRate = 16000;        // input rate: 8000 or 16000
    int32_t maxInternalSampleRate = 16000; // 8000 (narrowband) or 16000 (wideband)
    int32_t packetSize = 320;             // samples per packet: 10, 20, 40 or 60 ms
    int32_t bitRate = 35000;              // target, bits per second
    int32_t packetLossPercentage = 25;    // expected loss, steers the redundancy
    int32_t complexity = 0;               // 0 (lowest) to 2, as the SDK counts
    int32_t useInBandFEC = 1;
    int32_t useDTX = 0;
};

struct SilkDecoderControl {
    int32_t apiSampleRate = 16000;        // output rate: 8000 or 16000
    int32_t framesPerPacket = 1;
    int32_t moreInternalDecoderFrames = 0; // set by decode when the packet holds more
};

// How silkDecode treats its input.
enum class SilkLoss : int {
    None = 0,      // decode the packet
    Lost = 1,      // conceal one lost packet (input ignored)
    FromFec = 2,   // decode the redundancy record found by silkSearchForFec
};

int silkEncoderSize(int32_t* bytes);
// Initialises an encoder in caller memory of silkEncoderSize bytes; control
// receives the settings in force.
int silkInitEncoder(void* encoder, SilkEncoderControl* control);
// Encodes control.packetSize samples. outBytes holds the capacity on entry and
// the packet length on return.
int silkEncode(void* encoder, const SilkEncoderControl& control, const int16_t* samples, int32_t sampleCount,
    uint8_t* out, int16_t* outBytes);

int silkDecoderSize(int32_t* bytes);
int silkInitDecoder(void* decoder, int32_t apiSampleRate);
// Decodes one packet (or conceals one, or decodes a redundancy record) into
// at most *samples samples; *samples receives the count written.
int silkDecode(void* decoder, SilkDecoderControl* control, SilkLoss loss, const uint8_t* data, int32_t bytes,
    int16_t* out, int32_t* samples);

// Looks in `packet` for the redundancy of the packet `lostOffset` packets
// before it. On a find, fec receives a record for silkDecode(FromFec) and
// *fecBytes its length; otherwise *fecBytes is 0. fec must hold `bytes`.
void silkSearchForFec(const uint8_t* packet, int32_t bytes, int32_t lostOffset, uint8_t* fec, int32_t* fecBytes);

}
