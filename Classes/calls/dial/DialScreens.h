// The dialing screens in the screen registry: the dial tab's container
// ("DialControllerView"), the call-record page and the dial settings; and
// the dial pad's answers to the root and the tab bar.
#pragma once

#include "Classes/shell/ScreenRegistry.h"

#include <optional>
#include <string>

namespace murrex {

void registerDialScreens(ScreenRegistry& registry);

// The dial pad's typed number; nullopt while no dial tab exists (the
// root's RootHooks::dialInput).
std::optional<std::string> dialPadInput();

// The dial pad's balance button asks again, as a tap on it would, without
// opening the wallet; nothing while no dial tab exists (the root's
// RootHooks::refreshDialBalance).
void refreshDialPadBalance();

}
