// H.264 for video calls: libavcodec's libx264 encoder in a live-call set-up
// (constant bit rate, "ultrafast"/"superfast"/"veryfast" preset, tune
// "zerolatency", a key frame every 15 pictures) and libavcodec's H.264
// decoder, whose pictures libswscale turns into RGBA. One object per codec
// object; nothing is shared between calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace murrex::core {

class H264Codec {
public:
    H264Codec();
    ~H264Codec();
    H264Codec(const H264Codec&) = delete;
    H264Codec& operator=(const H264Codec&) = delete;

    // Picture size, frame rate, bit rate in bit/s, speed choice (0
    // "ultrafast", 1 "superfast", other "veryfast"). 0 or -1; a failure
    // leaves nothing open.
    int open(int width, int height, int frameRate, int bitRate, int speed);
    void close();
    bool isOpen() const;

    // Encodes one planar 4:2:0 picture (planes with the given strides).
    // On entry `length` is the capacity of `out`; on success it holds the
    // encoded size (0 when the encoder gave nothing yet). The frame number
    // is 0 for a key frame and counts 1, 2, ... after it. 0 or -1; a packet
    // larger than the capacity is refused and never written.
    int encode(int64_t frameCount, const uint8_t* y, int strideY, const uint8_t* u, int strideU, const uint8_t* v,
        int strideV, uint8_t* out, size_t& length, int& width, int& height, int& frameNumber);

    // Decodes one whole encoded picture into RGBA (bytes R, G, B, A) with
    // nearest-point scaling. On entry `capacity` is the size of `out`; a
    // picture whose RGBA size exceeds it is refused (capacity, width and
    // height become 0). 0 or -1.
    int decode(const uint8_t* frame, size_t length, uint8_t* out, size_t& capacity, int& width, int& height);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}
