/*
 * Connects the game to the application at start-up. registerTrueHeartScreens adds the pictures,
 * fills the shared tables of functions that game code calls, sets up the network kind and its
 * observer, then registers the set-up screen and a script command. The installed functions look up
 * the root router, the call screen or the set-up screen when they run, not when they are
 * installed, so they follow whatever exists at that moment. installTrueHeartRootHooks is a
 * separate step that fills the table the root calls into.
 */
#include "Classes/games/trueheart/TrueHeartScreens.h"

#include "Classes/calls/control/AutoCallViewController.h"
#include "Classes/calls/control/SoundPlay.h"
#include "Classes/common/FixedText.h"
#include "Classes/common/ReviewAccounts.h"
#include "Classes/contacts/CallNumHome.h"
#include "Classes/discover/DiscoverHooks.h"
#include "Classes/discover/MSLocationManager.h"
#include "Classes/friends/FriendList.h"
#include "Classes/games/trueheart/CustomAlertView.h"
#include "Classes/games/trueheart/TrueHeartCallStage.h"
#include "Classes/games/trueheart/TrueHeartController.h"
#include "Classes/games/trueheart/TureHeartController.h"
#include "Classes/games/trueheart/TureHeatTipView.h"
#include "Classes/shell/Artwork.h"
#include "Classes/shell/GlobalSettings.h"
#include "Classes/shell/ServerConfiguration.h"
#include "Classes/root/RootAccess.h"
#include "Classes/root/RootHooks.h"
#include "Classes/webapi/HttpSync.h"
#include "Classes/webapi/WebApiCommerce.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/net/Reachability.h"
#include "platform/ui/HeadlessDriver.h"

