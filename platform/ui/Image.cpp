// Decoding, encoding and transforming pictures. cairo holds the pixels;
// libjpeg and giflib decode what cairo cannot; cairo writes PNG.
#include "platform/ui/Image.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/internal/Cairo.h"
#include "platform/ui/internal/ImagePixels.h"
#include "platform/ui/internal/TextEngine.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/File.h"
#include "platform/foundation/Fnv1a.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/SharedLibrary.h"

#include <algorithm>
#include <cairo.h>
#include <cmath>
#include <csetjmp>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <gif_lib.h>
#include <jpeglib.h>
#include <librsvg/rsvg.h>
#include <map>
#include <mutex>
#include <optional>

namespace murrex::platform::ui {

ImagePixels::~ImagePixels()
{
    for (auto* s : frames)
        cairo_surface_destroy(s);
}

cairo_surface_t* newSurface(int width, int height)
{
    return cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(width, 1), std::max(height, 1));
}

namespace {
// Set on a surface whose every pixel is opaque from decoding on (a JPEG, a
// PNG without alpha, a scaled copy of such a surface).
const cairo_user_data_key_t kOpaqueKey {};
}

void markOpaque(cairo_surface_t* surface)
{
    if (surface && cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS)
        cairo_surface_set_user_data(surface, &kOpaqueKey, surface, nullptr);
}

bool isOpaque(cairo_surface_t* surface)
{
    return surface && cairo_surface_get_user_data(surface, &kOpaqueKey) != nullptr;
}

Image imageFromSurface(cairo_surface_t* surface, double scale)
{
    if (!surface)
        return {};
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return {};
    }
    auto impl = std::make_shared<Image::Impl>();
    impl->frames.push_back(surface);
    impl->durations.push_back(0);
    impl->scale = scale > 0 ? scale : 1;
    return Image(std::move(impl));
}

cairo_surface_t* surfaceOf(const Image& image, size_t frame)
{
    auto* impl = image.impl();
    if (!impl)
        return nullptr;
    const auto& frames = impl->pixels();
    if (frames.empty())
        return nullptr;
    return frames[std::min(frame, frames.size() - 1)];
}

namespace {

std::filesystem::path& resourceDir()
{
    static std::filesystem::path dir;
    return dir;
}

std::mutex& namedMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::map<std::pair<std::string, std::string>, Image>& namedCache()
{
    static std::map<std::pair<std::string, std::string>, Image> cache;
    return cache;
}

// The large named pictures, held only while a view holds them.
std::map<std::pair<std::string, std::string>, std::weak_ptr<const Image::Impl>>& namedLargeCache()
{
    static std::map<std::pair<std::string, std::string>, std::weak_ptr<const Image::Impl>> cache;
    return cache;
}

Image::NamedFallback& namedFallback()
{
    static Image::NamedFallback fallback;
    return fallback;
}

// A copy of impl's bookkeeping with new frames.
std::shared_ptr<Image::Impl> derive(const Image::Impl& from)
{
    auto impl = std::make_shared<Image::Impl>();
    impl->durations = from.durations;
    impl->scale = from.scale;
    impl->caps = from.caps;
    impl->placeholder = from.placeholder;
    impl->name = from.name;
    return impl;
}

// Applies fn to every frame, giving a new surface for each.
template<typename Fn>
Image mapFrames(const Image& image, Fn fn)
{
    auto* impl = image.impl();
    if (!impl)
        return {};
    auto out = derive(*impl);
    for (auto* s : impl->pixels())
        out->frames.push_back(fn(s));
    return Image(std::move(out));
}

// ---- PNG

struct ReadCursor {
    std::string_view data;
    size_t pos { 0 };
};

cairo_status_t readPng(void* closure, unsigned char* out, unsigned int length)
{
    auto* c = static_cast<ReadCursor*>(closure);
    if (c->data.size() - c->pos < length)
        return CAIRO_STATUS_READ_ERROR;
    std::memcpy(out, c->data.data() + c->pos, length);
    c->pos += length;
    return CAIRO_STATUS_SUCCESS;
}

cairo_surface_t* decodePng(std::string_view bytes)
{
    ReadCursor cursor { bytes };
    cairo_surface_t* s = cairo_image_surface_create_from_png_stream(readPng, &cursor);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return nullptr;
    }
    // Normalise to ARGB32 so pixel access sees one format.
    if (cairo_image_surface_get_format(s) != CAIRO_FORMAT_ARGB32) {
        const bool opaque = cairo_image_surface_get_format(s) == CAIRO_FORMAT_RGB24;
        cairo_surface_t* c = newSurface(cairo_image_surface_get_width(s), cairo_image_surface_get_height(s));
        cairo_t* cr = cairo_create(c);
        cairo_set_source_surface(cr, s, 0, 0);
        cairo_paint(cr);
        cairo_destroy(cr);
        cairo_surface_destroy(s);
        s = c;
        if (opaque)
            markOpaque(s);
    }
    return s;
}

// ---- JPEG

struct JpegError {
    jpeg_error_mgr mgr;
    jmp_buf jump;
};

void jpegFail(j_common_ptr info)
{
    longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}

void jpegQuiet(j_common_ptr, int) { }

