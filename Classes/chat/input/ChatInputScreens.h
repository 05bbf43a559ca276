// The chat input's registration: the image names of the bars and panels,
// and the preview screens that host each input bar on its own ("Show" names
// "ChatInputPreview" and "SMSInputPreview"), so driver scripts and tests
// reach the bars before a chat screen hosts them.
#pragma once

#include "Classes/shell/ScreenRegistry.h"

namespace murrex {

class ArtworkTable;

void registerChatInputScreens(ScreenRegistry& registry);
void registerChatInputArtwork(ArtworkTable& table);
// The picture viewer ("ShowPictureViewController"), the send-picture
// confirmation and the media chat of driver scripts ("MediaChatPreview").
void registerChatMediaScreens(ScreenRegistry& registry);
void registerChatMediaArtwork(ArtworkTable& table);

}
