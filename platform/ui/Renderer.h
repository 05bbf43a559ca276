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

namespace murrex::platform::ui {

class Renderer {
public:
    // The view and its subviews, in its own bounds.
    static Image renderView(View& view, double scale = 2.0);
    // Everything on the screen.
    static Image renderScreen(double scale = 2.0);
    static bool writeScreenshot(const std::filesystem::path& path, double scale = 2.0);

    // Lays out and draws a tree into a cairo context positioned at the
    // view's superview coordinates. Used by the window on screen too.
    static void drawTree(void* cairoContext, View& view);
    static void drawScreen(void* cairoContext);
};

}
