// Reading an animated GIF the way the chat's GIF view does: walk the GIF89a
// blocks, cut every image into a standalone one-frame GIF (decoded by
// giflib through the platform's image decoder), then compose the frames
// into full pictures by their disposal methods.
//
// A file that ends early keeps the frames read so far; an image without its
// own graphic control extension replaces the previous frame's image.
#pragma once

#include "platform/ui/Geometry.h"
#include "platform/ui/Image.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace murrex {

struct AnimatedGifFrame {
    std::string data;   // a one-frame GIF89a file
    std::string header; // the graphic control extension, 8 bytes
    double delay { 0 }; // hundredths of a second
    int32_t disposalMethod { 0 };
    // Left, top, width, height in pixels (top-left origin).
    int32_t left { 0 }, top { 0 }, width { 0 }, height { 0 };
};

struct ComposedGif {
    std::vector<platform::ui::Image> pictures; // one per readable frame
    double totalDelay { 0 };                   // hundredths, zero delays counted as 10
};

class AnimatedGif {
public:
    static bool isGifImage(std::string_view data);
    // The frame records of a file, in file order (empty for a GIF without
    // graphic control extensions).
    static std::vector<AnimatedGifFrame> decodeGIF(std::string_view data);
    // Composes frame records into full pictures. A record whose data the
    // decoder cannot read is skipped.
    static ComposedGif compose(std::vector<AnimatedGifFrame>& frames);

    // Pictures are kept at most this large a side; bigger files are shown
    // still rather than composed.
    static constexpr int kMaxSide = 2048;
};

}
