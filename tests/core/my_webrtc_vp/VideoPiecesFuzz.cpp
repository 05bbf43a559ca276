// Fuzz target of the video receive path: a run of datagrams (each prefixed
// by its length, two bytes big-endian) goes through the header reader and
// the packet parser, and is pushed into the reassembly buffer, which is
// pulled after every push as the render thread would. Every frame handed
// out must stay within the largest frame.
#include "core/my_webrtc_vp/MRAVPacket.h"
#include "core/my_webrtc_vp/MRVideoPacketJitterBuffer.h"
#include "core/my_webrtc_vp/VideoPacketHeader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

using namespace murrex::core;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    MRVideoPacketJitterBuffer buffer;
    MRAVPacket frame;
    size_t at = 0;
    while (at + 2 <= size) {
        size_t length = (size_t(data[at]) << 8) | data[at + 1];
        at += 2;
        length = std::min(length, size - at);
        std::span<const uint8_t> datagram(data + at, length);
        at += length;

        if (auto header = VideoPacketHeader::decode(datagram)) {
            uint8_t again[kVideoPacketHeaderSize];
            header->encode(again);
            auto back = VideoPacketHeader::decode(std::span<const uint8_t>(again, sizeof again));
            if (!back || back->frameSequence != header->frameSequence || back->payloadLength != header->payloadLength)
                std::abort();
        }
        MRAVPacket piece;
        (void)piece.Parse(datagram.data(), datagram.size());

        (void)buffer.PushPacket(datagram.data(), datagram.size());
        while (buffer.PullFrame(frame)) {
            if (frame.payloadLength() > kVideoFrameMax)
                std::abort();
        }
        if (buffer.frameCount() > MRVideoPacketJitterBuffer::kMaxFrames)
            std::abort();
    }
    return 0;
}
