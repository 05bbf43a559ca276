#include "Classes/settings/SettingsScreens.h"

#include "Classes/settings/MoreHomeView.h"
#include "Classes/settings/SettingsHooks.h"
#include "Classes/shell/Artwork.h"
#include "Classes/shell/ServerConfiguration.h"

namespace murrex {

using namespace platform::ui;

void registerSettingsArtwork(ArtworkTable& art);

void registerSettingsScreens(ScreenRegistry& registry)
{
    registerSettingsArtwork(ArtworkTable::shared());
    // The More tab's page, made once by the tab's host.
    registry.add("MoreHomeView", { .create = [](ScreenContext& context, const ScreenArgs&) -> Ref<ViewController> {
        return make<MoreHomeView>(context);
    } });
}

void installSettingsHooks(const ServerConfiguration& configuration)
{
    auto& hooks = settingsHooks();
    hooks.GetShowMe = [&configuration] { return configuration.GetShowMe(); };
    hooks.GetUpdateFlag = [&configuration] { return configuration.GetUpdateFlag(); };
    hooks.GetUpdateMsg = [&configuration] { return configuration.GetUpdateMsg(); };
}

}
