// The chat screens' registration: "ShowTalkView::" (a friend's record, or
// from a driver script the friend's account) and "ShowClusterTalkView:" (a
// group id) open the one chat screen; the screen's artwork joins the table;
// and, once the screen exists, the root's and the bubbles' hooks reach it.
#pragma once

#include "Classes/shell/ScreenRegistry.h"

namespace murrex {

class ArtworkTable;
struct RootHooks;

void registerChatScreens(ScreenRegistry& registry);
// The root's hooks into the chat screen (start-up fills them).
void installTalkViewRootHooks(RootHooks& hooks);
void registerChatScreensArtwork(ArtworkTable& table);

// The SMS and composing screens (SMSScreens.cpp).
void registerSMSScreens(ScreenRegistry& registry);

}
