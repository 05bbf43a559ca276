// A navigation bar that screens place themselves (x, 0, width, 64), with
// the application's background image from creation.
#pragma once

#include "platform/ui/NavigationBar.h"

namespace murrex {

class NavigationBar2 : public platform::ui::NavigationBar {
public:
    NavigationBar2();
    explicit NavigationBar2(platform::ui::Rect frame);
    const char* className() const override { return "NavigationBar2"; }
    void setCustomImage();
};

// Sets a named image as the bar's background for the default metrics.
void setbackgroundWithImageName(platform::ui::NavigationBar& bar, const char* name);

}
