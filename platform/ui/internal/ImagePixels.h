// The pixels behind an Image and their bookkeeping: the frames cairo holds,
// decoding when first drawn, the stand-in drawn meanwhile. Image.cpp makes
// them; the renderer and the graphics context read them. Never included by
// a public header.
#pragma once

#include "platform/ui/DrawnText.h"
#include "platform/ui/Forward.h"
#include "platform/ui/Geometry.h"

#include <atomic>
#include <cairo.h>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace murrex::platform::ui {

struct ImagePixels {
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
    std::shared_ptr<const ImagePixels> standIn;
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
    void decodeOnWorker(std::shared_ptr<const ImagePixels> self) const;
    // Sizes in pixels a view will draw the whole picture at, told before it
    // was decoded: the decoder makes those scaled copies too (see
    // paintImage), so that the frame that first shows the picture only
    // copies it. Sizes told after the decoding are scaled when drawn.
    mutable std::mutex drawnSizesMutex;
    mutable std::vector<std::pair<int, int>> drawnSizes;
    void willBeDrawnAt(int width, int height) const;
    double scale { 1 };
    EdgeInsets caps;
    bool placeholder { false };
    std::string name;
    // The text painted into a picture drawn in code, in its points; for a
    // kept drawing read back, what works it out when first asked.
    mutable std::vector<TextRun> text;
    std::function<std::vector<TextRun>()> textLater;
    mutable std::once_flag textOnce;

    ImagePixels() = default;
    ImagePixels(const ImagePixels&) = delete;
    ~ImagePixels();
};

// The text painted into a picture drawn in code (Image::drawn), each run in
// the picture's points; it follows the picture through scaling,
// stretching, cropping and tinting. None for any other picture.
const std::vector<TextRun>& drawnTextOf(const Image& image);
// Where a part of a picture (in its points) shows when the whole is drawn
// into `target`: scaled to it, or, stretchable, with its caps kept as
// drawImage keeps them.
Rect placedInPicture(const Image& image, const Rect& part, const Rect& target);
// While Image::drawn paints on `cr`: where the text drawn on it is kept and
// the picture's scale (device pixels per point). Null on any other context.
struct KeptText {
    std::vector<TextRun>* runs;
    double scale;
};
const KeptText* keptTextOn(cairo_t* cr);

}
