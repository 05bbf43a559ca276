// Every pixel of a picture, row by row, to compare two pictures whole.
#pragma once

#include "platform/ui/Image.h"

#include <cstdint>
#include <vector>

namespace murrex::test {

inline std::vector<uint32_t> pixelsOf(const platform::ui::Image& picture)
{
    std::vector<uint32_t> out;
    for (int y = 0; y < picture.pixelHeight(); ++y)
        for (int x = 0; x < picture.pixelWidth(); ++x)
            out.push_back(picture.pixel(x, y));
    return out;
}

}
