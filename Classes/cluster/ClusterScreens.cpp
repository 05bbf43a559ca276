// Registration of the group screens and their artwork.
#include "Classes/cluster/ClusterScreens.h"

#include "Classes/cluster/ClusterInfoView.h"
#include "Classes/cluster/ClusterInviteView.h"
#include "Classes/cluster/ClusterList.h"
#include "Classes/friends/FriendList.h"
#include "Classes/friends/FriendsScreens.h"
#include "Classes/shell/Artwork.h"
#include "Classes/root/RootAccess.h"
#include "Classes/widgets/QHProgressHUD.h"

#include "platform/ui/GraphicsContext.h"

namespace murrex {

using namespace platform::ui;

namespace {

// Draws the artwork of the group pages and registers how those pages are built.
// registerClusterScreens is the entry: it fills the artwork table, then adds the info page and the
// invite page to the registry. The pages know nothing of the router; they call out through
// function members, which are wired here to router actions and the progress display. makeInvite
// does this wiring for the invite page on both its routes, from the registry and from the info
// page.
void registerClusterArtwork(ArtworkTable& art)
{
    // The colours are captured by value below, so the drawing functions do not depend on these
    // locals once this function has returned.
    const Color kBlue = Color::rgb(0, 141, 220);
    const Color kLine = Color::rgb(200, 205, 210);
    art.shape("cluster_member_add.png", [kLine] {
        return Image::drawn({ 58, 58 }, [&](GraphicsContext& g) {
            g.fillRoundedRect(Rect(0, 0, 58, 58), 4, Color::whiteColor());
            // Insetting by half a point puts the 1 point stroke wholly inside the image, from 0 to
            // 1 at the left edge and 57 to 58 at the right.
            g.strokeRoundedRect(Rect(0.5, 0.5, 57, 57), 4, kLine, 1);
            // Both bars run from 17 to 41 and are 2 thick from 28 to 30, so the plus is centred on
            // 29, the middle of 58.
            g.fillRect(Rect(17, 28, 24, 2), kLine);
            g.fillRect(Rect(28, 17, 2, 24), kLine);
        });
    });
    art.shape("cluster_member_del.png", [kLine] {
        return Image::drawn({ 58, 58 }, [&](GraphicsContext& g) {
            g.fillRoundedRect(Rect(0, 0, 58, 58), 4, Color::whiteColor());
            g.strokeRoundedRect(Rect(0.5, 0.5, 57, 57), 4, kLine, 1);
            g.fillRect(Rect(17, 28, 24, 2), kLine);
        });
    });
    art.shape("cluster_member_del_flag.png", [] {
        return Image::drawn({ 22, 22 }, [](GraphicsContext& g) {
            // A radius of 11 on a 22 point square makes a full circle.
            g.fillRoundedRect(Rect(0, 0, 22, 22), 11, Color::rgb(230, 60, 50));
            g.fillRect(Rect(6, 10, 10, 2), Color::whiteColor());
        });
    });
    art.shape("cluster_head_backgnd.png", [] {
        Image back = Image::drawn({ 40, 40 }, [](GraphicsContext& g) { g.fillRoundedRect(Rect(0, 0, 40, 40), 6, Color::whiteColor()); });
        // The caps meet at the middle of the 40 point image, so the 6 point corners lie outside
        // the part that stretches.
        return back.stretchable(20, 20);
    });
    art.shape("cluster_default_head.png", [kBlue] {
        return Image::drawn({ 75, 75 }, [&](GraphicsContext& g) {
            g.fillRoundedRect(Rect(0, 0, 75, 75), 8, kBlue);
            // The two circles span 16 to 36 and 39 to 59, which places them evenly about 37.5, the
            // middle of 75.
            g.fillRoundedRect(Rect(16, 22, 20, 20), 10, Color::whiteColor());
            g.fillRoundedRect(Rect(39, 22, 20, 20), 10, Color::whiteColor());
            g.fillRoundedRect(Rect(10, 46, 55, 16), 8, Color::whiteColor());
        });
    });
    for (auto [name, color] : { std::pair { "red_btn_n.png", Color::rgb(226, 64, 52) }, { "red_btn_h.png", Color::rgb(190, 45, 38) } })
        art.shape(name, [color] {
            Image red = Image::drawn({ 40, 44 }, [&](GraphicsContext& g) { g.fillRoundedRect(Rect(0, 0, 40, 44), 5, color); });
            return red.stretchable(20, 22);
        });
}

// The page is built anew each time because makeInvite binds the group id and peer into it; a kept
// page would still carry those of its first use.
ScreenRules inviteRules()
{
    ScreenRules rules;
    rules.hide = "HideClusterInviteView";
    rules.creation = ScreenCreation::EachTime;
    rules.releaseOnPop = true;
    return rules;
}

// Does nothing before the screen's view is loaded, since the display is shown in that view.
void hudWaiting(ViewController& screen, const std::string& text)
{
    if (screen.isViewLoaded())
        QHProgressHUD::shareInstance().showWating(*screen.view(), text);
}

// Builds the invite page for a group, or for a new one when clusterId is 0. The callbacks hold the
// router pointer rather than the context, and test it because a context may come without one.
Ref<ClusterInviteView> makeInvite(ScreenContext& context, uint32_t clusterId, const std::string& buddy)
{
    auto invite = make<ClusterInviteView>(friendsRoster(), context.store);
    invite->setClusterId(clusterId);
    invite->setBuddyName(buddy);
    ScreenRouter* router = context.router;
    invite->showMessage = [router](const std::string& text) {
        if (router)
            router->showMessage(text);
    };
    // The closure is stored in the page itself, so it takes a plain pointer; capturing the Ref
    // would make the page hold a reference to itself.
    ClusterInviteView* raw = invite.get();
    invite->onHudWaiting = [raw](const std::string& text) { hudWaiting(*raw, text); };
    invite->onHudHide = [] { QHProgressHUD::shareInstance().hideProgress(); };
    invite->onClose = [router] {
        if (router)
            router->hide("HideClusterInviteView");
    };
    // A new group opens in its chat.
    invite->onInviteFinished = [router, clusterId](uint32_t id) {
        // clusterId is what the page was opened with and id is what it reports back: opened with 0
        // and finishing with 57, it shows chat 57, while opened with 57 it shows nothing.
        if (clusterId == 0 && router)
            router->show("ShowClusterTalkView:", { int64_t(id) });
    };
    return invite;
}

}

void registerClusterScreens(ScreenRegistry& registry)
{
    registerClusterArtwork(ArtworkTable::shared());

    registry.add("ShowClusterInfo:", {
        .create = [](ScreenContext& context, const ScreenArgs&) -> Ref<ViewController> {
            auto page = make<ClusterInfoView>();
            ScreenRouter* router = context.router;
            ClusterInfoView* raw = page.get();
            page->onGoBack = [router] {
                if (router)
                    router->hide("HideClusterInfo");
            };
            // Leaving the group closes every page above the tabs.
            page->onPopAll = [router] {
                // The tabs belong to the root router, so a page running under any other router
                // leaves them alone.
                if (router && router == rootRouter())
                    router->showMainTab(-1);
            };
            page->showMessage = [router](const std::string& text) {
                if (router)
                    router->showMessage(text);
            };
            page->onHudWaiting = [raw](const std::string& text) { hudWaiting(*raw, text); };
            page->onHudHide = [] { QHProgressHUD::shareInstance().hideProgress(); };
            page->onChatBackground = [router](const std::string& key) {
                if (router)
                    router->show("ShowMurrexBKGConfigView:", { key });
            };
            page->onOpenMember = [router](const ClusterMember& member, bool own) {
                if (!router)
                    return;
                // The user's own head leads to the name card, which takes no arguments; other
                // members are looked up by user name.
                if (own)
                    router->show("ShowNameCardView", {});
                else
                    router->show("ShowFriendInfo:::", { fixedString(member.username), true, std::string("talkView") });
            };
            page->onInvite = [&context, raw](uint32_t id) {
                auto invite = makeInvite(context, id, {});
                // Replaces the handler set by makeInvite, so the result returns to the info page
                // that presented the invite.
                invite->onInviteFinished = [raw](uint32_t group) { raw->onInviteFinished(group); };
                raw->presentViewController(invite, true);
            };
            return page;
        },
        .beforePush = [](ViewController& screen, const ScreenArgs& args) {
            // The creator above ignores its arguments, so this is where the page learns its group.
            // The cast relies on that creator making nothing but a ClusterInfoView.
            static_cast<ClusterInfoView&>(screen).setClusterId(uint32_t(args.integer(0)));
        },
    });

    registry.add("ClusterInviteView", {
        .create = [](ScreenContext& context, const ScreenArgs& args) -> Ref<ViewController> {
            // The peer is optional: with the group id alone, the buddy name is left empty.
            return makeInvite(context, uint32_t(args.integer(0)), args.size() > 1 ? args.text(1) : std::string());
        },
        .rules = inviteRules(),
    });
}

}
