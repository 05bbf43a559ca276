// A real-time VP8 encoder over libvpx: constant bit rate, no look-ahead, key
// frames only when the caller asks for one, error-resilient bit stream when
// the settings say so. Encoded pictures come back through the registered
// callback before Encode returns.
#pragma once

#include "platform/kits/vp8/EncodedImage.h"
#include "platform/kits/vp8/VideoCodecSettings.h"

#include <memory>
#include <vector>

namespace murrex::platform {

class Vp8Encoder {
public:
    Vp8Encoder();
    ~Vp8Encoder();
    Vp8Encoder(const Vp8Encoder&) = delete;
    Vp8Encoder& operator=(const Vp8Encoder&) = delete;

    // 0 on success. maxPayloadSize bounds the first partition's share of a
    // key frame; the picture itself may be larger.
    int InitEncode(const VideoCodecSettings& settings, int numberOfCores, size_t maxPayloadSize);
    int RegisterEncodeCompleteCallback(EncodedImageCallback* callback);
    // Rates in kbit/s and frames per second.
    int SetRates(unsigned bitrateKbit, unsigned framerate);
    // Encodes one picture of the initialised size as the given frame type.
    int Encode(const I420Frame& picture, VideoFrameType frameType);
    int Release();
    bool isInitialised() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}
