// The sign-in screens in the screen registry: the entry screen, the login
// screen, the agreement, password recovery and change, phone binding, the
// older registration and its name step, with their drawn pictures; and
// the driver-script command `await-replies`.
#pragma once

#include "Classes/shell/ScreenRegistry.h"

namespace murrex {

void registerAccountScreens(ScreenRegistry& registry);

// Points the account hooks at the root's router (messages, waiting alert,
// network state, Hide operations); the first screen made does it.
void bindAccountHooks(ScreenContext& context);

}
