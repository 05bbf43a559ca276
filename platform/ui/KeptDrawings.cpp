#include "platform/ui/KeptDrawings.h"
#include "platform/ui/internal/Cairo.h"

#include "platform/foundation/Fnv1a.h"

#include <cairo.h>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace murrex::platform::ui {

namespace {

// A kept picture: a line with its scale, its caps (top, left, bottom,
// right, in points), its size in pixels and a check of the numbers and the
// pixels, then its pixels as cairo holds them (premultiplied ARGB, this
// machine's byte order, row after row), so that reading it back is a copy.
// A file damaged anywhere fails its check and is drawn again.
constexpr std::string_view kKeptMagic = "murrex-kept-drawing 3 ";
constexpr int kKeptSideMax = 4096;

// FNV-1a over the numbers' text and the pixels.
uint64_t keptCheck(std::string_view numbers, std::string_view pixels)
{
    return Fnv1a().add(numbers).add(pixels).value();
}

}

std::optional<std::string> keptDrawingData(const Image& picture)
{
    if (!picture || picture.frameCount() != 1 || picture.isPlaceholder())
        return std::nullopt;
    cairo_surface_t* s = surfaceOf(picture);
    if (!s || cairo_image_surface_get_format(s) != CAIRO_FORMAT_ARGB32)
        return std::nullopt;
    cairo_surface_flush(s);
    const int width = cairo_image_surface_get_width(s), height = cairo_image_surface_get_height(s);
    if (width <= 0 || height <= 0 || width > kKeptSideMax || height > kKeptSideMax)
        return std::nullopt;
    const EdgeInsets caps = picture.capInsets();
    char numbers[200];
    std::snprintf(numbers, sizeof numbers, "%.17g %.17g %.17g %.17g %.17g %d %d", picture.scale(), caps.top, caps.left, caps.bottom, caps.right, width, height);
    std::string pixels;
    pixels.reserve(size_t(width) * size_t(height) * 4);
    const auto* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < height; ++y)
        pixels.append(reinterpret_cast<const char*>(data + size_t(y) * size_t(stride)), size_t(width) * 4);
    char check[24];
    std::snprintf(check, sizeof check, " %016llx\n", static_cast<unsigned long long>(keptCheck(numbers, pixels)));
    return std::string(kKeptMagic) + numbers + check + pixels;
}

Image keptDrawingFromData(std::string_view bytes)
{
    if (!bytes.starts_with(kKeptMagic))
        return {};
    bytes.remove_prefix(kKeptMagic.size());
    const size_t end = bytes.find('\n');
    if (end == std::string_view::npos || end > 160)
        return {};
    const std::string line(bytes.substr(0, end));
    const size_t checkAt = line.rfind(' ');
    if (checkAt == std::string::npos)
        return {};
    const std::string_view numbers = std::string_view(line).substr(0, checkAt);
    double scale = 0;
    EdgeInsets caps;
    int width = 0, height = 0;
    unsigned long long check = 0;
    int read = 0;
    // A screen's scale is a whole number of pixels a point.
    if (std::sscanf(line.c_str(), "%lf %lf %lf %lf %lf %d %d %llx%n", &scale, &caps.top, &caps.left, &caps.bottom, &caps.right, &width, &height, &check, &read) != 8
        || size_t(read) != line.size() || !(scale >= 1 && scale <= 4 && scale == std::floor(scale)) || width <= 0 || height <= 0
        || width > kKeptSideMax || height > kKeptSideMax)
        return {};
    const std::string_view pixels = bytes.substr(end + 1);
    if (pixels.size() != size_t(width) * size_t(height) * 4 || keptCheck(numbers, pixels) != check)
        return {};
    const double pointsWide = width / scale, pointsHigh = height / scale;
    for (double cap : { caps.top, caps.left, caps.bottom, caps.right })
        if (!(cap >= 0))
            return {};
    if (!(caps.left + caps.right <= pointsWide && caps.top + caps.bottom <= pointsHigh))
        return {};
    cairo_surface_t* s = newSurface(width, height);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return {};
    }
    auto* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    bool premultiplied = true;
    for (int y = 0; y < height && premultiplied; ++y) {
        auto* row = data + size_t(y) * size_t(stride);
        std::memcpy(row, pixels.data() + size_t(y) * size_t(width) * 4, size_t(width) * 4);
        // No channel above its pixel's coverage: anything else is not a
        // picture cairo drew.
        for (int x = 0; x < width; ++x) {
            uint32_t p;
            std::memcpy(&p, row + size_t(x) * 4, 4);
            const uint32_t a = p >> 24;
            if (((p >> 16) & 0xff) > a || ((p >> 8) & 0xff) > a || (p & 0xff) > a) {
                premultiplied = false;
                break;
            }
        }
    }
    if (!premultiplied) {
        cairo_surface_destroy(s);
        return {};
    }
    cairo_surface_mark_dirty(s);
    Image picture = imageFromSurface(s, scale);
    return caps.isZero() ? picture : picture.stretchable(caps);
}

}
