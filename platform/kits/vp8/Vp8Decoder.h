// A VP8 decoder over libvpx. After a frame was lost it decodes nothing but
// a key frame again, so no picture is built on a missing reference; libvpx's
// own corruption flag turns a result into "decoded with artefacts".
#pragma once

#include "platform/kits/vp8/EncodedImage.h"
#include "platform/kits/vp8/VideoCodecSettings.h"

#include <memory>

namespace murrex::platform {

class Vp8Decoder {
public:
    Vp8Decoder();
    ~Vp8Decoder();
    Vp8Decoder(const Vp8Decoder&) = delete;
    Vp8Decoder& operator=(const Vp8Decoder&) = delete;

    int InitDecode(const VideoCodecSettings& settings, int numberOfCores);
    int RegisterDecodeCompleteCallback(DecodedImageCallback* callback);
    // 0 decoded, 2 decoded with artefacts, negative: nothing decoded.
    int Decode(const EncodedImage& image, bool missingFrames, int64_t renderTimeMs);
    int Release();

    // True when error concealment was asked for and the library has it.
    bool hasErrorConcealment() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}
