/*
 * Carries one call at a time from a static entry to the close of its screen. An entry creates the
 * current screen, an internal step picks the mode and starts the matching session (free call,
 * relay or callback), and StartCallingUI presents it and draws the mode. An automatic call first
 * probes the servers on a thread and chooses its route back on the main thread. g_current marks
 * the running call and blocks new ones, while g_currentRef keeps the screen alive until dismissal.
 * Closing writes the record and may start a direct call that was queued meanwhile.
 */
#include "Classes/calls/control/AutoCallViewController.h"
#include "Classes/shell/PushState.h"

#include "Classes/calls/control/CallGameHooks.h"
#include "Classes/calls/control/CallHooks.h"
#include "Classes/calls/control/CallSignalling.h"
#include "Classes/calls/control/SoundPlay.h"
#include "Classes/calls/dial/PhoneKeyboardView.h"
#include "Classes/common/FixedText.h"
#include "Classes/friends/FriendList.h"
#include "Classes/friends/FriendsHooks.h"
#include "Classes/im/IMProtocol.h"
#include "Classes/im/ImNotificationNames.h"
#include "Classes/shell/GlobalSettings.h"
#include "Classes/shell/MurrexLog.h"
#include "Classes/shell/ScreenContext.h"
#include "Classes/storage/DB.h"
#include "Classes/storage/HeadImages.h"
#include "Classes/webapi/AccountKey.h"
#include "Classes/webapi/WebApiSocial.h"
#include "Classes/widgets/QHProgressHUD.h"
#include "core/core_files/MurrexCore/MediaFunctions.h"
#include "core/core_files/MurrexCore/VideoFunctions.h"
#include "platform/kits/analytics/Analytics.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/DeviceInfo.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <utility>

