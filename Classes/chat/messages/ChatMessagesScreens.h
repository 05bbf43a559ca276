// The chat messages' part of start-up: the pictures their bubbles name
// (bubble backgrounds, voice levels, status and tip icons, gifts) join the
// artwork table, and the widgets get the chat's emoji text builder. Its
// screen is the messages tab page "MessageHomeView" with the conversation
// list; the chat screens show its bubble rows.
#pragma once

#include "Classes/shell/ScreenRegistry.h"

#include <string>

namespace murrex {

class ArtworkTable;

void registerChatMessagesScreens(ScreenRegistry& registry);
void registerChatMessagesArtwork(ArtworkTable& table);

// The root's part, once its router exists: link actions that open screens
// go to it by their Show names.
// The in-app banner's taps open the announced chat; traceless countdowns
// resume at each sign-in (installTracelessMessages).
void installChatMessageRouting(ScreenContext& context);
void installTracelessMessages(ScreenContext& context);

// What the root asks of the conversation list and the banner: the list's
// rebuild and the banner's state, hiding and announcements.
struct RootHooks;
void installChatMessagesRootHooks(RootHooks& hooks);

// A picture of one emoji character drawn with the colour emoji font, the
// way the artwork table draws emoji names.
platform::ui::Image emojiGlyphImage(const std::string& glyph, platform::ui::Size size);

}
