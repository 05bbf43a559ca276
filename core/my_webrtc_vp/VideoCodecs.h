// The video codecs as the engine reaches them: the codec facade of the
// video codec module (VideoCodecModule.h), loaded when a call first needs
// it, so that a start that makes no call never maps FFmpeg, x264, libvpx or
// libyuv. Until the module is loaded the codec is stopped: every operation
// answers as the facade does while stopped (false, Decode -1, no stats), and
// only Start and h264EncoderOpens load it. When it cannot be loaded (logged
// once) the codec stays stopped and H.264 is not offered.
#pragma once

#include "core/my_webrtc_vp/MRVideoPacketJitterBuffer.h"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace murrex::core {

class VideoCodecs {
public:
    // Loads the module; false when it cannot be loaded.
    static bool load();
    static bool isLoaded();

    static bool Start(int cameraWidth, int cameraHeight, int frameRate, int bitRateKbit, bool useH264, int h264Speed);
    static void Stop();
    static bool isStopped();
    static bool Encode(const uint8_t* camera, size_t cameraSize, int& frameNumber, uint32_t frameCount, uint32_t timestamp,
        int& outWidth, int& outHeight, uint8_t* out, size_t capacity, size_t& outLength, int& outPieces);
    static bool ComposeAVPackets(const uint8_t* piece, size_t pieceLength, uint8_t packetType, uint32_t frameSequence,
        uint8_t piecesInFrame, uint8_t pieceIndex, uint8_t frameNumber, uint32_t timestamp, uint16_t width, uint16_t height,
        uint8_t* out, size_t capacity, size_t& outLength);
    static int Decode(bool framesMissing, const uint8_t* frame, size_t length, uint8_t frameNumber, uint32_t timestamp,
        uint16_t width, uint16_t height, uint8_t* out, size_t outCapacity, int& outWidth, int& outHeight);
    static bool PushToJitterBuffer(const uint8_t* datagram, uint16_t length);
    static bool PullFromJitterBuffer(uint8_t* out, size_t capacity, size_t& outLength, uint8_t& packetType,
        uint8_t& frameNumber, uint32_t& timestamp, uint16_t& width, uint16_t& height, bool& framesMissing);
    static std::optional<VideoJitterStats> jitterStats();
    static std::optional<uint8_t> packageCodecFlag();
    // Whether the H.264 encoder opens here; loads the module.
    static bool h264EncoderOpens();
};

}