namespace murrex::calls {

using namespace platform::ui;
using namespace std::chrono_literals;

namespace {

// Non-owning; while it is set the start entries refuse another call. Dismissal, endRun and the
// destructor clear it.
AutoCallViewController* g_current = nullptr;
// A direct call asked for while the screen of an ended call was closing.
std::string g_directCallAfterClose;
std::shared_ptr<AutoCallViewController> g_currentRef; // the entry's hold
// Unix seconds of the last dismissal of a shown call screen; 0 until there has been one.
int64_t g_closeTick = 0;
// Whether Wi-Fi was active at that dismissal, as reported by the environment.
bool g_netFlag = false;
std::string g_callBackOK;
// Outlives the screen so that a redial can reach the last callback number.
std::string g_callbackNumber;

// Takes the session out of its slot, deaf to it, and closes it.
template <class Session>
void closeSession(std::unique_ptr<Session>& slot)
{
    if (!slot)
        return;
    // The slot is emptied first, so anything that looks at it during Close() already finds no
    // session. With the delegate cleared, the closing session cannot report back to a screen that
    // may be going away.
    auto session = std::move(slot);
    session->setDelegate(nullptr);
    session->Close();
}

}

CallGameHooks& callGameHooks()
{
    static CallGameHooks hooks;
    return hooks;
}

// Plays a received gift's animation and sound over the given screen, at once when the picture is
// cached, otherwise after a successful download. The screen is held weakly, so a download that
// ends after it has gone does nothing.
void showReceivedGiftOver(ViewController& screen, const Gift& gift)
{
    std::weak_ptr<ViewController> weak = screen.ref();
    auto fly = [weak, gift] {
        auto shown = weak.lock();
        if (!shown || !shown->isViewLoaded() || !callGameHooks().flyInGift)
            return;
        callGameHooks().flyInGift(*shown->view(), gift);
        platform::runOnMain([] { SoundPlay::sharedInstance().playSound_gift(false); });
    };
    const CallGameHooks& hooks = callGameHooks();
    if (hooks.giftImageCached && hooks.giftImageCached(gift)) {
        fly();
        return;
    }
    if (hooks.downloadGiftImage) {
        hooks.downloadGiftImage(gift, [fly](bool downloaded) {
            if (downloaded)
                fly();
        });
    }
}

CallCompanionHooks& callCompanionHooks()
{
    static CallCompanionHooks hooks;
    return hooks;
}

CallScreenEnvironment& callScreenEnvironment()
{
    static CallScreenEnvironment environment;
    return environment;
}

// ---- class-level entries

AutoCallViewController::AutoCallViewController() = default;

AutoCallViewController::~AutoCallViewController()
{
    // Observers go first because their callbacks use this object directly.
    m_observers.stopObserving();
    endSessions();
    if (g_current == this)
        g_current = nullptr;
}

// Can run twice, from endRun and again from the destructor: each step empties what it has ended,
// so the second pass finds nothing to do.
void AutoCallViewController::endSessions()
{
    // The probe holds the IM client: it ends before the screen does (a stop
    // ends it within milliseconds), and its result finds the screen gone.
    if (m_threadPing.joinable()) {
        m_threadPing.request_stop();
        m_threadPing.join();
    }
    // Written while the sessions still exist, with the seconds counted so far. writeCallRecord
    // clears its own flag, so a record already written at dismissal is not added again.
    writeCallRecord();
    closeSession(m_callView);
    // The relay's worker asks the IM client for the servers until it has
    // them: the session's end stops and joins it.
    closeSession(m_voipView);
    if (auto control = std::move(m_callbackControl)) {
        control->setDelegate(nullptr);
        control->SafeRelease();
    }
}

void AutoCallViewController::endRun()
{
    // The entries' hold goes after the sessions have ended: the screen may
    // go with it, or later with the root that presents it.
    g_directCallAfterClose.clear();
    // Moving the hold into a local keeps the screen alive through endSessions() and drops it only
    // on return.
    auto held = std::move(g_currentRef);
    if (AutoCallViewController* screen = std::exchange(g_current, nullptr))
        screen->endSessions();
}

// The record of a direct or free call, once; the dial pad reloads.
void AutoCallViewController::writeCallRecord()
{
    if (!m_writeRecord)
        return;
    // Cleared before the mode is looked at, so a call in a mode without a record is not considered
    // again later.
    m_writeRecord = false;
    if (m_callMode != CallModeDirect && m_callMode != CallModeP2PIn && m_callMode != CallModeP2POut)
        return;
    m_callRec.seconds = m_seconds;
    if (DB* store = callScreenEnvironment().store ? callScreenEnvironment().store : DB::shared())
        store->AddCallRecord(m_callRec);
    platform::NotificationCenter::defaultCenter().post(CallNotificationNames::RefreshCallRec);
}

AutoCallViewController* AutoCallViewController::sharedInstance() { return g_current; }

// The reference stays valid after newScreen's returned pointer has gone because g_currentRef holds
// the new screen too.
AutoCallViewController& AutoCallViewController::gameScreen()
{
    if (g_current)
        return *g_current;
    return *newScreen();
}

AutoCallViewController::Ref AutoCallViewController::newScreen()
{
    auto screen = make<AutoCallViewController>();
    g_current = screen.get();
    g_currentRef = screen;
    // Asking for the view here has it loaded before a call step or UpdateModeUI touches the labels
    // and buttons.
    screen->view();
    return screen;
}

bool AutoCallViewController::StartAutoCall(const std::string& number)
{
    if (g_current || number.empty())
        return false;
    startPresented([&](AutoCallViewController& screen) { screen.internalAutoCall(number); });
    return true;
}

bool AutoCallViewController::StartDirectCall(const std::string& number)
{
    if (g_current || number.empty())
        return false;
    startPresented([&](AutoCallViewController& screen) { screen.internalDirectCall(number); });
    return true;
}

// Places a direct call even while the previous call's screen is in its closing delay. True means
// the call was started or queued; with a live call, whose close timer is not running, the answer
// is false.
bool AutoCallViewController::StartDirectCallAfterEndedCall(const std::string& number)
{
    if (!g_current)
        return StartDirectCall(number);
    if (number.empty() || !g_current->closeTimerRunning())
        return false;
    // Stored before the timer fires, because the dismissal it sets off looks for this number.
    g_directCallAfterClose = number;
    g_current->m_closeTimer.fire();
    return true;
}

// The direct call asked for while an ended call's screen closed, now that
// it has gone.
void AutoCallViewController::startDirectCallAskedWhileClosing()
{
    // The number is taken out before the call starts, so one request cannot start two calls.
    std::string number = std::exchange(g_directCallAfterClose, {});
    if (!number.empty())
        StartDirectCall(number);
}

bool AutoCallViewController::StartCallBack(const std::string& number, bool redial)
{
    if (g_current)
        return false;
    // A fresh callback replaces the remembered number, cut to 254 characters; a redial ignores its
    // argument. After StartCallBack("123", false), a later StartCallBack("", true) calls 123
    // again, while a redial with nothing remembered returns false.
    if (!redial)
        g_callbackNumber = number.substr(0, 254);
    if (g_callbackNumber.empty())
        return false;
    startPresented([](AutoCallViewController& screen) {
        platform::Analytics::shared().event("CallBack");
        screen.internalCallback(g_callbackNumber);
    });
    return true;
}

bool AutoCallViewController::StartP2PCallOut(const FriendInfo& peer) { return startFreeCallOut(peer, false); }

bool AutoCallViewController::StartVideoCallOut(const FriendInfo& peer) { return startFreeCallOut(peer, true); }

// A free call, voice or video; a call to oneself reaches nobody.
bool AutoCallViewController::startFreeCallOut(const FriendInfo& peer, bool video)
{
    if (g_current)
        return false;
    // The user name is a fixed-size field, so it is turned into text before the comparison.
    if (fixedText(peer.username) == signedInAccount()) {
        if (callHooks().showMessage)
            callHooks().showMessage("抱歉,无法呼叫自己");
        return false;
    }
    startPresented([&](AutoCallViewController& screen) {
        // Must be set before the call begins, since both the call record and the session read it
        // there.
        screen.m_videoRequest = video;
        screen.internalP2PCallOut(peer);
    });
    return true;
}

// A new current screen, its call begun, then shown.
void AutoCallViewController::startPresented(const std::function<void(AutoCallViewController&)>& begin)
{
    auto screen = newScreen();
    begin(*screen);
    screen->StartCallingUI();
}

// Takes an incoming request and starts its session without presenting anything. Requests marked
// special 1 are refused, as is any request that comes during another call.
bool AutoCallViewController::StartP2PCallIn(const NatRequest& request)
{
    if (g_current || request.special == 1)
        return false;
    auto screen = newScreen();
    screen->internalP2PCallIn(request);
    return true; // presented once the session rings
}

void AutoCallViewController::StartSystemDial(const std::string& number)
{
    if (callScreenEnvironment().openAddress)
        callScreenEnvironment().openAddress("tel://" + number);
}

// This and the next entry move the running screen to another way of calling. No new screen is
// made; UpdateModeUI redraws the present one for the new mode.
void AutoCallViewController::userOfflineToDirectCall(const std::string& number)
{
    if (!g_current)
        return;
    g_current->internalDirectCall(number);
    g_current->UpdateModeUI();
}

void AutoCallViewController::userOfflineToCallBack(const std::string& number)
{
    if (!g_current)
        return;
    g_current->internalCallback(number);
    g_current->UpdateModeUI();
}

void AutoCallViewController::userOfflineToCancelCall(const std::string&)
{
    if (g_current)
        g_current->endAction();
}

// Tells whether a request belongs to the call already running. An incoming call compares the
// channel of its stored request; an outgoing one asks its session, as it has no request.
bool AutoCallViewController::IsSameP2PRequest(const std::string& channel)
{
    if (!g_current)
        return false;
    if (g_current->m_callMode == CallModeP2PIn)
        return fixedText(g_current->m_natRequest.channel) == channel;
    if (g_current->m_callMode == CallModeP2POut && g_current->m_callView)
        return g_current->m_callView->GetChannel() == channel;
    return false;
}

double AutoCallViewController::getAverageSignal() { return averageSignal(); }
int64_t AutoCallViewController::getCloseTick() { return g_closeTick; }
bool AutoCallViewController::getNetFlag() { return g_netFlag; }
void AutoCallViewController::setCallBackOK(const std::string& text) { g_callBackOK = text; }
const std::string& AutoCallViewController::callBackOK() { return g_callBackOK; }

void AutoCallViewController::CloseP2PView() { closeSession(m_callView); }

void AutoCallViewController::CloseVoipView() { closeSession(m_voipView); }

// ---- internal steps

std::optional<FriendInfo> AutoCallViewController::findFriend(const std::string& number) const
{
    auto& env = callScreenEnvironment();
    return env.findFriend ? env.findFriend(number) : std::nullopt;
}

PeerFlags AutoCallViewController::peerFlags() const
{
    auto peer = findFriend(m_callNumber);
    // A number the roster does not hold gets default flags.
    return peer ? PeerFlags { peer->stranger, peer->markInteger1 } : PeerFlags {};
}

void AutoCallViewController::initCallRec()
{
    // For an incoming call the request itself is asked, because internalP2PCallIn sets
    // m_videoRequest only after the record has been begun.
    const bool video = m_callMode == CallModeP2PIn ? m_natRequest.type == 1 : m_videoRequest;
    auto start = startCallRecord(CallMode(m_callMode), video, m_callNumber, platform::unixSeconds());
    m_writeRecord = start.written;
    m_callRec = start.record;
}

// Runs on the probe thread. Without an IM client the servers count as good, which leaves the route
// to the roster.
bool pingCallServers(IMProtocol* im, std::stop_token stop)
{
    if (!im)
        return true;
    int32_t answers = 0;
    bool good = im->CallPing(&answers, stop);
    // Only complete silence earns a second try. A poor result with at least one answer is taken as
    // it is.
    if (!good && answers == 0) {
        // Once more after half a second, unless the screen goes.
        std::mutex lock;
        std::condition_variable_any wake;
        std::unique_lock held(lock);
        // The predicate stays false and nobody notifies, so the wait ends only after 500 ms or on
        // a stop request. The stop is checked again so that a closing screen does not wait for
        // another ping.
        if (!wake.wait_for(held, stop, 500ms, [] { return false; }) && !stop.stop_requested())
            good = im->CallPing(&answers, stop);
    }
    return good;
}

void AutoCallViewController::internalAutoCall(const std::string& number)
{
    m_callMode = CallModeAuto;
    m_callNumber = number;
    m_probing = true;
    // Guards the raw self pointer: posted closures run later on the main thread and touch the
    // screen only if this token still exists.
    std::weak_ptr<int> alive = m_alive;
    auto* self = this;
    if (!autoCallProbes(platform::DeviceInfo::current().model(), g_settings.isChinaIp)) {
        // Good without probing: the route follows the roster alone.
        platform::runOnMain([alive, self] {
            if (alive.lock())
                self->onCallPing(true);
        });
        return;
    }
    // The hook and the client are read here, on the calling thread, and copied into the worker,
    // which then needs nothing from the screen.
    auto probe = callScreenEnvironment().probe;
    IMProtocol* im = callScreenEnvironment().im ? callScreenEnvironment().im : IMProtocol::shared();
    m_threadPing = std::jthread([probe, im, alive, self](std::stop_token stop) {
        bool good = probe ? probe(stop) : pingCallServers(im, stop);
        if (stop.stop_requested())
            return; // the screen is going
        platform::runOnMain([alive, self, good] {
            if (alive.lock())
                self->onCallPing(good);
        });
    });
}

void AutoCallViewController::onCallPing(bool good)
{
    m_probing = false;
    // The worker posts its result as its last act, so this join is short. On the route without a
    // probe there is no thread to join.
    if (m_threadPing.joinable())
        m_threadPing.join();
    // The call was ended while the probe ran, so no session is started and the screen just closes.
    if (m_stopCallFalg) {
        DimissCallingUI();
        return;
    }
    // The mode may have changed during the probe, for example through userOfflineToDirectCall;
    // only a call still undecided is given a route.
    if (m_callMode == CallModeAuto) {
        auto peer = findFriend(m_callNumber);
        // The free-call case dereferences peer, so chooseAutoRoute must return CallModeP2POut only
        // when it was told that a peer exists.
        switch (chooseAutoRoute(good, peer.has_value())) {
        case CallModeP2POut:
            internalP2PCallOut(*peer);
            break;
        case CallModeDirect:
            internalDirectCall(m_callNumber);
            break;
        default:
            internalCallback(m_callNumber);
            break;
        }
    }
    UpdateModeUI();
}

void AutoCallViewController::internalDirectCall(const std::string& number)
{
    m_callMode = CallModeDirect;
    m_callNumber = number;
    // Has to follow the two assignments above, since the record is built from the mode and the
    // number.
    initCallRec();
    // An existing relay session is reused and simply asked to call the number.
    if (!m_voipView) {
        IMProtocol* im = callScreenEnvironment().im ? callScreenEnvironment().im : IMProtocol::shared();
        if (!im)
            return;
        m_voipView = std::make_unique<VoipView>(imVoipRoute(*im));
        m_voipView->setDelegate(this);
        m_voipView->setCallMode(CallModeDirect);
    }
    m_voipView->MakeCall(number);
}

void AutoCallViewController::internalCallback(const std::string& number)
{
    m_callMode = CallModeCallback;
    m_callNumber = number;
    // One control places one callback. If it already exists, only the mode and number change and
    // no second request is made.
    if (!m_callbackControl) {
        m_callbackControl = CallbackControl::create();
        m_callbackControl->setDelegate(this);
        m_callbackControl->MakeCall(number);
    }
}

// The free-call session over the IM client, with this screen as its
// delegate; false when one runs already or there is no IM client.
bool AutoCallViewController::makeP2PSession()
{
    if (m_callView)
        return false;
    IMProtocol* im = callScreenEnvironment().im ? callScreenEnvironment().im : IMProtocol::shared();
    if (!im)
        return false;
    m_callView = std::make_unique<P2PCallView>(imCallSignalling(*im));
    m_callView->setDelegate(this);
    return true;
}

void AutoCallViewController::internalP2PCallOut(const FriendInfo& peer)
{
    m_callMode = CallModeP2POut;
    m_callNumber = fixedText(peer.username);
    initCallRec();
    if (!makeP2PSession())
        return;
    // Video is switched on before the start, as the session needs to know what kind of call it is
    // placing.
    if (m_videoRequest)
        m_callView->setVideoRequest(true);
    // A uid of 0 means none is known and goes out as empty text, not as "0".
    m_callView->P2PCallStart(m_callNumber, peer.uid ? std::to_string(peer.uid) : std::string(), P2PCallDirOutgoing, false);
}

void AutoCallViewController::internalP2PCallIn(const NatRequest& request)
{
    m_callMode = CallModeP2PIn;
    m_callNumber = fixedText(request.buddyName);
    m_natRequest = request;
    initCallRec();
    if (!makeP2PSession())
        return;
    // Everything the request says about the peer's codecs, encryption, capabilities and channel is
    // set first; P2PCallStart comes last so that the session starts with the peer's values.
    m_callView->setPeerAudioCodec(fixedString(request.audioCodec));
    m_callView->setPeerVideoCodec(fixedString(request.videoCodec));
    m_callView->SetPeerVideoEncrypt(request.videoEncrypt);
    m_callView->setPeerCapbilities(fixedString(request.capbilities));
    m_callView->setPeerVideoQuality(request.videoQulity);
    if (request.type == 1) {
        m_callView->setVideoRequest(true);
        m_videoRequest = true;
    }
    m_callView->SetChannel(fixedString(request.channel));
    m_callView->P2PCallStart(m_callNumber, fixedString(request.uid), P2PCallDirIncoming, false);
}

// Starts an outgoing free-call session for the game. Neither the call mode nor a call record is
// touched here, unlike internalP2PCallOut; false means that a session already runs or there is no
// IM client.
bool AutoCallViewController::startTrueHeartCall(const std::string& number, const std::string& uid)
{
    m_callNumber = number;
    if (!makeP2PSession())
        return false;
    m_callView->P2PCallStart(number, uid, P2PCallDirOutgoing, true);
    return true;
}

// The incoming side of the same game call. It differs from internalP2PCallIn in passing no video
// settings beyond codec and encryption, keeping no record, and going straight on to StartNat with
// the server named in the request.
bool AutoCallViewController::takeTrueHeartRequest(const NatRequest& request)
{
    if (m_callView)
        return false;
    m_callNumber = fixedText(request.buddyName);
    m_natRequest = request;
    if (!makeP2PSession())
        return false;
    m_callView->setPeerAudioCodec(fixedString(request.audioCodec));
    m_callView->setPeerVideoCodec(fixedString(request.videoCodec));
    m_callView->SetPeerVideoEncrypt(request.videoEncrypt);
    m_callView->setPeerCapbilities(fixedString(request.capbilities));
    m_callView->SetChannel(fixedString(request.channel));
    m_callView->P2PCallStart(m_callNumber, fixedString(request.uid), P2PCallDirIncoming, true);
    // Checked again because starting the call can reach this delegate, which may have closed the
    // session.
    if (m_callView)
        m_callView->StartNat(fixedString(request.serverip), request.port, request.keyvalue, request.ipv6 != 0);
    return true;
}

void AutoCallViewController::placeTrueHeartVoipCall(const std::string& number)
{
    m_callNumber = number;
    if (!m_voipView) {
        IMProtocol* im = callScreenEnvironment().im ? callScreenEnvironment().im : IMProtocol::shared();
        if (!im)
            return;
        m_voipView = std::make_unique<VoipView>(imVoipRoute(*im));
        m_voipView->setDelegate(this);
        // The game's own relay mode is set on the session only; m_callMode stays as it was.
        m_voipView->setCallMode(CallModeTrueHeartVoip);
    }
    m_voipView->MakeCall(number);
}

// ---- presenting

void AutoCallViewController::StartCallingUI()
{
    // Presenting and observing happen once per showing. Further calls only redraw, so a repeated
    // call neither presents the screen twice nor adds a second observer.
    if (!m_modalShowed) {
        auto& env = callScreenEnvironment();
        if (ViewController* presenter = env.presenter ? env.presenter() : nullptr) {
            // The presenter takes a shared pointer, which makes it a holder of the screen beside
            // g_currentRef.
            auto keep = std::static_pointer_cast<AutoCallViewController>(ref());
            presenter->presentViewController(keep, true);
        }
        m_observers.observe("xjdj745", [this](const platform::Notification&) {
            // The application woke up. Only the user answers a call: here,
            // by opening the application through this call's own
            // notification; any other way to the front leaves it ringing.
            if (m_callMode != CallModeP2PIn || !m_callView || m_callView->IsEstablished() || m_videoRequest)
                return;
            if (m_callNumber.empty() || openedCallNotificationPeer() != m_callNumber)
                return;
            // Taken once used, so the same tap on a notification cannot answer a later call from
            // this peer.
            takeOpenedCallNotificationPeer();
            logMessage("===P2P AcceptCall: the user opened the call's notification.");
            m_callView->AcceptCall();
        });
    }
    m_modalShowed = true;
    m_bDismissAfterVideoDissmissed = false;
    UpdateModeUI();
}

// Picks the header name. A free call or the assistant's line without a roster record shows "未命名",
// and a stranger shows the roster name. Otherwise the address-book name comes first, then the
// roster name, then the bare number.
void AutoCallViewController::setNameText()
{
    auto& env = callScreenEnvironment();
    auto peer = findFriend(m_callNumber);
    const bool friendHeader = m_callMode == CallModeP2PIn || m_callMode == CallModeP2POut || m_callNumber == kAssistantNumber;
    if (friendHeader && !peer) {
        m_contactNameLabel->setText("未命名");
        return;
    }
    if (friendHeader && peer->stranger) {
        m_contactNameLabel->setText(fixedString(peer->showName));
        return;
    }
    std::string name = env.contactName ? env.contactName(m_callNumber) : std::string();
    if (name.empty()) {
        name = m_callNumber;
        if (peer && !fixedText(peer->showName).empty())
            name = fixedText(peer->showName);
    }
    m_contactNameLabel->setText(name);
}

// The roster record the header shows: the assistant's own record for its
// service line, else the number's.
std::optional<FriendInfo> AutoCallViewController::headerFriend() const
{
    auto& env = callScreenEnvironment();
    if (m_callNumber == kAssistantNumber && env.im) {
        const std::string& assistant = env.im->assistant().userName;
        // Until the client knows the assistant's account, "8001" is looked up instead.
        return findFriend(assistant.empty() ? "8001" : assistant);
    }
    return findFriend(m_callNumber);
}

void AutoCallViewController::setHeaderImage()
{
    // The call games draw their own header.
    if (m_callMode == CallModeTrueHeart)
        return;
    // "BtnNoImage" marks the default head: neither the peer's own head
    // picture nor an address-book photo of the number is on the device.
    Image head;
    // The roster picture or its contact photo is tried first, then an address-book photo found by
    // number. The second step also serves numbers without a roster record.
    if (auto peer = headerFriend())
        head = loadHeadImageOrContactPhoto(*peer);
    if (!head) {
        if (auto photo = contactPhotoData(m_callNumber))
            head = Image::fromData(*photo);
    }
    // The label doubles as state: onHeaderImageTouched reads it to choose between enlarging the
    // shown picture and opening the head viewer.
    m_contactImage->setAccessibilityLabel(head ? "" : "BtnNoImage");
    if (!head)
        head = Image::named("head_murrex_normal");
    m_contactImage->setBackgroundImage(head);
    m_contactImage->setBackgroundImage(head, ControlState::Highlighted);
}

// A tap on the header picture shows the peer's head big; one tap opens one
// view. A picture the header shows (the peer's head, an address-book photo)
// the Adventure companion enlarges in place. Over the default head the head
// viewer grows out of it and fetches the number's head from the service
// (it opens nothing for a number the roster does not hold). A TrueHeart
// call opens neither.
void AutoCallViewController::onHeaderImageTouched()
{
    const bool trueHeart = m_callMode == CallModeTrueHeart || m_callMode == CallModeTrueHeartVoip || m_callMode == CallModeTrueHeartCallback;
    if (trueHeart || !isViewLoaded())
        return;
    View& root = *view();
    // A big head already on show carries this tag, so a second tap adds no other.
    if (root.viewWithTag(kBigHeadViewTag))
        return;
    if (m_contactImage->accessibilityLabel() != "BtnNoImage") {
        if (m_adventure)
            m_adventure->onHeadTapped();
        return;
    }
    auto& makeBig = friendsHooks().makeBigHeadView;
    if (!makeBig)
        return;
    auto peer = headerFriend();
    const std::string userName = peer ? fixedString(peer->username) : m_callNumber;
    // The picture's frame is relative to its superview; the viewer needs it in the root's
    // coordinates to grow from the right place.
    const Rect from = m_contactImage->superview()->convertRect(m_contactImage->frame(), &root);
    if (auto big = makeBig(root.bounds(), from, userName, {}))
        root.addSubview(big);
}

// Redraws the whole screen for the current mode and resets that mode's counter. It runs on the
// first showing and after each change of route, so the mode, number and video flag must be set
// beforehand.
void AutoCallViewController::UpdateModeUI()
{
    setNameText();
    switch (m_callMode) {
    case CallModeP2PIn:
        m_callStatusBtn->setTitle("正在呼叫您...");
        break;
    case CallModeCallback:
        m_callStatusBtn->setTitle("正在提交回拨呼叫,请稍候...");
        break;
    case CallModeTrueHeart:
        m_callStatusBtn->setTitle("");
        break;
    default:
        m_callStatusBtn->setTitle("正在呼叫...");
        break;
    }
    // A callback has its own counter and timer, which start afresh here; the other modes reset the
    // seconds that later go into the call record.
    if (m_callMode == CallModeCallback) {
        m_callBackSeconds = 0;
        m_callBackTimer = {};
    } else {
        m_seconds = 0;
    }
    if (m_callMode == CallModeP2PIn) {
        // Answer and refuse, however the call was announced: only the user
        // answers it (the connection then shows the end button).
        showOrHideButtons(2);
    } else if (m_callMode == CallModeCallback) {
        showOrHideButtons(3);
    }
    m_answerButton->setImage(Image::named(m_videoRequest ? "video_icon_answer.png" : "call_icon_answer.png"));
    m_callButtonsView->setCallMode(m_callMode);
    layoutControlsRow();
    setHeaderImage();
    showControls();
    setMultiClickFlag();
    auto text = callModeText(CallMode(m_callMode), m_callNumber, m_videoRequest, peerFlags());
    m_callModeLabel->setText(text.text);
    m_zorBitImageView->setHidden(!text.currencyIcon);
    if (text.currencyIcon) {
        // The icon sits on the blanks the text leaves for it.
        const std::string prefix = text.text.substr(0, text.text.find("     "));
        // Measures the text before the blanks, then again with them; the difference is the room
        // for the icon.
        Label measure;
        measure.setFont(m_callModeLabel->font());
        measure.setText(prefix);
        const double prefixWidth = measure.sizeThatFits({ 0, 0 }).width;
        measure.setText(prefix + "     ");
        const double blanks = measure.sizeThatFits({ 0, 0 }).width - prefixWidth;
        const double textWidth = m_callModeLabel->sizeThatFits({ 0, 0 }).width;
        const Rect label = m_callModeLabel->frame();
        // Centred text starts half the spare width in from the label's left edge.
        const double start = label.minX() + (label.width() - textWidth) / 2;
        const double side = std::min(16.0, blanks);
        // The icon is at most 16 points and is centred in the blanks. With a label at x 20 and 280
        // wide, text 200, prefix 80 and blanks 20, start is 60 and the icon sits at 60 + 80 + 2 =
        // 142. Blanks of only 12 would shrink it to 12.
        m_zorBitImageView->setFrame(Rect(start + prefixWidth + (blanks - side) / 2, label.midY() - side / 2, side, side));
    }
    if (m_game)
        m_game->updateModeUI();
}

void AutoCallViewController::DimissCallingUI()
{
    // The video view has to go first. This pass only asks it to leave and sets the flag; the sound
    // reset, the dismissal and the release in dismissModal are not done yet.
    if (m_videoView) {
        m_bDismissAfterVideoDissmissed = true;
        showVideoView(false);
        return;
    }
    dismissModal();
}

void AutoCallViewController::dismissModal()
{
    // Holds the screen until the method returns, whatever the hooks and companions called below
    // let go of.
    auto keep = std::static_pointer_cast<AutoCallViewController>(ref());
    bool leavesLater = false;
    if (m_modalShowed) {
        std::printf("#### internal DissmissCallingUI\n");
        // Speaker off and microphone on are put back so that the next call does not inherit this
        // call's settings.
        core::setSpeakerOn(false);
        core::setMicrophoneOn(true);
        m_secondsTimer.invalidate();
        g_closeTick = platform::unixSeconds();
        auto& env = callScreenEnvironment();
        g_netFlag = env.wifiActive ? env.wifiActive() : false;
        if (env.router)
            env.router->hide("HideCallRecView");
        // A second dismissal then skips this block and only clears the global holds.
        m_modalShowed = false;
        if (presentingViewController()) {
            // The screen leaves after a delay, so a queued direct call must wait for the
            // completion below instead of starting at the end of this method.
            leavesLater = true;
            // The record is written when the presentation ends, whoever
            // still holds the screen afterwards.
            m_dismissTimer = platform::RunLoop::main().runAfter(500ms, [this] {
                ViewController* beneath = presentingViewController();
                // Taken before dismissing, since the link to the presenter ends with the
                // presentation. The hold keeps that screen alive for the notice.
                platform::ui::Ref<ViewController> under = beneath ? beneath->ref() : nullptr;
                dismissViewController(true, [this, under] {
                    writeCallRecord();
                    platform::runOnMain([] { startDirectCallAskedWhileClosing(); });
                    // The notice goes on the screen beneath because this one has left; exchanging
                    // it for an empty text shows it once.
                    if (under && !m_noticeAfterClose.empty())
                        QHProgressHUD::shareInstance().showAlterSuccessWithView(*under->view(), std::exchange(m_noticeAfterClose, {}));
                });
            });
        } else if (!m_noticeAfterClose.empty()) {
            QHProgressHUD::shareInstance().showAlterSuccessWithView(*view(), std::exchange(m_noticeAfterClose, {}));
        }
        if (m_callButtonsSelectView) {
            m_callButtonsSelectView->setCallNumber(m_callNumber);
            m_callButtonsSelectView->autoCallViewControllerDismissed();
        }
        if (m_game)
            m_game->onDismissed();
        if (m_adventure)
            m_adventure->onDismissed();
    }
    // With no dismissal pending, no completion will start the queued call, so it is posted from
    // here. Posting lets the globals be cleared first; StartDirectCall would otherwise refuse.
    if (!leavesLater && !g_directCallAfterClose.empty())
        platform::runOnMain([] { startDirectCallAskedWhileClosing(); });
    // Compared first, because a newer screen may already be the current one and must not be
    // cleared.
    if (g_current == this)
        g_current = nullptr;
    // The entry's hold moves into an empty task and ends on a later turn of the main thread, so
    // the screen is not destroyed beneath the callers still using it.
    if (g_currentRef.get() == this)
        platform::runOnMain([held = std::move(g_currentRef)] { });
}

}
