// Registration of the scene screens, and the artwork of discovery.
#include "Classes/discover/DiscoverScreens.h"

#include "Classes/chat/messages/MurrexMessageViewController.h"
#include "Classes/chat/messages/TalkViewWarnMessage.h"
#include "Classes/chat/screens/TalkView.h"
#include "Classes/common/FixedText.h"
#include "Classes/common/ServiceConfig.h"
#include "Classes/contacts/ContactsList.h"
#include "Classes/discover/SceneMessageListViewController.h"
#include "Classes/discover/ScenePersonalsFriendListViewController2.h"
#include "Classes/discover/ScenePersonalsViewController.h"
#include "Classes/discover/SceneWebViewController.h"
#include "Classes/discover/ShakePage.h"
#include "Classes/friends/FriendList.h"
#include "Classes/friends/FriendsScreens.h"
#include "Classes/shell/Artwork.h"
#include "Classes/shell/ShellEvents.h"
#include "Classes/shell/OpenURLSchemesManager.h"
#include "Classes/webapi/AccountCredentials.h"
#include "Classes/webapi/AccountKey.h"
#include "Classes/webapi/Digest.h"
#include "Classes/webapi/ImageHelpers.h"
#include "Classes/webapi/SigningConstants.h"
#include "Classes/webapi/TextHelpers.h"
#include "Classes/webapi/UserAgent.h"
#include "Classes/webapi/WebApiSocial.h"
#include "Classes/widgets/QHProgressHUD.h"
#include "Classes/widgets/TWAppUtils.h"
#include "Classes/widgets/WidgetHooks.h"

#include "platform/device/Application.h"
#include "platform/device/Motion.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/HeadlessDriver.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"