cairo_surface_t* decodeJpeg(std::string_view bytes)
{
    jpeg_decompress_struct info;
    JpegError err;
    cairo_surface_t* volatile surface = nullptr;
    info.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = jpegFail;
    err.mgr.emit_message = jpegQuiet;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&info);
        if (surface)
            cairo_surface_destroy(surface);
        return nullptr;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    if (info.output_width > 16384 || info.output_height > 16384) {
        jpeg_destroy_decompress(&info);
        return nullptr;
    }
    surface = newSurface(info.output_width, info.output_height);
    unsigned char* base = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    // The row comes from the decoder's own pool: a corrupt picture leaves
    // through longjmp, which would skip a C++ destructor.
    JSAMPARRAY rows = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE, info.output_width * 3, 1);
    const unsigned char* row = rows[0];
    while (info.output_scanline < info.output_height) {
        int y = info.output_scanline;
        jpeg_read_scanlines(&info, rows, 1);
        auto* dst = reinterpret_cast<uint32_t*>(base + y * stride);
        for (unsigned x = 0; x < info.output_width; ++x)
            dst[x] = 0xFF000000u | (uint32_t(row[x * 3]) << 16) | (uint32_t(row[x * 3 + 1]) << 8) | row[x * 3 + 2];
    }
    jpeg_finish_decompress(&info);
    markOpaque(surface);
    jpeg_destroy_decompress(&info);
    cairo_surface_mark_dirty(surface);
    return surface;
}

// ---- GIF

int readGif(GifFileType* gif, GifByteType* out, int length)
{
    auto* c = static_cast<ReadCursor*>(gif->UserData);
    size_t n = std::min<size_t>(size_t(std::max(length, 0)), c->data.size() - c->pos);
    std::memcpy(out, c->data.data() + c->pos, n);
    c->pos += n;
    return int(n);
}

// giflib decodes every frame whole before we clip it to the screen, and
// every frame becomes a picture of the whole screen, so a tiny file naming a
// huge frame, or many tiny frames on a huge screen, costs seconds and
// gigabytes. Walk the blocks first and refuse what is past the size budget;
// anything malformed is left for giflib to judge.
bool gifFramesWithinBudget(std::string_view b)
{
    constexpr uint64_t maxSide = 8192, maxPixels = 64ull << 20;
    auto at = [&](size_t i) { return uint8_t(b[i]); };
    if (b.size() < 13)
        return true;
    const uint64_t screen = (at(6) | uint64_t(at(7)) << 8) * (at(8) | uint64_t(at(9)) << 8);
    uint64_t composed = 0;
    size_t p = 13;
    if (at(10) & 0x80)
        p += 3u << ((at(10) & 7) + 1);
    auto skipSubBlocks = [&] {
        while (p < b.size()) {
            uint8_t n = at(p++);
            if (n == 0)
                return true;
            p += n;
        }
        return false;
    };
    uint64_t pixels = 0;
    while (p < b.size()) {
        uint8_t tag = at(p++);
        if (tag == 0x21) {
            ++p; // label
            if (!skipSubBlocks())
                return true;
            continue;
        }
        if (tag != 0x2C || p + 9 > b.size())
            return true;
        uint64_t w = at(p + 4) | uint64_t(at(p + 5)) << 8;
        uint64_t h = at(p + 6) | uint64_t(at(p + 7)) << 8;
        uint8_t packed = at(p + 8);
        p += 9;
        pixels += w * h;
        composed += screen;
        if (w > maxSide || h > maxSide || pixels > maxPixels || composed > maxPixels)
            return false;
        if (packed & 0x80)
            p += 3u << ((packed & 7) + 1);
        ++p; // LZW minimum code size
        if (!skipSubBlocks())
            return true;
    }
    return true;
}

std::shared_ptr<Image::Impl> decodeGif(std::string_view bytes)
{
    if (!gifFramesWithinBudget(bytes))
        return nullptr;
    ReadCursor cursor { bytes };
    int error = 0;
    GifFileType* gif = DGifOpen(&cursor, readGif, &error);
    if (!gif)
        return nullptr;
    if (DGifSlurp(gif) != GIF_OK || gif->ImageCount < 1 || gif->SWidth <= 0 || gif->SHeight <= 0
        || gif->SWidth > 8192 || gif->SHeight > 8192) {
        DGifCloseFile(gif, &error);
        return nullptr;
    }
    int w = gif->SWidth, h = gif->SHeight;
    std::vector<uint32_t> canvas(size_t(w) * h, 0);
    auto impl = std::make_shared<Image::Impl>();
    for (int i = 0; i < gif->ImageCount; ++i) {
        SavedImage& frame = gif->SavedImages[i];
        GraphicsControlBlock gcb {};
        gcb.TransparentColor = NO_TRANSPARENT_COLOR;
        DGifSavedExtensionToGCB(gif, i, &gcb);
        ColorMapObject* map = frame.ImageDesc.ColorMap ? frame.ImageDesc.ColorMap : gif->SColorMap;
        std::vector<uint32_t> before;
        if (gcb.DisposalMode == DISPOSE_PREVIOUS)
            before = canvas;
        const GifImageDesc& d = frame.ImageDesc;
        for (int y = 0; y < d.Height && map; ++y) {
            for (int x = 0; x < d.Width; ++x) {
                int cx = d.Left + x, cy = d.Top + y;
                if (cx < 0 || cy < 0 || cx >= w || cy >= h)
                    continue;
                int index = frame.RasterBits[size_t(y) * d.Width + x];
                if (index == gcb.TransparentColor || index >= map->ColorCount)
                    continue;
                GifColorType c = map->Colors[index];
                canvas[size_t(cy) * w + cx] = 0xFF000000u | (uint32_t(c.Red) << 16) | (uint32_t(c.Green) << 8) | c.Blue;
            }
        }
        cairo_surface_t* s = newSurface(w, h);
        unsigned char* base = cairo_image_surface_get_data(s);
        int stride = cairo_image_surface_get_stride(s);
        for (int y = 0; y < h; ++y)
            std::memcpy(base + y * stride, canvas.data() + size_t(y) * w, size_t(w) * 4);
        cairo_surface_mark_dirty(s);
        impl->frames.push_back(s);
        impl->durations.push_back(gcb.DelayTime > 1 ? gcb.DelayTime / 100.0 : 0.1);
        if (gcb.DisposalMode == DISPOSE_BACKGROUND) {
            for (int y = std::max(0, d.Top); y < std::min(h, d.Top + d.Height); ++y)
                for (int x = std::max(0, d.Left); x < std::min(w, d.Left + d.Width); ++x)
                    canvas[size_t(y) * w + x] = 0;
        } else if (gcb.DisposalMode == DISPOSE_PREVIOUS) {
            canvas = std::move(before);
        }
    }
    DGifCloseFile(gif, &error);
    return impl;
}

cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length)
{
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

double scaleFromName(const std::string& file)
{
    if (file.find("@3x.") != std::string::npos)
        return 3;
    if (file.find("@2x.") != std::string::npos)
        return 2;
    return 1;
}

Image makePlaceholder(const std::string& name)
{
    Size size { 44, 44 };
    double scale = 2;
    cairo_surface_t* s = newSurface(int(size.width * scale), int(size.height * scale));
    cairo_t* cr = cairo_create(s);
    cairo_scale(cr, scale, scale);
    cairo_set_source_rgb(cr, 0.85, 0.85, 0.85);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0.55, 0.55, 0.55);
    cairo_set_line_width(cr, 1);
    cairo_rectangle(cr, 0.5, 0.5, size.width - 1, size.height - 1);
    cairo_move_to(cr, 0, 0);
    cairo_line_to(cr, size.width, size.height);
    cairo_stroke(cr);
    TextStyle style;
    style.font = Font(7);
    style.color = Color::white(0.2);
    style.alignment = TextAlignment::Center;
    style.lineBreak = LineBreakMode::CharWrap;
    style.numberOfLines = 4;
    drawText(cr, name, style, Rect(1, 2, size.width - 2, size.height - 4));
    cairo_destroy(cr);
    Image image = imageFromSurface(s, scale);
    auto* impl = const_cast<Image::Impl*>(image.impl());
    impl->placeholder = true;
    impl->name = name;
    return image;
}

}

// ---- construction

void Image::setResourceDirectory(const std::filesystem::path& dir) { resourceDir() = dir; }
std::filesystem::path Image::resourceDirectory() { return resourceDir(); }

void Image::setNamedFallback(NamedFallback fallback)
{
    std::lock_guard lock(namedMutex());
    namedFallback() = std::move(fallback);
    namedCache().clear();
    namedLargeCache().clear();
}

Image Image::named(std::string_view nameView)
{
    std::string name(nameView);
    auto key = std::make_pair(resourceDir().string(), name);
    NamedFallback fallback;
    {
        std::lock_guard lock(namedMutex());
        if (auto it = namedCache().find(key); it != namedCache().end())
            return it->second;
        if (auto it = namedLargeCache().find(key); it != namedLargeCache().end()) {
            if (auto held = it->second.lock())
                return Image(std::move(held));
        }
        fallback = namedFallback();
    }

    std::vector<std::string> candidates;
    std::filesystem::path p(name);
    if (name.find('/') != std::string::npos || name.find("..") != std::string::npos) {
        // Names are resource names, never paths out of the resources folder.
    } else if (p.has_extension()) {
        std::string stem = p.stem().string(), ext = p.extension().string();
        candidates = { stem + "@2x" + ext, name };
    } else {
        candidates = { name + "@2x.png", name + ".png", name + "@2x.jpg", name + ".jpg", name + ".gif", name + "@3x.png" };
    }
    Image image;
    for (auto& c : candidates) {
        auto path = resourceDir() / c;
        if (!fileExists(path))
            continue;
        if (auto bytes = readFile(path)) {
            image = fromData(*bytes, scaleFromName(c));
            if (image)
                break;
        }
    }
    // The fallback runs unlocked: it builds pictures of its own.
    if (!image && fallback && !name.empty())
        image = fallback(name);
    if (!image) {
        if (!name.empty())
            logWarning("ui", "missing image \"" + name + "\"");
        image = makePlaceholder(name);
    } else {
        // A picture made for this name, never one the fallback shares.
        auto own = derive(*image.impl());
        for (auto* f : image.impl()->pixels())
            own->frames.push_back(cairo_surface_reference(f));
        own->name = name;
        image = Image(std::move(own));
    }
    std::lock_guard lock(namedMutex());
    if (int64_t(image.pixelWidth()) * image.pixelHeight() * int64_t(image.impl()->pixels().size()) > kNamedKeptPixelsMax) {
        auto& held = namedLargeCache()[key];
        if (auto other = held.lock())
            return Image(std::move(other)); // made meanwhile by another thread
        held = std::weak_ptr<const Impl>(image.m_impl);
        return image;
    }
    return namedCache().emplace(key, image).first->second;
}

Image Image::drawn(Size points, const std::function<void(GraphicsContext&)>& draw, double scale)
{
    if (points.width <= 0 || points.height <= 0 || scale <= 0)
        return {};
    cairo_surface_t* s = newSurface(int(points.width * scale + 0.5), int(points.height * scale + 0.5));
    cairo_t* cr = cairo_create(s);
    cairo_scale(cr, scale, scale);
    {
        GraphicsContext context(cr);
        if (draw)
            draw(context);
    }
    cairo_destroy(cr);
    // A drawing that covers every pixel (a screen's backdrop) is copied
    // rather than blended where it is drawn whole.
    cairo_surface_flush(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s), width = cairo_image_surface_get_width(s), height = cairo_image_surface_get_height(s);
    bool opaque = data != nullptr;
    for (int y = 0; opaque && y < height; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(data + size_t(y) * size_t(stride));
        for (int x = 0; opaque && x < width; ++x)
            opaque = (row[x] >> 24) == 0xFF;
    }
    if (opaque)
        markOpaque(s);
    return imageFromSurface(s, scale);
}

