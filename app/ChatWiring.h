// Start-up's part of the chat: the emoji tables the bubbles draw from, the
// widgets' and the bubbles' ways into the root and the chat screen, and the
// own head image the own bubbles carry.
#pragma once

#include "platform/ui/Image.h"

namespace murrex::app {

void installEmojiTable();
void installWidgetHooks();
void installBubbleHooks();

// The own head-image file (named after the account), or a null image.
platform::ui::Image ownHeadImage();

}
