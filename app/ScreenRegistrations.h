// Start-up's one call that lets every subsystem put its screens in the
// registry (see Classes/shell/ScreenRegistry.h).
#pragma once

namespace murrex {
class ScreenRegistry;
}

namespace murrex::app {

// Calls register<Name>Screens of every subsystem present in this tree.
void registerAllScreens(ScreenRegistry& registry);

}
