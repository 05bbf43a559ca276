// Each half of the subsystem registers its own screens.
#include "Classes/games/GamesScreens.h"

#include "Classes/games/gifts/GiftScreens.h"

namespace murrex {

void registerGamesScreens(ScreenRegistry& registry)
{
    games::registerGiftScreens(registry);
}

}
