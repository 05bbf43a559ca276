// Video test helpers.
#include "tests/core/my_webrtc_vp/VideoTestFrames.h"

#include "platform/media/FrameGenerator.h"

#include <cmath>

namespace murrex::test {

std::vector<uint8_t> cameraFrame(int width, int height, uint32_t index)
{
    std::vector<uint8_t> frame(size_t(width) * size_t(height) * 4);
    platform::generateCameraFrame(frame.data(), width, height, width * 4, index);
    return frame;
}

std::vector<uint8_t> expectedPicture(const std::vector<uint8_t>& camera, int cameraWidth, int cropX, int cropY,
    int pictureWidth, int pictureHeight)
{
    std::vector<uint8_t> out(size_t(pictureWidth) * size_t(pictureHeight) * 4);
    for (int dy = 0; dy < pictureHeight; ++dy) {
        for (int dx = 0; dx < pictureWidth; ++dx) {
            // A quarter turn clockwise swaps the axes, so the crop is pictureHeight columns wide
            // and pictureWidth rows high. For a 4 x 6 picture, output (0, 0) reads camera column
            // cropX, row cropY + 3, and output (3, 0) reads row cropY.
            const int sx = cropX + dy;
            const int sy = cropY + pictureWidth - 1 - dx;
            const uint8_t* s = &camera[(size_t(sy) * size_t(cameraWidth) + size_t(sx)) * 4];
            uint8_t* d = &out[(size_t(dy) * size_t(pictureWidth) + size_t(dx)) * 4];
            d[0] = s[0];
            d[1] = s[1];
            d[2] = s[2];
            d[3] = 255;
        }
    }
    return out;
}

double psnr(const uint8_t* a, const uint8_t* b, size_t pixels)
{
    double sum = 0;
    for (size_t i = 0; i < pixels; ++i)
        for (size_t c = 0; c < 3; ++c) {
            const double d = double(a[i * 4 + c]) - double(b[i * 4 + c]);
            sum += d * d;
        }
    // Identical pictures would divide by zero below. Zero pixels also leave here with 99.
    // Otherwise, a difference of 1 in every compared byte gives mse 1 and about 48.1 dB.
    if (sum == 0)
        return 99;
    const double mse = sum / double(pixels * 3);
    return 10 * std::log10(255.0 * 255.0 / mse);
}

}
