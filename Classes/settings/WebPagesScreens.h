// The registration of the in-app web pages and the sharing screens: the
// page with the service's header fields, the titled and public plain pages,
// the older plain page, the share screen and the share account binding.
#pragma once

#include "Classes/shell/ScreenRegistry.h"

namespace murrex {

void registerWebPagesScreens(ScreenRegistry& registry);
// Start-up: the list screens' ad banners (the friend list's and the
// discovery screens' slots) are made here.
void installWebPagesHooks();

}