namespace {

// librsvg is loaded when the first SVG is drawn, not at start: a start
// that draws none (a headless run, a script before its first icon) does not
// map it.
struct Rsvg {
    decltype(&::rsvg_handle_new_from_file) newFromFile { nullptr };
    decltype(&::rsvg_handle_render_document) renderDocument { nullptr };
};

const Rsvg* rsvg()
{
    static const Rsvg* loaded = []() -> const Rsvg* {
        static Rsvg l;
        constexpr const char* without = "no SVG icons";
        void* handle = openSharedLibrary("librsvg-2.so.2", "ui", without);
        if (!handle || !bindCall(handle, "rsvg_handle_new_from_file", l.newFromFile, "ui", without)
            || !bindCall(handle, "rsvg_handle_render_document", l.renderDocument, "ui", without))
            return nullptr;
        return &l;
    }();
    return loaded;
}

}

namespace {

std::mutex& svgCacheMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::filesystem::path& svgCacheDir()
{
    static std::filesystem::path dir;
    return dir;
}

// The file a drawing of FILE at WIDTH x HEIGHT pixels is kept in: named by
// a hash of the file's path, size and modification time and the size
// drawn, so that another file, a changed one or another size never finds
// it. Empty when nothing is kept or the file cannot be looked at.
std::filesystem::path keptDrawingFile(const std::filesystem::path& file, int width, int height)
{
    std::filesystem::path dir;
    {
        std::lock_guard lock(svgCacheMutex());
        dir = svgCacheDir();
    }
    const std::string stamp = fileStamp(file);
    if (dir.empty() || stamp.empty())
        return {};
    Fnv1a hash;
    auto mix = [&hash](std::string_view bytes) { hash.add(bytes); };
    std::error_code error;
    mix(std::filesystem::absolute(file, error).string());
    mix("|" + stamp + "|" + std::to_string(width) + "x" + std::to_string(height));
    char name[24];
    std::snprintf(name, sizeof name, "%016llx.png", static_cast<unsigned long long>(hash.value()));
    return dir / name;
}

}

void Image::setSVGCacheDirectory(const std::filesystem::path& dir)
{
    std::lock_guard lock(svgCacheMutex());
    svgCacheDir() = dir;
}

Image Image::fromSVGFile(const std::filesystem::path& path, Size points, double scale)
{
    if (points.width <= 0 || points.height <= 0 || scale <= 0)
        return {};
    const int w = int(points.width * scale + 0.5), h = int(points.height * scale + 0.5);
    // Kept by an earlier call or run: read back, librsvg not needed. A kept
    // file that is not a PNG of that size is drawn and written again.
    const std::filesystem::path kept = keptDrawingFile(path, w, h);
    if (!kept.empty() && fileExists(kept)) {
        if (auto bytes = readFile(kept)) {
            cairo_surface_t* s = decodePng(*bytes);
            if (s && cairo_image_surface_get_width(s) == w && cairo_image_surface_get_height(s) == h)
                return imageFromSurface(s, scale);
            if (s)
                cairo_surface_destroy(s);
        }
    }
    const Rsvg* svg = rsvg();
    if (!svg)
        return {};
    GError* error = nullptr;
    RsvgHandle* handle = svg->newFromFile(path.c_str(), &error);
    if (!handle) {
        if (error)
            g_error_free(error);
        return {};
    }
    cairo_surface_t* s = newSurface(w, h);
    cairo_t* cr = cairo_create(s);
    RsvgRectangle viewport { 0, 0, double(w), double(h) };
    bool ok = svg->renderDocument(handle, cr, &viewport, &error);
    cairo_destroy(cr);
    g_object_unref(handle);
    if (error)
        g_error_free(error);
    if (!ok) {
        cairo_surface_destroy(s);
        return {};
    }
    Image picture = imageFromSurface(s, scale);
    if (!kept.empty() && picture) {
        // PNG keeps the pixels exactly: cairo's premultiplied values come
        // back the same through its straight-alpha PNG.
        std::error_code made;
        std::filesystem::create_directories(kept.parent_path(), made);
        if (auto png = picture.pngData())
            (void)writeCacheFileAtomically(kept, *png);
    }
    return picture;
}

Image Image::fromFile(const std::filesystem::path& path)
{
    auto bytes = readFile(path);
    if (!bytes)
        return {};
    return fromData(*bytes, scaleFromName(path.filename().string()));
}

