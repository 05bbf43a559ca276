/*
 * Ties the settings screens to the rest of the application. registerSettingsScreens gives the
 * registry one entry per screen name, with a maker and, where a screen needs arguments or late
 * set-up, a step before or after the push. installSettingsHooks fills the shared hook tables with
 * functions that read the server configuration, sign the account out and find chat backgrounds.
 * Nothing is fetched while registering or installing: the work happens when a screen is opened or
 * a hook is called.
 */
#include "Classes/settings/SettingsScreens.h"

#include "Classes/chat/screens/TalkViewHooks.h"
#include "Classes/im/IMProtocol.h"
#include "Classes/settings/AboutViewController.h"
#include "Classes/settings/AccountRecordsListVC.h"
#include "Classes/settings/CommenModifyView.h"
#include "Classes/settings/CustomBKGStore.h"
#include "Classes/settings/FeedBackView.h"
#include "Classes/settings/HelpForSoftware.h"
#include "Classes/settings/MessageNotify.h"
#include "Classes/settings/MoreHomeView.h"
#include "Classes/settings/MurrexBKGConfigViewController.h"
#include "Classes/settings/SelectTalkBkgViewController.h"
#include "Classes/settings/SettingsHooks.h"
#include "Classes/shell/Artwork.h"
#include "Classes/shell/ServerConfiguration.h"
#include "Classes/root/RootAccess.h"
#include "Classes/webapi/NetworkHelpers.h"

#include "platform/foundation/DeviceInfo.h"

