// In-app web pages and sharing: their Show names and screen names.
#include "Classes/settings/WebPagesScreens.h"

#include "Classes/settings/ClerkWebViewController.h"
#include "Classes/settings/CustomBannerAD.h"
#include "Classes/settings/CustomNewWebViewController.h"
#include "Classes/settings/PublicWebShowView.h"
#include "Classes/settings/ShareViewController.h"
#include "Classes/settings/WebController.h"
#include "Classes/shell/Artwork.h"
#include "Classes/root/RootAccess.h"
#include "Classes/widgets/WidgetHooks.h"

#include "platform/foundation/File.h"
#include "platform/kits/share/ShareKit.h"
#include "platform/ui/HeadlessDriver.h"

#include <algorithm>

namespace murrex {

using namespace platform::ui;

// Each screen is registered under a name with a create function and, where the page takes
// arguments, a beforePush that hands them over. The static_cast in a beforePush holds only because
// the create beside it makes that very class, so change the two together.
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
            // The arguments count in the order of the selector's parts: 0 is the address, 1 the
            // title.
            auto& page = static_cast<ClerkWebViewController&>(screen);
            page.set_url(args.text(0));
            page.set_titled(args.text(1));
        },
    });
    registry.add("showPublicWebView:", {
        .create = [](ScreenContext& context, const ScreenArgs&) -> Ref<ViewController> { return make<PublicWebShowView>(context); },
        .beforePush = [](ViewController& screen, const ScreenArgs& args) { static_cast<PublicWebShowView&>(screen).setAbUrl(args.text(0)); },
    });
    // Driver scripts: `shared PLATFORM "TEXT"` holds when the newest line of
    // the share kit's record is a share to PLATFORM ("wxsession", "qq", ...)
    // whose text holds TEXT.
    platform::ui::addScriptCommand("shared", [](const std::vector<std::string>& words) -> std::string {
        // The words are the command's arguments without its own name. An empty answer means the
        // condition holds; any other text is the reason it does not.
        if (words.size() != 2)
            return "shared needs a platform and a text";
        // With no record to read, the loop below is skipped and the answer is "nothing was
        // shared".
        auto record = platform::readFile(platform::ShareKit::shared().recordFile());
        std::string last;
        // Walks the whole record and keeps the last line that is not empty. For "a\nb\n" from goes
        // 0, 2, 4: last becomes "a", then "b", and 4 is the size, which ends the loop.
        for (size_t from = 0; record && from < record->size();) {
            // find gives npos when no newline is left; the smaller value is then the size, so a
            // last line without a newline still counts.
            size_t end = std::min(record->find('\n', from), record->size());
            // An empty line must not replace the last real one.
            if (end > from)
                last = record->substr(from, end - from);
            from = end + 1;
        }
        if (last.empty())
            return "nothing was shared";
        // The line is matched as raw text, not parsed, so it relies on the record having no space
        // after the colons. The closing quote keeps "qq" from matching a longer name that starts
        // with it.
        if (last.find("\"type\":\"share\"") == std::string::npos || last.find("\"platform\":\"" + words[0] + "\"") == std::string::npos)
            return "the newest record is no share to " + words[0] + ": " + last;
        if (last.find(words[1]) == std::string::npos)
            return "the share's text lacks \"" + words[1] + "\": " + last;
        return {};
    });
    // The contacts backup keeps one; no Show opens it.
    registry.add("WebController", {
        .create = [](ScreenContext& context, const ScreenArgs&) -> Ref<ViewController> { return make<WebController>(context); },
    });
}

namespace {

// A hook's callbacks as the banner's delegate.
struct BannerEvents final : CustomBannerDelegate {
    // Either callback may be empty, and calling an empty std::function throws, so both overrides
    // test before they call.
    std::function<void()> loaded;
    std::function<void()> hide;
    void CustomBannerDidLoad(CustomBannerAD&) override
    {
        if (loaded)
            loaded();
    }
    void CustombannerHide() override
    {
        if (hide)
            hide();
    }
};

}

void installWebPagesHooks()
{
    // The factory is only stored here; it runs each time a list screen asks for a banner.
    widgetHooks().makeAdBanner = [](AdBannerSpec spec) -> std::shared_ptr<AdBanner> {
        // Asked for at each call rather than captured, so a banner gets the router as it stands
        // when the banner is made.
        ScreenRouter* router = rootRouter();
        // A kept reply starts loading as the banner is made; its page
        // finishes on a later turn of the run loop, with the delegate set.
        Ref<CustomBannerAD> banner = spec.origin ? CustomBannerAD::initWithFrame(*spec.origin, spec.slot, spec.callType, router)
                                                 : CustomBannerAD::initWithBannerID(spec.slot, spec.callType, router);
        auto delegate = std::make_unique<BannerEvents>();
        // The spec was passed by value, so its callbacks can be moved out of this call's own copy.
        delegate->loaded = std::move(spec.didLoad);
        delegate->hide = std::move(spec.hide);
        // Ownership of the delegate passes to the banner, so nothing here has to keep it alive,
        // and delegate is null from here on.
        banner->setOwnedDelegate(std::move(delegate));
        return banner;
    };
}

}
