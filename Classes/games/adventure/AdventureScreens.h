// The Adventure game's start-up: its artwork, the call screen's Adventure
// game (made with every call screen), and the driver's `adventure` command.
#pragma once

namespace murrex {

void registerAdventureScreens();

}
