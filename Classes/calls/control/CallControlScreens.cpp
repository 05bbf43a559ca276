/*
 * Connects the call classes to the rest of the application by filling tables of callbacks: the
 * call sessions' hooks, the call screen's environment, the dial pad's hooks and the root's call
 * entries. Requests to place a call end in AutoCallViewController's static functions, while
 * questions from the call code are answered from the roster, the contacts and the root. The
 * callbacks look up those shared objects each time they run, so an object that does not exist yet,
 * or no longer exists, is met with a default or by doing nothing. registerCallControlScreens()
 * installs everything but the root's entries, which installCallScreenRootHooks() writes into the
 * table it is given.
 */
#include "Classes/calls/control/CallControlScreens.h"

#include "Classes/calls/control/AlertViewTipController.h"
#include "Classes/calls/control/AutoCallViewController.h"
#include "Classes/calls/control/CallHooks.h"
#include "Classes/calls/control/CallManager.h"
#include "Classes/calls/control/DialTipsView.h"
#include "Classes/calls/control/P2PCallView.h"
#include "Classes/calls/control/SoundPlay.h"
#include "Classes/calls/dial/DialHooks.h"
#include "Classes/chat/input/ChatMediaHooks.h"
#include "Classes/chat/screens/TalkViewHooks.h"
#include "Classes/common/FixedText.h"
#include "Classes/contacts/ContactsList.h"
#include "Classes/friends/FriendList.h"
#include "Classes/shell/Artwork.h"
#include "Classes/shell/ScreenArgs.h"
#include "Classes/root/RootAccess.h"
#include "Classes/root/RootHooks.h"
#include "Classes/webapi/NetworkHelpers.h"
#include "core/core_files/MurrexCore/SoundChannel.h"

#include "platform/ui/ActionSheet.h"
#include "platform/ui/HeadlessDriver.h"

