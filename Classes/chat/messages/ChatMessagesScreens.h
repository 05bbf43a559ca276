// The chat messages' part of start-up: the pictures their bubbles name
// (bubble backgrounds, voice levels, status and tip icons, gifts) join the
// artwork table, and the widgets get the chat's emoji text builder. The
// part has no screen of its own: the chat screens show its rows.
#pragma once

#include "Classes/shell/ScreenRegistry.h"

#include <string>

namespace murrex {

class ArtworkTable;

void registerChatMessagesScreens(ScreenRegistry& registry);
void registerChatMessagesArtwork(ArtworkTable& table);

// The root's part, once its router exists: link actions that open screens
// go to it by their Show names.
void installChatMessageRouting(ScreenContext& context);

// A picture of one emoji character drawn with the colour emoji font, the
// way the artwork table draws emoji names.
platform::ui::Image emojiGlyphImage(const std::string& glyph, platform::ui::Size size);

}
