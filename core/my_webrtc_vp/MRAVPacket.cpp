// Composing and parsing media datagrams.
#include "core/my_webrtc_vp/MRAVPacket.h"

#include "core/my_webrtc_vp/VideoPacketHeader.h"

#include <cstring>
#include <span>

namespace murrex::core {

// Turns fields into a media datagram and a datagram back into fields, for the short audio header
// and the longer video header. The codec byte decides which layout applies. Compose and Parse both
// check lengths first, then get room from reserve, and then rewrite the bytes and all fields, so a
// reused packet carries nothing over from its last datagram.
bool MRAVPacket::reserve(size_t length)
{
    if (length <= m_capacity)
        return true;
    // The old bytes are freed, not carried over, which suits callers that write the whole datagram
    // anew. For the same reason neither Compose nor Parse may be given a pointer into this
    // packet's own buffer.
    m_bytes.reset(new (std::nothrow) uint8_t[length]);
    m_capacity = m_bytes ? length : 0;
    m_used = 0;
    return m_bytes != nullptr;
}

bool MRAVPacket::Compose(uint8_t type, uint8_t codec, uint32_t sequence, uint8_t packetsInFrame, uint8_t packetIndex,
    uint8_t frameNumber, uint16_t width, uint16_t height, uint32_t timestamp, size_t payloadLength,
    const uint8_t* payload)
{
    if (type != 134 && type != 135)
        return false;
    if (payloadLength > 0 && !payload)
        return false;
    const bool video = codec >= kVideoCodecThreshold;
    // The limit follows the width of the length field: one byte for audio, two bytes for video.
    if (payloadLength > (video ? kVideoFrameMax : 255))
        return false;
    const size_t headerLength = video ? kVideoPacketHeaderSize : kAudioPacketHeaderSize;
    if (!reserve(headerLength + payloadLength))
        return false;

    m_type = type;
    m_codec = codec;
    m_sequence = sequence;
    m_headerLength = uint16_t(headerLength);
    m_payloadLength = uint16_t(payloadLength);
    uint8_t* out = m_bytes.get();
    if (video) {
        m_packetsInFrame = packetsInFrame;
        m_packetIndex = packetIndex;
        m_frameNumber = frameNumber;
        m_width = width;
        m_height = height;
        m_timestamp = timestamp;
        VideoPacketHeader { type, codec, sequence, packetsInFrame, packetIndex, frameNumber, width, height, timestamp,
            uint16_t(payloadLength) }
            .encode(out);
    } else {
        // Audio has no such fields; zeroing them keeps a reused packet from showing values of an
        // earlier video datagram.
        m_packetsInFrame = m_packetIndex = m_frameNumber = 0;
        m_width = m_height = 0;
        m_timestamp = 0;
        out[0] = type;
        out[1] = codec;
        // High byte first: sequence 0x01020304 is written as 01 02 03 04, and Parse reads it back
        // in that order.
        out[2] = uint8_t(sequence >> 24);
        out[3] = uint8_t(sequence >> 16);
        out[4] = uint8_t(sequence >> 8);
        out[5] = uint8_t(sequence);
        out[6] = uint8_t(payloadLength);
    }
    if (payloadLength > 0)
        std::memcpy(out + headerLength, payload, payloadLength);
    m_used = headerLength + payloadLength;
    return true;
}

bool MRAVPacket::Parse(const uint8_t* datagram, size_t size)
{
    // The shortest header has to be present before the codec byte and the audio length byte may be
    // read.
    if (!datagram || size < kAudioPacketHeaderSize)
        return false;
    const bool video = datagram[1] >= kVideoCodecThreshold;
    size_t headerLength = kAudioPacketHeaderSize;
    if (video) {
        headerLength = kVideoPacketHeaderSize;
        // Must come before the next test, which reads the length from bytes 17 and 18.
        if (size < headerLength)
            return false;
        // The length is stored high byte first: bytes 04 and B0 mean 1200, so the datagram must be
        // 1200 bytes plus the header. Shorter and longer ones are both refused.
        if (size != size_t((datagram[17] << 8) | datagram[18]) + headerLength)
            return false;
    } else if (size != size_t(datagram[6]) + headerLength) {
        return false;
    }
    if (!reserve(size))
        return false;
    std::memcpy(m_bytes.get(), datagram, size);
    m_used = size;
    m_type = datagram[0];
    m_codec = datagram[1];
    m_sequence = (uint32_t(datagram[2]) << 24) | (uint32_t(datagram[3]) << 16) | (uint32_t(datagram[4]) << 8) | datagram[5];
    m_headerLength = uint16_t(headerLength);
    m_payloadLength = uint16_t(size - headerLength);
    if (video) {
        // The result is used without a test, so the length checks above must stay ahead of it.
        const auto h = *VideoPacketHeader::decode(std::span(datagram, size));
        m_packetsInFrame = h.packetsInFrame;
        m_packetIndex = h.packetIndex;
        m_frameNumber = h.frameNumber;
        m_width = h.width;
        m_height = h.height;
        m_timestamp = h.timestamp;
    } else {
        m_packetsInFrame = m_packetIndex = m_frameNumber = 0;
        m_width = m_height = 0;
        m_timestamp = 0;
    }
    return true;
}

bool MRAVPacket::CopyPayload(uint8_t* destination, size_t& capacity) const
{
    if (!destination || capacity < m_payloadLength)
        return false;
    // An empty payload copies nothing but still succeeds, with capacity set to 0.
    if (m_payloadLength > 0)
        std::memcpy(destination, payload(), m_payloadLength);
    capacity = m_payloadLength;
    return true;
}

}
