// The gold TrueHeart game in the application: its artwork, the gold room
// ("showGoldTrueHeartView", opened from the scene list's scene "22") and the
// host-right apply page ("showGoldApplayview", opened from the room).
#pragma once

#include "Classes/shell/ScreenRegistry.h"

#include <string>

namespace murrex {

class ArtworkTable;

// The gold pictures (part of the registration; tests add them alone).
void registerGoldArtwork(ArtworkTable& art);

void registerGoldScreens(ScreenRegistry& registry);

// The service's rules page of the gold game.
std::string goldRulesAddress();

}
