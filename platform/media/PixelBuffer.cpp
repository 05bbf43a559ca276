// Camera picture storage.
#include "platform/media/PixelBuffer.h"

namespace murrex::platform {

// Negative sizes become 0, giving an empty buffer; the pixels start as zero bytes.
PixelBuffer::PixelBuffer(int width, int height)
    : m_width(width > 0 ? width : 0)
    , m_height(height > 0 ? height : 0)
    , m_pixels(size_t(m_width) * size_t(m_height) * 4, 0)
{
}

}
