// What the .cpp files of the interface layer share about cairo and pango.
// Never included by a public header.
#pragma once

#include "platform/ui/Geometry.h"
#include "platform/ui/Image.h"

#include <atomic>
#include <cairo.h>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace murrex::platform::ui {

struct Image::Impl {
    // ARGB32, premultiplied; owned. Empty until decoded for a picture made
    // to be decoded when first drawn: read them through pixels().
    mutable std::vector<cairo_surface_t*> frames;
    mutable std::vector<double> durations; // seconds per frame
    // A picture decoded when its pixels are first needed: the decoder, and
    // the size in pixels its file's header gave.
    std::function<cairo_surface_t*()> pending;
    int pendingWidth { 0 }, pendingHeight { 0 };
    mutable std::once_flag decodeOnce;
    // Set once the decoder has run (from any thread); a worker is asked to
    // run it once only.
    mutable std::atomic<bool> decoded { false };
    mutable std::atomic<bool> decodeStarted { false };
    // Set when a screen update drew the stand-in: the worker then tells
    // the main thread when it is done (picturesDecoded).
    mutable std::atomic<bool> awaited { false };
    // Drawn in the picture's place while it is decoded, and its pixels
    // (stretched to the header's size) when they turn out broken.
    Image standIn;
    // Set by the decoder when the pixels turn out broken (before decoded);
    // the stand-in is then drawn into them on the main thread, once.
    mutable bool broken { false };
    mutable bool standInDrawn { false };
    // Runs the decoder once, from any thread; never draws the stand-in.
    void decode() const;
    // The pixels, decoded first if need be. Off the main thread, a broken
    // picture's pixels are clear until the main thread has asked for them.
    const std::vector<cairo_surface_t*>& pixels() const;
    // Whether drawing it now would have to decode it.
    bool waitsForPixels() const { return pending && !decoded.load(); }
    // Decodes on a worker, once; the screen then redraws the views that
    // drew the stand-in meanwhile.
    void decodeOnWorker(std::shared_ptr<const Impl> self) const;
    double scale { 1 };
    EdgeInsets caps;
    bool placeholder { false };
    std::string name;

    Impl() = default;
    Impl(const Impl&) = delete;
    ~Impl();
};

// Takes ownership of the surface.
Image imageFromSurface(cairo_surface_t* surface, double scale);
cairo_surface_t* surfaceOf(const Image& image, size_t frame = 0);
cairo_surface_t* newSurface(int width, int height);
// How many scaled copies of its pixels a picture keeps (see paintImage).
size_t scaledCopiesKept(const Image& image);

// Paints an image into rect, stretching the middle between the caps when
// it has any.
void paintImage(cairo_t* cr, const Image& image, const Rect& rect, double alpha = 1.0, size_t frame = 0);

void roundedRectPath(cairo_t* cr, const Rect& r, double radius);

// A view drew a picture's stand-in during a screen update: it is drawn
// again once the picture's pixels are ready (Renderer.cpp). Main thread.
void redrawWhenDecoded(View& view, const Image& image);
// Called on the main thread after a worker decoded a picture.
void picturesDecoded();

}
