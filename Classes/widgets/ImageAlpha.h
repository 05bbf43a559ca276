// A copy of an image drawn at a given opacity (navigation-bar backgrounds
// that fade while a page scrolls).
#pragma once

#include "platform/ui/Image.h"

namespace murrex {

platform::ui::Image imageByApplyingAlpha(const platform::ui::Image& image, double alpha);

}
