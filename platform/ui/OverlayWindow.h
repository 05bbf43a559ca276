// The window that alerts, action sheets and the edit menu sit in: above the
// status bar, dimming what is below when asked to.
#pragma once

#include "platform/ui/Window.h"

namespace murrex::platform::ui {

Ref<Window> makeOverlayWindow(bool dimmed);

}
