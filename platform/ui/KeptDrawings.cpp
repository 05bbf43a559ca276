#include "platform/ui/KeptDrawings.h"
#include "platform/ui/internal/Cairo.h"
#include "platform/ui/internal/ImagePixels.h"

#include "platform/foundation/Fnv1a.h"

#include <cairo.h>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace murrex::platform::ui {

namespace {

// A kept picture: a line with its scale, its caps (top, left, bottom,
// right, in points), its size in pixels and a check of the numbers and the
// pixels, then its pixels as cairo holds them (premultiplied ARGB, this
// machine's byte order, row after row), so that reading it back is a copy,
// straight from the file into the picture. A file damaged anywhere fails
// its check and is drawn again.
constexpr std::string_view kKeptMagic = "murrex-kept-drawing 4 ";
constexpr int kKeptSideMax = 4096;
// The longest line of numbers read.
constexpr size_t kKeptLineMax = 160;

// FNV-1a over the numbers' text, then over the pixels eight bytes at a time
// (a pixel row is always whole words of four): an eighth of the steps of a
// byte at a time, as a start reads a few hundred kilobytes of these. A
// product only carries a change upwards, so each step folds the high half
// back down: a change in a word's top bits reaches every later step.
uint64_t keptCheck(std::string_view numbers, const unsigned char* pixels, size_t size)
{
    constexpr uint64_t kPrime = 0x100000001b3ULL;
    uint64_t hash = Fnv1a().add(numbers).value();
    size_t at = 0;
    for (; at + 8 <= size; at += 8) {
        uint64_t word;
        std::memcpy(&word, pixels + at, 8);
        hash = (hash ^ word) * kPrime;
        hash ^= hash >> 32;
    }
    for (; at < size; ++at)
        hash = (hash ^ pixels[at]) * kPrime;
    return hash;
}

// What the line of a kept picture says.
struct KeptLine {
    double scale { 0 };
    EdgeInsets caps;
    int width { 0 }, height { 0 };
    uint64_t check { 0 };
    std::string numbers;
    // The bytes of the magic and the line with its end.
    size_t length { 0 };
    size_t pixelBytes() const { return size_t(width) * size_t(height) * 4; }
};

// The line at the start of BYTES, when it is one a kept picture has.
std::optional<KeptLine> readKeptLine(std::string_view bytes)
{
    if (!bytes.starts_with(kKeptMagic))
        return std::nullopt;
    bytes.remove_prefix(kKeptMagic.size());
    const size_t end = bytes.substr(0, kKeptLineMax + 1).find('\n');
    if (end == std::string_view::npos)
        return std::nullopt;
    const std::string line(bytes.substr(0, end));
    const size_t checkAt = line.rfind(' ');
    if (checkAt == std::string::npos)
        return std::nullopt;
    KeptLine kept;
    kept.numbers = line.substr(0, checkAt);
    kept.length = kKeptMagic.size() + end + 1;
    unsigned long long check = 0;
    int read = 0;
    // A screen's scale is a whole number of pixels a point.
    if (std::sscanf(line.c_str(), "%lf %lf %lf %lf %lf %d %d %llx%n", &kept.scale, &kept.caps.top, &kept.caps.left, &kept.caps.bottom,
            &kept.caps.right, &kept.width, &kept.height, &check, &read) != 8
        || size_t(read) != line.size() || !(kept.scale >= 1 && kept.scale <= 4 && kept.scale == std::floor(kept.scale)) || kept.width <= 0
        || kept.height <= 0 || kept.width > kKeptSideMax || kept.height > kKeptSideMax)
        return std::nullopt;
    kept.check = check;
    const double pointsWide = kept.width / kept.scale, pointsHigh = kept.height / kept.scale;
    for (double cap : { kept.caps.top, kept.caps.left, kept.caps.bottom, kept.caps.right })
        if (!(cap >= 0))
            return std::nullopt;
    if (!(kept.caps.left + kept.caps.right <= pointsWide && kept.caps.top + kept.caps.bottom <= pointsHigh))
        return std::nullopt;
    return kept;
}

// A surface for the line's picture whose pixels are one run of bytes (an
// ARGB32 row is its width's words, no padding), or null.
cairo_surface_t* keptSurface(const KeptLine& line)
{
    cairo_surface_t* s = newSurface(line.width, line.height);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS || cairo_image_surface_get_stride(s) != line.width * 4) {
        cairo_surface_destroy(s);
        return nullptr;
    }
    return s;
}

