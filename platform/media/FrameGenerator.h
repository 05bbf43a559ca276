// Generated camera pictures: eight colour bars over a soft diagonal
// gradient, the whole picture drifting a little each frame, plus a small
// block whose place counts the frames. Smooth enough that a video codec
// reproduces it well, moving enough that every frame differs. Each camera
// position has its own pattern, so a switch of cameras shows.
#pragma once

#include <cstdint>

namespace murrex::platform {

enum class FramePattern { Bars, Rings };

// Writes a width x height picture of 32-bit pixels (bytes B, G, R, A; rows
// of `bytesPerRow`) for frame number `index`.
void generateCameraFrame(uint8_t* bgra, int width, int height, int bytesPerRow, uint32_t index,
    FramePattern pattern = FramePattern::Bars);

// The colours of the eight bars, as B, G, R.
struct BarColour {
    uint8_t b, g, r;
};
BarColour cameraBarColour(int bar);

}
