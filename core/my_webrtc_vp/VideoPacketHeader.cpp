// Byte layout of the video header.
#include "core/my_webrtc_vp/VideoPacketHeader.h"

namespace murrex::core {

namespace {
// Big-endian, high byte first: 640 is 0x0280 and is stored as 0x02, 0x80.
void put16(uint8_t* p, uint16_t v)
{
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}
void put32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}
uint16_t get16(const uint8_t* p) { return uint16_t((p[0] << 8) | p[1]); }
// Each byte is widened to uint32_t before its shift. As a promoted signed int, a first byte of
// 0x80 or more shifted by 24 would run into the sign bit.
uint32_t get32(const uint8_t* p) { return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3]; }
}

void VideoPacketHeader::encode(uint8_t* out) const
{
    out[0] = type;
    out[1] = codec;
    put32(out + 2, frameSequence);
    out[6] = packetsInFrame;
    out[7] = packetIndex;
    out[8] = frameNumber;
    put16(out + 9, width);
    put16(out + 11, height);
    put32(out + 13, timestamp);
    put16(out + 17, payloadLength);
}

std::optional<VideoPacketHeader> VideoPacketHeader::decode(std::span<const uint8_t> bytes)
{
    // The one check made here. It covers the reads up to p[18]; the field values are handed on as
    // they stand, payloadLength included.
    if (bytes.size() < kVideoPacketHeaderSize)
        return std::nullopt;
    const uint8_t* p = bytes.data();
    VideoPacketHeader h;
    h.type = p[0];
    h.codec = p[1];
    h.frameSequence = get32(p + 2);
    h.packetsInFrame = p[6];
    h.packetIndex = p[7];
    h.frameNumber = p[8];
    h.width = get16(p + 9);
    h.height = get16(p + 11);
    h.timestamp = get32(p + 13);
    h.payloadLength = get16(p + 17);
    return h;
}

}
