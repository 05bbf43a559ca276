// The 19-byte header of a video datagram. It starts with the same two bytes
// as the audio header (packet type, codec) and then says which frame the
// piece belongs to, where it sits in it, and the picture's size and time.
// All multi-byte fields are big-endian.
//
//   0 type  1 codec  2..5 frame sequence  6 pieces in frame  7 piece index
//   8 frame number (0 = key frame)  9..10 width  11..12 height
//   13..16 90 kHz time stamp  17..18 payload length  19.. payload
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace murrex::core {

inline constexpr size_t kVideoPacketHeaderSize = 19;
inline constexpr size_t kAudioPacketHeaderSize = 7;
// A codec byte of this value or more selects the video header.
inline constexpr uint8_t kVideoCodecThreshold = 127;
inline constexpr size_t kVideoPiecePayloadMax = 529;
inline constexpr size_t kVideoDatagramMax = kVideoPacketHeaderSize + kVideoPiecePayloadMax; // 548
inline constexpr size_t kVideoFrameMax = 65535;
// ceil(65535 / 529): the most pieces a frame of the largest size needs.
inline constexpr size_t kVideoPiecesMax = (kVideoFrameMax + kVideoPiecePayloadMax - 1) / kVideoPiecePayloadMax;
inline constexpr uint32_t kVideoTimestampRate = 90000;

// Number of pieces an encoded frame of `length` bytes is cut into.
constexpr size_t videoPieceCount(size_t length)
{
    return (length + kVideoPiecePayloadMax - 1) / kVideoPiecePayloadMax;
}

struct VideoPacketHeader {
    uint8_t type = 134;
    uint8_t codec = 129;
    uint32_t frameSequence = 0;
    uint8_t packetsInFrame = 1;
    uint8_t packetIndex = 0;
    uint8_t frameNumber = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    uint32_t timestamp = 0;
    uint16_t payloadLength = 0;

    // Writes the 19 bytes; out must hold kVideoPacketHeaderSize.
    void encode(uint8_t* out) const;
    // Reads the first 19 bytes; nullopt when fewer are given.
    static std::optional<VideoPacketHeader> decode(std::span<const uint8_t> bytes);
};

}