namespace {

// The size in pixels a PNG's or a JPEG's header gives, without decoding it.
std::optional<std::pair<int, int>> headerSize(std::string_view bytes)
{
    auto starts = [&](std::string_view magic) { return bytes.substr(0, magic.size()) == magic; };
    if (starts("\x89PNG\r\n\x1a\n")) {
        // The first chunk is the header: its width and height, big-endian.
        if (bytes.size() < 24 || bytes.substr(12, 4) != "IHDR")
            return std::nullopt;
        auto word = [&](size_t at) {
            uint32_t v = 0;
            for (size_t i = 0; i < 4; ++i)
                v = (v << 8) | uint8_t(bytes[at + i]);
            return v;
        };
        uint32_t w = word(16), h = word(20);
        if (w == 0 || h == 0 || w > 16384 || h > 16384)
            return std::nullopt;
        return std::pair { int(w), int(h) };
    }
    if (starts("\xFF\xD8")) {
        jpeg_decompress_struct info;
        JpegError err;
        info.err = jpeg_std_error(&err.mgr);
        err.mgr.error_exit = jpegFail;
        err.mgr.emit_message = jpegQuiet;
        if (setjmp(err.jump)) {
            jpeg_destroy_decompress(&info);
            return std::nullopt;
        }
        jpeg_create_decompress(&info);
        jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned long>(bytes.size()));
        jpeg_read_header(&info, TRUE);
        const unsigned w = info.image_width, h = info.image_height;
        jpeg_destroy_decompress(&info);
        if (w == 0 || h == 0 || w > 16384 || h > 16384)
            return std::nullopt;
        return std::pair { int(w), int(h) };
    }
    return std::nullopt;
}

}

namespace {
cairo_surface_t* scaledPart(cairo_surface_t* surface, const Rect& src, int width, int height);
}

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

Image Image::fromData(std::string_view bytes, double scale)
{
    auto starts = [&](std::string_view magic) { return bytes.substr(0, magic.size()) == magic; };
    if (starts("\x89PNG")) {
        return imageFromSurface(decodePng(bytes), scale);
    }
    if (starts("\xFF\xD8")) {
        return imageFromSurface(decodeJpeg(bytes), scale);
    }
    if (starts("GIF8")) {
        auto impl = decodeGif(bytes);
        if (!impl)
            return {};
        impl->scale = scale > 0 ? scale : 1;
        return Image(std::move(impl));
    }
    return {};
}

Image Image::fromPixels(int width, int height, const std::vector<uint32_t>& argb, double scale)
{
    if (width <= 0 || height <= 0 || argb.size() < size_t(width) * height)
        return {};
    cairo_surface_t* s = newSurface(width, height);
    unsigned char* base = cairo_image_surface_get_data(s);
    int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(base + y * stride);
        for (int x = 0; x < width; ++x) {
            uint32_t p = argb[size_t(y) * width + x];
            uint32_t a = p >> 24;
            auto pm = [a](uint32_t c) { return (c * a + 127) / 255; };
            row[x] = (a << 24) | (pm((p >> 16) & 0xff) << 16) | (pm((p >> 8) & 0xff) << 8) | pm(p & 0xff);
        }
    }
    cairo_surface_mark_dirty(s);
    return imageFromSurface(s, scale);
}

Image Image::filled(Size points, Color color, double scale)
{
    cairo_surface_t* s = newSurface(int(std::ceil(points.width * scale)), int(std::ceil(points.height * scale)));
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgba(cr, color.r, color.g, color.b, color.a);
    cairo_paint(cr);
    cairo_destroy(cr);
    return imageFromSurface(s, scale);
}

Image Image::animated(const std::vector<Image>& frames, double frameSeconds)
{
    auto impl = std::make_shared<Impl>();
    for (auto& f : frames) {
        if (auto* s = surfaceOf(f)) {
            impl->frames.push_back(cairo_surface_reference(s));
            impl->durations.push_back(frameSeconds);
            impl->scale = f.scale();
        }
    }
    if (impl->frames.empty())
        return {};
    return Image(std::move(impl));
}

// ---- properties

bool Image::isPlaceholder() const { return m_impl && m_impl->placeholder; }

Image Image::asPlaceholder() const
{
    if (!m_impl)
        return {};
    auto impl = derive(*m_impl);
    for (auto* s : m_impl->pixels())
        impl->frames.push_back(cairo_surface_reference(s));
    impl->placeholder = true;
    return Image(std::move(impl));
}

const std::string& Image::name() const
{
    static const std::string empty;
    return m_impl ? m_impl->name : empty;
}

double Image::scale() const { return m_impl ? m_impl->scale : 1; }
// A picture still to be decoded has the size its header gave (and keeps it
// when its pixels turn out broken: see pixels()).
int Image::pixelWidth() const
{
    return !m_impl ? 0 : m_impl->pending ? m_impl->pendingWidth : cairo_image_surface_get_width(m_impl->frames[0]);
}
int Image::pixelHeight() const
{
    return !m_impl ? 0 : m_impl->pending ? m_impl->pendingHeight : cairo_image_surface_get_height(m_impl->frames[0]);
}
Size Image::size() const { return { pixelWidth() / scale(), pixelHeight() / scale() }; }
size_t Image::frameCount() const { return !m_impl ? 0 : m_impl->pending ? 1 : m_impl->frames.size(); }

Image Image::frame(size_t index) const
{
    if (!m_impl || index >= frameCount())
        return {};
    if (frameCount() == 1)
        return *this;
    auto impl = derive(*m_impl);
    impl->frames.push_back(cairo_surface_reference(m_impl->pixels()[index]));
    impl->durations = { m_impl->durations[index] };
    return Image(std::move(impl));
}

double Image::frameDuration(size_t index) const
{
    return m_impl && index < m_impl->durations.size() ? m_impl->durations[index] : 0;
}

double Image::duration() const
{
    double total = 0;
    if (m_impl)
        for (double d : m_impl->durations)
            total += d;
    return total;
}

EdgeInsets Image::capInsets() const { return m_impl ? m_impl->caps : EdgeInsets {}; }

Image Image::stretchable(EdgeInsets caps) const
{
    if (!m_impl)
        return {};
    auto impl = derive(*m_impl);
    for (auto* s : m_impl->pixels())
        impl->frames.push_back(cairo_surface_reference(s));
    impl->caps = caps;
    return Image(std::move(impl));
}

