// The bar the SMS and composing screens place at their own top (the
// root's view stack shows no bar of its own): the application's 64-point
// bar carrying the screen's navigation item, the status bar in its top 20.
#pragma once

#include "Classes/widgets/NavigationBar2.h"

#include "platform/ui/ViewController.h"

namespace murrex {

inline constexpr double kComposeBarHeight = 64;

platform::ui::Ref<NavigationBar2> placeComposeBar(platform::ui::ViewController& screen);

}
