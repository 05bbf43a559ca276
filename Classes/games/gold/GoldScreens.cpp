/*
 * Registers the gold pictures and two creators, which build the gold room and its apply page on
 * demand. Each creator wires the new screen's callbacks to the router, the web API and the shared
 * TrueHeart services, and returns the screen only when they are set. Navigation goes by name: the
 * room's apply callback asks the router for the same "showGoldApplayview" that is registered here
 * for the second screen.
 */
#include "Classes/games/gold/GoldScreens.h"

#include "Classes/common/FixedText.h"
#include "Classes/games/gold/GoldTrueHeartApplayView.h"
#include "Classes/games/gold/GoldTrueHeartController.h"
#include "Classes/games/trueheart/TrueHeartCallStage.h"
#include "Classes/games/trueheart/TrueHeartController.h"
#include "Classes/shell/Artwork.h"
#include "Classes/shell/GlobalSettings.h"
#include "Classes/webapi/RequestSignature.h"
#include "Classes/webapi/WebApiCommerce.h"

#include "platform/ui/Keyboard.h"

namespace murrex {

using namespace platform::ui;

std::string goldRulesAddress()
{
    return RequestUrl(HostKind::Application, "index.php/directions/rule");
}

void registerGoldScreens(ScreenRegistry& registry)
{
    registerGoldArtwork(ArtworkTable::shared());
    registry.add("showGoldTrueHeartView", {
        .create = [](ScreenContext& context, const ScreenArgs&) -> Ref<ViewController> {
            auto room = make<GoldTrueHeartController>();
            // The callbacks run long after this creator has returned, so they capture the router
            // pointer itself and not the context. Each one tests it for null before use.
            ScreenRouter* router = context.router;
            room->fetchGoldTrueHeartInit = [] { return fetchGoldTrueHeartInit(); };
            // Called on a worker: the environment is filled before any room.
            room->downLoadImagesElement = [](const std::string& url) -> std::optional<std::string> {
                // The function is looked up at each call, so a replacement in the shared
                // environment takes effect in rooms already open.
                auto& download = trueHeartEnvironment().downLoadImagesElement;
                return download ? download(url) : std::nullopt;
            };
            room->onGoBack = [router] {
                if (router)
                    router->hide("HideGoldTrueHeartView");
            };
            room->showGoldApplayview = [router] {
                if (router)
                    router->show("showGoldApplayview", {});
            };
            room->showRules = [router] {
                if (router)
                    router->show("ShowClerkWebview:withTitle:", { goldRulesAddress(), std::string("疯狂大咖秀") });
            };
            room->startTrueHeart = [](const TrueHeartPlayerInfo& info) { return TrueHeartCallStage::StartTrueHeart(info); };
            room->netFlag = [] { return TrueHeartController::getNetFlag(); };
            room->keyboardLanguage = [] { return Keyboard::shared().primaryLanguage(); };
            return room;
        },
    });
    registry.add("showGoldApplayview", {
        .create = [](ScreenContext& context, const ScreenArgs&) -> Ref<ViewController> {
            auto page = make<GoldTrueHeartApplayView>();
            ScreenRouter* router = context.router;
            page->onGoBack = [router] {
                if (router)
                    router->hide("hideGoldApplayview");
            };
            page->account = [] {
                // The guard holds the settings mutex until the return expression has been
                // evaluated.
                std::lock_guard lock(globalSettingsMutex());
                return fixedString(g_settings.account);
            };
            return page;
        },
    });
}

}
