// The call games' and gifts' screens, registered with the root's registry.
#pragma once

#include "Classes/shell/ScreenRegistry.h"

namespace murrex {

void registerGamesScreens(ScreenRegistry& registry);

}
