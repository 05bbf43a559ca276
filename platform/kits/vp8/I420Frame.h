// A planar YUV 4:2:0 picture: the Y plane at full size and the U and V
// planes at half size (rounded up), each with its own row stride, in one
// allocation that only grows when a larger picture comes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace murrex::platform {

class I420Frame {
public:
    enum Plane { kYPlane = 0, kUPlane = 1, kVPlane = 2 };

    // An empty (black-free, zeroed) picture; false for sizes or strides
    // that cannot hold the picture.
    bool CreateEmptyFrame(int width, int height, int strideY, int strideU, int strideV);
    // Copies three planes into a picture of that size.
    bool CreateFrame(const uint8_t* y, const uint8_t* u, const uint8_t* v, int width, int height, int strideY,
        int strideU, int strideV);

    uint8_t* buffer(Plane plane);
    const uint8_t* buffer(Plane plane) const;
    int stride(Plane plane) const { return m_stride[plane]; }
    int width() const { return m_width; }
    int height() const { return m_height; }
    bool isEmpty() const { return m_width == 0 || m_height == 0; }
    // Bytes of the three planes at their widths (no stride padding).
    size_t i420Size() const;

    void set_timestamp(uint32_t timestamp) { m_timestamp = timestamp; }
    uint32_t timestamp() const { return m_timestamp; }
    void set_render_time_ms(int64_t ms) { m_renderTimeMs = ms; }
    int64_t render_time_ms() const { return m_renderTimeMs; }

private:
    std::vector<uint8_t> m_data;
    size_t m_offset[3] {};
    int m_stride[3] {};
    int m_width { 0 };
    int m_height { 0 };
    uint32_t m_timestamp { 0 };
    int64_t m_renderTimeMs { 0 };
};

}
