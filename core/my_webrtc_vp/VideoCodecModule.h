// The video codecs as a module of their own: FFmpeg with x264, libvpx and
// libyuv bring in nearly a hundred shared libraries, which only a call
// needs. The module holds the codec facade (vp8CodecWrapper with its codec
// objects) and hands the process this table; VideoCodecs.h loads it on first
// use. Both sides are built from this tree by the same compiler, so the table
// carries C++ types; kVideoCodecTableVersion changes with its layout.
#pragma once

#include "core/my_webrtc_vp/MRVideoPacketJitterBuffer.h"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace murrex::core {

inline constexpr int kVideoCodecTableVersion = 1;

struct VideoCodecTable {
    int version;
    bool (*start)(int cameraWidth, int cameraHeight, int frameRate, int bitRateKbit, bool useH264, int h264Speed);
    void (*stop)();
    bool (*isStopped)();
    bool (*encode)(const uint8_t* camera, size_t cameraSize, int& frameNumber, uint32_t frameCount, uint32_t timestamp,
        int& outWidth, int& outHeight, uint8_t* out, size_t capacity, size_t& outLength, int& outPieces);
    bool (*composeAVPackets)(const uint8_t* piece, size_t pieceLength, uint8_t packetType, uint32_t frameSequence,
        uint8_t piecesInFrame, uint8_t pieceIndex, uint8_t frameNumber, uint32_t timestamp, uint16_t width, uint16_t height,
        uint8_t* out, size_t capacity, size_t& outLength);
    int (*decode)(bool framesMissing, const uint8_t* frame, size_t length, uint8_t frameNumber, uint32_t timestamp,
        uint16_t width, uint16_t height, uint8_t* out, size_t outCapacity, int& outWidth, int& outHeight);
    bool (*pushToJitterBuffer)(const uint8_t* datagram, uint16_t length);
    bool (*pullFromJitterBuffer)(uint8_t* out, size_t capacity, size_t& outLength, uint8_t& packetType,
        uint8_t& frameNumber, uint32_t& timestamp, uint16_t& width, uint16_t& height, bool& framesMissing);
    std::optional<VideoJitterStats> (*jitterStats)();
    std::optional<uint8_t> (*packageCodecFlag)();
    // Whether the H.264 encoder opens here (a small picture, opened and closed).
    bool (*h264EncoderOpens)();
};

}

// The module's one exported symbol.
#define MURREX_VIDEO_CODEC_TABLE_SYMBOL "murrex_video_codec_table"
extern "C" const murrex::core::VideoCodecTable* murrex_video_codec_table();
