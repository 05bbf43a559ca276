// The pictures of the sign-in screens, by their resource names, drawn in
// code: button backgrounds, clear buttons, tick boxes, field backgrounds,
// the launch cover and the entry screen's background. A name this table
// does not know goes to the resources folder.
#pragma once

#include "platform/ui/Image.h"

#include <string_view>

namespace murrex::AccountArt {

platform::ui::Image named(std::string_view name);

// A drawn portrait for the photo album of driver scripts.
platform::ui::Image demoPortrait();

// The application's blue.
platform::ui::Color brandBlue();

}
