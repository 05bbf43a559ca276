// Compares two screenshots of the driver scripts pixel by pixel, leaving out
// the rectangles given (in points: the status bar's clock, a moving part),
// and says where they differ. A script's runner calls it after two runs
// that must show the same screen.
// Usage: murrex-pngdiff A.png B.png [--diff OUT.png] [X,Y,W,H]...
// Exits 0 when the pictures are the same outside the rectangles, 1 when
// they differ (naming how many pixels and the rectangle around them, in
// points), 2 when a picture cannot be read or the arguments are wrong.
#include "platform/ui/Image.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

using murrex::platform::ui::Image;

namespace {

struct Box {
    double x, y, w, h;
};

bool parseBox(const std::string& text, Box& box)
{
    return std::sscanf(text.c_str(), "%lf,%lf,%lf,%lf", &box.x, &box.y, &box.w, &box.h) == 4 && box.w >= 0 && box.h >= 0;
}

}

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: murrex-pngdiff A.png B.png [--diff OUT.png] [X,Y,W,H]...\n");
        return 2;
    }
    std::string diffFile;
    std::vector<Box> masks;
    for (int i = 3; i < argc; ++i) {
        std::string arg = argv[i];
        Box box {};
        if (arg == "--diff" && i + 1 < argc) {
            diffFile = argv[++i];
        } else if (parseBox(arg, box)) {
            masks.push_back(box);
        } else {
            std::fprintf(stderr, "murrex-pngdiff: not a rectangle X,Y,W,H: %s\n", arg.c_str());
            return 2;
        }
    }
    Image a = Image::fromFile(argv[1]);
    Image b = Image::fromFile(argv[2]);
    if (a.isNull() || b.isNull()) {
        std::fprintf(stderr, "murrex-pngdiff: cannot read %s\n", a.isNull() ? argv[1] : argv[2]);
        return 2;
    }
    if (a.pixelWidth() != b.pixelWidth() || a.pixelHeight() != b.pixelHeight()) {
        std::printf("sizes differ: %dx%d and %dx%d\n", a.pixelWidth(), a.pixelHeight(), b.pixelWidth(), b.pixelHeight());
        return 1;
    }
    // Screenshots are 320 points wide whatever their scale.
    const double scale = a.pixelWidth() / 320.0;
    auto masked = [&](int x, int y) {
        const double px = x / scale, py = y / scale;
        return std::any_of(masks.begin(), masks.end(),
            [&](const Box& m) { return px >= m.x && px < m.x + m.w && py >= m.y && py < m.y + m.h; });
    };
    std::vector<uint32_t> pa = a.pixels(), pb = b.pixels();
    const int width = a.pixelWidth(), height = a.pixelHeight();
    long count = 0;
    int minX = width, minY = height, maxX = -1, maxY = -1;
    std::vector<uint32_t> marked = pa;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const size_t i = size_t(y) * size_t(width) + size_t(x);
            if (pa[i] == pb[i] || masked(x, y))
                continue;
            ++count;
            minX = std::min(minX, x), minY = std::min(minY, y), maxX = std::max(maxX, x), maxY = std::max(maxY, y);
            marked[i] = 0xffff00ff;
        }
    if (count == 0)
        return 0;
    std::printf("%ld pixels differ within %.0f,%.0f,%.0f,%.0f (points)\n", count, minX / scale, minY / scale,
        (maxX - minX + 1) / scale, (maxY - minY + 1) / scale);
    if (!diffFile.empty() && !Image::fromPixels(width, height, marked, a.scale()).writePNG(diffFile))
        std::fprintf(stderr, "murrex-pngdiff: cannot write %s\n", diffFile.c_str());
    return 1;
}
