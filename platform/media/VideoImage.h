// A finished picture for the screen: 32-bit pixels with bytes B, G, R, X
// (the order of a little-endian 32-bit "xRGB" bitmap, which 2D renderers
// such as cairo draw directly), rows of bytesPerRow.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace murrex::platform {

struct VideoImage {
    int width = 0;
    int height = 0;
    size_t bytesPerRow = 0;
    std::vector<uint8_t> pixels;

    // Copies a picture of that size from bytes in B, G, R, X order.
    static VideoImage fromBgrx(const uint8_t* bytes, int width, int height, size_t bytesPerRow);
};

}
