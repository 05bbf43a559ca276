// The call screens in the application: their artwork and sounds, the call
// entries the dial pad places calls through (DialHooks, DTMF, the tips
// panel), the call sessions' hooks (sounds, messages, address book,
// roster), and the root's call entries (RootHooks). A driver script places
// calls with `call free|video|direct|callback|auto NUMBER`.
#pragma once

#include "Classes/shell/ScreenRegistry.h"

namespace murrex {

struct RootHooks;

void registerCallControlScreens(ScreenRegistry& registry);

// Fills the root's call entries (start-up).
void installCallScreenRootHooks(RootHooks& hooks);

}
