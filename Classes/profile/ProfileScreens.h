// The profile screens the root opens by name: the own name card
// ("ShowNameCardView") and the one-field editor
// ("ShowModifyNameCardView:withDelegate:from:").
#pragma once

#include "Classes/shell/ScreenRegistry.h"

namespace murrex {

void registerProfileScreens(ScreenRegistry& registry);

}
