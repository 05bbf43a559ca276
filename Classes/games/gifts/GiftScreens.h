// The gift screens' registration and the gift operations' hooks.
#pragma once

#include "Classes/common/Gift.h"

#include <functional>
#include <string>
#include <vector>

namespace platform::ui {
class View;
class ViewController;
}

namespace murrex {
class ArtworkTable;
class ScreenRegistry;
}

namespace murrex::games {

// "showGiftNewListWithUserName:": the gift pages in a navigation
// controller, pushed on the root (transition type 0); and
// "PresentPanelPreview", the gift panel on a host screen of its own.
void registerGiftScreens(ScreenRegistry& registry);
// The video screen's gift pages for the called number: a child of the video
// screen pushed in from the right, the status bar shown while they stand.
void openGiftPagesInVideo(platform::ui::ViewController& video, const std::string& number);
// Fills what the chat, the bubbles, the call screen, the friend page and the
// name card ask of the gifts.
// Start-up calls it once.
void installGiftHooks();
// A received-gift row (friend page, name card) laid by the shared
// builder; the row's tiles answer to onTap, the host that laid them.
void fillReceivedGiftRow(platform::ui::View& row, const std::vector<Gift>& gifts, std::function<void(const Gift&)> onTap);
// The gift views' pictures that are drawn in code.
void registerGiftArtwork(ArtworkTable& art);

}
