// Shows an action sheet from a controller: in its view before iOS 8, as
// the buttons of an action-sheet style alert controller from iOS 8 on.
#pragma once

#include "platform/ui/ActionSheet.h"

namespace murrex {

void showInViewConntroller(platform::ui::ActionSheet& sheet, platform::ui::ViewController& controller);

}
