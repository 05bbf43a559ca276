// In-app web pages and sharing: their Show names and screen names.
#include "Classes/settings/WebPagesScreens.h"

#include "Classes/friends/FriendsHooks.h"
#include "Classes/settings/ClerkWebViewController.h"
#include "Classes/settings/CustomBannerAD.h"
#include "Classes/settings/CustomNewWebViewController.h"
#include "Classes/settings/PublicWebShowView.h"
#include "Classes/settings/ShareViewController.h"
#include "Classes/shell/Artwork.h"
#include "Classes/settings/WebController.h"
#include "Classes/shell/root/MurrexViewController.h"
#include "Classes/widgets/WidgetHooks.h"

namespace murrex {

using namespace platform::ui;

void registerWebPagesScreens(ScreenRegistry& registry)
{
    // The sharing platforms' small pictures.
    auto& art = ArtworkTable::shared();
    art.icon("UMS_qzone_icon", "user-home-symbolic", { 24, 24 }, Color::rgb(250, 178, 0));
    art.icon("UMS_sina_icon", "emblem-shared-symbolic", { 24, 24 }, Color::rgb(230, 22, 45));
    art.icon("UMS_tencent_icon", "emblem-shared-symbolic", { 24, 24 }, Color::rgb(36, 140, 220));
    art.icon("UMS_wechat_session_icon", "user-available-symbolic", { 24, 24 }, Color::rgb(26, 173, 25));
    art.icon("UMS_wechat_timeline_icon", "emblem-photos-symbolic", { 24, 24 }, Color::rgb(26, 173, 25));
    art.icon("UMS_sms_icon", "mail-unread-symbolic", { 24, 24 }, Color::rgb(80, 170, 80));
    art.icon("UMS_qq_icon", "user-info-symbolic", { 24, 24 }, Color::rgb(18, 150, 219));
    registry.add("ShowSignAndShareView:", {
        .create = [](ScreenContext& context, const ScreenArgs&) -> Ref<ViewController> { return make<ShareViewController>(context); },
    });
    registry.add("showCustomWebViewWithUrl:", {
        .create = [](ScreenContext& context, const ScreenArgs&) -> Ref<ViewController> { return make<CustomNewWebViewController>(context); },
        .beforePush = [](ViewController& screen, const ScreenArgs& args) { static_cast<CustomNewWebViewController&>(screen).setLoadUrl(args.text(0)); },
    });
    registry.add("ShowClerkWebview:withTitle:", {
        .create = [](ScreenContext& context, const ScreenArgs&) -> Ref<ViewController> { return make<ClerkWebViewController>(context); },
        .beforePush = [](ViewController& screen, const ScreenArgs& args) {
            auto& page = static_cast<ClerkWebViewController&>(screen);
            page.set_url(args.text(0));
            page.set_titled(args.text(1));
        },
    });
    registry.add("showPublicWebView:", {
        .create = [](ScreenContext& context, const ScreenArgs&) -> Ref<ViewController> { return make<PublicWebShowView>(context); },
        .beforePush = [](ViewController& screen, const ScreenArgs& args) { static_cast<PublicWebShowView&>(screen).setAbUrl(args.text(0)); },
    });
    // The contacts backup keeps one; no Show opens it.
    registry.add("WebController", {
        .create = [](ScreenContext& context, const ScreenArgs&) -> Ref<ViewController> { return make<WebController>(context); },
    });
}

namespace {

// A hook's callback as the banner's delegate.
struct BannerLoaded final : CustomBannerDelegate {
    std::function<void()> loaded;
    void CustomBannerDidLoad(CustomBannerAD&) override
    {
        if (loaded)
            loaded();
    }
};

}

void installWebPagesHooks()
{
    auto makeBanner = [](const std::string& slot, int callType, std::function<void()> loaded) -> Ref<View> {
        auto banner = CustomBannerAD::initWithFrame({ 0, 0 }, slot, callType, MurrexViewController::shared());
        auto delegate = std::make_unique<BannerLoaded>();
        delegate->loaded = std::move(loaded);
        banner->setOwnedDelegate(std::move(delegate));
        return banner;
    };
    friendsHooks().makeBanner = makeBanner;
    widgetHooks().makeBanner = makeBanner;
}

}
