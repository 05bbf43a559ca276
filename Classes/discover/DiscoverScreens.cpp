// Registration of the discovery screens and their artwork.
#include "Classes/discover/DiscoverScreens.h"

#include "Classes/discover/DiscoverHooks.h"
#include "Classes/discover/MSLocationManager.h"
#include "Classes/discover/NearByFilterViewController.h"
#include "Classes/discover/RankModuleHostPagerController.h"
#include "Classes/discover/RankModuleTemplateOneViewController.h"
#include "Classes/chat/messages/BubbleHooks.h"
#include "Classes/common/FixedText.h"
#include "Classes/chat/screens/TalkView.h"
#include "Classes/friends/FriendList.h"
#include "Classes/friends/FriendsHooks.h"
#include "Classes/friends/FriendsScreens.h"
#include "Classes/shell/Artwork.h"
#include "Classes/shell/ShellEvents.h"
#include "Classes/root/RootAccess.h"
#include "Classes/webapi/SigningConstants.h"
#include "Classes/webapi/TeaCipher.h"
#include "Classes/webapi/WebApiSocial.h"
#include "Classes/widgets/QHProgressHUD.h"
#include "Classes/widgets/WidgetHooks.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/NavigationController.h"

namespace murrex {

using namespace platform::ui;

// Connects the discovery screens to the router, the roster, the location manager and the hooks by
// filling their Actions structs with callbacks. Registration comes first and only stores factories
// by screen name; opening a screen runs its factory, which builds the actions from the screen
// context, and the callbacks run later, when the screen uses them. The router is captured as a
// plain pointer, so it has to outlive the screens, and callbacks that use it do nothing when it is
// null.
void registerDiscoverArtwork(ArtworkTable& art);
void registerSceneScreens(ScreenRegistry& registry);

namespace {

RankModuleTemplateOneViewController::Actions rankPageActions(ScreenRouter* router)
{
    RankModuleTemplateOneViewController::Actions actions;
    actions.position = [] { return MSLocationManager::sharedInstance().getPosition(); };
    actions.reportMyLocation = [] { MSLocationManager::sharedInstance().reportMyLocation(); };
    // The second argument is the negated friend check, so a user who is already a friend is passed
    // with false and a stranger with true. The pointer returned belongs to the roster, not to the
    // page.
    actions.rosterRecord = [](const std::string& userName) -> FriendInfo* {
        FriendList& roster = friendsRoster();
        return roster.CreateFriend(userName.c_str(), !roster.isFriendByUsername(userName));
    };
    actions.showFriendInfo = [router](const std::string& userName) {
        if (router && !userName.empty())
            router->show("ShowFriendInfo:::", { userName, true, std::string("ScenePersonalsFriendListViewController2") });
    };
    actions.showCompleteInfo = [router] {
        if (router)
            router->show("showCompleteInfoView1:", { false });
    };
    // The hook is looked up when the user starts a match, not when the page is built, so a starter
    // installed after the page was made is still used.
    actions.startTrueHeart = [router](const std::optional<std::string>& sceneId) {
        if (const auto& start = discoverHooks().startTrueHeartInScene) {
            start(sceneId);
            return;
        }
        // Until the games install their starter, the set-up screen of the
        // scene stands in for the direct start.
        if (router)
            router->show("ShowTrueHeart:", sceneId ? ScreenArgs { *sceneId } : ScreenArgs {});
    };
    // Unlike the hook above, this one is copied while the actions are built: a banner maker
    // installed later reaches only pages made after it.
    actions.makeAdBanner = widgetHooks().makeAdBanner;
    return actions;
}

// Takes just the router pointer out of the context. The callbacks run after this call has
// returned, so none of them may hold the context reference itself.
RankModuleHostPagerController::Actions pagerActions(ScreenContext& context)
{
    ScreenRouter* router = context.router;
    RankModuleHostPagerController::Actions actions;
    // The cast fixes the type under which the pager travels: beforePush of the filter screen reads
    // argument 0 back as NearByFilterDelegate*, so both ends must name the same type. The pointer
    // does not own the pager.
    actions.showFilter = [router](RankModuleHostPagerController& pager, RankSearchListType type) {
        if (router)
            router->show("showFilterActionWithDelegate:lastListType:", { static_cast<NearByFilterDelegate*>(&pager), type });
    };
    actions.showNameCard = [router] {
        if (router)
            router->show("ShowNameCardView", {});
    };
    actions.visibility = SceneVisibility::standard();
    // Every page gets its own set of actions, while the offsets object is shared through its
    // pointer, so pages handed the same one work on common scroll state. The filter may be absent
    // and is passed on as it is.
    actions.makePage = [router](const RankListEntity& rank, std::shared_ptr<RankModuleContentOffsetIndexs> offsets,
                           std::optional<FilterParameters> filter) -> Ref<ViewController> {
        auto page = make<RankModuleTemplateOneViewController>(rankPageActions(router));
        page->setRankListEntity(rank);
        page->setRankModuleContentOffsetIndexs(std::move(offsets));
        page->setFilterParameterDic(filter);
        return page;
    };
    actions.reportMyLocation = [] { MSLocationManager::sharedInstance().reportMyLocation(); };
    return actions;
}

NearByFilterViewController::Actions filterActions(ScreenContext& context)
{
    ScreenRouter* router = context.router;
    NearByFilterViewController::Actions actions;
    actions.goBack = [router] {
        if (router)
            router->hide("hideFilterAction");
    };
    // No reply and an empty reply both end as "nothing found". Otherwise the reply reader gets two
    // helpers: one decrypts hex text with the key, the other looks up the address book name of an
    // account.
    actions.searchFriend = [](const std::string& number) -> std::optional<FriendSearchReply> {
        auto reply = findFriend(number);
        if (!reply || reply->empty())
            return std::nullopt;
        // Fetched once per search and copied into the decrypting callback, which may be called for
        // several fields.
        std::string key = signingSecret(SigningSecret::NumberKey);
        return readFriendSearchReply(
            *reply, [key](std::string_view hex) { return teaDecryptHexString(hex, key); },
            [](const std::string& userName) {
                // The address book hook is optional; without it the name is empty and the search
                // still gives its result.
                const auto& name = friendsHooks().addressBookName;
                return name ? name(userName) : std::string();
            });
    };
    actions.showFriendInfo = [router, store = context.store](const FriendSearchReply& found) {
        // The person joins the roster under the account the service named
        // (a friend stays one) and the database keeps the record.
        std::string userName = found.userName;
        // Without an account there is nothing to key the roster record on, so neither the roster
        // nor the database is touched and no screen opens.
        if (userName.empty())
            return;
        FriendList& roster = friendsRoster();
        // Asked before CreateFriend, so the answer describes the roster as it was before this
        // search result went in. The state rule below depends on it.
        bool isFriend = roster.isFriendByUsername(userName);
        FriendInfo* record = roster.CreateFriend(userName.c_str(), !isFriend);
        if (!record)
            return;
        const FriendInfo& read = found.record;
        record->status = 0;
        // Only the values 3 and 4 are taken over, and only for someone who is not a friend. A
        // stranger read with 3 gets 3; a stranger read with 1, or a friend read with 3, keeps the
        // value already in the record.
        if (!isFriend && (read.states == 3 || read.states == 4))
            record->states = read.states;
        // From here on the profile fields are overwritten for friends and strangers alike, unlike
        // the states above.
        setFixedText(record->showName, fixedString(read.showName));
        setFixedText(record->nickName, fixedString(read.nickName));
        record->uid = read.uid;
        setFixedText(record->faceUrl, fixedString(read.faceUrl));
        setFixedText(record->signature, fixedString(read.signature));
        setFixedText(record->address, fixedString(read.address));
        setFixedText(record->birthday, fixedString(read.birthday));
        setFixedText(record->sex, fixedString(read.sex));
        // Saved after all fields are copied, so the database gets the refreshed record, and before
        // the profile screen opens. Without a store only the roster changes.
        if (store)
            store->AddFriendRecord(*record);
        if (router)
            router->show("ShowFriendInfo:::", { userName, true, std::string("SearchFriendView") });
    };
    actions.showMessage = [router](const std::string& text) {
        if (router)
            router->showMessage(text);
    };
    // Goes out as a shell event, so it works without a router.
    actions.inviteBySms = [](const std::string& number) { ShellEvents::postInviteBySms(number); };
    actions.showWaiting = [router](const std::string& text) {
        if (router)
            router->showWaiting(text);
    };
    actions.hideWaiting = [router] {
        if (router)
            router->hideWaiting();
    };
    return actions;
}

}

// Splits the message at each colon and picks a part by the shape of the result. "p:s:hi" gives
// three parts and returns "hi"; "+ClusterTip+:hi" is recognised by its first part and returns
// "hi"; "p:hi" has two parts and no known prefix, so it returns "".
std::string sceneTipByStartTipMessage(const std::string& message)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        size_t colon = message.find(':', start);
        // The last piece is added before the loop ends, so there is at least one part even for an
        // empty message, and reading parts[0] below is valid.
        parts.push_back(message.substr(start, colon == std::string::npos ? std::string::npos : colon - start));
        if (colon == std::string::npos)
            break;
        start = colon + 1;
    }
    if (parts[0] == "+ClusterTip+")
        return parts.size() > 1 ? parts[1] : std::string();
    return parts.size() == 3 ? parts[2] : std::string();
}

