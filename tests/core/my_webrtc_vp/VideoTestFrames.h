// Helpers of the video tests: generated camera frames, the portrait picture
// a codec object should show for them, and the picture distance in dB.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace murrex::test {

// A W x H BGRA camera frame (rows of W x 4 bytes) for frame `index`.
std::vector<uint8_t> cameraFrame(int width, int height, uint32_t index);

// The picture of `camera` after the 2:3 crop at (cropX, cropY) and the
// quarter turn clockwise: pictureWidth x pictureHeight, bytes as the
// renderer's buffer holds them (the camera's B, G, R, A order).
std::vector<uint8_t> expectedPicture(const std::vector<uint8_t>& camera, int cameraWidth, int cropX, int cropY,
    int pictureWidth, int pictureHeight);

// Peak signal-to-noise ratio over the first three bytes of every 4-byte
// pixel; 99 for identical pictures.
double psnr(const uint8_t* a, const uint8_t* b, size_t pixels);

}
