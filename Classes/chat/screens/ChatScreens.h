// The chat screens' registration: the chat screen, the free-SMS screen,
// the composer, quick replies and the one-field editor under the root's
// Show names, and their image names.
#pragma once

#include "Classes/shell/ScreenRegistry.h"

namespace murrex {

void registerChatScreens(ScreenRegistry& registry);

// The SMS and composing screens (SMSScreens.cpp).
void registerSMSScreens(ScreenRegistry& registry);

}
