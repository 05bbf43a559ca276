// Generated camera pictures.
#include "platform/media/FrameGenerator.h"

#include <algorithm>
#include <cmath>

namespace murrex::platform {

namespace {
// Each entry is in B, G, R order, so yellow has its low value first.
constexpr BarColour kBars[8] = {
    { 235, 235, 235 }, // white
    { 16, 235, 235 },  // yellow
    { 235, 235, 16 },  // cyan
    { 16, 235, 16 },   // green
    { 235, 16, 235 },  // magenta
    { 16, 16, 235 },   // red
    { 235, 16, 16 },   // blue
    { 16, 16, 16 },    // black
};
}

BarColour cameraBarColour(int bar) { return kBars[std::clamp(bar, 0, 7)]; }

void generateCameraFrame(uint8_t* bgra, int width, int height, int bytesPerRow, uint32_t index, FramePattern pattern)
{
    // A row shorter than width * 4 bytes would let pixels spill into the next row, so such a call
    // writes nothing.
    if (!bgra || width <= 0 || height <= 0 || bytesPerRow < width * 4)
        return;
    const int drift = int(index % 64);
    // At width 640 the block moves 8 pixels a frame and wraps at 632: frame 78 puts it at 624,
    // frame 79 back at 0. The max keeps the divisor above zero for very narrow pictures.
    const int markerX = int((index * 8) % uint32_t(std::max(8, width - 8)));
    for (int y = 0; y < height; ++y) {
        uint8_t* row = bgra + size_t(y) * size_t(bytesPerRow);
        for (int x = 0; x < width; ++x) {
            uint8_t* p = row + size_t(x) * 4;
            int b, g, r;
            if (pattern == FramePattern::Bars) {
                const BarColour c = kBars[std::min(7, x * 8 / width)];
                // A gentle gradient that drifts with the frame index.
                const int shade = ((x + y + drift) % 128) / 8 - 8;
                // The shade runs from -8 to 7, so channels stay between 8 and 242 and the clamp
                // below cuts nothing.
                b = c.b + shade;
                g = c.g + shade;
                r = c.r + shade;
            } else {
                const double dx = x - width / 2.0, dy = y - height / 2.0;
                const double d = std::sqrt(dx * dx + dy * dy) + drift;
                // The wave stays between 28 and 228, so its complement in green fits a byte as
                // well.
                const int v = int(128 + 100 * std::sin(d / 6.0));
                b = v;
                g = 255 - v;
                r = 128;
            }
            if (y < 8 && x >= markerX && x < markerX + 8)
                b = g = r = 255;
            p[0] = uint8_t(std::clamp(b, 0, 255));
            p[1] = uint8_t(std::clamp(g, 0, 255));
            p[2] = uint8_t(std::clamp(r, 0, 255));
            p[3] = 255;
        }
    }
}

}
