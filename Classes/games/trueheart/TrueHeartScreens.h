// The TrueHeart game in the application: its artwork, the set-up screen
// ("ShowTrueHeart:"), the TrueHeart side of the call screen and where it
// reaches the root (pages, the quit request, the roster, the settings),
// the scene starter's facts, the network kind kept under
// "__trueHeartNetFlag__", and the root's TrueHeart call entries.
#pragma once

#include "Classes/shell/ScreenRegistry.h"

namespace murrex {

struct RootHooks;
class ArtworkTable;

// The TrueHeart pictures (part of the registration; tests add them alone).
void registerTrueHeartArtwork(ArtworkTable& art);

void registerTrueHeartScreens(ScreenRegistry& registry);

// Fills the root's TrueHeart call entries (start-up).
void installTrueHeartRootHooks(RootHooks& hooks);

}
