// What the .cpp files of the interface layer share about cairo and pango.
// Never included by a public header.
#pragma once

#include "platform/ui/Geometry.h"
#include "platform/ui/Image.h"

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
    const std::vector<cairo_surface_t*>& pixels() const;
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

// Paints an image into rect, stretching the middle between the caps when
// it has any.
void paintImage(cairo_t* cr, const Image& image, const Rect& rect, double alpha = 1.0, size_t frame = 0);

void roundedRectPath(cairo_t* cr, const Rect& r, double radius);

}
