// The one video codec of the process, as the rest of the engine reaches it.
// The facade owns the current codec object, a lock and a stopped flag: while
// stopped (before the first start and after a stop) every operation answers
// false (Decode: -1) without touching a codec. Push and pull hold the lock;
// encode, compose and decode keep the object alive for their call, so a
// stop on another thread never pulls it away underneath them.
#pragma once

#include "core/my_webrtc_vp/MRVideoPacketJitterBuffer.h"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace murrex::core {

class vp8CodecWrapper {
public:
    // Called when an audio channel is prepared: nothing to set up ahead.
    static void InitContext();
    static bool CreateCodecor();
    // Builds a fresh codec object for this run of the video channel. A
    // second start while one runs changes nothing and answers true.
    static bool Start(int cameraWidth, int cameraHeight, int frameRate, int bitRateKbit, bool useH264, int h264Speed);
    static void Stop();
    // Stops; called when the audio channel goes away.
    static bool DestroyCodecor();
    static bool isStopped();

    static bool Encode(const uint8_t* camera, size_t cameraSize, int& frameNumber, uint32_t frameCount,
        uint32_t timestamp, int& outWidth, int& outHeight, uint8_t* out, size_t capacity, size_t& outLength,
        int& outPieces);
    static bool ComposeAVPackets(const uint8_t* piece, size_t pieceLength, uint8_t packetType, uint32_t frameSequence,
        uint8_t piecesInFrame, uint8_t pieceIndex, uint8_t frameNumber, uint32_t timestamp, uint16_t width,
        uint16_t height, uint8_t* out, size_t capacity, size_t& outLength);
    static int Decode(bool framesMissing, const uint8_t* frame, size_t length, uint8_t frameNumber, uint32_t timestamp,
        uint16_t width, uint16_t height, uint8_t* out, size_t outCapacity, int& outWidth, int& outHeight);
    static bool PushToJitterBuffer(const uint8_t* datagram, uint16_t length);
    static bool PullFromJitterBuffer(uint8_t* out, size_t capacity, size_t& outLength, uint8_t& packetType,
        uint8_t& frameNumber, uint32_t& timestamp, uint16_t& width, uint16_t& height, bool& framesMissing);

    // The running codec's reassembly counters, when one runs.
    static std::optional<VideoJitterStats> jitterStats();
    // The codec byte of sent datagrams (129 VP8, 130 H.264), when one runs.
    static std::optional<uint8_t> packageCodecFlag();
};

}
