// Small generated pictures for the demo accounts' albums: a PNG of a
// diagonal blend between two colours (stored, uncompressed deflate).
#pragma once

#include <cstdint>
#include <string>

namespace murrex::testing {

std::string blendPng(int width, int height, uint32_t fromRgb, uint32_t toRgb);

}
