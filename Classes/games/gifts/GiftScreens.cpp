// Where the gifts meet the rest of the application.
#include "Classes/games/gifts/GiftScreens.h"
#include "Classes/webapi/AccountCredentials.h"

#include "Classes/calls/control/AutoCallViewController.h"
#include "Classes/calls/control/CallGameHooks.h"
#include "Classes/calls/control/SoundPlay.h"
#include "Classes/chat/input/ChatBodyFormats.h"
#include "Classes/chat/messages/BubbleHooks.h"
#include "Classes/chat/screens/TalkView.h"
#include "Classes/chat/screens/TalkViewHooks.h"
#include "Classes/discover/RemoteImageLoader.h"
#include "Classes/friends/FriendInfoView.h"
#include "Classes/friends/FriendsHooks.h"
#include "Classes/games/gifts/GiftAnimation.h"
#include "Classes/games/gifts/GiftAttachment.h"
#include "Classes/games/gifts/GiftHostViewPagerController.h"
#include "Classes/games/gifts/GiftManager.h"
#include "Classes/games/gifts/PresentPanelPreview.h"
#include "Classes/games/gifts/PresentShowView.h"
#include "Classes/games/gifts/ScenePersonalsSetLIstGiftView.h"
#include "Classes/games/gifts/TalkViewGifts.h"
#include "Classes/im/IMProtocol.h"
#include "Classes/im/ImNotificationNames.h"
#include "Classes/profile/ProfileHooks.h"
#include "Classes/shell/Artwork.h"
#include "Classes/shell/ScreenRegistry.h"
#include "Classes/root/RootAccess.h"
#include "Classes/widgets/ActionSheetPresenter.h"
#include "Classes/widgets/TWAppUtils.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Animator.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/NavigationController.h"