namespace murrex {

using namespace calls;

void registerCallArtwork(ArtworkTable& art);

namespace {

// Hands out a copy of the record, so callers hold no pointer into the roster. An empty number, a
// missing roster and an unknown number all give nullopt.
std::optional<FriendInfo> rosterUser(const std::string& number)
{
    FriendList* roster = FriendList::shared();
    FriendInfo* info = roster && !number.empty() ? roster->FindFriendByPhoneNumber(number.c_str()) : nullptr;
    return info ? std::optional<FriendInfo>(*info) : std::nullopt;
}

// A free call needs the peer's record; a number no user has gets none.
bool startFree(const std::string& number, bool video)
{
    auto peer = rosterUser(number);
    if (!peer) {
        FriendInfo bare {};
        setFixedText(bare.username, number);
        peer = bare;
    }
    return video ? AutoCallViewController::StartVideoCallOut(*peer) : AutoCallViewController::StartP2PCallOut(*peer);
}

void askAboutOfflinePeer(const std::string& number)
{
    platform::ui::ViewController* root = rootPresenter();
    auto sheet = platform::ui::make<platform::ui::ActionSheet>("对方不在线，建议您用Zorbit呼叫对方", nullptr, "取消", "",
        std::vector<std::string> { "直拨(需Zorbit)", "回拨(需Zorbit)" });
    // The callback is stored in the sheet itself, so it takes a plain pointer; a counted reference
    // would make the sheet keep itself alive.
    auto* raw = sheet.get();
    sheet->onClick = [raw, number](int index) {
        // The choice is recognised by its title, not its position, so these texts must stay
        // identical to the ones given to the sheet above. Any other title, the cancel button's
        // included, counts as cancelling the call.
        const std::string title = raw->buttonTitleAtIndex(index);
        if (title == "直拨(需Zorbit)")
            AutoCallViewController::userOfflineToDirectCall(number);
        else if (title == "回拨(需Zorbit)")
            AutoCallViewController::userOfflineToCallBack(number);
        else
            AutoCallViewController::userOfflineToCancelCall(number);
    };
    sheet->showInView(root ? root->view() : nullptr);
}

void installCallHooks()
{
    // Works on a copy of the current hooks, so those already installed and not assigned below
    // survive. The changes to this copy take effect only with setCallHooks() further down.
    CallHooks hooks = callHooks();
    auto& sounds = SoundPlay::sharedInstance().hooks();
    sounds.soundChannelRunning = [] { return core::SoundChannel::getSoundChannelStartFlag(); };
    // A computer has no ringer switch: the ring is never muted by one.
    sounds.ringerMuted = [] { return false; };
    hooks.playCallTone = [](int direction) { SoundPlay::sharedInstance().p2p_playWavSound(direction); };
    hooks.stopCallTone = [] { SoundPlay::sharedInstance().p2p_stopWavSound(); };
    hooks.stopBackgroundSound = [] { SoundPlay::sharedInstance().stopBackgroundSound(); };
    hooks.playReplyTone = [](int reason) { SoundPlay::sharedInstance().p2p_playSoundByReply(reason); };
    hooks.playSound = [](const std::string& name) { SoundPlay::sharedInstance().playSound_WithId(name); };
    hooks.detectMuteSwitch = [] { SoundPlay::sharedInstance().detectMuteSwitch(); };
    // These two go straight into the chat's own hook tables, so the chat's sounds play through the
    // same SoundPlay object as the call tones.
    talkViewHooks().playSendMessageSound = [] { SoundPlay::sharedInstance().playSound_sendMessagedOK(); };
    chatMediaHooks().playAudioFinishSound = [] { SoundPlay::sharedInstance().talkViewAudioFinish(); };
    hooks.showMessage = [](const std::string& text) {
        if (ScreenRouter* root = rootRouter())
            root->showMessage(text);
    };
    // Without a root to ask, the network counts as available, so a missing root alone does not
    // make this check fail.
    hooks.networkAvailable = [] {
        ScreenRouter* root = rootRouter();
        return !root || root->getNetStatus();
    };
    hooks.callFailedTips = [](const std::string& message, const std::string& kind) {
        if (auto* screen = AutoCallViewController::sharedInstance())
            screen->callFailedTips(message, kind);
    };
    hooks.setCallBackOK = [](const std::string& text) { AutoCallViewController::setCallBackOK(text); };
    hooks.inAddressBook = [](const std::string& number) {
        ContactsList* list = ContactsList::shared();
        return list && list->GetInfoByPhoneNumber(number) != nullptr;
    };
    // nullopt means that the number is not in the roster, which callers can tell apart from a
    // known peer whose facts happen to be false or zero.
    hooks.rosterFacts = [](const std::string& number) -> std::optional<CallPeerFacts> {
        auto peer = rosterUser(number);
        if (!peer)
            return std::nullopt;
        return CallPeerFacts { peer->stranger, peer->markInteger1 };
    };
    // Only fills a gap: a question installed earlier, for example by another front end, is kept.
    if (!hooks.askAboutOfflinePeer)
        hooks.askAboutOfflinePeer = askAboutOfflinePeer;
    setCallHooks(std::move(hooks));

    // Unlike the call hooks, this table is changed in place, so each assignment counts at once.
    auto& env = callScreenEnvironment();
    env.presenter = []() -> platform::ui::ViewController* { return rootPresenter(); };
    env.findFriend = rosterUser;
    // An empty name stands for a contact list that does not exist.
    env.contactName = [](const std::string& number) {
        ContactsList* list = ContactsList::shared();
        return list ? list->GetNameByPhoneNumber(number) : std::string();
    };
    env.wifiActive = [] { return isWifiActive(); };
    env.openRecharge = [] {
        if (ScreenRouter* root = rootRouter())
            root->show("showNewRechargeWay", {});
    };
    env.openConversation = [](const std::string& number) {
        ScreenRouter* root = rootRouter();
        if (!root)
            return;
        // The chat opens on the peer's record; a number no user has gets
        // the SMS screen.
        if (auto peer = rosterUser(number))
            root->show("ShowTalkView::", { *peer, false });
        else
            root->show("ShowMurrexSMSView:", { number });
    };
}

// The dial pad's call entries drop the started-or-not result that the script command below
// reports; the pad is not told when no call screen came up.
void installDialHooks()
{
    auto& dial = dialHooks();
    dial.StartP2PCallOut = [](const FriendInfo& peer) { AutoCallViewController::StartP2PCallOut(peer); };
    dial.StartDirectCall = [](const std::string& number) { AutoCallViewController::StartDirectCall(number); };
    dial.StartCallBack = [](const std::string& number, bool redial) { AutoCallViewController::StartCallBack(number, redial); };
    dial.StartAutoCall = [](const std::string& number) { AutoCallViewController::StartAutoCall(number); };
    dial.StartSystemDial = [](const std::string& number) { AutoCallViewController::StartSystemDial(number); };
    // A key pressed while no CallManager is running is dropped, not kept for the next call.
    dial.sendDtmf = [](char key) {
        if (CallManager* link = CallManager::running())
            link->SendDTMFSignal(key);
    };
    // The panel is returned as a plain View, so the dial code needs no knowledge of DialTipsView;
    // the caller's action is moved into the panel and lives as long as its click handler.
    dial.makeDialTipsView = [](platform::ui::Rect frame, std::function<void(const std::string&)> onAction) {
        auto view = platform::ui::make<DialTipsView>(frame);
        view->onClick = std::move(onAction);
        return std::static_pointer_cast<platform::ui::View>(view);
    };
}

// `call free|video|direct|callback|auto NUMBER` for driver scripts: the
// entries the dial pad and the friend pages use.
void addCallScriptCommand()
{
    platform::ui::addScriptCommand("call", [](const std::vector<std::string>& words) -> std::string {
        // The words come without the command's own name: `call free 123` arrives as "free" and
        // "123".
        if (words.size() != 2)
            return "call needs a kind (free, video, direct, callback, auto) and a number";
        const std::string& kind = words[0];
        const std::string& number = words[1];
        bool started = false;
        if (kind == "free" || kind == "video")
            started = startFree(number, kind == "video");
        else if (kind == "direct")
            started = AutoCallViewController::StartDirectCall(number);
        else if (kind == "callback")
            started = AutoCallViewController::StartCallBack(number, false);
        else if (kind == "auto")
            started = AutoCallViewController::StartAutoCall(number);
        else
            return "unknown call kind " + kind;
        // An empty answer means success; any text is the error shown to the script.
        return started ? std::string() : "no call screen was started for " + number;
    });
    // `redial-offer`: the offer to call the last callback number again.
    platform::ui::addScriptCommand("redial-offer", [](const std::vector<std::string>&) -> std::string {
        AlertViewTipController::sharedInstance().showTipView();
        return {};
    });
}

}

// Adds nothing to the registry it is given: call screens are opened through
// AutoCallViewController, not by a registered name.
void registerCallControlScreens(ScreenRegistry&)
{
    registerCallArtwork(ArtworkTable::shared());
    registerCallSounds();
    installCallHooks();
    installDialHooks();
    addCallScriptCommand();
}

void installCallScreenRootHooks(RootHooks& hooks)
{
    // Lets the root ask about the call screen without creating one; the other callbacks here that
    // test the shared instance rely on the same null result.
    hooks.callScreenExists = [] { return AutoCallViewController::sharedInstance() != nullptr; };
    // Does nothing when no peer-to-peer call is running.
    hooks.muteRingingCall = [] {
        if (P2PCallView* call = P2PCallView::running())
            call->Mute();
    };
    hooks.startIncomingCall = [](const NatRequest& request) { AutoCallViewController::StartP2PCallIn(request); };
    hooks.isSameCallRequest = [](const std::string& channel) { return AutoCallViewController::IsSameP2PRequest(channel); };
    // The conditional only selects which call to start; its result is discarded.
    hooks.startFreeCall = [](const FriendInfo& peer, bool video) {
        video ? AutoCallViewController::StartVideoCallOut(peer) : AutoCallViewController::StartP2PCallOut(peer);
    };
    // The root's direct call takes the entry for a call that follows an ended one, whereas the
    // dial pad's hook uses StartDirectCall().
    hooks.startDirectCall = [](const std::string& number) { AutoCallViewController::StartDirectCallAfterEndedCall(number); };
    hooks.startCallBack = [](const std::string& number) { AutoCallViewController::StartCallBack(number, false); };
    hooks.startAutoCall = [](const std::string& number) { AutoCallViewController::StartAutoCall(number); };
    // Here the choice comes as a position: 0 calls directly, 1 calls back and every other value,
    // negative ones included, cancels. Whoever shows the buttons must keep that order, unlike the
    // sheet in askAboutOfflinePeer(), which goes by title.
    hooks.offlinePeerChoice = [](const std::string& number, int button) {
        if (button == 0)
            AutoCallViewController::userOfflineToDirectCall(number);
        else if (button == 1)
            AutoCallViewController::userOfflineToCallBack(number);
        else
            AutoCallViewController::userOfflineToCancelCall(number);
    };
}

}