Image Image::stretchable(double leftCap, double topCap) const
{
    Size s = size();
    EdgeInsets caps { topCap, leftCap, topCap > 0 ? s.height - topCap - 1 : 0, leftCap > 0 ? s.width - leftCap - 1 : 0 };
    return stretchable(caps);
}

Image Image::scaledTo(Size points) const
{
    double sc = scale();
    int w = std::max(1, int(std::lround(points.width * sc)));
    int h = std::max(1, int(std::lround(points.height * sc)));
    return mapFrames(*this, [&](cairo_surface_t* src) {
        cairo_surface_t* s = newSurface(w, h);
        cairo_t* cr = cairo_create(s);
        cairo_scale(cr, double(w) / cairo_image_surface_get_width(src), double(h) / cairo_image_surface_get_height(src));
        cairo_set_source_surface(cr, src, 0, 0);
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
        cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
        cairo_paint(cr);
        cairo_destroy(cr);
        return s;
    });
}

Image Image::withScale(double newScale) const
{
    Image out = stretchable(capInsets());
    if (out)
        const_cast<Impl*>(out.impl())->scale = newScale > 0 ? newScale : 1;
    return out;
}

Image Image::cropped(Rect points) const
{
    double sc = scale();
    Rect px = Rect(points.x() * sc, points.y() * sc, points.width() * sc, points.height() * sc).integral().intersection(Rect(0, 0, pixelWidth(), pixelHeight()));
    if (px.isEmpty())
        return {};
    Image out = mapFrames(*this, [&](cairo_surface_t* src) {
        cairo_surface_t* s = newSurface(int(px.width()), int(px.height()));
        cairo_t* cr = cairo_create(s);
        cairo_set_source_surface(cr, src, -px.x(), -px.y());
        cairo_paint(cr);
        cairo_destroy(cr);
        return s;
    });
    if (out)
        const_cast<Impl*>(out.impl())->caps = {};
    return out;
}

Image Image::roundedClip(double radius) const
{
    double sc = scale();
    return mapFrames(*this, [&](cairo_surface_t* src) {
        int w = cairo_image_surface_get_width(src), h = cairo_image_surface_get_height(src);
        cairo_surface_t* s = newSurface(w, h);
        cairo_t* cr = cairo_create(s);
        roundedRectPath(cr, Rect(0, 0, w, h), radius * sc);
        cairo_clip(cr);
        cairo_set_source_surface(cr, src, 0, 0);
        cairo_paint(cr);
        cairo_destroy(cr);
        return s;
    });
}

Image Image::grayscale() const
{
    return mapFrames(*this, [&](cairo_surface_t* src) {
        int w = cairo_image_surface_get_width(src), h = cairo_image_surface_get_height(src);
        cairo_surface_t* s = newSurface(w, h);
        cairo_surface_flush(src);
        unsigned char* in = cairo_image_surface_get_data(src);
        unsigned char* out = cairo_image_surface_get_data(s);
        int sin = cairo_image_surface_get_stride(src), sout = cairo_image_surface_get_stride(s);
        for (int y = 0; y < h; ++y) {
            auto* a = reinterpret_cast<const uint32_t*>(in + y * sin);
            auto* b = reinterpret_cast<uint32_t*>(out + y * sout);
            for (int x = 0; x < w; ++x) {
                uint32_t p = a[x];
                // Premultiplied channels stay premultiplied under a weighted sum.
                uint32_t l = (((p >> 16) & 0xff) * 77 + ((p >> 8) & 0xff) * 150 + (p & 0xff) * 29) >> 8;
                b[x] = (p & 0xff000000u) | (l << 16) | (l << 8) | l;
            }
        }
        cairo_surface_mark_dirty(s);
        return s;
    });
}

Image Image::tinted(Color color) const
{
    return mapFrames(*this, [&](cairo_surface_t* src) {
        int w = cairo_image_surface_get_width(src), h = cairo_image_surface_get_height(src);
        cairo_surface_t* s = newSurface(w, h);
        cairo_t* cr = cairo_create(s);
        cairo_set_source_rgba(cr, color.r, color.g, color.b, color.a);
        cairo_mask_surface(cr, src, 0, 0);
        cairo_destroy(cr);
        return s;
    });
}

uint32_t Image::pixel(int x, int y) const
{
    if (!m_impl || x < 0 || y < 0 || x >= pixelWidth() || y >= pixelHeight())
        return 0;
    cairo_surface_t* s = m_impl->pixels()[0];
    cairo_surface_flush(s);
    auto* row = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s));
    uint32_t p = row[x];
    uint32_t a = p >> 24;
    if (a == 0)
        return 0;
    auto un = [a](uint32_t c) { return std::min<uint32_t>(255, (c * 255 + a / 2) / a); };
    return (a << 24) | (un((p >> 16) & 0xff) << 16) | (un((p >> 8) & 0xff) << 8) | un(p & 0xff);
}

Color Image::colorAt(int x, int y) const
{
    uint32_t p = pixel(x, y);
    return Color::rgb((p >> 16) & 0xff, (p >> 8) & 0xff, p & 0xff, (p >> 24) / 255.0);
}

