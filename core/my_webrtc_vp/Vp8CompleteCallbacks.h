// The codec object's receivers of VP8 results: the encoded picture is copied
// into the object's encoded-frame record (whose buffer only grows), the
// decoded picture into its decoded I420 picture. libvpx delivers both inside
// the encode and decode calls, so the ready flags are set before those
// calls return.
#pragma once

#include "platform/kits/vp8/EncodedImage.h"

#include <cstdint>
#include <vector>

namespace murrex::core {

// The last encoded picture.
struct EncodedVideoFrame {
    std::vector<uint8_t> buffer;
    size_t length = 0;
    uint32_t timestamp = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    int64_t renderTimeMs = 0;
};

class Vp8EncodeCompleteCallback final : public platform::EncodedImageCallback {
public:
    explicit Vp8EncodeCompleteCallback(EncodedVideoFrame* frame) : m_frame(frame) { }
    int Encoded(const platform::EncodedImage& image) override;
    // Clears and answers the ready flag.
    bool takeReady();
    platform::VideoFrameType lastFrameType() const { return m_lastType; }

private:
    EncodedVideoFrame* m_frame;
    bool m_ready { false };
    platform::VideoFrameType m_lastType { platform::VideoFrameType::Delta };
};

class Vp8DecodeCompleteCallback final : public platform::DecodedImageCallback {
public:
    explicit Vp8DecodeCompleteCallback(platform::I420Frame* picture) : m_picture(picture) { }
    int Decoded(const platform::I420Frame& picture) override;
    bool takeReady();

private:
    platform::I420Frame* m_picture;
    bool m_ready { false };
};

}
