// How a controller tells the navigation controller that holds it of a new
// title (its bar shows the top's title, and the one below as the back
// item's): the controller calls it without the navigation controller's
// class; NavigationController.cpp defines it.
#pragma once

#include "platform/ui/Forward.h"

namespace murrex::platform::ui {

void navigationTitleDidChange(NavigationController& navigation, ViewController* controller);

}
