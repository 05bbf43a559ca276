// Registration of the friends screens and their artwork.
#include "Classes/friends/FriendsScreens.h"

#include "Classes/friends/AddFriendViewController.h"
#include "Classes/friends/FriendInfoView.h"
#include "Classes/friends/FriendList.h"
#include "Classes/friends/FriendRecommendView.h"
#include "Classes/friends/FriendsHooks.h"
#include "Classes/friends/FriendsNotificationNames.h"
#include "Classes/friends/FriendsView.h"
#include "Classes/friends/NewFriendInfoView.h"
#include "Classes/friends/NewFriendView.h"
#include "Classes/friends/SearchPhoneNumViewController.h"
#include "Classes/chat/screens/SMSScreensHooks.h"
#include "Classes/common/FixedText.h"
#include "Classes/shell/Artwork.h"
#include "Classes/shell/ScreenArgs.h"
#include "Classes/shell/ScreenContext.h"
#include "Classes/storage/DB.h"
#include "Classes/widgets/QHProgressHUD.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/ViewController.h"

namespace murrex {

using namespace platform::ui;

// FriendsScreens.h does not offer this one, so it is declared here; registerFriendsScreens hands
// it the shared artwork table before it adds the first screen.
void registerFriendsArtwork(ArtworkTable& art);

// The shared roster is looked up afresh at each call and wins whenever there is one. The fallback
// is a function-local static: it is made once, at the first call that finds no shared roster, and
// is never deleted, so references to it stay valid for the rest of the run.
FriendList& friendsRoster()
{
    if (FriendList* roster = FriendList::shared())
        return *roster;
    static FriendList* made = new FriendList;
    return *made;
}

namespace {

// The `hide` text is the same one the screen's own close callback gives to the router:
// "HideFriendInfo" stands both in makeFriendPage and in the "ShowFriendInfo:::" entry. Change the
// two together. FriendsView passes an empty text, as none of its callbacks hides it.
ScreenRules rulesOf(std::string hide, ScreenCreation creation, bool releaseOnPop)
{
    ScreenRules rules;
    rules.hide = std::move(hide);
    rules.creation = creation;
    rules.releaseOnPop = releaseOnPop;
    return rules;
}

// The hook goes before the router's route. It is read at each call, so one installed after the
// screen was made is still used. With neither a hook nor a router the request is dropped silently.
void call(ScreenContext& context, const std::string& number)
{
    if (friendsHooks().makeCall)
        friendsHooks().makeCall(number);
    else if (context.router)
        context.router->show("VOIPMakeCall::", { number, false });
}

// Same choice as in call(), but the two ways differ in what they get: the hook receives just the
// user name, while the route receives the record.
void openChat(ScreenContext& context, FriendInfo& info)
{
    if (friendsHooks().openChat)
        friendsHooks().openChat(fixedString(info.username));
    else if (context.router)
        context.router->show("ShowTalkView::", { info, false });
}

// The shared HUD over a screen's view.
std::function<void(const std::string&)> hudWaiting(ViewController& screen)
{
    // The closure keeps a plain reference to the screen, so store it only where it dies with that
    // screen, as in the screen's own onHudWaiting. The check drops a request that comes before the
    // screen has a view to put the HUD on.
    return [&screen](const std::string& text) {
        if (screen.isViewLoaded())
            QHProgressHUD::shareInstance().showWating(*screen.view(), text);
    };
}

void hudResult(bool success, const std::string& text)
{
    if (success)
        QHProgressHUD::shareInstance().showSucceedWithMessage(text);
    else
        QHProgressHUD::shareInstance().showFailWithMessage(text);
}

// The shared HUD hidden (animated); `then` runs once it has gone, after
// its minimum time on screen.
void hudHide(std::function<void()> then)
{
    auto& hud = QHProgressHUD::shareInstance();
    // With no HUD up, nothing would come along later to run onHidden, so `then` runs here, before
    // hudHide returns. Callers have to cope with both cases: a follow-up that runs inside the call
    // and one that runs after it.
    if (!hud.isShowing()) {
        if (then)
            then();
        return;
    }
    // The follow-up is stored before hide is called, so it is in place however soon the HUD goes.
    // It replaces what onHidden held: a second hudHide while the first is still waiting drops the
    // first one's follow-up, and an empty `then` clears it.
    hud.onHidden = std::move(then);
    hud.hide(true);
}

// The page itself names no routes; its outcomes are callbacks filled in here. Most capture the
// router pointer by value and test it at each use. onOpenChat and onCall capture the context by
// reference, so the context has to outlive the page.
Ref<ViewController> makeFriendPage(ScreenContext& context)
{
    auto page = make<FriendInfoView>(friendsRoster(), context.store);
    ScreenRouter* router = context.router;
    page->showMessage = [router](const std::string& text) {
        if (router)
            router->showMessage(text);
    };
    page->onOpenChat = [&context](FriendInfo& info) { openChat(context, info); };
    page->onCall = [&context](const std::string& number) { call(context, number); };
    page->onEditRemark = [router](const std::string& remark, const std::string& userName) {
        // The last argument names the opener. The editor's result comes back to the remarkSaved
        // handler in registerFriendsScreens, which refreshes the open page only for the opener
        // "FriendInfoView", so the two texts must stay equal.
        if (router)
            router->show("ShowNewModifyAndAddQuickReplyMessageViewController:::", { remark, userName, std::string("FriendInfoView") });
    };
    page->onClose = [router] {
        if (router)
            router->hide("HideFriendInfo");
    };
    page->onCloseAll = [router] {
        if (router)
            router->showMainTab(-1);
    };
    page->onEditOwnCard = [router] {
        if (router)
            router->show("ShowNameCardView", {});
    };
    page->onBindPhone = [router] {
        if (router)
            router->show("ShowBindView", {});
    };
    page->onHudWaiting = hudWaiting(*page);
    page->onHudResult = hudResult;
    page->onHudHide = hudHide;
    page->onCompleteProfile = [router] {
        if (router)
            router->show("showCompleteInfoView1:", { false });
    };
    page->onSendPresent = [router](const std::string& userName) {
        // The message needs a router whose show() returned false for the gift route. Without a
        // router nothing is shown at all.
        if (router && !router->show("showGiftNewListWithUserName:", { userName }))
            router->showMessage("礼物暂时无法赠送");
    };
    page->onShowPictures = [router](const std::vector<FriendPic>& pictures, int index) {
        if (router)
            router->show("ShowFriendShowBigPicViewController:::", { pictures, index, std::string("FriendInfoView") });
    };
    page->onInviteToGroup = [router](const std::string& firstMember) {
        if (router)
            router->show("ClusterInviteView", { int64_t(0), firstMember });
    };
    return page;
}

}

// In each entry `create` builds the screen and wires its callbacks, and `beforePush`, where there
// is one, hands the route's arguments to it. Call this once per run: a second call would chain the
// remark handler to itself, and each saved remark would then be written and announced twice.
void registerFriendsScreens(ScreenRegistry& registry)
{
    registerFriendsArtwork(ArtworkTable::shared());
    // A remark the editor saved: the friend's record and store keep it for
    // the account that saved it, whichever page opened the editor and
    // whether or not that page is still there; the friend page shows it at
    // once.
    auto& remarks = smsScreensHooks().remarkSaved;
    // `previous` is a copy of the handler installed so far, taken before the assignment replaces
    // it. It runs first and for every saved remark, even one that the account check below then
    // turns away.
    remarks = [previous = remarks](const std::string& user, const std::string& remark, const std::string& opener,
                  const platform::UserHandle& account) {
        if (previous)
            previous(user, remark, opener, account);
        // `kept` tells whether the write was done for the account, not whether a friend was found.
        // The body returns true for an unknown user name too, so the lists are still told to
        // refresh in that case.
        const bool kept = account.write("a friend's remark", [&] {
            if (FriendInfo* info = friendsRoster().FindFriendByPhoneNumber(user.c_str())) {
                setFixedText(info->remarkName, remark);
                if (DB* store = DB::shared()) {
                    // AddFriendRecord is given the whole record, not just the remark. The flag is
                    // therefore read back from the store first, so that a differing value in
                    // memory does not travel along with the new remark.
                    info->destroy = store->findFriendIsTraceless(user);
                    store->AddFriendRecord(*info);
                }
            }
            return true;
        });
        if (!kept)
            return;
        platform::NotificationCenter::defaultCenter().post(FriendsNotificationNames::UserRefreshUpdate);
        // The current page is asked for only now, as it may have closed or moved to another friend
        // while the editor was open. Comparing the user names keeps this remark from appearing on
        // someone else's page.
        FriendInfoView* page = FriendInfoView::currentFriendPage();
        if (opener == "FriendInfoView" && page && page->friendInfo() && fixedText(page->friendInfo()->username) == user)
            page->refreshRemarkName(remark, account);
    };

    // The arguments are the user name, a flag that counts as true when left out, and the opener's
    // name, as in { userName, true, "NewFriendView" }. They are applied in beforePush because
    // create does not look at them.
    registry.add("ShowFriendInfo:::", {
        .create = [](ScreenContext& context, const ScreenArgs&) { return makeFriendPage(context); },
        .beforePush = [](ViewController& screen, const ScreenArgs& args) {
            static_cast<FriendInfoView&>(screen).ShowFriendInfo(args.text(0), args.size() > 1 ? args.flag(1) : true, args.text(2));
        },
        .rules = rulesOf("HideFriendInfo", ScreenCreation::OnEmptySlot, true),
    });

    registry.add("ShowNewFriendView", {
        .create = [](ScreenContext& context, const ScreenArgs&) -> Ref<ViewController> {
            // NewFriendView takes the store by reference, unlike the friend page, which takes a
            // pointer. Without a store there is nothing to bind, so no screen is made.
            if (!context.store)
                return nullptr;
            auto list = make<NewFriendView>(friendsRoster(), *context.store);
            ScreenRouter* router = context.router;
            list->onOpenFriend = [router](const std::string& userName) {
                if (router)
                    router->show("ShowFriendInfo:::", { userName, true, std::string("NewFriendView") });
            };
            list->onOpenRequest = [router](const NewFriend& row) {
                if (router)
                    router->show("ShowNewFriendInfoInfo:Type::", { row, 1, false });
            };
            list->onOpenChat = [&context](FriendInfo& info) { openChat(context, info); };
            list->onCall = [&context](const std::string& number) { call(context, number); };
            list->onClose = [router] {
                if (router)
                    router->hide("HideNewFriendView");
            };
            return list;
        },
        .rules = rulesOf("HideNewFriendView", ScreenCreation::EachTime, true),
    });

    registry.add("ShowNewFriendInfoInfo:Type::", {
        .create = [](ScreenContext& context, const ScreenArgs&) -> Ref<ViewController> {
            auto page = make<NewFriendInfoView>(friendsRoster(), context.store);
            ScreenRouter* router = context.router;
            page->onOpenChat = [&context](FriendInfo& info) { openChat(context, info); };
            page->onGoBack = [router] {
                if (router)
                    router->hide("HideNewFriendInfo");
            };
            page->onHudWaiting = hudWaiting(*page);
            page->onHudResult = hudResult;
            page->onShowVip = [router] {
                if (router)
                    router->show("ShowEnableVipView", {});
            };
            return page;
        },
        .beforePush = [](ViewController& screen, const ScreenArgs& args) {
            // NewFriendView passes the full row, as { row, 1, false }. When the first argument is
            // a text instead, only the user name and the status are set, and the other fields keep
            // their initial values.
            NewFriend row {};
            if (const NewFriend* given = args.get<NewFriend>(0)) {
                row = *given;
            } else {
                // A driver script names the requester by number.
                setFixedText(row.userName, args.text(0));
                row.status = 1;
            }
            // A missing second argument counts as 1, the same number NewFriendView passes, so a
            // script that gives only the requester opens the page in the same way.
            static_cast<NewFriendInfoView&>(screen).setNewFriendInfo1(args.size() > 1 ? static_cast<int>(args.integer(1)) : 1, row,
                args.flag(2));
        },
        .rules = rulesOf("HideNewFriendInfo", ScreenCreation::EachTime, true),
    });

    registry.add("showAddFriendViewController", {
        .create = [](ScreenContext& context, const ScreenArgs&) -> Ref<ViewController> {
            auto menu = make<AddFriendViewController>();
            ScreenRouter* router = context.router;
            menu->onSearchNumber = [router] {
                if (router)
                    router->show("ShowSearchPhoneNumView", {});
            };
            menu->onInviteBySms = [] {
                platform::NotificationCenter::defaultCenter().post(FriendsNotificationNames::OpenSmsInvitation, std::string());
            };
            menu->onUploadAddressBook = [](std::function<void(bool)> done) {
                // Without the hook the result is false and `done` is never called, so the menu
                // cannot rely on `done` alone to learn that an attempt is over. The test comes
                // before the move, so `done` is given away only when there is a hook to take it.
                return friendsHooks().uploadAddressBook && friendsHooks().uploadAddressBook(std::move(done));
            };
            menu->onDiscover = [router] {
                if (router)
                    router->showMainTab(3);
            };
            menu->onGoBack = [router] {
                if (router)
                    router->hide("hideAddFriendViewController");
            };
            menu->onHudWaiting = hudWaiting(*menu);
            menu->onHudResult = hudResult;
            return menu;
        },
        .rules = rulesOf("hideAddFriendViewController", ScreenCreation::StartUp, false),
    });

    registry.add("ShowSearchPhoneNumView", {
        .create = [](ScreenContext& context, const ScreenArgs&) -> Ref<ViewController> {
            auto search = make<SearchPhoneNumViewController>(friendsRoster(), context.store);
            ScreenRouter* router = context.router;
            search->showMessage = [router](const std::string& text) {
                if (router)
                    router->showMessage(text);
            };
            search->onShowFriend = [router](const std::string& userName) {
                if (router)
                    router->show("ShowFriendInfo:::", { userName, true, std::string("SearchFriendView") });
            };
            search->onGoBack = [router] {
                if (router)
                    router->hide("HideShowSearchPhoneNumView");
            };
            search->onHudWaiting = hudWaiting(*search);
            // This screen's hide callback carries no follow-up, so it calls the HUD directly and
            // does not go through hudHide.
            search->onHudHide = [] { QHProgressHUD::shareInstance().hideProgress(); };
            search->onHudFailure = [](const std::string& text) { QHProgressHUD::shareInstance().showFailWithMessage(text); };
            return search;
        },
        .rules = rulesOf("HideShowSearchPhoneNumView", ScreenCreation::StartUp, true),
    });

    registry.add("ShowFriendRecommendView:", {
        .create = [](ScreenContext& context, const ScreenArgs&) -> Ref<ViewController> {
            auto invite = make<FriendRecommendView>(friendsRoster());
            ScreenRouter* router = context.router;
            invite->contactsSource = [] {
                // The hook is asked when the screen wants the contacts, not when the screen is
                // made. Without a hook the screen gets an empty list, not an error.
                return friendsHooks().addressBookContacts ? friendsHooks().addressBookContacts()
                                                          : std::vector<std::pair<std::string, std::vector<std::string>>> {};
            };
            invite->showMessage = [router](const std::string& text) {
                if (router)
                    router->showMessage(text);
            };
            invite->onGoBack = [router] {
                if (router)
                    router->hide("HideFriendRecommendView");
            };
            return invite;
        },
        .beforePush = [](ViewController& screen, const ScreenArgs& args) {
            static_cast<FriendRecommendView&>(screen).InitUI(static_cast<int>(args.integer(0)));
        },
        .rules = rulesOf("HideFriendRecommendView", ScreenCreation::StartUp, false),
    });

    registry.add("FriendsView", {
        .create = [](ScreenContext& context, const ScreenArgs& args) -> Ref<ViewController> {
            // The flag is read here and not in a beforePush, so a list keeps its choice of bar for
            // life. That fits the EachTime rule below, under which a list is not reused for a
            // later show.
            auto list = make<FriendsView>(friendsRoster(), context.store);
            // Alone on the view stack (a driver script's `show FriendsView 1`)
            // the list carries its own bar.
            if (args.flag(0)) {
                list->setShowsOwnBar(true);
                list->setTitle("Murrex好友");
            }
            ScreenRouter* router = context.router;
            list->showMessage = [router](const std::string& text) {
                if (router)
                    router->showMessage(text);
            };
            list->onOpenFriend = [router](const std::string& userName) {
                if (router)
                    router->show("ShowFriendInfo:::", { userName, true, std::string("ContactsHomeView") });
            };
            return list;
        },
        .rules = rulesOf("", ScreenCreation::EachTime, true),
    });
}

}