namespace murrex {

using namespace platform::ui;

namespace {

// The string is built while the lock is still held, so the caller gets a copy of its own and needs
// no lock to use it.
std::string ownAccount()
{
    std::lock_guard lock(globalSettingsMutex());
    return fixedString(g_settings.account);
}

bool ownSexIsMale()
{
    std::lock_guard lock(globalSettingsMutex());
    return g_settings.isMale != 0;
}

// With no root router the request is dropped silently.
void showRoot(const char* name, ScreenArgs args = {})
{
    if (ScreenRouter* root = rootRouter())
        root->show(name, args);
}

void installEnvironment()
{
    // The waiting tune of a match sounds while the tip music is on.
    calls::SoundPlay::sharedInstance().hooks().tipMusicPlaying = &TureHeatTipView::musicIsPlaying;
    auto& env = trueHeartEnvironment();
    env.showEnableVipView = [] { showRoot("ShowEnableVipView"); };
    env.showNewRechargeWay = [] { showRoot("showNewRechargeWay"); };
    // Short of Zorbit in a call, the recharge list comes over the call
    // screen, on a stack of its own; without a call it is the root's.
    env.showPurchaseList = [] {
        calls::AutoCallViewController* call = calls::AutoCallViewController::sharedInstance();
        ScreenRouter* router = rootRouter();
        // The list stays null without a call screen or without a router, and also when the router
        // makes no such screen; each case ends in the root's recharge page below.
        Ref<ViewController> list = call && router ? router->make("PurchaseMoreMainViewController", {}) : nullptr;
        if (!list) {
            showRoot("showNewRechargeWay");
            return;
        }
        // Over whatever the call shows in front (its video, its gift pages).
        ViewController* top = call;
        // Climbs to the frontmost screen but stops under one that is already being dismissed, as
        // the list would otherwise hang on a screen about to go. With a gift page closing over a
        // video, the list is presented by the video.
        while (top->presentedViewController() && !top->presentedViewController()->isBeingDismissed())
            top = top->presentedViewController();
        top->presentViewController(list, true);
    };
    env.startTrueHeartQuitThread = [] { ServerConfiguration().StartTrueHeartQuitThread(); };
    // Works in two steps: the outer function builds the URL when it is called, and the function it
    // returns carries that copy and sends the request later. The request itself therefore reads no
    // shared state for its address.
    ServerConfiguration::setTrueHeartQuitRequest([]() -> std::function<void()> {
        return [url = endTrueHeartUrl()] { httpGetSync(url); };
    });
    env.isFriend = [](const std::string& number) {
        FriendList* roster = FriendList::shared();
        // A missing roster, an empty number and a number without a record all give null, which
        // counts as no friend.
        FriendInfo* info = roster && !number.empty() ? roster->FindFriendByPhoneNumber(number.c_str()) : nullptr;
        return info && !info->stranger;
    };
    env.specialModeAccount = [] { return isReviewAccount(ownAccount()); };
    env.ownSexIsMale = ownSexIsMale;
    // Does nothing while no set-up screen exists.
    env.reFreshNetWork = [] {
        if (auto* screen = TrueHeartController::current())
            screen->reFreshNetWork();
    };

    auto& facts = TureHeartController::facts();
    facts.stateAndCity = []() -> std::optional<std::pair<std::string, std::string>> {
        auto info = MSLocationManager::sharedInstance().locationInfo();
        if (!info || info->empty())
            return std::nullopt;
        auto state = info->find("State"), city = info->find("City");
        // Both keys have to be present, else there is no place at all. A key whose value has no
        // text still counts and gives an empty string, so a caller can receive a pair with an
        // empty half.
        if (state == info->end() || city == info->end())
            return std::nullopt;
        return std::pair { state->second.toString().value_or(std::string()), city->second.toString().value_or(std::string()) };
    };
    facts.ownNumberRegion = [] {
        CallNumHome* directory = CallNumHome::shared();
        // Without the number directory the region is an empty string, not an error.
        return directory ? directory->GetAddressOfChinaMobileNumber(ownAccount()) : std::string();
    };
    facts.ownSexIsMale = ownSexIsMale;
    facts.netFlag = [] { return TrueHeartController::getNetFlag(); };

    // The ranking's random-chat row: the notice window before the first
    // match, then the one-step start in the list's scene.
    auto& discover = discoverHooks();
    discover.showTrueHeartTip = [](const std::string& notice, const std::string& button, std::function<void()> closed) {
        auto window = make<CustomAlertView>(notice);
        window->cancelButton()->setTitle(button);
        // The title and the handler are set before show(), so the window never appears without
        // them.
        window->onPress = std::move(closed);
        window->show();
    };
    discover.startTrueHeartInScene = [](const std::optional<std::string>& sceneId) { TureHeartController::startTureHeartWithSecenId(sceneId); };
    discover.positionRefused = [] { TrueHeartController::notAllowUseGPS(); };
}

// The stored network kind follows the phone's connection, read as a new
// start reads it.
void followReachability()
{
    // Static, so that the observation outlives this function and lasts as long as the process.
    static platform::ObserverScope observers;
    observers.observe(platform::kReachabilityChangedNotification, [](const platform::Notification&) {
        // Stored before the screen is told, so that a refresh reading the stored kind finds the
        // new one.
        TrueHeartController::setNetFlag(TrueHeartController::getNetFlag());
        if (auto* screen = TrueHeartController::current())
            screen->reFreshNetWork();
    });
}

}

void registerTrueHeartScreens(ScreenRegistry& registry)
{
    registerTrueHeartArtwork(ArtworkTable::shared());
    installEnvironment();
    TrueHeartController::firstGetNetFlag();
    followReachability();
    registry.add("ShowTrueHeart:", {
        .create = [](ScreenContext& context, const ScreenArgs&) -> Ref<ViewController> {
            auto screen = make<TrueHeartController>();
            // The pointer is copied out because onGoBack runs long after create has returned, when
            // the context reference can no longer be relied on. The router has to outlive the
            // screen.
            ScreenRouter* router = context.router;
            screen->onGoBack = [router] {
                if (router)
                    router->hide("HideTrueHeart:");
            };
            screen->showEnableVipView = [] { showRoot("ShowEnableVipView"); };
            screen->showMessage = [](const std::string& text) {
                if (ScreenRouter* root = rootRouter())
                    root->showMessage(text);
            };
            screen->showWaiting = [](const std::string& text) {
                if (ScreenRouter* root = rootRouter())
                    root->showWaiting(text);
            };
            screen->hideWaiting = [] {
                if (ScreenRouter* root = rootRouter())
                    root->hideWaiting();
            };
            screen->ownNumber = ownAccount;
            return screen;
        },
        .beforePush = [](ViewController& screen, const ScreenArgs& args) {
            // Runs for each push, so a push without a scene, or with an empty one, clears the
            // scene of an earlier push. The cast relies on create above making a
            // TrueHeartController for this name.
            std::string scene = args.size() > 0 ? args.text(0) : std::string();
            static_cast<TrueHeartController&>(screen).setSceneID(scene.empty() ? std::nullopt : std::optional<std::string>(scene));
        },
    });
    // `trueheart start SCENE` for driver scripts: the random-chat row's
    // one-step start, as the ranking list calls it.
    platform::ui::addScriptCommand("trueheart", [](const std::vector<std::string>& words) -> std::string {
        // The words come without the command's own name, so "trueheart start 7" arrives as "start"
        // and "7". An empty answer means success; any other text is the reason for the failure.
        if (words.size() == 2 && words[0] == "start")
            return TureHeartController::startTureHeartWithSecenId(words[1]) ? std::string() : "no TrueHeart game was started";
        return "trueheart needs: start SCENE";
    });
}

void installTrueHeartRootHooks(RootHooks& hooks)
{
    hooks.receiveTrueHeart = [](const NatRequest& request) { TrueHeartCallStage::RecvTrueHeart(request); };
    hooks.callIsTrueHeart = [] {
        auto* screen = calls::AutoCallViewController::sharedInstance();
        // False without a call screen, so the root can ask at any time.
        return screen && screen->IsTrueHeart();
    };
}

}
