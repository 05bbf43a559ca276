// Whether the main screen is the 640 x 1136 pixel mode of the 4-inch phone,
// which several screens lay out taller.
#pragma once

#include "platform/ui/Screen.h"

namespace murrex {

inline bool isTallScreen()
{
    using platform::ui::Screen;
    auto size = Screen::main().bounds().size;
    double scale = Screen::main().scale();
    return size.width * scale == 640 && size.height * scale == 1136;
}

}
