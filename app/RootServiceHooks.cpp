/*
 * Joins parts of the program that know each other only through tables of callbacks: the root's
 * hooks, those of friends, dial, account, chat and calls, and the IM services. The callbacks look
 * up the root, roster, store or screen when they run instead of keeping pointers, so they can be
 * installed early, and a target that is absent gives an empty answer or no action. The call
 * screens' environment is different: it holds pointers that one function takes and another clears.
 * Strangers met in chats and calls share one path, which stores the record, puts it in the roster
 * and then refreshes the screens.
 */
#include "app/RootServiceHooks.h"
#include "app/StoredLists.h"

#include "Classes/account/AccountHooks.h"
#include "Classes/account/LoginController.h"
#include "Classes/account/RegisterLoginViewController.h"
#include "Classes/calls/control/AutoCallViewController.h"
#include "Classes/calls/control/CallHooks.h"
#include "Classes/calls/dial/DialHelpView.h"
#include "Classes/calls/dial/DialHooks.h"
#include "Classes/chat/input/ChatMediaHooks.h"
#include "Classes/chat/messages/BubbleHooks.h"
#include "Classes/chat/messages/ConversationHooks.h"
#include "Classes/chat/messages/MurrexMessageViewController.h"
#include "Classes/chat/screens/MurrexSystemSmsOperate.h"
#include "Classes/chat/screens/TalkView.h"
#include "Classes/common/FixedText.h"
#include "Classes/shell/GlobalSettings.h"
#include "Classes/shell/ScreenArgs.h"
#include "Classes/contacts/ContactsList.h"
#include "Classes/contacts/MurrexContactOperate.h"
#include "Classes/friends/FriendList.h"
#include "Classes/friends/FriendsHooks.h"
#include "Classes/friends/FriendsView.h"
#include "Classes/friends/NewFriendInfoView.h"
#include "Classes/friends/NewFriendView.h"
#include "Classes/friends/RosterDownload.h"
#include "Classes/im/IMProtocol.h"
#include "Classes/im/ImServices.h"
#include "Classes/root/MurrexViewController.h"
#include "Classes/root/PreviewController.h"
#include "Classes/root/RootHooks.h"
#include "Classes/root/TabController.h"
#include "Classes/storage/DB.h"
#include "Classes/webapi/HttpInterface.h"

#include "platform/device/Application.h"
#include "platform/ui/HeadlessDriver.h"
#include "platform/foundation/RunLoop.h"

#include <cstdlib>

