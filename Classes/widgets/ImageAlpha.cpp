// Multiplies every pixel's alpha; the size and scale stay those of the image.
#include "Classes/widgets/ImageAlpha.h"

#include <algorithm>
#include <cmath>

namespace murrex {

using platform::ui::Image;

Image imageByApplyingAlpha(const Image& image, double alpha)
{
    if (image.isNull())
        return image;
    const double a = std::clamp(alpha, 0.0, 1.0);
    std::vector<uint32_t> pixels = image.pixels();
    for (uint32_t& p : pixels) {
        const auto old = double(p >> 24);
        const auto scaled = static_cast<uint32_t>(std::lround(old * a));
        p = (scaled << 24) | (p & 0x00FFFFFFu);
    }
    return Image::fromPixels(image.pixelWidth(), image.pixelHeight(), pixels, image.scale());
}

}
