/*
 * Registers the screens that the root opens by selector-like names and connects their callbacks to
 * the screen router. A screen never opens another directly: its callback calls the router's show
 * with a name and a positional argument list, and the maker or beforePush step registered under
 * that name reads the arguments back by index and type. The name strings and the order of the
 * arguments are therefore a contract between both ends that the compiler doesn't check.
 * Registration also sets up the profile's change senders, artwork and emoji table.
 */
#include "Classes/profile/ProfileScreens.h"

#include "Classes/chat/input/EmojiCodes.h"
#include "Classes/chat/messages/KXBubbleData_Add.h"
#include "Classes/profile/FriendShowBigPicViewController.h"
#include "Classes/profile/ModifyNameCardView.h"
#include "Classes/profile/PhotoAlbumAddViewController.h"
#include "Classes/profile/PhotoAlbumViewController.h"
#include "Classes/profile/NameCardController.h"
#include "Classes/profile/NameCardView.h"
#include "Classes/profile/ProfileChanges.h"
#include "Classes/shell/Artwork.h"
#include "Classes/root/RootAccess.h"
#include "Classes/widgets/QHProgressHUD.h"

#include "platform/ui/ViewController.h"

#include <algorithm>

namespace murrex {

using namespace platform::ui;

// Declared here by hand and outside the unnamed namespace, because inside it the name would mean a
// different, file-local function. The signature has to match the definition or linking fails.
void registerProfileArtwork(ArtworkTable& art);

namespace {

// The callbacks capture the router pointer by value, not the context reference, since they run
// long after this call has returned. A null router turns each of them into a no-op.
Ref<ViewController> makePhotoAlbum(ScreenContext& context)
{
    auto album = make<PhotoAlbumViewController>();
    ScreenRouter* router = context.router;
    album->onClose = [router] {
        if (router)
            router->hide("HidePhotoAlbumView");
    };
    // Adding a picture and editing a description share one screen. This path passes a picture, a
    // delegate and an empty photo id; onShowDescription passes a null image, an empty delegate and
    // the id. All three slots are filled both times, so that the positions stay the same.
    album->onShowAddView = [router](const Image& picture, std::weak_ptr<PhotoAlbumAddViewControllerDelegate> delegate) {
        if (router)
            router->show("ShowPhotoAlbumAddView:withDelegate:withImageID:", { picture, delegate, std::string() });
    };
    album->onShowDescription = [router](const std::string& photoId) {
        if (router)
            router->show("ShowPhotoAlbumAddView:withDelegate:withImageID:", { Image(), std::weak_ptr<PhotoAlbumAddViewControllerDelegate>(), photoId });
    };
    // The index is widened to int64_t and the origin made a std::string, to suit the integer and
    // text reads in pictureBrowser, which also expects the vector as argument 0.
    album->onShowBrowser = [router](const std::vector<FriendPic>& pictures, int index) {
        if (router)
            router->show("ShowFriendShowBigForMessagePicViewController:::",
                { pictures, int64_t(index), std::string(FriendShowBigPicViewController::kFromAlbum) });
    };
    album->showMessage = [router](const std::string& text) {
        if (router)
            router->showMessage(text);
    };
    return album;
}

// A picture or delegate that is absent from the arguments falls back to an empty value, so the
// screen is still created. Argument 2 is the photo id, empty when the album adds a new picture.
Ref<ViewController> makePhotoAlbumAdd(ScreenContext& context, const ScreenArgs& args)
{
    const Image* picture = args.get<Image>(0);
    const auto* delegate = args.get<std::weak_ptr<PhotoAlbumAddViewControllerDelegate>>(1);
    auto screen = make<PhotoAlbumAddViewController>(picture ? *picture : Image(),
        delegate ? *delegate : std::weak_ptr<PhotoAlbumAddViewControllerDelegate>(), args.text(2));
    ScreenRouter* router = context.router;
    screen->onClose = [router] {
        if (router)
            router->hide("HidePhotoAlbumAddView");
    };
    return screen;
}

// The album picture browser of either slot: the pictures, the start index
// and the opener's class name; back runs the opener's Hide.
ScreenMaker pictureBrowser()
{
    return {
        .create = [](ScreenContext& context, const ScreenArgs& args) -> Ref<ViewController> {
            // An absent or empty list yields no screen. The test must stay ahead of the clamp
            // below, whose upper bound would be -1 for an empty list, and std::clamp is undefined
            // when the upper bound is under the lower one.
            const auto* pictures = args.get<std::vector<FriendPic>>(0);
            if (!pictures || pictures->empty())
                return nullptr;
            // Keeps the start index inside the list: with 5 pictures, 9 becomes 4 and -2 becomes
            // 0.
            int index = int(std::clamp<int64_t>(args.integer(1), 0, int64_t(pictures->size()) - 1));
            auto browser = make<FriendShowBigPicViewController>(*pictures, index, args.text(2));
            ScreenRouter* router = context.router;
            // Both slots share this maker, so the origin text decides which one to hide. Anything
            // but kFromFriend closes the message slot; an opener has to pass the origin that
            // belongs to the slot it showed.
            browser->onClose = [router](const std::string& fromWhere) {
                if (router)
                    router->hide(fromWhere == FriendShowBigPicViewController::kFromFriend ? "HideFriendShowBigPicViewController"
                                                                                          : "HideFriendShowBigForMessagePicViewController");
            };
            return browser;
        },
    };
}

}

// Only sets callbacks and loads nothing, so the card's owner still has to call GetNetData, as the
// afterPush step of NameCardController does.
void configureNameCard(NameCardView& card, ScreenRouter* router)
{
    card.showMessage = [router](const std::string& text) {
        if (router)
            router->showMessage(text);
    };
    card.onShowModifyNameCard = [router](const std::string& initial, std::weak_ptr<ModifyNameCardDeledate> delegate, int mode) {
        if (router)
            router->show("ShowModifyNameCardView:withDelegate:from:", { initial, delegate, mode });
    };
    card.onShowBindView = [router] {
        if (router)
            router->show("ShowBindView", {});
    };
    card.onShowPhotoAlbum = [router] {
        if (router)
            router->show("ShowPhotoAlbumView", {});
    };
    card.onShowEnableVip = [router] {
        if (router)
            router->show("ShowEnableVipView", {});
    };
    // Looks the presenter up at each call instead of capturing it, so the card gets whichever one
    // is current.
    card.rootPresenter = []() -> ViewController* { return rootPresenter(); };
}

void registerProfileScreens(ScreenRegistry& registry)
{
    // The profile's and album's changes left in an account's log are sent
    // again at its sign-in.
    registerProfileChangeKinds();
    registerProfileArtwork(ArtworkTable::shared());
    // Signatures draw their emoji codes as pictures through the shared text
    // builder: its table comes from the emoji sets when no bundle list
    // filled it.
    auto& builder = KXBubbleData_Add::sharedInstance();
    // Fills the table only when it is empty, which leaves an already loaded one alone and makes a
    // repeated call harmless here.
    if (builder._emojiDict().empty()) {
        builder.addEmojiTable(emoji::resourceList("emoji"));
        builder.addEmojiTable(emoji::resourceList("QQEmoji"));
    }
    // The card's own navigation host, reached by its class name only.
    registry.add("NameCardController", {
        .create = [](ScreenContext& context, const ScreenArgs&) -> Ref<ViewController> {
            ScreenRouter* router = context.router;
            auto card = make<NameCardView>(context.store);
            configureNameCard(*card, router);
            auto host = make<NameCardController>(card);
            // The card gets a bare pointer to its host, so it must not use it once the host is
            // gone.
            card->setSuperViewControl(host.get());
            host->onClose = [router] {
                if (router)
                    router->hide("HideNameCardView");
            };
            return host;
        },
        .afterPush = [](ViewController& screen, const ScreenArgs&) {
            // The cast relies on this entry's create step returning a NameCardController. Loading
            // starts only after the push.
            static_cast<NameCardController&>(screen).nameCardView()->GetNetData();
        },
        .rules = ScreenRules { .hide = "HideNameCardView", .creation = ScreenCreation::EachTime, .releaseOnPop = true },
    });
    registry.add("ShowPhotoAlbumView", {
        .create = [](ScreenContext& context, const ScreenArgs&) -> Ref<ViewController> { return makePhotoAlbum(context); },
    });
    registry.add("ShowPhotoAlbumAddView:withDelegate:withImageID:", {
        .create = [](ScreenContext& context, const ScreenArgs& args) -> Ref<ViewController> { return makePhotoAlbumAdd(context, args); },
    });
    registry.add("ShowFriendShowBigPicViewController:::", pictureBrowser());
    registry.add("ShowFriendShowBigForMessagePicViewController:::", pictureBrowser());
    // The create step ignores the arguments; beforePush applies them, so values from an earlier
    // opening are overwritten if an editor is shown again.
    registry.add("ShowModifyNameCardView:withDelegate:from:", {
        .create = [](ScreenContext& context, const ScreenArgs&) -> Ref<ViewController> {
            auto editor = make<ModifyNameCardView>();
            ScreenRouter* router = context.router;
            editor->hideEditor = [router] {
                if (router)
                    router->hide("hideModifyNameCardView");
            };
            editor->showMessage = [router](const std::string& text) {
                if (router)
                    router->showMessage(text);
            };
            return editor;
        },
        .beforePush = [](ViewController& screen, const ScreenArgs& args) {
            auto& editor = static_cast<ModifyNameCardView&>(screen);
            std::string initial = args.text(0);
            editor.set_initVal(initial);
            editor.setCallFrom(int(args.integer(2)));
            // The remaining count starts at the limit less what the initial text uses: if countOf
            // gives 5, it is kLimit - 5. Setting the text, caller and count before reloadTable
            // keeps the table from being rebuilt with old values.
            editor.setEnterNumber(ModifyNameCardView::kLimit - editor.countOf(initial));
            editor.reloadTable();
            if (auto* delegate = args.get<std::weak_ptr<ModifyNameCardDeledate>>(1))
                editor.setDelegete(*delegate);
            else
                editor.setDelegete({});
        },
    });
}

}