// Assigns the bubble and tab hooks outright, replacing what was set there before. The registry
// entries only describe how to build a screen; no controller is created here.
void registerDiscoverScreens(ScreenRegistry& registry)
{
    bubbleHooks().sceneTipByStartTipMessage = sceneTipByStartTipMessage;
    // Chats opened while the discover tab shows belong to its scene context;
    // every other tab leaves it.
    TabScreenQueries::tabShown() = [](int index) { TalkView::setInNewFriendView(index == MainTabs::kDiscoverTab); };
    registerDiscoverArtwork(ArtworkTable::shared());

    registry.add("ScenePersonalsController", {
        .create = [](ScreenContext& context, const ScreenArgs&) -> Ref<ViewController> {
            // The pager factory handed to the root may run after this callback has returned, when
            // the context reference can no longer be relied on, so it keeps a copy. It is mutable
            // because pagerActions takes the context by non-const reference.
            ScreenContext copy = context;
            auto root = make<ScenePersonalsController>([copy]() mutable -> Ref<RankModuleHostPagerController> {
                auto actions = pagerActions(copy);
                ScreenRouter* router = copy.router;
                auto pager = make<RankModuleHostPagerController>(actions);
                // The opener is stored in the pager itself. Capturing the owning reference there
                // would make the pager keep itself alive, so it captures the plain pointer, which
                // is valid as long as the opener's owner exists.
                RankModuleHostPagerController* raw = pager.get();
                pager->setScenesOpener([raw, router] {
                    if (!router || !raw->navigationController())
                        return;
                    // Asks the router to build the scene list without showing it, then pushes it
                    // on the pager's own navigation stack. If no screen comes back, nothing is
                    // pushed.
                    if (auto scenes = router->make("ScenePersonalsViewController", {}))
                        raw->navigationController()->pushViewController(scenes, true);
                });
                return pager;
            });
            return root;
        },
    });

    registry.add("showFilterActionWithDelegate:lastListType:", {
        .create = [](ScreenContext& context, const ScreenArgs&) -> Ref<ViewController> {
            return make<NearByFilterViewController>(filterActions(context));
        },
        .beforePush = [](ViewController& screen, const ScreenArgs& args) {
            // The cast relies on the create callback of this same entry, which makes exactly this
            // type; change the two together.
            auto& filter = static_cast<NearByFilterViewController&>(screen);
            // When argument 0 is missing or of another type, the filter is left without a new
            // delegate, while the list type is still set.
            if (auto* const* delegate = args.get<NearByFilterDelegate*>(0))
                filter.setFilterDelegate(*delegate);
            filter.setLastListType(args.integer(1));
        },
    });

    registerSceneScreens(registry);
}

}
