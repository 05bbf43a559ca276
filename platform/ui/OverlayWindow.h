// The window that alerts, action sheets and the edit menu sit in: above the
// status bar, dimming what is below when asked to.
#pragma once

#include "platform/ui/Window.h"

namespace murrex::platform::ui {

Ref<Window> makeOverlayWindow(bool dimmed);

// The progress boxes asked to hide that still wait out their minimum show
// time go now: an alert or a sheet coming up takes their place, one overlay
// at a time.
void hideWaitingProgressHUDs();

}
