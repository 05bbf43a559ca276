// The settings screens' registration: the More tab's page, the settings
// and about lists, help, about, feedback, notification settings, the
// account records pages, the background settings and the online gallery.
#pragma once

#include "Classes/shell/ScreenRegistry.h"

namespace murrex {

class ArtworkTable;
class ServerConfiguration;

void registerSettingsScreens(ScreenRegistry& registry);
// The pictures of the settings screens (part of the registration).
void registerSettingsArtwork(ArtworkTable& art);
// Start-up: the settings screens read the show-me switch and the update
// check of the run's server configuration.
void installSettingsHooks(const ServerConfiguration& configuration);

}
