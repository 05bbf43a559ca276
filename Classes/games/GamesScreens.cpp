// Each half of the subsystem registers its own screens.
#include "Classes/games/GamesScreens.h"

#include "Classes/games/adventure/AdventureScreens.h"
#include "Classes/games/gifts/GiftScreens.h"
#include "Classes/games/gold/GoldScreens.h"
#include "Classes/games/trueheart/TrueHeartScreens.h"

namespace murrex {

void registerGamesScreens(ScreenRegistry& registry)
{
    games::registerGiftScreens(registry);
    registerTrueHeartScreens(registry);
    registerGoldScreens(registry);
    // Unlike the three calls above, the Adventure registration takes no registry, so the one
    // passed in is not handed to it.
    registerAdventureScreens();
}

}
