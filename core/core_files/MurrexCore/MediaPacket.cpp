// Audio datagram header and the audio/video split of received datagrams.
#include "core/core_files/MurrexCore/MediaPacket.h"

namespace murrex::core {

// Converts the audio header between its fields and raw bytes, and sorts incoming datagrams by
// type, codec and size. encode and decode share the big-endian sequence helpers, so both
// directions agree on byte order.
void MediaPacketHeader::encode(uint8_t* out) const
{
    out[0] = type;
    out[1] = codec;
    setMediaPacketSequence(out, sequence);
    out[6] = length;
}

std::optional<MediaPacketHeader> MediaPacketHeader::decode(std::span<const uint8_t> bytes)
{
    // Only the size is checked here; type, codec and length are returned as found, without
    // comparing length to the bytes that follow.
    if (bytes.size() < kMediaPacketHeaderSize)
        return std::nullopt;
    MediaPacketHeader header;
    header.type = bytes[0];
    header.codec = bytes[1];
    header.sequence = mediaPacketSequence(bytes.data());
    header.length = bytes[6];
    return header;
}

uint32_t mediaPacketSequence(const uint8_t* header)
{
    // Widening to uint32_t first keeps a top byte of 128 or more out of the sign bit of int; bytes
    // 0, 0, 1, 2 give 258.
    return uint32_t(header[2]) << 24 | uint32_t(header[3]) << 16 | uint32_t(header[4]) << 8 | uint32_t(header[5]);
}

void setMediaPacketSequence(uint8_t* header, uint32_t sequence)
{
    header[2] = uint8_t(sequence >> 24);
    header[3] = uint8_t(sequence >> 16);
    header[4] = uint8_t(sequence >> 8);
    header[5] = uint8_t(sequence);
}

uint8_t mediaPacketLength(const uint8_t* header) { return header[6]; }

void setMediaPacketLength(uint8_t* header, uint8_t length) { header[6] = length; }

MediaDatagramKind classifyMediaDatagram(std::span<const uint8_t> d)
{
    if (d.size() < 2 || (d[0] != kMediaPacketPlain && d[0] != kMediaPacketScrambled))
        return MediaDatagramKind::Drop;
    // A bare 7-byte header is dropped, as are codecs 2 to 128.
    if (d.size() >= kMediaPacketHeaderSize + 1 && d[1] <= uint8_t(MediaCodecId::Silk))
        return MediaDatagramKind::Audio;
    if (d.size() >= kVideoHeaderMinDatagram && d[1] >= uint8_t(MediaCodecId::VP8))
        return MediaDatagramKind::Video;
    return MediaDatagramKind::Drop;
}

}