namespace murrex::app {

namespace {

// May be null, so callers test the result before using it. Asking again at each use, rather than
// capturing the pointer, keeps the callbacks below from holding on to a root that has gone.
MurrexViewController* root()
{
    return MurrexViewController::shared();
}

// Blocking work on one of the root's download workers; false without a root
// or once the downloads are finishing.
bool onDownloadWorker(std::function<void()> work)
{
    auto* r = root();
    return r && r->downloads().background(std::move(work));
}

}

// Makes a roster and store record for a number that is not yet known. It needs the roster, but
// works without a store or root and leaves out their steps. An empty uid is allowed: chats pass
// none, while calls pass the one they have.
void addStrangerRecord(const std::string& userName, const std::string& uid)
{
    FriendList* roster = FriendList::shared();
    // A number the roster already finds keeps its record. Without this test a friend would be
    // stored again as a stranger, with a substitute name.
    if (userName.empty() || !roster || roster->FindFriendByPhoneNumber(userName.c_str()))
        return;
    // The empty braces give the fields not set below a defined value, so no leftover memory
    // reaches the store.
    FriendInfo stranger {};
    setFixedText(stranger.username, userName);
    // With uid "10234" the shown name is "10234" and the numeric uid 10234. With "" or "0" the
    // shown name is the fixed text and the numeric uid is 0, as strtoul gives 0 when it finds no
    // digits.
    setFixedText(stranger.showName, uid.empty() || uid == "0" ? std::string("Murrex用户") : uid);
    stranger.uid = static_cast<uint32_t>(std::strtoul(uid.c_str(), nullptr, 10));
    stranger.status = 1;
    stranger.states = 0;
    stranger.stranger = true;
    DB* store = DB::shared();
    // Read before the record is saved, so the stored record and the roster's copy carry the same
    // flag. Without a store it is false.
    stranger.destroy = store && store->findFriendIsTraceless(userName);
    if (store)
        store->AddStrangerRecord(stranger);
    // The roster gets the record before the refresh below, so screens that look the number up
    // during the refresh can find it. The hook is tested first because calling an empty
    // std::function throws.
    if (auto* r = root(); r && r->hooks() && r->hooks()->addStranger)
        r->hooks()->addStranger(stranger);
    if (auto* r = root())
        r->RefreshStrangersInfo(stranger);
}

// Takes the IM client, store and router as they are at this moment, so it has to run once the root
// and the store exist; run earlier, it leaves null pointers that do not fill in later. Call
// forgetCallScreenEnvironment before these objects go.
void installCallScreenEnvironment()
{
    auto& env = calls::callScreenEnvironment();
    auto* r = root();
    env.im = r ? r->launchServices().imProtocol : nullptr;
    env.store = DB::shared();
    env.router = r;
    // The stop token is handed on so that whoever started the probe can ask it to end. The IM
    // client is looked up when the probe runs, not taken from env.im.
    env.probe = [](std::stop_token stop) { return calls::pingCallServers(IMProtocol::shared(), stop); };
    env.openAddress = [](const std::string& address) { platform::Application::shared().openExternalURL(address); };
}

// Clears just the three pointers. The probe and openAddress callbacks stay, as they capture
// nothing and look up what they need when called.
void forgetCallScreenEnvironment()
{
    auto& env = calls::callScreenEnvironment();
    env.im = nullptr;
    env.store = nullptr;
    env.router = nullptr;
}

void installRootImServices(ImServices& services)
{
    // A friend's online state: the roster record changes and travels with
    // "nfUserStatus" (the root refreshes a friend who came online).
    services.setFriendStatus = [](const std::string& account, int32_t status) -> std::any {
        FriendList* roster = FriendList::shared();
        FriendInfo* info = roster ? roster->FindFriendByPhoneNumber(account.c_str()) : nullptr;
        // An empty std::any means the account is not in the roster, so the receiver has to check
        // for a value before casting it to FriendInfo.
        if (!info)
            return {};
        // Changes the roster's own record through the pointer, then returns a copy of it. The
        // order matters: a copy made first would carry the old status.
        info->status = status;
        return *info;
    };
}

// Besides the table passed in, this fills the shared tables of other modules, so one call serves
// them all. Assigning a hook replaces what it held before.
void installRootServiceHooks(RootHooks& hooks)
{
    // Callers get a copy, so changing it does not touch the roster; a changed record goes back
    // through putFriend.
    hooks.findFriend = [](const std::string& account) -> std::optional<FriendInfo> {
        FriendList* roster = FriendList::shared();
        FriendInfo* info = roster ? roster->FindFriendByPhoneNumber(account.c_str()) : nullptr;
        return info ? std::optional<FriendInfo>(*info) : std::nullopt;
    };
    hooks.findFriendById = [](uint32_t uid) -> std::optional<FriendInfo> {
        FriendList* roster = FriendList::shared();
        FriendInfo* info = roster ? roster->FindFriendByID(uid) : nullptr;
        return info ? std::optional<FriendInfo>(*info) : std::nullopt;
    };
    hooks.makeDialHelpView = [](platform::ui::Rect frame) -> platform::ui::Ref<platform::ui::View> {
        return platform::ui::make<DialHelpView>(frame);
    };
    hooks.putFriend = [](const FriendInfo& record) {
        if (FriendList* roster = FriendList::shared())
            roster->putRecord(record);
    };
    // Copies putFriend as it is now, so putFriend must be assigned first, and replacing it later
    // does not change addStranger.
    hooks.addStranger = [put = hooks.putFriend](const FriendInfo& stranger) { put(stranger); };
    hooks.inAddressBook = [](const std::string& number) {
        ContactsList* contacts = ContactsList::shared();
        return contacts && contacts->GetInfoByPhoneNumber(number) != nullptr;
    };
    hooks.addToAddressBook = [](const std::string& name, const std::string& number) {
        if (ContactsList* contacts = ContactsList::shared())
            contacts->addOneNumberToAB(name, number);
    };
    hooks.uploadAddressBook = [](const std::string& mode) {
        if (auto* operate = MurrexContactOperate::shared())
            operate->uploadABMain(mode);
    };
    // Both run on the root's download workers, which end before the store
    // closes.
    hooks.refetchRoster = [](const platform::UserHandle& account) {
        if (FriendList* roster = FriendList::shared())
            RosterDownload(*roster, DB::shared()).run(account);
    };
    hooks.startRosterFetch = [] {
        if (FriendList* roster = FriendList::shared())
            startRosterDownload(*roster, DB::shared());
    };
    hooks.addressBookLoaded = [] {
        ContactsList* contacts = ContactsList::shared();
        // Without a contacts list the answer is true, so a caller waiting for the address book is
        // not held up by a list that does not exist.
        return !contacts || contacts->getLoadDoneFlag();
    };
    hooks.loadContactInfo = [] { loadContactInfo(); };
    // The login screens: the root's own (presented) and the sign-up's.
    hooks.loginScreenShown = [] {
        LoginController* login = LoginController::current();
        return login && login->IsLoginViewShow();
    };
    hooks.loginScreenSucceeded = [] {
        // The shown flag is cleared before the success handler runs, so code reached from that
        // handler no longer sees the login screen as showing.
        if (auto* login = LoginController::current()) {
            login->setIsLoginViewShow(false);
            login->onLoginSuccess();
        }
        // Not an alternative to the branch above: when both screens exist, both are told.
        if (auto* login = RegisterLoginViewController::current())
            login->onLoginSuccess();
    };
    friendsHooks().runRosterDownload = onDownloadWorker;
    friendsHooks().runHeadDownload = onDownloadWorker;
    hooks.newFriendListOnFront = [] {
        auto* r = root();
        return r && dynamic_cast<NewFriendView*>(r->topScreen()) != nullptr;
    };
    hooks.conversationShows = [](const std::string& userName) {
        auto* list = MurrexMessageViewController::shared();
        return list && list->checkIsNeedToRefreshMessageViewByUserName(userName);
    };
    // The current friend list, wherever it stands (inside the contacts tab
    // it is never the top screen).
    hooks.refreshFriendRow = [](const FriendInfo& record) {
        if (auto* list = FriendsView::current())
            list->onSingleUserUpdate(record);
    };
    // The tab screen: a message arriving while the tab screen is on top
    // with nothing typed on the keypad switches to the messages tab.
    hooks.showTab = [](int tab) {
        if (auto* tabs = TabController::shared())
            tabs->showMainView(tab);
    };
    hooks.tabScreenOnTop = [] {
        auto* r = root();
        auto* tabs = TabController::shared();
        // Both pointers are tested before the comparison, since two nulls would otherwise count as
        // a match.
        return r && tabs && r->topScreen() == tabs;
    };
    hooks.startSystemDial = [](const std::string& number) {
        // This hook is not set here, so it is tested at the time of the call; until it has been
        // set, the request does nothing.
        if (dialHooks().StartSystemDial)
            dialHooks().StartSystemDial(number);
    };
    // The open chat's bubbles show head images stored since.
    hooks.refreshChatHeadImages = [] {
        if (TalkView* chat = TalkView::shared(); chat && chat->_tableView())
            chat->_tableView()->reloadData();
    };
    hooks.refreshNewFriendInfo = [](const std::string& userName) {
        if (auto* r = root())
            if (auto* page = dynamic_cast<NewFriendInfoView*>(r->slotScreen("NewFriendInfoView")))
                page->refreshNewFriendInfo(userName);
    };
    hooks.chooseSmsMode = [](const std::string& numbers) {
        auto& choice = MurrexSystemSmsOperate::sharedInstance();
        // The router is handed over before each choice, so the choice works with the current root
        // and not one from an earlier call.
        choice.setRouter(root());
        choice.ChooseSmsMode(numbers);
    };
    hooks.updateTalkQuickSwitchPanel = [] {
        if (TalkView* chat = TalkView::shared())
            chat->updateTalkQuickSwitchPanel();
    };
    HttpInterface::setRosterRefetchHandler([] {
        if (auto* r = root())
            r->downloads().getAllRostersAgainFromServer();
    });

    // No uid is known here, so the stranger gets the substitute name and uid 0.
    conversationHooks().addStranger = [](const std::string& userName) { addStrangerRecord(userName, {}); };
    calls::callHooks().addStranger = [](const std::string& number, const std::string& uid) { addStrangerRecord(number, uid); };
    conversationHooks().contactName = [](const std::string& number) {
        ContactsList* contacts = ContactsList::shared();
        return contacts ? contacts->GetNameByPhoneNumber(number) : std::string();
    };

    friendsHooks().rosterPageLoaded = [](const std::vector<FriendInfo>& page) {
        if (auto* r = root())
            r->downloads().downloadRosterHeads(page);
    };
    friendsHooks().uploadAddressBook = [](std::function<void(bool)> done) {
        auto* operate = MurrexContactOperate::shared();
        // Without the operate object the answer is false and done is dropped uncalled, so the
        // caller must not wait for it then.
        return operate && operate->uploadABMain("1", true, std::move(done));
    };
    friendsHooks().openChat = [](const std::string& userName) {
        auto* r = root();
        FriendList* roster = FriendList::shared();
        FriendInfo* info = roster ? roster->FindFriendByPhoneNumber(userName.c_str()) : nullptr;
        // Only a number in the roster opens a chat; for one that is not there, addStrangerRecord
        // has to come first.
        if (r && info)
            r->show("ShowTalkView::", { *info, false });
    };
    friendsHooks().refreshProfile = [](const FriendInfo& record) {
        auto* r = root();
        if (!r)
            return;
        // Strangers and friends are refreshed by different root methods, and the record's own
        // flag, set in addStrangerRecord, picks which.
        if (record.stranger)
            r->RefreshStrangersInfo(record);
        else
            r->RefreshUserHeadAndSign(record);
    };
    friendsHooks().makeCall = [](const std::string& number) {
        if (auto* r = root())
            r->VOIPMakeCall(number, false);
    };
    dialHooks().VOIPMakeCall = [](const std::string& number, bool longPress) {
        if (auto* r = root())
            r->VOIPMakeCall(number, longPress);
    };
    dialHooks().VOIPMakeCall2 = [](const std::string& number, bool longPress) {
        if (auto* r = root())
            r->VOIPMakeCall2(number, longPress);
    };
    // The introduction pages over the entry screen, paged by the swipes that
    // reach the entry screen.
    accountHooks().makePreviewController = [](std::function<void()> onFinished) -> platform::ui::Ref<platform::ui::ViewController> {
        // The inner callback keeps its own copy of onFinished, which must not be empty, as it is
        // called without a test when the pages finish.
        return platform::ui::make<PreviewController>([onFinished](PreviewController&) { onFinished(); });
    };
    accountHooks().previewTouchBegan = [](platform::ui::ViewController& preview, platform::ui::Point at) {
        // The account code passes a plain ViewController, so the cast finds the pages again;
        // another kind of controller is ignored. The moved and ended hooks do the same.
        if (auto* pages = dynamic_cast<PreviewController*>(&preview))
            pages->selfViewTouchBegin(at);
    };
    accountHooks().previewTouchMoved = [](platform::ui::ViewController& preview, platform::ui::Point at) {
        if (auto* pages = dynamic_cast<PreviewController*>(&preview))
            pages->selfViewTouchMoved(at);
    };
    accountHooks().previewTouchEnded = [](platform::ui::ViewController& preview) {
        if (auto* pages = dynamic_cast<PreviewController*>(&preview))
            pages->selfViewTouchEnd();
    };
    accountHooks().setLoginKind = [](int32_t kind) { loginKind = kind; };
    accountHooks().uploadABMain = [](const std::string& mode, bool refetch) {
        if (auto* r = root())
            r->uploadABMain(mode, refetch);
    };
    chatMediaHooks().disableProximityMonitor = [] {
        if (auto* r = root())
            r->disableProximityMonitor();
    };
    calls::callHooks().askAboutOfflinePeer = [](const std::string& number) {
        if (auto* r = root())
            r->p2pCallUserOffLineShowAS(number);
    };

    // Driver scripts: `place-call NUMBER [long]` places a call as a call button
    // (or its long press) would; `peer-offline NUMBER` is a free call whose peer
    // turned out to be offline.
    platform::ui::addScriptCommand("place-call", [](const std::vector<std::string>& words) -> std::string {
        auto* r = root();
        if (!r || words.empty())
            return "place-call needs a number";
        // For `place-call 1001 long`, words holds "1001" and "long", which gives a long press; a
        // different second word, or none, gives an ordinary one. An empty returned text means
        // there is no complaint.
        r->VOIPMakeCall(words[0], words.size() > 1 && words[1] == "long");
        return {};
    });
    platform::ui::addScriptCommand("peer-offline", [](const std::vector<std::string>& words) -> std::string {
        auto* r = root();
        if (!r || words.empty())
            return "peer-offline needs a number";
        r->p2pCallUserOffLineShowAS(words[0]);
        return {};
    });
}

}
