// Pictures decoded when first drawn or on a worker: the size read from the
// header at once, the pixels (and the scaled copies views asked for) made
// once, from any thread, and a broken picture given its stand-in's pixels
// on the main thread.
#include "platform/ui/Image.h"
#include "platform/ui/internal/Cairo.h"
#include "platform/ui/internal/ImageCodecs.h"
#include "platform/ui/internal/ImagePixels.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/File.h"
#include "platform/foundation/RunLoop.h"

#include <algorithm>
#include <cairo.h>
#include <cmath>
#include <mutex>

namespace murrex::platform::ui {

void ImagePixels::willBeDrawnAt(int width, int height) const
{
    if (!pending || decoded.load() || width <= 0 || height <= 0 || long(width) * height > 4096L * 4096L)
        return;
    std::lock_guard lock(drawnSizesMutex);
    // A view or two at most: the picture in its bubble, a cell's thumbnail.
    constexpr size_t kSizes = 4;
    if (drawnSizes.size() < kSizes && std::ranges::find(drawnSizes, std::pair { width, height }) == drawnSizes.end())
        drawnSizes.emplace_back(width, height);
}

void ImagePixels::decode() const
{
    if (!pending)
        return;
    std::call_once(decodeOnce, [this] {
        cairo_surface_t* s = pending();
        // Pixels that do not match their header (or none) give way to a
        // clear picture of the size already laid out; the stand-in is drawn
        // into it later, on the main thread (see pixels()).
        if (s && (cairo_image_surface_get_width(s) != pendingWidth || cairo_image_surface_get_height(s) != pendingHeight)) {
            cairo_surface_destroy(s);
            s = nullptr;
        }
        if (!s) {
            s = newSurface(pendingWidth, pendingHeight);
            broken = true;
        }
        frames.push_back(s);
        // The scaled copies the views asked for, made before anyone else
        // may draw the pixels: nothing else touches them until decoded is
        // set. A broken picture gets its stand-in later, on the main thread.
        if (!broken) {
            std::vector<std::pair<int, int>> sizes;
            {
                std::lock_guard lock(drawnSizesMutex);
                sizes.swap(drawnSizes);
            }
            for (auto [width, height] : sizes)
                if (width != pendingWidth || height != pendingHeight)
                    scaledPart(s, Rect(0, 0, pendingWidth, pendingHeight), width, height);
        }
        decoded.store(true);
    });
}

const std::vector<cairo_surface_t*>& ImagePixels::pixels() const
{
    decode();
    // A broken picture takes the stand-in's pixels, stretched to the size
    // laid out. Only the main thread draws the stand-in: it is a picture
    // the screen shares (a named fallback), and drawing it keeps scaled
    // copies with it that nothing else locks.
    if (broken && standIn && !standInDrawn && isMainThread()) {
        standInDrawn = true;
        cairo_t* cr = cairo_create(frames[0]);
        paintImage(cr, Image(standIn), Rect(0, 0, pendingWidth, pendingHeight));
        cairo_destroy(cr);
        cairo_surface_flush(frames[0]);
    }
    return frames;
}

void ImagePixels::decodeOnWorker(std::shared_ptr<const ImagePixels> self) const
{
    if (!pending || decoded.load() || decodeStarted.exchange(true))
        return;
    DispatchQueue::global().async([impl = std::move(self)] {
        // Decodes only: a broken picture's stand-in is drawn on the main
        // thread, when the picture is drawn.
        impl->decode();
        // Both flags are sequentially consistent: either this sees the
        // screen waiting, or the screen sees the pixels ready.
        if (impl->awaited.load())
            runOnMain([] { picturesDecoded(); });
    });
}

void Image::decodeInBackground() const
{
    if (m_impl)
        m_impl->decodeOnWorker(m_impl);
}

void Image::willBeDrawnAt(Size points, double scale) const
{
    if (m_impl)
        m_impl->willBeDrawnAt(int(std::lround(points.width * scale)), int(std::lround(points.height * scale)));
}

Image Image::fromFileWhenDrawn(const std::filesystem::path& path, Image standIn)
{
    auto bytes = readFile(path);
    if (!bytes)
        return {};
    return fromDataWhenDrawn(std::move(*bytes), scaleFromName(path.filename().string()), std::move(standIn));
}

Image Image::fromDataWhenDrawn(std::string bytes, double scale, Image standIn)
{
    // A large picture is decoded now: a broken one is then simply null,
    // rather than a clear surface of whatever size its header claims.
    constexpr long kLargestDeferred = 2048L * 2048L;
    auto size = headerSize(bytes);
    if (!size || long(size->first) * size->second > kLargestDeferred)
        return fromData(bytes, scale);
    auto impl = std::make_shared<Image::Impl>();
    impl->pendingWidth = size->first;
    impl->pendingHeight = size->second;
    impl->durations.push_back(0);
    impl->scale = scale > 0 ? scale : 1;
    impl->standIn = standIn.m_impl;
    const bool png = bytes[0] == '\x89';
    impl->pending = [png, data = std::make_shared<std::string>(std::move(bytes))]() -> cairo_surface_t* {
        cairo_surface_t* s = png ? decodePng(*data) : decodeJpeg(*data);
        data->clear();
        data->shrink_to_fit();
        return s;
    };
    return Image(std::move(impl));
}

}
