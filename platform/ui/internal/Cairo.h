// What the .cpp files of the interface layer share about cairo and pango.
// Never included by a public header.
#pragma once

#include "platform/ui/Geometry.h"
#include "platform/ui/Image.h"

#include <cairo.h>
#include <string>
#include <vector>

namespace murrex::platform::ui {

struct Image::Impl {
    std::vector<cairo_surface_t*> frames; // ARGB32, premultiplied; owned
    std::vector<double> durations;         // seconds per frame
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
