// Draws view trees with cairo: a single view (and its subviews) or the
// whole screen (every window in level order, with the status bar). What
// comes out is what a person would see, at the screen's scale.
//
// The renderer reads the presentation of each view (see Animator), so a
// picture taken mid-animation shows the animation's current frame.
#pragma once

#include "platform/ui/Forward.h"
#include "platform/ui/Image.h"

#include <filesystem>
#include <thread>

namespace murrex::platform::ui {

// A part of a picture, in its pixels.
struct PixelRect {
    int x { 0 }, y { 0 }, width { 0 }, height { 0 };
    bool isEmpty() const { return width <= 0 || height <= 0; }
    bool operator==(const PixelRect&) const = default;
};

class Renderer {
public:
    // The view and its subviews, in its own bounds; not `faded`: as if the
    // view's own alpha were 1 (its subviews' alphas still fade them).
    static Image renderView(View& view, double scale = 2.0, bool faded = true);
    // Everything on the screen: a copy of the kept picture, brought up to
    // date with every picture on it decoded.
    static Image renderScreen(double scale = 2.0);
    // Everything on the screen drawn afresh, the kept picture left alone.
    static Image renderWholeScreen(double scale = 2.0);
    static bool writeScreenshot(const std::filesystem::path& path, double scale = 2.0);

    // The renderer keeps the last picture of the screen. An update lays the
    // windows out and redraws only what changed since the last one (views
    // that asked to be redrawn, moved, resized, turned, faded, appeared or
    // went, and the status bar), clipped to the union of those areas; the
    // whole screen on the first update, after invalidateScreen(), or when
    // the windows, the screen size or the scale changed. Returns the pixels
    // redrawn. It never waits for a picture's pixels: a picture decoded when
    // drawn shows its stand-in until a worker has decoded it, and the views
    // that showed it are then redrawn (Image::fromFileWhenDrawn).
    static PixelRect updateScreen(double scale = 2.0);
    // Views that drew a picture's stand-in and still wait for a worker to
    // decode it: once none is left, the next update shows every picture the
    // screen has drawn so far.
    static size_t picturesAwaited();
    // The next update redraws everything (a screen was pushed or popped).
    static void invalidateScreen();
    // The kept picture (a cairo image surface, ARGB32) and the part of it
    // redrawn since the last call, for a window to copy.
    static void* screenSurface();
    static PixelRect takeScreenChanges();

    // Lays out and draws a tree into a cairo context positioned at the
    // view's superview coordinates.
    static void drawTree(void* cairoContext, View& view);
    // Lays out and draws the whole screen into a cairo context.
    static void drawScreen(void* cairoContext);

    // Starts, on a thread of its own, the set-up the first drawn screen
    // would otherwise wait for longest on the main thread: the screen's
    // surface and `startHeap` bytes of heap for what the start allocates on
    // the calling thread made resident and the pinned font's faces opened
    // (what they set up is shared by the whole process). The caller joins
    // the thread before the program ends.
    static std::thread prepareFirstScreen(size_t startHeap = 0);

private:
    static PixelRect updateKeptScreen(double scale, bool deferPictures);
};

}
