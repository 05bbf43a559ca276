// Planar picture storage.
#include "platform/kits/vp8/I420Frame.h"

#include <cstring>

namespace murrex::platform {

// Lays out the Y, U and V planes one after another in a single zeroed buffer and copies pictures
// into it. Sizes and strides are checked before any member changes, so a refused call keeps the
// old picture. Chroma sizes round up: 5x3 with strides 5, 3 and 3 needs 15 + 6 + 6 = 27 bytes,
// with planes at 0, 15 and 21.
bool I420Frame::CreateEmptyFrame(int width, int height, int strideY, int strideU, int strideV)
{
    const int halfW = (width + 1) / 2;
    const int halfH = (height + 1) / 2;
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384 || strideY < width || strideU < halfW
        || strideV < halfW)
        return false;
    const size_t ySize = size_t(strideY) * size_t(height);
    const size_t uSize = size_t(strideU) * size_t(halfH);
    const size_t vSize = size_t(strideV) * size_t(halfH);
    m_data.assign(ySize + uSize + vSize, 0);
    m_offset[kYPlane] = 0;
    m_offset[kUPlane] = ySize;
    m_offset[kVPlane] = ySize + uSize;
    m_stride[kYPlane] = strideY;
    m_stride[kUPlane] = strideU;
    m_stride[kVPlane] = strideV;
    m_width = width;
    m_height = height;
    return true;
}

bool I420Frame::CreateFrame(const uint8_t* y, const uint8_t* u, const uint8_t* v, int width, int height, int strideY,
    int strideU, int strideV)
{
    if (!y || !u || !v)
        return false;
    // Same size and strides mean the existing layout fits, so a steady stream is copied without
    // clearing the buffer first.
    if (m_width != width || m_height != height || m_stride[0] != strideY || m_stride[1] != strideU
        || m_stride[2] != strideV) {
        if (!CreateEmptyFrame(width, height, strideY, strideU, strideV))
            return false;
    }
    const int halfH = (height + 1) / 2;
    // Whole rows are copied, padding included, so each source must be readable for stride times
    // rows bytes.
    std::memcpy(buffer(kYPlane), y, size_t(strideY) * size_t(height));
    std::memcpy(buffer(kUPlane), u, size_t(strideU) * size_t(halfH));
    std::memcpy(buffer(kVPlane), v, size_t(strideV) * size_t(halfH));
    return true;
}

uint8_t* I420Frame::buffer(Plane plane) { return m_data.empty() ? nullptr : m_data.data() + m_offset[plane]; }

const uint8_t* I420Frame::buffer(Plane plane) const
{
    return m_data.empty() ? nullptr : m_data.data() + m_offset[plane];
}

// Strides are left out, so this can be less than the buffer holds.
size_t I420Frame::i420Size() const
{
    const size_t halfW = size_t(m_width + 1) / 2;
    const size_t halfH = size_t(m_height + 1) / 2;
    return size_t(m_width) * size_t(m_height) + 2 * halfW * halfH;
}

}
