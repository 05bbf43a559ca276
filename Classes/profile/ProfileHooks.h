// What the profile screens need of subsystems built after them: the
// gift's fly-in over the name card. Start-up fills the hooks; one left
// empty does nothing.
#pragma once

#include "Classes/common/Gift.h"
#include "platform/ui/View.h"

#include <functional>

namespace murrex {

struct ProfileHooks {
    // A received gift tapped on the own name card: its fly-in over the card.
    std::function<void(const Gift& gift, platform::ui::View& over)> playGift;
};

ProfileHooks& profileHooks();

}
