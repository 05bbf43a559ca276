// The media datagram of a call. Audio and video share one UDP socket; both
// start with a packet-type byte (plain or scrambled payload) and a codec
// byte. An audio datagram has a 7-byte header (type, codec, big-endian
// sequence, payload length) and 20 ms of speech after it; the video header
// is longer and lives with the video packets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace murrex::core {

enum class MediaCodecId : uint8_t {
    G729 = 0,   // G.729 Annex A, 8000 Hz
    Silk = 1,   // SILK, 16000 Hz
    VP8 = 129,
    H264 = 130,
};

inline constexpr uint8_t kMediaPacketPlain = 134;
inline constexpr uint8_t kMediaPacketScrambled = 135;
inline constexpr size_t kMediaPacketHeaderSize = 7;
inline constexpr size_t kMediaPayloadMax = 3840;
inline constexpr size_t kMediaDatagramMax = 65536;
inline constexpr size_t kG729PacketPayload = 20; // two 10-byte frames
inline constexpr size_t kVideoHeaderMinDatagram = 20;

// Capability tokens of the call signalling.
inline constexpr const char* kAudioCodecTokenG729 = "ACODEC0";
inline constexpr const char* kAudioCodecTokenSilk = "ACODEC1";

// The 7-byte audio header as fields.
struct MediaPacketHeader {
    uint8_t type = kMediaPacketPlain;
    uint8_t codec = 0;
    uint32_t sequence = 0;
    uint8_t length = 0;

    // Writes the 7 bytes; out must hold kMediaPacketHeaderSize.
    void encode(uint8_t* out) const;
    // Reads the first 7 bytes; nullopt when fewer are given.
    static std::optional<MediaPacketHeader> decode(std::span<const uint8_t> bytes);
};

// Header accessors on raw bytes (the pointer points at a header).
uint32_t mediaPacketSequence(const uint8_t* header);
void setMediaPacketSequence(uint8_t* header, uint32_t sequence);
uint8_t mediaPacketLength(const uint8_t* header);
void setMediaPacketLength(uint8_t* header, uint8_t length);

enum class MediaDatagramKind { Audio, Video, Drop };

// Tells a received datagram apart: audio (at least 8 bytes, type 134/135,
// codec 0 or 1), video (at least 20 bytes, type 134/135, codec 129 or more),
// anything else is dropped.
MediaDatagramKind classifyMediaDatagram(std::span<const uint8_t> datagram);

}
