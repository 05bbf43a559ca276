// Fuzz target of what the engine reads from the network: a run of media
// datagrams (each prefixed by its length byte) goes through the header
// reader and the datagram classifier, is unscrambled, and its payload is
// put into an audio jitter buffer at the datagram's own sequence and
// decoded as G.729 and as SILK, the way the receive and playout threads do.
#include "core/G729ForIphone/G729Codec.h"
#include "core/core_files/MurrexCore/AudioJitterBuffer.h"
#include "core/core_files/MurrexCore/MediaPacket.h"
#include "core/core_files/MurrexCore/MediaScrambler.h"
#include "core/core_files/MurrexCore/SilkFrames.h"
#include "platform/foundation/Log.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

using namespace murrex;
using namespace murrex::core;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool quiet = (platform::setLogThreshold(platform::LogLevel::Error), true);
    (void)quiet;
    static G729Decoder g729;
    static SilkFrameDecoder silk;
    static bool silkReady = silk.init(16000);

    AudioJitterBuffer jitter("fuzz", 20, 20, 50);
    jitter.setAdaptive(3, 1, 10);
    std::vector<uint8_t> frame(20);
    static int16_t samples[kMediaPayloadMax];

    size_t at = 0;
    while (at < size) {
        size_t length = data[at++];
        length = std::min(length, size - at);
        std::vector<uint8_t> datagram(data + at, data + at + length);
        at += length;

        (void)classifyMediaDatagram(datagram);
        auto header = MediaPacketHeader::decode(datagram);
        if (!header) {
            (void)jitter.get(frame.data());
            continue;
        }
        uint8_t again[kMediaPacketHeaderSize];
        header->encode(again);
        auto back = MediaPacketHeader::decode(std::span<const uint8_t>(again, sizeof again));
        if (!back || back->sequence != header->sequence || back->length != header->length)
            std::abort();

        uint8_t* payload = datagram.data() + kMediaPacketHeaderSize;
        size_t payloadLength = datagram.size() - kMediaPacketHeaderSize;
        std::vector<uint8_t> copy(payload, payload + payloadLength);
        scrambleMediaPayload(unscrambleMediaPayload(payload, payloadLength), payloadLength);
        if (payloadLength && std::memcmp(copy.data(), payload, payloadLength) != 0)
            std::abort();
        unscrambleMediaPayload(payload, payloadLength);

        (void)jitter.put(payload, payloadLength, header->codec, header->sequence, header->sequence * 20u);
        auto info = jitter.get(frame.data());
        (void)jitter.peek(1);
        (void)info;

        for (size_t i = 0; i + kG729FrameBytes <= payloadLength; i += kG729FrameBytes)
            g729.decode(payload + i, samples, false);
        g729.decode(nullptr, samples, true);
        if (silkReady && payloadLength > 0)
            (void)silk.decode(payload, payloadLength, samples, sizeof samples);
    }
    return 0;
}