namespace murrex {

using namespace platform::ui;

namespace {

// The feedback form's diagnostic line: the first VoIP server, the system
// version and the network kind.
std::string feedbackDiagnostic(ScreenContext& context)
{
    // Stays empty without an IM object, with no VoIP servers, or when the first entry is null; the
    // line is then built from the system version and the network kind with a blank server.
    std::string server;
    if (context.im) {
        auto servers = context.im->voipServers();
        if (!servers.empty() && servers.front())
            server = fixedText(servers.front()->host);
    }
    // Read afresh for each form, so the text shows the network state at the moment the form is
    // made.
    return FeedBackView::feedbackDiagnosticText(server, platform::DeviceInfo::current().systemVersion(), isWifiActive());
}

}

// The names are the keys the screens are opened by, colons included, so a changed name must change
// at its callers too. The makers capture nothing and get the context at the time of the call.
void registerSettingsScreens(ScreenRegistry& registry)
{
    registerSettingsArtwork(ArtworkTable::shared());
    // The More tab's page, made once by the tab's host.
    registry.add("MoreHomeView", { .create = [](ScreenContext& context, const ScreenArgs&) -> Ref<ViewController> {
        return make<MoreHomeView>(context);
    } });

    registry.add("ShowCommenModifyView", { .create = [](ScreenContext& context, const ScreenArgs&) -> Ref<ViewController> {
        return make<CommenModifyView>(context);
    } });
    // Nothing in the application opens the about list; it keeps its rules.
    ScreenRules aboutList;
    aboutList.hide = "HideAboutMurrexView";
    aboutList.creation = ScreenCreation::OnEmptySlot;
    aboutList.releaseOnPop = true;
    registry.add("ShowAboutMurrexView", {
        .create = [](ScreenContext& context, const ScreenArgs&) -> Ref<ViewController> { return make<AboutMurrexView>(context); },
        .rules = aboutList,
    });
    // InitUI runs from afterPush, once the screen has been pushed. The static_cast there relies on
    // the maker of the same entry returning exactly that class, so the two must be changed
    // together.
    registry.add("ShowSystemHelpView", {
        .create = [](ScreenContext& context, const ScreenArgs&) -> Ref<ViewController> { return make<HelpForSoftware>(context); },
        .afterPush = [](ViewController& screen, const ScreenArgs&) { static_cast<HelpForSoftware&>(screen).InitUI(); },
    });
    registry.add("ShowAboutView", {
        .create = [](ScreenContext& context, const ScreenArgs&) -> Ref<ViewController> { return make<AboutViewController>(context); },
        .afterPush = [](ViewController& screen, const ScreenArgs&) { static_cast<AboutViewController&>(screen).InitUI(); },
    });
    registry.add("ShowFeedBackView", {
        .create = [](ScreenContext& context, const ScreenArgs&) -> Ref<ViewController> {
            auto form = make<FeedBackView>(context);
            // The diagnostic line is set while the form is being made, so it is already there when
            // afterPush calls InitUI.
            form->setGK(feedbackDiagnostic(context));
            return form;
        },
        .afterPush = [](ViewController& screen, const ScreenArgs&) { static_cast<FeedBackView&>(screen).InitUI(); },
    });
    // A fresh form for a stack of a TrueHeart call's own (flag 1): it goes
    // on that stack, and leaving it dismisses the whole stack.
    registry.add("FeedBackView", {
        .create = [](ScreenContext& context, const ScreenArgs& args) -> Ref<ViewController> {
            auto form = make<FeedBackView>(context);
            form->setGK(feedbackDiagnostic(context));
            // Set before the form is handed back, so it knows how it must leave before anything
            // shows it. In ShowFeedBackView the flag is not touched.
            form->setComFromTrueHeart(args.flag(0));
            return form;
        },
    });
    registry.add("ShowMessageNotifySeting", { .create = [](ScreenContext& context, const ScreenArgs&) -> Ref<ViewController> {
        return make<MessageNotify>(context);
    } });
    registry.add("ShowAccountRecordsListVC:", {
        .create = [](ScreenContext& context, const ScreenArgs&) -> Ref<ViewController> { return make<AccountRecordsListVC>(context); },
        .beforePush = [](ViewController& screen, const ScreenArgs& args) {
            // The type is set before the push because it decides which of the records pages is
            // shown: 0, 1 or 2, as numbered in SettingsReplies.h. The cast turns a negative
            // argument into a large number, which is none of the three.
            static_cast<AccountRecordsListVC&>(screen).setShowType(unsigned(args.integer(0)));
        },
    });

    // Background settings of one conversation, by its background key.
    registry.add("ShowMurrexBKGConfigView:", {
        .create = [](ScreenContext& context, const ScreenArgs&) -> Ref<ViewController> {
            return make<MurrexBKGConfigViewController>(context);
        },
        .afterPush = [](ViewController& screen, const ScreenArgs& args) {
            // The argument is the conversation's background key as text, not a count, whatever the
            // method's name suggests.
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
            // Key and saver are both set before the push, so the gallery knows its conversation
            // from the start.
            gallery.set_userName(args.text(0));
            // The saver travels as a weak_ptr, so passing it here does not keep the saving screen
            // alive. When the get gives null, the gallery's delegate is left as it was.
            if (auto* saver = args.get<std::weak_ptr<BkgImageSaver>>(1))
                gallery.setDelegate(*saver);
        },
    });
}

// The three configuration hooks hold a reference, not a copy: each call reads the current value,
// and the configuration must outlive every use of the hooks.
void installSettingsHooks(const ServerConfiguration& configuration)
{
    auto& hooks = settingsHooks();
    hooks.GetShowMe = [&configuration] { return configuration.GetShowMe(); };
    hooks.GetUpdateFlag = [&configuration] { return configuration.GetUpdateFlag(); };
    hooks.GetUpdateMsg = [&configuration] { return configuration.GetUpdateMsg(); };
    hooks.SignOut = [] {
        // The account is looked up when the hook is called, not when it is installed, so it acts
        // on whoever is signed in then and does nothing when there is no account.
        if (AccountSession* account = currentAccount())
            account->signOut();
    };
    // The chat screens' own backgrounds come from the background store.
    talkViewHooks().customBackgroundPath = [](const std::string& key) { return CustomBKG::chatBackgroundFile(key); };
}

}