namespace murrex::games {

using namespace platform::ui;

namespace {

// Ties the gift code to the rest of the application. One entry point adds the gift pages and the
// gift panel to the screen registry; the other fills the hook tables through which the chat, the
// bubbles, the call screens, the friend page and the name card reach the catalogue, the sending
// code and the animations. The gift pages open in three ways, which share one helper for the
// navigation controller and differ in transition type and in how they come on screen. The router
// is looked up when a hook runs, so a missing one means a fallback or no action.
Ref<NavigationController> giftPagesIn(Ref<GiftHostViewPagerController> pages)
{
    auto nav = make<NavigationController>(pages);
    TWAppUtils::customizeNavigationController(*nav);
    return nav;
}

// The registry hands a screen back as a plain ViewController, so the pages are found again as the
// top of the navigation controller that wraps them. Null when the screen is of another kind or
// something else is on top.
GiftHostViewPagerController* giftPagesOf(ViewController& screen)
{
    auto* nav = dynamic_cast<NavigationController*>(&screen);
    return nav ? dynamic_cast<GiftHostViewPagerController*>(nav->topViewController()) : nullptr;
}

// Can be null, so callers test the result on each use instead of keeping it.
ScreenRouter* router()
{
    return rootRouter();
}

void showRechargeWays()
{
    if (ScreenRouter* r = router())
        r->show("showNewRechargeWay", {});
}

// The gift pages over the call screen (transition type 1).
void openGiftPagesOverCall(const std::string& number)
{
    calls::AutoCallViewController* call = calls::AutoCallViewController::sharedInstance();
    // Without a call screen to present over, or a number to send to, nothing opens.
    if (!call || number.empty())
        return;
    auto pages = make<GiftHostViewPagerController>();
    pages->setReceiveGiftUserId(number);
    // The type decides how the pages close, so it is set before they are presented.
    pages->setTransitonType(1);
    pages->onRecharge = showRechargeWays;
    call->presentViewController(giftPagesIn(pages), true);
}

// Reports true through done only for a picture that is not null and is flagged as coming from the
// network. A picture delivered without that flag gives false, as does a gift without an address,
// which answers at once.
void downloadGiftImage(const Gift& gift, std::function<void(bool downloaded)> done)
{
    if (!gift._giftImageName || gift._giftImageName->empty()) {
        if (done)
            done(false);
        return;
    }
    // The view only carries the request; the picture lands in the cache.
    auto carrier = make<ImageView>();
    // The callback captures the carrier, which keeps the view alive for as long as the loader
    // holds the callback.
    RemoteImageLoader::shared().load(carrier, *gift._giftImageName, {}, [carrier, done](const Image& image, bool fromNetwork) {
        if (done)
            done(fromNetwork && !image.isNull());
    });
}

}

void registerGiftScreens(ScreenRegistry& registry)
{
    registerGiftArtwork(ArtworkTable::shared());
    registry.add("showGiftNewListWithUserName:", {
        .create = [](ScreenContext&, const ScreenArgs&) -> Ref<ViewController> {
            auto pages = make<GiftHostViewPagerController>();
            pages->setTransitonType(0);
            pages->onHide = [] {
                if (ScreenRouter* r = router())
                    r->hide("hideGiftNewList");
            };
            pages->onRecharge = showRechargeWays;
            return giftPagesIn(pages);
        },
        .beforePush = [](ViewController& screen, const ScreenArgs& args) {
            // The receiver is the first argument of the call that shows the screen. The create
            // step ignores its arguments, so the pages have no receiver until this step has run.
            if (GiftHostViewPagerController* pages = giftPagesOf(screen))
                pages->setReceiveGiftUserId(args.text(0));
        },
    });
    // The gift panel: no screen of the app holds one, so it has a host
    // screen of its own.
    ScreenRules rules;
    // Has to stay the same string as the one onGoBack passes to hide below.
    rules.hide = "HidePresentPanelPreview";
    registry.add("PresentPanelPreview", {
        .create = [](ScreenContext& context, const ScreenArgs&) -> Ref<ViewController> {
            auto host = make<PresentPanelPreview>();
            // This local hides the router() function above: the host keeps the pointer its context
            // had at creation and does not look it up again.
            ScreenRouter* router = context.router;
            host->onGoBack = [router] {
                if (router)
                    router->hide("HidePresentPanelPreview");
            };
            return host;
        },
        .rules = rules,
    });
}

// The builder is shared by the rows, so the order matters: set this row's answer, lay the tiles,
// then clear it, so that one row's onTap is not left behind for the next.
void fillReceivedGiftRow(View& row, const std::vector<Gift>& gifts, std::function<void(const Gift&)> onTap)
{
    auto& builder = ScenePersonalsSetLIstGiftView::sharedInstance();
    builder.setDelegate([onTap = std::move(onTap)](Button&, const Gift& gift) {
        if (onTap)
            onTap(gift);
    });
    // The builder works on a copy, so the caller's list stays as it was whatever the builder does
    // with it.
    std::vector<Gift> copy = gifts;
    builder.setListView(row, copy, static_cast<int64_t>(copy.size()));
    // The tiles keep this row's answer; the builder holds none.
    builder.setDelegate({});
}

// The gift pages over the video screen (transition type 2): a child of it,
// pushed in from the right over 0.3 s, touches ignored until it stands.
void openGiftPagesInVideo(ViewController& video, const std::string& number)
{
    // The steps below need the video view's bounds and a receiver, so without either nothing
    // opens.
    if (number.empty() || !video.isViewLoaded())
        return;
    auto pages = make<GiftHostViewPagerController>();
    pages->setReceiveGiftUserId(number);
    pages->setTransitonType(2);
    pages->onRecharge = showRechargeWays;
    auto nav = giftPagesIn(pages);
    video.addChildViewController(nav);
    View& over = *video.view();
    const Rect b = over.bounds();
    // The pages come on screen as a child's view: they are told so, as a
    // presented screen is, and bring the status bar back over the video
    // before their bar is laid out under it.
    nav->beginAppearanceTransition(true, true);
    // Starts one full width to the right: over a view 320 wide the pages stand at x = 320, just
    // out of sight, and slide to x = 0.
    nav->view()->setFrame(Rect { b.width(), 0, b.width(), b.height() });
    over.addSubview(nav->view()->ref());
    // The pages are already a subview here, so this stops touches on them as well as on the video
    // until the completion turns them on again.
    over.setUserInteractionEnabled(false);
    // Held weakly so that the completion neither keeps a closed screen alive nor touches one that
    // is gone.
    std::weak_ptr<View> weakOver = over.ref();
    std::weak_ptr<ViewController> weakNav = nav;
    Animator::animate(
        0.3, [nav, b] { nav->view()->setFrame(b); },
        [weakOver, weakNav](bool) {
            // The two are checked apart, and the finished flag is ignored: touches come back and
            // the appearance transition is ended even when the animation was cut short.
            if (auto v = weakOver.lock())
                v->setUserInteractionEnabled(true);
            if (auto n = weakNav.lock())
                n->endAppearanceTransition();
        });
}

void installGiftHooks()
{
    TalkViewGifts::Environment env;
    env.getMsgID = [] {
        ScreenRouter* r = router();
        // Without a router the time in milliseconds serves as the message id.
        return r ? r->getMsgID() : uint64_t(platform::unixMillis());
    };
    env.getNetStatus = [] {
        ScreenRouter* r = router();
        // Without a router the network counts as up, so a send is not held back for that reason.
        return !r || r->getNetStatus();
    };
    env.showMessage = [](const std::string& text) {
        if (ScreenRouter* r = router())
            r->showMessage(text);
    };
    env.showNewRechargeWay = showRechargeWays;
    env.playSound = [](bool sent) { calls::SoundPlay::sharedInstance().playSound_gift(sent); };
    env.imAsleep = [] {
        IMProtocol* im = IMProtocol::shared();
        // No IM object counts as awake.
        return im && im->IsSleep();
    };
    env.runInBackground = [](std::function<void()> work) {
        // The credentials are read here, on the calling thread, and travel with the work. A change
        // of account before the queue gets to it does not alter what it carries.
        platform::DispatchQueue::global().async([work = std::move(work), credentials = currentCredentials()] {
            CarriedCredentials carried(credentials);
            work();
        });
    };
    env.upload = giftPostThroughChat;
    env.sendGiftFinished = [](int64_t giftId, const std::string& userName) {
        if (FriendInfoView* page = FriendInfoView::currentFriendPage())
            page->sendGiftFinished(giftId, userName);
    };
    // The environment is moved away here, so its fields have to be filled above this line.
    TalkViewGifts::shared().setEnvironment(std::move(env));

    // A gift row and a gift in a call show the catalogue's gift of the id a
    // message names; an id the catalogue lacks asks for a newer catalogue.
    ChatBodyFormats::setGiftCatalogue([](int64_t giftID) -> std::optional<Gift> {
        GiftManager& manager = GiftManager::sharedInstance();
        if (auto gift = manager.giftWithID(giftID))
            return gift;
        // The refresh answers later, so this lookup still returns nothing; a later one finds the
        // gift if the new catalogue holds it.
        manager.refreshForUnknownGift();
        return std::nullopt;
    });

    TalkViewHooks& talk = talkViewHooks();
    // Asks for the image that may be null, because the other getter falls back to the placeholder
    // and would make every gift look cached.
    talk.giftImageCached = [](const Gift& gift) { return !GiftManager::sharedInstance().getGiftImageMayBeNullByGift(gift).isNull(); };
    talk.acceptGift = [](const Gift& gift) { TalkViewGifts::shared().acceptGiftWithGift(gift); };
    talk.downloadGiftImage = downloadGiftImage;
    talk.transferPresent = [](const Gift& gift) { TalkViewGifts::shared().transferPresentWithGift(gift); };
    talk.giftAnimationRunning = [](const View& view) { return TalkViewGifts::giftAnimationIsDoingFromView(view); };
    talk.showGiftAnimation = [](View& view, const Gift& gift, int direction) {
        // One animation at a time in a chat view: a gift that comes while another flies is
        // dropped, not queued.
        if (!TalkViewGifts::giftAnimationIsDoingFromView(view))
            make<GiftAnimation>()->showGiftWithParent(view, gift, direction);
    };
    talk.giftJob = [](const TalkWebApiJob& job, const std::string& what, const std::string&) { TalkViewGifts::shared().onGiftJob(job, what); };

    // The bubble's gift button is 37 points square; pictures come larger.
    bubbleHooks().giftImage = [](const Gift& gift, std::function<void(const Image&)> show) {
        // A null image passes through undrawn, so the tests on it still work.
        auto fitted = [](const Image& image) {
            return image ? Image::drawn({ 37, 37 }, [image](GraphicsContext& g) { g.drawImage(image, { 0, 0, 37, 37 }); }) : image;
        };
        auto& gifts = GiftManager::sharedInstance();
        // A cached picture calls show once. Otherwise show gets the placeholder at once and
        // perhaps the picture later, so it must bear a second call after this hook has returned.
        if (Image image = gifts.getGiftImageMayBeNullByGift(gift)) {
            show(fitted(image));
            return;
        }
        show(fitted(gifts.getGiftImageMustNotNullByGift(gift)));
        // No address means no download, and the placeholder stays.
        if (!gift._giftImageName || gift._giftImageName->empty())
            return;
        // The notice stands for as long as its row: the picture takes the
        // placeholder's place when its download lands.
        // The view only carries the request and lives as long as it.
        auto carrier = make<ImageView>();
        RemoteImageLoader::shared().load(carrier, *gift._giftImageName, {}, [carrier, show, fitted](const Image& image, bool) {
            // A failed load brings a null image, and the placeholder already shown is left in
            // place.
            if (image)
                show(fitted(image));
        });
    };

    calls::callGameHooks().openGiftPages = openGiftPagesOverCall;
    calls::callGameHooks().openGiftPagesInVideo = openGiftPagesInVideo;
    calls::callGameHooks().giftImageCached = [](const Gift& gift) { return !GiftManager::sharedInstance().getGiftImageMayBeNullByGift(gift).isNull(); };
    calls::callGameHooks().downloadGiftImage = downloadGiftImage;
    // Every gift received in a call flies; the call screens do not wait for
    // the one before.
    calls::callGameHooks().flyInGift = [](View& over, const Gift& gift) {
        make<GiftAnimation>()->showGiftWithParent(over, gift, GiftAnimation::kFromTop);
    };

    friendsHooks().confirmGift = [](const Gift& gift, ViewController& page, std::function<void()> send) {
        auto sheet = make<PresentShowView>(&gift, nullptr, std::vector<std::string> { "赠送" });
        setGift(*sheet, gift);
        // The sheet stores this callback itself, so a Ref captured here would make it hold itself
        // alive; the raw pointer avoids that.
        sheet->onClick = [send, raw = sheet.get()](int index) {
            // Goes by the button's title and not its index, so other buttons send nothing. The
            // text must match the title given to the sheet above.
            if (raw->buttonTitleAtIndex(index) == "赠送" && send)
                send();
        };
        sheet->showInView(page.view());
    };
    friendsHooks().sendGift = [](const Gift& gift, const std::string& userName, View* over) {
        TalkViewGifts::shared().sendPresentWithGift(gift, userName, over, "FriendInfoView");
    };

    friendsHooks().fillGiftRow = fillReceivedGiftRow;


    profileHooks().playGift = [](const Gift& gift, View& over) { TalkViewGifts::playGiftAnimationByGift(gift, over); };
}

}
