// Picture copies.
#include "platform/media/VideoImage.h"

#include <cstring>

namespace murrex::platform {

VideoImage VideoImage::fromBgrx(const uint8_t* bytes, int width, int height, size_t bytesPerRow)
{
    VideoImage image;
    // Leaves the image empty, with both sizes 0, so callers can tell a refused picture by its
    // size.
    if (!bytes || width <= 0 || height <= 0 || bytesPerRow < size_t(width) * 4)
        return image;
    image.width = width;
    image.height = height;
    image.bytesPerRow = size_t(width) * 4;
    image.pixels.resize(image.bytesPerRow * size_t(height));
    // Source rows may carry padding that the copy drops: at width 3 and a 16-byte source row, 12
    // bytes are copied and 4 skipped.
    for (int y = 0; y < height; ++y)
        std::memcpy(&image.pixels[size_t(y) * image.bytesPerRow], bytes + size_t(y) * bytesPerRow, image.bytesPerRow);
    return image;
}

}
