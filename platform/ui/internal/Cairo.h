// What the .cpp files of the interface layer share about cairo and pango.
// Never included by a public header.
#pragma once

#include "platform/ui/Forward.h"
#include "platform/ui/Geometry.h"

#include <atomic>
#include <cairo.h>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace murrex::platform::ui {

// Takes ownership of the surface.
Image imageFromSurface(cairo_surface_t* surface, double scale);
cairo_surface_t* surfaceOf(const Image& image, size_t frame = 0);
cairo_surface_t* newSurface(int width, int height);
// A transparent surface for a picture a frame draws and keeps a while (a
// label's text, a stretched picture, a scaled part), its pixels taken from
// those of such pictures let go lately (ImagePainting.cpp): a page first
// touched costs a fault, dear on a virtual machine, and scrolling lets go
// of pictures and makes others of about their sizes frame after frame.
cairo_surface_t* newFrameSurface(int width, int height);
// The bytes of let-go pixels kept for such pictures, for tests.
size_t framePixelsKept();
// Marks a surface whose pixels are all opaque for good (drawn by copying
// where that gives the same pixels; see paintImage); asks for the mark.
void markOpaque(cairo_surface_t* surface);
bool isOpaque(cairo_surface_t* surface);
// How many scaled copies of its pixels a picture keeps (see paintImage).
size_t scaledCopiesKept(const Image& image);
// The part src (in pixels) of surface scaled to width x height pixels, kept
// with the surface, which owns it; null when it cannot be kept.
cairo_surface_t* scaledPart(cairo_surface_t* surface, const Rect& src, int width, int height);

// Paints an image into rect, stretching the middle between the caps when
// it has any.
void paintImage(cairo_t* cr, const Image& image, const Rect& rect, double alpha = 1.0, size_t frame = 0);
// Whether rect covers exactly the image's pixels, on whole device pixels:
// a stretchable picture drawn so stretches nothing and is painted in one
// piece, with no kept picture of its parts.
bool stretchesNothing(cairo_t* cr, const Image& image, const Rect& rect, size_t frame = 0);

void roundedRectPath(cairo_t* cr, const Rect& r, double radius);

// A view drawing a stretchable picture in a screen update draws it from a
// picture of its nine parts kept at the size it covers (GraphicsContext.cpp).
// The view's pictures go with it; the counts are for tests (null: all views).
void forgetStretchedPictures(const View* view);
size_t stretchedPicturesKept(const View* view = nullptr);
size_t stretchedPictureBytes();

// A view drew a picture's stand-in during a screen update: it is drawn
// again once the picture's pixels are ready (Renderer.cpp). Main thread.
void redrawWhenDecoded(View& view, const Image& image);
// Called on the main thread after a worker decoded a picture.
void picturesDecoded();

}