std::vector<uint32_t> Image::pixels() const
{
    std::vector<uint32_t> out;
    int w = pixelWidth(), h = pixelHeight();
    out.reserve(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            out.push_back(pixel(x, y));
    return out;
}

std::optional<std::string> Image::pngData() const
{
    if (!m_impl)
        return std::nullopt;
    std::string out;
    if (cairo_surface_write_to_png_stream(m_impl->pixels()[0], appendBytes, &out) != CAIRO_STATUS_SUCCESS)
        return std::nullopt;
    return out;
}

std::optional<std::string> Image::jpegData(double quality) const
{
    if (!m_impl)
        return std::nullopt;
    int w = pixelWidth(), h = pixelHeight();
    // Transparent areas go onto white, as a photo has no alpha.
    std::vector<unsigned char> rgb(size_t(w) * h * 3);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            uint32_t p = pixel(x, y);
            double a = (p >> 24) / 255.0;
            unsigned char* d = &rgb[(size_t(y) * w + x) * 3];
            d[0] = static_cast<unsigned char>(((p >> 16) & 0xff) * a + 255 * (1 - a));
            d[1] = static_cast<unsigned char>(((p >> 8) & 0xff) * a + 255 * (1 - a));
            d[2] = static_cast<unsigned char>((p & 0xff) * a + 255 * (1 - a));
        }
    }
    jpeg_compress_struct info;
    JpegError err;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    info.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = jpegFail;
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&info);
        std::free(buffer);
        return std::nullopt;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = w;
    info.image_height = h;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, std::clamp(int(quality * 100), 1, 100), TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        unsigned char* row = &rgb[size_t(info.next_scanline) * w * 3];
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    std::string out(reinterpret_cast<char*>(buffer), size);
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return out;
}

bool Image::writePNG(const std::filesystem::path& path) const
{
    auto data = pngData();
    return data && writeFileAtomically(path, *data);
}

// ---- painting

