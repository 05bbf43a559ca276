// One media datagram in memory, audio or video. It composes the datagram
// from fields and parses a received one back into fields. A packet is reused
// for many datagrams: its buffer is replaced only when a longer datagram
// comes, so a warm packet allocates nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace murrex::core {

class MRAVPacket {
public:
    MRAVPacket() = default;
    virtual ~MRAVPacket() = default;
    MRAVPacket(const MRAVPacket&) = delete;
    MRAVPacket& operator=(const MRAVPacket&) = delete;

    // Builds the datagram. Fails, leaving the packet unchanged, for a type
    // other than plain (134) or scrambled (135), for an audio codec (< 127)
    // whose payload does not fit the one-byte length, and for a video
    // payload of more than 65,535 bytes.
    bool Compose(uint8_t type, uint8_t codec, uint32_t sequence, uint8_t packetsInFrame, uint8_t packetIndex,
        uint8_t frameNumber, uint16_t width, uint16_t height, uint32_t timestamp, size_t payloadLength,
        const uint8_t* payload);
    // Copies a received datagram and reads its header. The size must match
    // the header's payload length exactly; the type byte is not checked.
    bool Parse(const uint8_t* datagram, size_t size);

    uint8_t packetType() const { return m_type; }
    uint8_t codec() const { return m_codec; }
    uint32_t sequence() const { return m_sequence; }
    uint16_t headerLength() const { return m_headerLength; }
    uint16_t payloadLength() const { return m_payloadLength; }
    uint8_t packetsInFrame() const { return m_packetsInFrame; }
    uint8_t packetIndex() const { return m_packetIndex; }
    uint8_t frameNumber() const { return m_frameNumber; }
    uint16_t width() const { return m_width; }
    uint16_t height() const { return m_height; }
    uint32_t timestamp() const { return m_timestamp; }
    bool isVideo() const { return m_headerLength > 7; }

    const uint8_t* bytes() const { return m_bytes.get(); }
    size_t usedLength() const { return m_used; }
    const uint8_t* payload() const { return m_bytes.get() + m_headerLength; }
    // Copies the payload; fails, copying nothing, when capacity is smaller
    // than the payload; else sets capacity to the payload length.
    bool CopyPayload(uint8_t* destination, size_t& capacity) const;

private:
    bool reserve(size_t length);

    uint8_t m_type { 0 };
    uint8_t m_codec { 0 };
    uint32_t m_sequence { 0 };
    uint16_t m_headerLength { 0 };
    uint16_t m_payloadLength { 0 };
    uint8_t m_packetsInFrame { 0 };
    uint8_t m_packetIndex { 0 };
    uint8_t m_frameNumber { 0 };
    uint16_t m_width { 0 };
    uint16_t m_height { 0 };
    uint32_t m_timestamp { 0 };
    std::unique_ptr<uint8_t[]> m_bytes;
    size_t m_capacity { 0 };
    size_t m_used { 0 };
};

}