// The picture once its surface holds the line's pixels: null, and the
// surface gone, when they fail the check or are not premultiplied (no
// channel above its pixel's coverage: anything else is not a picture cairo
// drew).
Image keptPicture(const KeptLine& line, cairo_surface_t* s)
{
    const unsigned char* data = cairo_image_surface_get_data(s);
    const size_t size = line.pixelBytes();
    bool sound = keptCheck(line.numbers, data, size) == line.check;
    for (size_t at = 0; sound && at < size; at += 4) {
        uint32_t p;
        std::memcpy(&p, data + at, 4);
        const uint32_t a = p >> 24;
        sound = ((p >> 16) & 0xff) <= a && ((p >> 8) & 0xff) <= a && (p & 0xff) <= a;
    }
    if (!sound) {
        cairo_surface_destroy(s);
        return {};
    }
    cairo_surface_mark_dirty(s);
    Image picture = imageFromSurface(s, line.scale);
    return line.caps.isZero() ? picture : picture.stretchable(line.caps);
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
    std::snprintf(check, sizeof check, " %016llx\n",
        static_cast<unsigned long long>(keptCheck(numbers, reinterpret_cast<const unsigned char*>(pixels.data()), pixels.size())));
    return std::string(kKeptMagic) + numbers + check + pixels;
}

Image withTextFromDrawing(const Image& picture, std::function<Image()> draw)
{
    if (!picture || !draw || !picture.impl()->text.empty() || picture.impl()->textLater)
        return picture;
    auto impl = std::make_shared<Image::Impl>();
    for (auto* s : picture.impl()->pixels())
        impl->frames.push_back(cairo_surface_reference(s));
    impl->durations = picture.impl()->durations;
    impl->scale = picture.scale();
    impl->caps = picture.capInsets();
    impl->name = picture.name();
    impl->textLater = [draw = std::move(draw)] { return drawnTextOf(draw()); };
    return Image(std::move(impl));
}

Image keptDrawingFromData(std::string_view bytes)
{
    const std::optional<KeptLine> line = readKeptLine(bytes);
    if (!line || bytes.size() - line->length != line->pixelBytes())
        return {};
    cairo_surface_t* s = keptSurface(*line);
    if (!s)
        return {};
    std::memcpy(cairo_image_surface_get_data(s), bytes.data() + line->length, line->pixelBytes());
    return keptPicture(*line, s);
}

Image keptDrawingFromFile(const std::filesystem::path& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    // The line first, then the pixels straight into the picture's surface.
    auto readAll = [fd](unsigned char* into, size_t size, off_t at) {
        for (size_t got = 0; got < size;) {
            const ssize_t n = ::pread(fd, into + got, size - got, at + off_t(got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return got;
            got += size_t(n);
        }
        return size;
    };
    Image picture;
    struct stat info {};
    char head[kKeptMagic.size() + kKeptLineMax + 1];
    const size_t headBytes = readAll(reinterpret_cast<unsigned char*>(head), sizeof head, 0);
    const std::optional<KeptLine> line = readKeptLine(std::string_view(head, headBytes));
    if (line && ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && size_t(info.st_size) == line->length + line->pixelBytes()) {
        if (cairo_surface_t* s = keptSurface(*line)) {
            if (readAll(cairo_image_surface_get_data(s), line->pixelBytes(), off_t(line->length)) == line->pixelBytes())
                picture = keptPicture(*line, s);
            else
                cairo_surface_destroy(s);
        }
    }
    ::close(fd);
    return picture;
}

}