void roundedRectPath(cairo_t* cr, const Rect& r, double radius)
{
    radius = std::min({ radius, r.width() / 2, r.height() / 2 });
    if (radius <= 0) {
        cairo_rectangle(cr, r.x(), r.y(), r.width(), r.height());
        return;
    }
    cairo_new_sub_path(cr);
    cairo_arc(cr, r.maxX() - radius, r.minY() + radius, radius, -M_PI / 2, 0);
    cairo_arc(cr, r.maxX() - radius, r.maxY() - radius, radius, 0, M_PI / 2);
    cairo_arc(cr, r.minX() + radius, r.maxY() - radius, radius, M_PI / 2, M_PI);
    cairo_arc(cr, r.minX() + radius, r.minY() + radius, radius, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

namespace {

// Scaled copies of a picture's parts at the sizes they are drawn in pixels,
// kept with the picture: scaling with a good filter is slow, and a chat or
// a list draws the same pictures at the same sizes frame after frame.
struct ScaledParts {
    struct Entry {
        int x, y, w, h; // the part, in the picture's pixels
        int width, height;
        cairo_surface_t* surface;
    };
    std::vector<Entry> entries; // most recently used last
    ~ScaledParts()
    {
        for (auto& e : entries)
            cairo_surface_destroy(e.surface);
    }
};

const cairo_user_data_key_t kScaledPartsKey {};

cairo_surface_t* scaledPart(cairo_surface_t* surface, const Rect& src, int width, int height)
{
    auto* parts = static_cast<ScaledParts*>(cairo_surface_get_user_data(surface, &kScaledPartsKey));
    if (!parts) {
        parts = new ScaledParts;
        if (cairo_surface_set_user_data(surface, &kScaledPartsKey, parts, [](void* p) { delete static_cast<ScaledParts*>(p); }) != CAIRO_STATUS_SUCCESS) {
            delete parts;
            return nullptr;
        }
    }
    const int x = int(src.x()), y = int(src.y()), w = int(src.width()), h = int(src.height());
    for (size_t i = 0; i < parts->entries.size(); ++i) {
        auto& e = parts->entries[i];
        if (e.x == x && e.y == y && e.w == w && e.h == h && e.width == width && e.height == height) {
            std::rotate(parts->entries.begin() + ptrdiff_t(i), parts->entries.begin() + ptrdiff_t(i) + 1, parts->entries.end());
            return parts->entries.back().surface;
        }
    }
    cairo_surface_t* scaled = newSurface(width, height);
    cairo_surface_t* part = cairo_surface_create_for_rectangle(surface, src.x(), src.y(), src.width(), src.height());
    cairo_t* c = cairo_create(scaled);
    cairo_scale(c, width / src.width(), height / src.height());
    cairo_set_source_surface(c, part, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(c), CAIRO_FILTER_GOOD);
    cairo_pattern_set_extend(cairo_get_source(c), CAIRO_EXTEND_PAD);
    cairo_paint(c);
    cairo_destroy(c);
    cairo_surface_destroy(part);
    if (isOpaque(surface))
        markOpaque(scaled);
    constexpr size_t kKept = 24;
    if (parts->entries.size() >= kKept) {
        cairo_surface_destroy(parts->entries.front().surface);
        parts->entries.erase(parts->entries.begin());
    }
    parts->entries.push_back({ x, y, w, h, width, height, scaled });
    return scaled;
}

}

size_t scaledCopiesKept(const Image& image)
{
    auto* impl = image.impl();
    if (!impl || impl->frames.empty())
        return 0;
    auto* parts = static_cast<ScaledParts*>(cairo_surface_get_user_data(impl->frames[0], &kScaledPartsKey));
    return parts ? parts->entries.size() : 0;
}

namespace {

// True when painting the source now copies whole pixels onto whole pixels:
// user space is device space moved by whole pixels and the clip is whole
// device pixels.
bool paintsWholePixels(cairo_t* cr)
{
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    if (m.xx != 1 || m.yy != 1 || m.xy != 0 || m.yx != 0 || m.x0 != std::floor(m.x0) || m.y0 != std::floor(m.y0))
        return false;
    cairo_rectangle_list_t* clip = cairo_copy_clip_rectangle_list(cr);
    bool whole = clip->status == CAIRO_STATUS_SUCCESS;
    for (int i = 0; whole && i < clip->num_rectangles; ++i) {
        const cairo_rectangle_t& r = clip->rectangles[i];
        whole = r.x == std::floor(r.x) && r.y == std::floor(r.y) && r.width == std::floor(r.width) && r.height == std::floor(r.height);
    }
    cairo_rectangle_list_destroy(clip);
    return whole;
}

// Paints the source set from surface. An opaque picture drawn at full
// alpha onto whole pixels is copied instead of blended: blending opaque
// pixels over anything gives the same pixels, at several times the cost
// (a full-screen background is about a millisecond a frame).
void paintSource(cairo_t* cr, cairo_surface_t* surface, double alpha)
{
    if (alpha >= 1 && isOpaque(surface) && paintsWholePixels(cr)) {
        cairo_operator_t op = cairo_get_operator(cr);
        if (op == CAIRO_OPERATOR_OVER) {
            cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
            cairo_paint(cr);
            cairo_set_operator(cr, op);
            return;
        }
    }
    cairo_paint_with_alpha(cr, alpha);
}

// Draws the source rectangle src (pixels) of surface into dst (user space).
// The part is cut out first, so stretching never blends in its neighbours.
void paintPart(cairo_t* cr, cairo_surface_t* surface, Rect src, Rect dst, double alpha)
{
    if (src.isEmpty() || dst.isEmpty())
        return;
    // Drawn upright from a part of whole pixels: the part scaled once to the
    // size it covers in pixels, then copied (at most a fraction of a pixel
    // off its size, which a plain bilinear step absorbs).
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    const double dw = dst.width() * m.xx, dh = dst.height() * m.yy;
    const long iw = std::lround(dw), ih = std::lround(dh);
    const bool wholeSource = src.x() == std::floor(src.x()) && src.y() == std::floor(src.y()) && src.width() == std::floor(src.width())
        && src.height() == std::floor(src.height());
    if (m.xy == 0 && m.yx == 0 && m.xx > 0 && m.yy > 0 && iw > 0 && ih > 0 && iw * ih <= 4096L * 4096L && wholeSource && (double(iw) != src.width() || double(ih) != src.height())) {
        if (cairo_surface_t* scaled = scaledPart(surface, src, int(iw), int(ih))) {
            cairo_save(cr);
            cairo_rectangle(cr, dst.x(), dst.y(), dst.width(), dst.height());
            cairo_clip(cr);
            cairo_translate(cr, dst.x(), dst.y());
            cairo_scale(cr, dst.width() / double(iw), dst.height() / double(ih));
            cairo_set_source_surface(cr, scaled, 0, 0);
            cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
            paintSource(cr, scaled, alpha);
            cairo_restore(cr);
            return;
        }
    }
    cairo_surface_t* part = cairo_surface_create_for_rectangle(surface, src.x(), src.y(), src.width(), src.height());
    cairo_save(cr);
    cairo_rectangle(cr, dst.x(), dst.y(), dst.width(), dst.height());
    cairo_clip(cr);
    cairo_translate(cr, dst.x(), dst.y());
    cairo_scale(cr, dst.width() / src.width(), dst.height() / src.height());
    cairo_set_source_surface(cr, part, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    paintSource(cr, surface, alpha);
    cairo_restore(cr);
    cairo_surface_destroy(part);
}
}

void paintImage(cairo_t* cr, const Image& image, const Rect& rect, double alpha, size_t frame)
{
    cairo_surface_t* s = surfaceOf(image, frame);
    if (!s || rect.isEmpty())
        return;
    double pw = cairo_image_surface_get_width(s), ph = cairo_image_surface_get_height(s);
    EdgeInsets caps = image.capInsets();
    if (caps.isZero()) {
        paintPart(cr, s, Rect(0, 0, pw, ph), rect, alpha);
        return;
    }
    // Nine parts: corners keep their size, edges stretch one way, the
    // middle both ways. Caps shrink when the target is smaller than them.
    double sc = image.scale();
    double l = caps.left, r = caps.right, t = caps.top, b = caps.bottom;
    double fx = (l + r) > rect.width() ? rect.width() / (l + r) : 1;
    double fy = (t + b) > rect.height() ? rect.height() / (t + b) : 1;
    double dl = l * fx, dr = r * fx, dt = t * fy, db = b * fy;
    double xs[4] = { 0, l * sc, pw - r * sc, pw };
    double ys[4] = { 0, t * sc, ph - b * sc, ph };
    double xd[4] = { rect.minX(), rect.minX() + dl, rect.maxX() - dr, rect.maxX() };
    double yd[4] = { rect.minY(), rect.minY() + dt, rect.maxY() - db, rect.maxY() };
    // Inner seams fall on whole device pixels: two parts meeting inside a
    // pixel each cover it partly and leave a light line between them.
    for (int i = 1; i <= 2; ++i) {
        double x = xd[i], y = rect.minY();
        cairo_user_to_device(cr, &x, &y);
        x = std::round(x);
        cairo_device_to_user(cr, &x, &y);
        xd[i] = std::clamp(x, rect.minX(), rect.maxX());
        x = rect.minX();
        y = yd[i];
        cairo_user_to_device(cr, &x, &y);
        y = std::round(y);
        cairo_device_to_user(cr, &x, &y);
        yd[i] = std::clamp(y, rect.minY(), rect.maxY());
    }
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i)
            paintPart(cr, s, Rect(xs[i], ys[j], xs[i + 1] - xs[i], ys[j + 1] - ys[j]), Rect(xd[i], yd[j], xd[i + 1] - xd[i], yd[j + 1] - yd[j]), alpha);
}

}
