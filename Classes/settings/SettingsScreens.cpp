#include "Classes/settings/SettingsScreens.h"

#include "Classes/chat/screens/TalkViewHooks.h"
#include "Classes/settings/CustomBKGStore.h"
#include "Classes/settings/MoreHomeView.h"
#include "Classes/settings/MurrexBKGConfigViewController.h"
#include "Classes/settings/SelectTalkBkgViewController.h"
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

    // Background settings of one conversation, by its background key.
    registry.add("ShowMurrexBKGConfigView:", {
        .create = [](ScreenContext& context, const ScreenArgs&) -> Ref<ViewController> {
            return make<MurrexBKGConfigViewController>(context);
        },
        .afterPush = [](ViewController& screen, const ScreenArgs& args) {
            static_cast<MurrexBKGConfigViewController&>(screen).refreshBKGConfigViewWithScetionCount(args.text(0));
        },
    });
    // The online gallery: the key, and the screen that saves the choice.
    registry.add("ShowMurrexSelectBKGView:mainView:", {
        .create = [](ScreenContext& context, const ScreenArgs&) -> Ref<ViewController> {
            return make<SelectTalkBkgViewController>(context);
        },
        .beforePush = [](ViewController& screen, const ScreenArgs& args) {
            auto& gallery = static_cast<SelectTalkBkgViewController&>(screen);
            gallery.set_userName(args.text(0));
            if (auto* saver = args.get<std::weak_ptr<BkgImageSaver>>(1))
                gallery.setDelegate(*saver);
        },
    });
}

void installSettingsHooks(const ServerConfiguration& configuration)
{
    auto& hooks = settingsHooks();
    hooks.GetShowMe = [&configuration] { return configuration.GetShowMe(); };
    hooks.GetUpdateFlag = [&configuration] { return configuration.GetUpdateFlag(); };
    hooks.GetUpdateMsg = [&configuration] { return configuration.GetUpdateMsg(); };
    // The chat screens' own backgrounds come from the background store.
    talkViewHooks().customBackgroundPath = [](const std::string& key) { return CustomBKG::chatBackgroundFile(key); };
}

}