namespace murrex {

using namespace platform::ui;

// Supplies discovery's pictures by name and builds the scene list, the scene message list and the
// shake page for the screen registry. The pages get their outside work as callbacks: the creators
// wrap the router, the roster, the web requests and the progress HUD into Actions structs, so a
// tap runs from the page through its callback to the router or a service. The callbacks hold the
// router as a plain pointer and test it only for null, so it must outlive the pages. People and
// web pages skip the router and are pushed straight onto the scene list's own navigation
// controller.
void registerDiscoverArtwork(ArtworkTable& art)
{
    art.shape("scene_default_icon.png", [] { return ArtworkTable::roundedFill({ 100, 100 }, Color::rgb(210, 222, 232), 14); });
    art.shape("scene_default_icon_bg", [] { return Image::filled({ 104, 102 }, Color::clear()); });
    art.icon("btn_checkbox_h.png", "checkbox-checked-symbolic", { 20, 20 }, Color::rgb(36, 183, 238));
    art.icon("btn_checkbox_n.png", "checkbox-symbolic", { 20, 20 }, Color::rgb(170, 175, 180));
    // The sex icons stand on white rows and on the blue title bar: a white
    // disc keeps the figure plain on both.
    art.icon("icon_girl_figure.png", "avatar-default-symbolic", { 11, 11 }, Color::rgb(240, 111, 160));
    art.icon("icon_boy_figure.png", "avatar-default-symbolic", { 11, 11 }, Color::rgb(74, 163, 240));
    for (auto [name, figure] : { std::pair { "icon_girl.png", "icon_girl_figure.png" }, std::pair { "icon_boy.png", "icon_boy_figure.png" } }) {
        // The closure refers to the table itself, so the table must outlive it. The figure's name
        // is copied, as the loop variable is gone after its turn.
        art.shape(name, [&art, figure] {
            Image glyph = art.image(figure);
            return Image::drawn({ 14, 14 }, [&glyph](GraphicsContext& g) {
                g.fillRoundedRect(Rect(0, 0, 14, 14), 7, Color::whiteColor());
                // Without the figure the white disc is still drawn. The inset centres it: 1.5 + 11
                // + 1.5 = 14.
                if (glyph)
                    g.drawImage(glyph, Rect(1.5, 1.5, 11, 11));
            });
        });
    }
    // A radius of 7, half the height of 14, rounds the ends fully into a pill.
    art.shape("scene_girl_bg.png", [] { return ArtworkTable::roundedFill({ 32, 14 }, Color::rgb(240, 111, 160), 7); });
    art.shape("scene_boy_bg.png", [] { return ArtworkTable::roundedFill({ 32, 14 }, Color::rgb(74, 163, 240), 7); });
    art.icon("scene_girl_icon.png", "avatar-default-symbolic", { 10, 10 }, Color::whiteColor());
    art.icon("scene_boy_icon.png", "avatar-default-symbolic", { 10, 10 }, Color::whiteColor());
    art.icon("shake_iphone.png", "phone-symbolic", { 90, 150 }, Color::rgb(90, 100, 115));
    art.icon("zk_nav_set_icon.png", "emblem-system-symbolic", { 22, 22 }, Color::whiteColor());
    art.shape("ms_found_speed_bj@2x.png", [] { return Image::filled({ 320, 67 }, Color::rgb(247, 251, 254)); });
    art.shape("zk_find_paired_icon.png", [] {
        return Image::drawn({ 75, 48 }, [](GraphicsContext& g) {
            g.fillRoundedRect(Rect(0, 0, 75, 48), 6, Color::rgb(0, 171, 236));
            // A side of 22 with radius 11 gives full circles, and 14 + 22 + 3 + 22 + 14 = 75
            // centres the pair across the width.
            g.fillRoundedRect(Rect(14, 12, 22, 22), 11, Color::whiteColor());
            g.fillRoundedRect(Rect(39, 12, 22, 22), 11, Color::rgb(250, 66, 108));
        });
    });
    int frame = 0;
    for (const char* name : { "ms_found_speed_gif1.png", "ms_found_speed_gif2.png", "ms_found_speed_gif3.png" }) {
        // Each closure needs its own copy of the number, since the counter moves on before the
        // next picture is registered.
        int lit = frame++;
        art.shape(name, [lit] {
            return Image::drawn({ 21, 12 }, [lit](GraphicsContext& g) {
                // Picture n lights the dots up to its own number: lit is 0 for the first, so one
                // dot is bright, and 2 for the third, so all three are. The dots start at 0, 7 and
                // 14, and the last ends at 20, within the width of 21.
                for (int i = 0; i < 3; ++i)
                    g.fillRoundedRect(Rect(i * 7, 3, 6, 6), 3, i <= lit ? Color::rgb(0, 159, 222) : Color::rgb(200, 225, 240));
            });
        });
    }
}

namespace {

// The web pages' salt: nine characters shared with the service.
std::string scenePageSalt()
{
    return serviceConfigString("sign.scenePageSalt", "sc3n#P4g7");
}

}

// Adds the account's sign-in parts to a scene page address. The credentials are read at each call,
// so an address signed before a change of account still carries the earlier one.
std::string signedScenePage(const std::string& url)
{
    // Only addresses of the application host are signed; others come back unchanged, so that the
    // account name and password digest do not go to another host. The empty test is needed because
    // two empty origins would compare equal.
    if (addressOrigin(url).empty() || addressOrigin(url) != addressOrigin(hostBaseAddress(HostKind::Application) + "/"))
        return url;
    AccountCredentials credentials = currentCredentials();
    // The digest runs over account, salt and password in this order, and the service has to join
    // them the same way to get the same value. Account and version are escaped because they may
    // hold characters such as "&"; the hex digest needs no escaping.
    std::string query = "username=" + escapeUrlComponent(credentials.account)
        + "&pwd=" + md5HexString(credentials.account + scenePageSalt() + credentials.password) + "&ver=" + escapeUrlComponent(appVersionString())
        + "&perform=iphone&rel=UNPB&link=8&width=auto";
    // An address that already has a query is continued: "page?id=5" goes on with "&username=",
    // plain "page" with "?username=".
    return url + (url.find('?') == std::string::npos ? "?" : "&") + query;
}

namespace {

// Makes the callbacks for one people page; the scene list calls it anew each time it opens such a
// page.
ScenePeopleActions peopleActions(ScreenRouter* router)
{
    ScenePeopleActions actions;
    actions.showFriendInfo = [router](const std::string& userName) {
        if (router)
            router->show("ShowFriendInfo:::", { userName, true, std::string("ScenePersonalsFriendListViewController2") });
    };
    actions.showCompleteInfo = [router] {
        if (router)
            router->show("showCompleteInfoView1:", { false });
    };
    actions.showFailure = [](const std::string& text) { QHProgressHUD::shareInstance().showFailWithMessage(text); };
    actions.showWaiting = [](platform::ui::View& over, const std::string& text) { QHProgressHUD::shareInstance().showCenterWating(over, text); };
    actions.hideWaiting = [] { QHProgressHUD::shareInstance().hideProgress(); };
    actions.rosterRecord = [](const std::string& userName) {
        FriendList& roster = friendsRoster();
        // Looks the user up first, so that a known one keeps the existing record and only an
        // unknown one gets a new record. A null from the creation is passed on to the page.
        FriendInfo* record = roster.FindFriendByPhoneNumber(userName.c_str());
        return record ? record : roster.CreateFriend(userName.c_str(), true);
    };
    actions.isFriend = [](const std::string& userName) { return friendsRoster().isFriendByUsername(userName); };
    actions.decipher = [](std::string_view hex) { return decryptWithAccountKey(hex); };
    actions.setSceneID = [](int32_t id) { TalkView::setSceneID(id); };
    actions.sceneBackground = [](int64_t sceneId) -> std::optional<std::string> {
        // Failing to get the scene's info gives nullopt, so the page can tell that there is no
        // background to use.
        auto info = fetchSceneInfo(sceneId);
        if (!info)
            return std::nullopt;
        return info->background;
    };
    return actions;
}

Ref<ScenePersonalsViewController> makeSceneList(ScreenRouter* router)
{
    ScenePersonalsViewController::Actions actions;
    // The screen is made with empty actions first, because the push callback below needs its
    // pointer; the filled set follows at the end.
    auto screen = make<ScenePersonalsViewController>(ScenePersonalsViewController::Actions {});
    ScenePersonalsViewController* raw = screen.get();
    // The pointer is plain because the screen holds these callbacks itself: a Ref in them would
    // make it keep itself alive. The navigation controller is looked up at the tap, and without
    // one nothing is pushed.
    auto push = [raw](Ref<ViewController> page) {
        if (auto* navigation = raw->navigationController())
            navigation->pushViewController(std::move(page), true);
    };
    actions.fetchSceneList = [](std::map<std::string, std::string>& result, const platform::UserHandle& account) {
        return fetchSceneList(result, account);
    };
    actions.downloadIcon = [](const std::string& address) { return downloadRoundedImage(address); };
    actions.storeTips = [](int32_t sceneId, const std::vector<std::string>& tips, const platform::UserHandle& account) {
        // The insertion is moved to the main loop, so the scene, tips and account are copied: the
        // caller's references may be gone by the time it runs.
        platform::runOnMain([sceneId, tips, account] {
            // Writing through the handle ties the tips to the account that asked for the list, not
            // to the one signed in when the main loop gets here.
            account.write("a scene's tips", [&] {
                TalkViewWarnMessage::sharedInstance().insertSceneMessagewithSceneID(sceneId, tips);
                return true;
            });
        });
    };
    actions.showMessage = [router](const std::string& text) {
        if (router)
            router->showMessage(text);
    };
    actions.showPeople = [push, router](int32_t sceneId, const std::string& title, const platform::PlistValue::Dictionary& info) {
        // The local Ref keeps the page for the InitUI call after the push, which runs even when
        // there was no navigation controller to push onto.
        auto people = make<ScenePersonalsFriendListViewController2>(sceneId, title, info, peopleActions(router));
        push(people);
        people->InitUI();
    };
    actions.showWebPage = [push](const std::string& url) {
        auto page = make<SceneWebViewController>();
        // The address is set before the push, so the page has it by the time it is shown.
        page->setUrl(url);
        push(page);
    };
    actions.openOutside = [](const std::string& url) {
        if (url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0)
            platform::Application::shared().openURL({ url, "" });
    };
    actions.showShake = [router](const std::string& name) {
        if (router)
            router->show("showShakeViewControl:", { name });
    };
    actions.showTrueHeart = [router](std::optional<std::string> sceneId) {
        // Without a scene the argument list is empty rather than holding an empty text, so the
        // target can tell the two apart.
        if (router)
            router->show("ShowTrueHeart:", sceneId ? ScreenArgs { *sceneId } : ScreenArgs {});
    };
    actions.showGoldTrueHeart = [router] {
        if (router)
            router->show("showGoldTrueHeartView", {});
    };
    actions.showCompleteInfo = [router] {
        if (router)
            router->show("showCompleteInfoView1:", { true });
    };
    actions.showNameCard = [router] {
        if (router)
            router->show("ShowNameCardView", {});
    };
    actions.showSceneMessages = [router] {
        if (router)
            router->show("ShowSceneMessageListViewController", {});
    };
    actions.openApplication = [](const std::string& download, const std::string& scheme, const std::string& alert) {
        // The other application gets no account or password.
        OpenURLSchemesManager::sharedInstance().openUrl_schemes_alterTitle(download, scheme, alert);
    };
    actions.setSceneID = [](int32_t id) { TalkView::setSceneID(id); };
    actions.visibility = SceneVisibility::standard();
    actions.signedPageAddress = signedScenePage;
    // Copies the hook as it is now; one installed later does not reach a screen already made.
    actions.makeAdBanner = widgetHooks().makeAdBanner;
    // Replaces the empty set from above. The struct is moved out here, so further callbacks must
    // be assigned before this line.
    screen->setActions(std::move(actions));
    return screen;
}

}

void registerSceneScreens(ScreenRegistry& registry)
{
    // The driver shakes the phone as a hand would.
    platform::ui::addScriptCommand("shake", [](const std::vector<std::string>&) -> std::string {
        platform::shakeDevice();
        return {};
    });

    registry.add("ScenePersonalsViewController", {
        .create = [](ScreenContext& context, const ScreenArgs&) -> Ref<ViewController> { return makeSceneList(context.router); },
    });

    registry.add("ShowSceneMessageListViewController", {
        .create = [](ScreenContext& context, const ScreenArgs&) -> Ref<ViewController> {
            // The page takes the store by reference, so without a store there is none to make and
            // the creator answers null.
            if (!context.store)
                return nullptr;
            // Router and store are taken out of the context as pointers, because the callbacks run
            // long after the creator's reference to the context has ended. The store must live as
            // long as the page.
            ScreenRouter* router = context.router;
            DB* store = context.store;
            SceneMessageListViewController::Actions actions;
            actions.goBack = [router] {
                if (router)
                    router->hide("HideSceneMessageListViewCOntroller");
            };
            actions.openChat = [router](const std::string& userName) {
                FriendInfo* info = friendsRoster().FindFriendByPhoneNumber(userName.c_str());
                // False tells the page that no chat was opened. Unlike friendFor below, this makes
                // no record for an unknown peer.
                if (!info || !router)
                    return false;
                router->show("ShowTalkView::", { *info, false });
                return true;
            };
            actions.friendFor = [](const RecentTalk& talk) -> FriendInfo* {
                FriendList& roster = friendsRoster();
                std::string peer = fixedString(talk.fromUser);
                // A known record is returned untouched, so its shown name is not overwritten by
                // the number set below.
                if (FriendInfo* known = roster.FindFriendByPhoneNumber(peer.c_str()))
                    return known;
                FriendInfo* made = roster.CreateFriend(peer.c_str(), true);
                // A new record has no name yet, so the uid stands in for it: uid 10234 is shown as
                // "10234". If the creation gives null, null goes back to the page.
                if (made) {
                    made->status = 1;
                    made->uid = talk.uid;
                    setFixedText(made->showName, std::to_string(talk.uid));
                }
                return made;
            };
            actions.deleteConversation = [store](const std::string& userName) {
                MurrexMessageViewController::deleteFriendFromDBByUserName(*store, userName);
            };
            actions.conversationsChanged = [] {
                // The main message list shows the same conversations, so it reads them again from
                // the database; when that list does not exist there is nothing to refresh.
                if (auto* list = MurrexMessageViewController::shared())
                    list->getMessageFromDB();
            };
            return make<SceneMessageListViewController>(*store, actions);
        },
    });

    ScreenRules shakeRules;
    // This has to stay the same name that the page's own hide callback gives the router below.
    shakeRules.hide = "hideShakeViewControl:";
    // The page gets its name through the constructor, so it is made anew for each showing; a kept
    // one would still carry the name of the first.
    shakeRules.creation = ScreenCreation::EachTime;
    shakeRules.releaseOnPop = true;
    registry.add("showShakeViewControl:", {
        .create = [](ScreenContext& context, const ScreenArgs& args) -> Ref<ViewController> {
            ScreenRouter* router = context.router;
            ShakePage::Actions actions;
            actions.hide = [router] {
                if (router)
                    router->hide("hideShakeViewControl:");
            };
            actions.call = [router](const std::string& number) {
                if (router)
                    router->show("VOIPMakeCall::", { number, false });
            };
            actions.invite = [](const std::string& number) { ShellEvents::postInviteBySms(number); };
            actions.contacts = [] {
                // Collects the people who have at least one number, since calling and inviting
                // both need one. The pointers are only borrowed from the contacts list, and
                // without that list the result is empty.
                std::vector<ContactInfo*> people;
                if (ContactsList* book = ContactsList::shared())
                    for (size_t i = 0; i < book->Count(); ++i)
                        if (ContactInfo* person = book->GetAt(int32_t(i)); person && person->numbers && !person->numbers->empty())
                            people.push_back(person);
                return people;
            };
            return make<ShakePage>(args.text(0), std::move(actions));
        },
        .rules = shakeRules,
    });
}

}
