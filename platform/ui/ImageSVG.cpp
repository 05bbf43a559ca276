// SVG files drawn into pictures with librsvg, loaded when the first one is
// drawn, and the drawings kept as PNG files for later calls and runs.
#include "platform/ui/Image.h"
#include "platform/ui/internal/Cairo.h"
#include "platform/ui/internal/ImageCodecs.h"
#include "platform/ui/internal/ImagePixels.h"

#include "platform/foundation/File.h"
#include "platform/foundation/Fnv1a.h"
#include "platform/foundation/SharedLibrary.h"

#include <cairo.h>
#include <cstdio>
#include <librsvg/rsvg.h>
#include <mutex>

namespace murrex::platform::ui {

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

}
