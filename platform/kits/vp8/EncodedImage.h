// An encoded picture as the VP8 layer hands it over, and the callbacks
// through which encoder and decoder deliver their results.
#pragma once

#include "platform/kits/vp8/I420Frame.h"

#include <cstddef>
#include <cstdint>

namespace murrex::platform {

enum class VideoFrameType { Key, Delta };

struct EncodedImage {
    uint8_t* buffer = nullptr;  // not owned
    size_t length = 0;
    size_t size = 0;            // capacity of buffer
    uint32_t timestamp = 0;     // 90 kHz
    int64_t renderTimeMs = 0;
    uint16_t encodedWidth = 0;
    uint16_t encodedHeight = 0;
    VideoFrameType frameType = VideoFrameType::Delta;
    bool completeFrame = true;
};

class EncodedImageCallback {
public:
    virtual ~EncodedImageCallback() = default;
    // Called inside Encode for every encoded picture; answer 0.
    virtual int Encoded(const EncodedImage& image) = 0;
};

class DecodedImageCallback {
public:
    virtual ~DecodedImageCallback() = default;
    // Called inside Decode for every decoded picture; answer 0.
    virtual int Decoded(const I420Frame& picture) = 0;
    virtual int ReceivedDecodedReferenceFrame(uint64_t /*pictureId*/) { return -1; }
    virtual int ReceivedDecodedFrame(uint64_t /*pictureId*/) { return -1; }
};

// Results of encode and decode.
inline constexpr int kVideoCodecOk = 0;
inline constexpr int kVideoCodecError = -1;
inline constexpr int kVideoCodecUninitialized = -7;
inline constexpr int kVideoCodecParameterError = -4;
// Decoded, but the picture may show artefacts of a lost reference.
inline constexpr int kVideoCodecDecodedWithArtefacts = 2;

}
