// The bar every friends screen places at its own top (the root's view stack
// shows no bar of its own): the application's 64-point bar carrying the
// screen's navigation item, with the status bar inside its top 20 points.
#pragma once

#include "Classes/widgets/NavigationBar2.h"

#include "platform/ui/ViewController.h"

namespace murrex {

inline constexpr double kScreenBarHeight = 64;

platform::ui::Ref<NavigationBar2> placeScreenBar(platform::ui::ViewController& screen);

}
