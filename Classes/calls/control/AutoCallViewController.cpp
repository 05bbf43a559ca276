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

namespace murrex::calls {

using namespace platform::ui;
using namespace std::chrono_literals;

namespace {

AutoCallViewController* g_current = nullptr;
std::shared_ptr<AutoCallViewController> g_currentRef; // the entry's hold
int64_t g_closeTick = 0;
bool g_netFlag = false;
std::string g_callBackOK;
std::string g_callbackNumber;

const Color kGrayTitle = Color::rgb(150, 150, 150);

void place(Button& button, const char* background, const char* highlighted, const char* icon, const char* title)
{
    button.setBackgroundImage(Image::named(background));
    button.setBackgroundImage(Image::named(highlighted), ControlState::Highlighted);
    button.setImage(Image::named(icon));
    button.setTitle(title);
    button.setTitleColor(Color::whiteColor());
    button.titleLabel()->setFont(Font::boldSystemFont(18));
    button.setImageEdgeInsets({ 0, -5, 0, 5 });
    button.setTitleEdgeInsets({ 0, 5, 0, -5 });
}

// Takes the session out of its slot, deaf to it, and closes it.
template <class Session>
void closeSession(std::unique_ptr<Session>& slot)
{
    if (!slot)
        return;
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
    // The probe holds the IM client: it ends before the screen does (a stop
    // ends it within milliseconds), and its result finds the screen gone.
    if (m_threadPing.joinable()) {
        m_threadPing.request_stop();
        m_threadPing.join();
    }
    writeCallRecord();
    m_observers.stopObserving();
    closeSession(m_callView);
    closeSession(m_voipView);
    if (m_callbackControl) {
        m_callbackControl->setDelegate(nullptr);
        m_callbackControl->SafeRelease();
    }
    if (g_current == this)
        g_current = nullptr;
}

// The record of a direct or free call, once; the dial pad reloads.
void AutoCallViewController::writeCallRecord()
{
    if (!m_writeRecord)
        return;
    m_writeRecord = false;
    if (m_callMode != CallModeDirect && m_callMode != CallModeP2PIn && m_callMode != CallModeP2POut)
        return;
    m_callRec.seconds = m_seconds;
    if (DB* store = callScreenEnvironment().store ? callScreenEnvironment().store : DB::shared())
        store->AddCallRecord(m_callRec);
    platform::NotificationCenter::defaultCenter().post(CallNotificationNames::RefreshCallRec);
}

AutoCallViewController* AutoCallViewController::sharedInstance() { return g_current; }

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

bool AutoCallViewController::StartCallBack(const std::string& number, bool redial)
{
    if (g_current)
        return false;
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
    if (fixedText(peer.username) == signedInAccount()) {
        if (callHooks().showMessage)
            callHooks().showMessage("抱歉,无法呼叫自己");
        return false;
    }
    startPresented([&](AutoCallViewController& screen) {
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

// ---- internal steps

std::optional<FriendInfo> AutoCallViewController::findFriend(const std::string& number) const
{
    auto& env = callScreenEnvironment();
    return env.findFriend ? env.findFriend(number) : std::nullopt;
}

PeerFlags AutoCallViewController::peerFlags() const
{
    auto peer = findFriend(m_callNumber);
    return peer ? PeerFlags { peer->stranger, peer->markInteger1 } : PeerFlags {};
}

void AutoCallViewController::initCallRec()
{
    const bool video = m_callMode == CallModeP2PIn ? m_natRequest.type == 1 : m_videoRequest;
    auto start = startCallRecord(CallMode(m_callMode), video, m_callNumber, platform::unixSeconds());
    m_writeRecord = start.written;
    m_callRec = start.record;
}

bool pingCallServers(IMProtocol* im, std::stop_token stop)
{
    if (!im)
        return true;
    int32_t answers = 0;
    bool good = im->CallPing(&answers, stop);
    if (!good && answers == 0) {
        // Once more after half a second, unless the screen goes.
        std::mutex lock;
        std::condition_variable_any wake;
        std::unique_lock held(lock);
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
    if (m_threadPing.joinable())
        m_threadPing.join();
    if (m_stopCallFalg) {
        DimissCallingUI();
        return;
    }
    if (m_callMode == CallModeAuto) {
        auto peer = findFriend(m_callNumber);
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
    initCallRec();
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
    if (m_videoRequest)
        m_callView->setVideoRequest(true);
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

bool AutoCallViewController::startTrueHeartCall(const std::string& number, const std::string& uid)
{
    m_callNumber = number;
    if (!makeP2PSession())
        return false;
    m_callView->P2PCallStart(number, uid, P2PCallDirOutgoing, true);
    return true;
}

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
        m_voipView->setCallMode(CallModeTrueHeartVoip);
    }
    m_voipView->MakeCall(number);
}

// ---- presenting

void AutoCallViewController::StartCallingUI()
{
    if (!m_modalShowed) {
        auto& env = callScreenEnvironment();
        if (ViewController* presenter = env.presenter ? env.presenter() : nullptr) {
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
            takeOpenedCallNotificationPeer();
            logMessage("===P2P AcceptCall: the user opened the call's notification.");
            m_callView->AcceptCall();
        });
    }
    m_modalShowed = true;
    m_bDismissAfterVideoDissmissed = false;
    UpdateModeUI();
}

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
    if (auto peer = headerFriend())
        head = loadHeadImageOrContactPhoto(*peer);
    if (!head) {
        if (auto photo = contactPhotoData(m_callNumber))
            head = Image::fromData(*photo);
    }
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
    const Rect from = m_contactImage->superview()->convertRect(m_contactImage->frame(), &root);
    if (auto big = makeBig(root.bounds(), from, userName, {}))
        root.addSubview(big);
}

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
    setHeaderImage();
    m_callButtonsView->imageSpk()->setHighlighted(core::isSpeakerOn());
    setMultiClickFlag();
    auto text = callModeText(CallMode(m_callMode), m_callNumber, m_videoRequest, peerFlags());
    m_callModeLabel->setText(text.text);
    m_zorBitImageView->setHidden(!text.currencyIcon);
    if (text.currencyIcon) {
        // The icon sits on the blanks the text leaves for it.
        const std::string prefix = text.text.substr(0, text.text.find("     "));
        Label measure;
        measure.setFont(m_callModeLabel->font());
        measure.setText(prefix);
        const double prefixWidth = measure.sizeThatFits({ 0, 0 }).width;
        measure.setText(prefix + "     ");
        const double blanks = measure.sizeThatFits({ 0, 0 }).width - prefixWidth;
        const double textWidth = m_callModeLabel->sizeThatFits({ 0, 0 }).width;
        const Rect label = m_callModeLabel->frame();
        const double start = label.minX() + (label.width() - textWidth) / 2;
        const double side = std::min(16.0, blanks);
        m_zorBitImageView->setFrame(Rect(start + prefixWidth + (blanks - side) / 2, label.midY() - side / 2, side, side));
    }
    if (m_game)
        m_game->updateModeUI();
}

void AutoCallViewController::DimissCallingUI()
{
    if (m_videoView) {
        m_bDismissAfterVideoDissmissed = true;
        showVideoView(false);
        return;
    }
    dismissModal();
}

void AutoCallViewController::dismissModal()
{
    auto keep = std::static_pointer_cast<AutoCallViewController>(ref());
    if (m_modalShowed) {
        std::printf("#### internal DissmissCallingUI\n");
        core::setSpeakerOn(false);
        core::setMicrophoneOn(true);
        m_secondsTimer.invalidate();
        g_closeTick = platform::unixSeconds();
        auto& env = callScreenEnvironment();
        g_netFlag = env.wifiActive ? env.wifiActive() : false;
        if (env.router)
            env.router->hide("HideCallRecView");
        m_modalShowed = false;
        if (presentingViewController()) {
            // The record is written when the presentation ends, whoever
            // still holds the screen afterwards.
            m_dismissTimer = platform::RunLoop::main().runAfter(500ms, [this] { dismissViewController(true, [this] { writeCallRecord(); }); });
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
    if (g_current == this)
        g_current = nullptr;
    if (g_currentRef.get() == this)
        platform::runOnMain([held = std::move(g_currentRef)] { });
}

// ---- view

void AutoCallViewController::loadView()
{
    const Rect screen = Screen::main().bounds();
    auto view = make<View>(screen);
    view->setBackgroundColor(Color::rgb(24, 30, 38));
    setView(view);
    const double w = screen.width(), h = screen.height();

    m_headView = make<View>(Rect(0, 0, w, h - 190));
    m_headView->setBackgroundColor(Color::rgb(36, 46, 58));
    view->addSubview(m_headView);
    auto headBackground = make<ImageView>(Rect(0, 0, w, h - 190));
    headBackground->setImage(Image::named("AutoCallHeadBg.png"));
    headBackground->setContentMode(ContentMode::ScaleToFill);
    m_headView->addSubview(headBackground);
    // The touch-head picture: a gold game's room behind the head, taking
    // the touches that land on it.
    m_touchHeadImageView = make<ImageView>(Rect(0, 0, w, h - 190));
    m_touchHeadImageView->setContentMode(ContentMode::AspectFill);
    m_touchHeadImageView->setClipsToBounds(true);
    m_touchHeadImageView->setTag(800);
    m_touchHeadImageView->setUserInteractionEnabled(true);
    m_touchHeadImageView->setHidden(true);
    m_headView->addSubview(m_touchHeadImageView);
    m_singleStatusImageView = make<ImageView>(Rect(w - 44, 30, 30, 20));
    m_singleStatusImageView->setHidden(true);
    m_headView->addSubview(m_singleStatusImageView);
    m_badStatusView = make<View>(Rect(0, 0, w, 24));
    m_badStatusView->setBackgroundColor(Color::rgb(200, 60, 40, 0.85));
    auto badText = make<Label>(Rect(0, 2, w, 20));
    badText->setText("当前网络信号较差");
    badText->setTextAlignment(TextAlignment::Center);
    badText->setTextColor(Color::whiteColor());
    badText->setFont(Font::systemFont(13));
    m_badStatusView->addSubview(badText);
    m_contactNameLabel = make<Label>(Rect(20, 56, w - 40, 36));
    m_contactNameLabel->setTextAlignment(TextAlignment::Center);
    m_contactNameLabel->setTextColor(Color::whiteColor());
    m_contactNameLabel->setFont(Font::boldSystemFont(26));
    m_headView->addSubview(m_contactNameLabel);
    m_contactImage = make<Button>(Rect((w - 100) / 2, 112, 100, 100));
    m_contactImage->setCornerRadius(4);
    m_contactImage->setClipsToBounds(true);
    m_contactImage->setTag(801);
    m_contactImage->addTarget(this, ControlEvent::TouchUpInside, [this](Control&) { onHeaderImageTouched(); });
    m_headView->addSubview(m_contactImage);
    m_callModeLabel = make<Label>(Rect(20, 232, w - 40, 30));
    m_callModeLabel->setTextAlignment(TextAlignment::Center);
    m_callModeLabel->setTextColor(Color::rgb(200, 210, 220));
    m_callModeLabel->setFont(Font::systemFont(16));
    m_headView->addSubview(m_callModeLabel);
    m_zorBitImageView = make<ImageView>(Rect(w / 2 + 59, 238, 18, 18));
    m_zorBitImageView->setImage(Image::named("gd_i2_2t22.png"));
    m_zorBitImageView->setHidden(true);
    m_headView->addSubview(m_zorBitImageView);
    m_callStatusBtn = make<Button>(Rect(20, 266, w - 40, 56));
    m_callStatusBtn->setTitleColor(Color::whiteColor());
    m_callStatusBtn->titleLabel()->setFont(Font::systemFont(17));
    m_callStatusBtn->titleLabel()->setNumberOfLines(2);
    m_callStatusBtn->titleLabel()->setLineBreakMode(LineBreakMode::WordWrap);
    m_callStatusBtn->setUserInteractionEnabled(false);
    m_headView->addSubview(m_callStatusBtn);
    view->addSubview(m_badStatusView);

    m_footView = make<View>(Rect(0, h - 190, w, 190));
    m_footView->setBackgroundColor(Color::clear());
    view->addSubview(m_footView);
    const double bw = 130, bh = 48, by = 118;
    m_endButton = make<Button>(Rect((w - 200) / 2, by, 200, bh));
    m_answerButton = make<Button>(Rect(w / 2 + 10, by, bw, bh));
    m_refuseButton = make<Button>(Rect(w / 2 - 10 - bw, by, bw, bh));
    m_returnButtonBeforeOK = make<Button>(Rect((w - 200) / 2, by, 200, bh));
    m_endButtonOfCallBack = make<Button>(Rect((w - 200) / 2, by, 200, bh));
    m_userHidden = make<Button>(Rect(w - 100, 60, 90, 30));
    m_userHidden->setTitle("拉黑");
    m_userHidden->setTitleColor(Color::whiteColor());
    m_userHidden->titleLabel()->setFont(Font::systemFont(14));
    for (auto* b : { &m_endButton, &m_answerButton, &m_refuseButton, &m_returnButtonBeforeOK, &m_endButtonOfCallBack })
        m_footView->addSubview(*b);
    m_headView->addSubview(m_userHidden);

    // Mute, hands-free and keypad with their labels; the button grid takes
    // their place on the screen, so they stay hidden behind it.
    const double cw = w / 3;
    const struct {
        platform::ui::Ref<Button>* button;
        platform::ui::Ref<Label>* label;
        const char* picture;
        const char* text;
        int tag;
    } controls[] = { { &m_muteButton, &m_lblMute, "autoCallMuteNormal.png", "静音", 102 },
        { &m_handsfreeButton, &m_lblHandsfree, "autoCallHandsfreeNormal.png", "免提", 0 },
        { &m_keyboardButton, &m_lblKeyboard, "autoCallKeyboardNormal.png", "键盘", 100 } };
    for (int i = 0; i < 3; ++i) {
        const auto& c = controls[i];
        *c.button = make<Button>(Rect(i * cw + (cw - 60) / 2, 8, 60, 60));
        (*c.button)->setImage(Image::named(c.picture));
        (*c.button)->setTag(c.tag);
        (*c.button)->setHidden(true);
        *c.label = make<Label>(Rect(i * cw, 70, cw, 20));
        (*c.label)->setText(c.text);
        (*c.label)->setTextAlignment(TextAlignment::Center);
        (*c.label)->setTextColor(Color::rgb(255, 255, 255, 0.3));
        (*c.label)->setFont(Font::systemFont(13));
        (*c.label)->setHidden(true);
        m_footView->addSubview(*c.button);
        m_footView->addSubview(*c.label);
    }

    m_phoneKey = make<PhoneKeyboardView>(Rect((w - 270) / 2, 100, 270, 216));
    m_phoneKey->setBackgroundColor(Color::clear());
    m_phoneKey->setHidden(true);
    view->addSubview(m_phoneKey);
}

void AutoCallViewController::viewDidLoad()
{
    initButtons();
    m_badStatusView->setHidden(true);
    m_observers.observe(CallNotificationNames::NotifyToCallingUI, [this](const platform::Notification& n) {
        if (auto* text = n.objectAs<std::string>())
            receiveStatus(*text);
    });
    m_observers.observe("callingSignalUpdate", [this](const platform::Notification& n) {
        if (auto* text = n.objectAs<std::string>())
            onCallingSignal(*text);
    });
    m_observers.observe("smallKeyPad00", [this](const platform::Notification& n) {
        if (auto* key = n.objectAs<std::string>()) {
            if (m_numList.size() < 20)
                m_numList += *key;
            m_contactNameLabel->setText(m_numList);
        }
    });
    m_observers.observe("nfSoundStart", [this](const platform::Notification&) {
        std::weak_ptr<int> alive = m_alive;
        platform::runOnMain([this, alive] {
            if (alive.lock())
                onSpeakerInit();
        });
    });
    m_observers.observe(ImNotificationNames::ReceiveGift, [this](const platform::Notification& n) {
        if (auto* gift = n.objectAs<Gift>())
            onRecvGiftNotify(*gift);
    });
    m_shownSignal = 5;
    m_callButtonsView = make<CallButtonsView>(Rect(0, 0, m_footView->bounds().width(), 100));
    m_callButtonsView->setDelegate(this);
    m_footView->addSubview(m_callButtonsView);
    m_callButtonsView->Show();
    m_callButtonsView->imageKeypad()->setTag(100);
    enableVideoButton(false);
    m_callButtonsSelectView = make<CallButtonsSelectView>(Rect(0, 50, m_footView->bounds().width(), 47), m_callNumber);
    m_callButtonsSelectView->setBackgroundColor(Color::clear());
    m_callButtonsSelectView->setHidden(true);
    std::weak_ptr<int> alive = m_alive;
    m_callButtonsSelectView->fireCloseTimer = [this, alive] {
        if (alive.lock())
            callButtonsSelectViewFireCloseTimer();
    };
    m_callButtonsSelectView->onJuBao = [this, alive] {
        if (alive.lock())
            onJuBao();
    };
    m_callButtonsSelectView->addFriend = [this, alive] {
        if (alive.lock() && m_game)
            m_game->showAddFriendOffer();
    };
    m_callButtonsSelectView->openRecharge = [] {
        if (callScreenEnvironment().openRecharge)
            callScreenEnvironment().openRecharge();
    };
    m_callButtonsSelectView->openConversation = [](const std::string& number) {
        if (callScreenEnvironment().openConversation)
            callScreenEnvironment().openConversation(number);
    };
    if (callCompanionHooks().makeAdventure)
        m_adventure = callCompanionHooks().makeAdventure(*this);
    m_footView->addSubview(m_callButtonsSelectView);
}

void AutoCallViewController::initButtons()
{
    place(*m_endButton, "autoCallHungupNormal.png", "autoCallHungupLight.png", "call_icon_refuse_normal.png", "结束");
    m_endButton->setImage(Image::named("call_icon_end_acll_h.png"), ControlState::Highlighted);
    m_endButton->setTitleColor(Color::rgb(238, 178, 178), ControlState::Highlighted);
    place(*m_answerButton, "autoCallAcceptNormal.png", "autoCallAcceptLight.png",
        m_videoRequest || m_natRequest.type == 1 ? "video_icon_answer.png" : "call_icon_answer.png", "接听");
    place(*m_refuseButton, "autoCallHungupNormal.png", "autoCallHungupLight.png", "call_icon_refuse_normal.png", "拒绝");
    place(*m_returnButtonBeforeOK, "autoCallBackNormal.png", "autoCallBackLight.png", "call_icon_refuse_normal.png", "结束");
    place(*m_endButtonOfCallBack, "autoCallBackNormal.png", "autoCallBackLight.png", "call_icon_refuse_normal.png", "结束");
    m_endButton->addTarget(this, ControlEvent::TouchUpInside, [this](Control&) {
        if (m_endOverride)
            m_endOverride();
        else
            endAction();
    });
    m_answerButton->addTarget(this, ControlEvent::TouchUpInside, [this](Control&) { anwserAction(); });
    m_refuseButton->addTarget(this, ControlEvent::TouchUpInside, [this](Control&) { refuseAction(); });
    m_returnButtonBeforeOK->addTarget(this, ControlEvent::TouchUpInside, [this](Control&) { returnAction(); });
    m_endButtonOfCallBack->addTarget(this, ControlEvent::TouchUpInside, [this](Control&) { endCallBackAction(); });
    m_userHidden->addTarget(this, ControlEvent::TouchUpInside, [this](Control&) { hiddenAction(); });
    for (auto* b : { &m_answerButton, &m_refuseButton, &m_returnButtonBeforeOK, &m_endButtonOfCallBack, &m_userHidden })
        (*b)->setHidden(true);
    m_muteButton->addTarget(this, ControlEvent::TouchDown, [this](Control&) { lightLabel(*m_lblMute, 1.0); });
    m_handsfreeButton->addTarget(this, ControlEvent::TouchDown, [this](Control&) { lightLabel(*m_lblHandsfree, 1.0); });
    m_keyboardButton->addTarget(this, ControlEvent::TouchDown, [this](Control&) { lightLabel(*m_lblKeyboard, 1.0); });
    m_muteButton->addTarget(this, ControlEvent::TouchUpInside, [this](Control& b) { muteAction(static_cast<Button&>(b)); });
    m_handsfreeButton->addTarget(this, ControlEvent::TouchUpInside, [this](Control& b) { handsfreeAction(static_cast<Button&>(b)); });
    m_keyboardButton->addTarget(this, ControlEvent::TouchUpInside, [this](Control& b) { keyboardAction(static_cast<Button&>(b)); });
    m_preHandfreeDate = platform::steadyNow();
}

void AutoCallViewController::lightLabel(Label& label, double alpha)
{
    label.setTextColor(Color::rgb(255, 255, 255, alpha));
}

// The control's tag keeps its state: 102 the microphone live, 103 muted.
void AutoCallViewController::muteAction(Button& sender)
{
    core::setMicrophoneOn(!core::isMicrophoneOn());
    const bool muted = sender.tag() == 102;
    sender.setTag(muted ? 103 : 102);
    sender.setImage(Image::named(muted ? "autoCallMuteLight.png" : "autoCallMuteNormal.png"));
    lightLabel(*m_lblMute, muted ? 1.0 : 0.3);
}

void AutoCallViewController::handsfreeAction(Button& sender)
{
    const auto now = platform::steadyNow();
    if (now - m_preHandfreeDate < 500ms) {
        lightLabel(*m_lblHandsfree, 0.3);
        return;
    }
    m_preHandfreeDate = now;
    const bool on = !core::isSpeakerOn();
    core::setSpeakerOn(on);
    sender.setImage(Image::named(on ? "autoCallHandsfreeLight.png" : "autoCallHandsfreeNormal.png"));
    lightLabel(*m_lblHandsfree, on ? 1.0 : 0.3);
}

// The tag keeps the keypad's state: 100 closed, 101 open.
void AutoCallViewController::keyboardAction(Button& sender)
{
    const bool open = sender.tag() == 100;
    sender.setTag(open ? 101 : 100);
    sender.setImage(Image::named(open ? "autoCallKeyboardLight.png" : "autoCallKeyboardNormal.png"));
    lightLabel(*m_lblKeyboard, open ? 1.0 : 0.3);
    m_phoneKey->setHidden(!open);
    if (open)
        m_phoneKey->setCallMode(m_callMode);
}

void AutoCallViewController::showOrHideButtons(int set)
{
    std::printf("showOrHideButtons=%d\n", set);
    if (set < 1 || set > 4)
        return;
    m_endButton->setHidden(set != 1);
    m_answerButton->setHidden(set != 2);
    m_refuseButton->setHidden(set != 2);
    m_returnButtonBeforeOK->setHidden(set != 3);
    m_endButtonOfCallBack->setHidden(set != 4);
    if (set == 2) {
        if (m_callNumber != kAssistantNumber && m_callMode != CallModeTrueHeart)
            m_userHidden->setHidden(false);
    } else {
        m_userHidden->setHidden(true);
    }
}

void AutoCallViewController::setMultiClickFlag()
{
    for (bool& flag : m_multiClick)
        flag = false;
}

void AutoCallViewController::forbidEndButton()
{
    m_endButton->setBackgroundImage(Image::named("autoCallHungupForbidden.png"));
    m_endButton->setImage(Image::named("call_icon_refuse_disable.png"));
    m_endButton->setTitle("结束");
    m_endButton->setTitleColor(kGrayTitle);
    m_endButton->setEnabled(false);
}

void AutoCallViewController::enableEndButton()
{
    m_endButton->setBackgroundImage(Image::named("autoCallHungupNormal.png"));
    m_endButton->setBackgroundImage(Image::named("autoCallHungupLight.png"), ControlState::Highlighted);
    m_endButton->setImage(Image::named("call_icon_refuse_normal.png"));
    m_endButton->setImage(Image::named("call_icon_end_acll_h.png"), ControlState::Highlighted);
    m_endButton->setTitle("结束");
    m_endButton->setTitleColor(Color::whiteColor());
    m_endButton->setEnabled(true);
    m_endButton->setNeedsDisplay();
}

void AutoCallViewController::setCallButtonsViewHide(bool hide)
{
    if (!hide)
        return;
    m_callButtonsSelectView->setHidden(false);
    m_callButtonsView->setHidden(true);
    m_phoneKey->setHidden(true);
    if (m_callMode >= CallModeTrueHeart) {
        m_callButtonsSelectView->btnZorbet()->iconTitle()->setText("举报对方");
        m_callButtonsSelectView->btnZorbet()->iconImageView()->setImage(Image::named("true_heart_jubao.png"));
        m_callButtonsSelectView->btnSMS()->iconTitle()->setText("加为好友");
        m_callButtonsSelectView->btnSMS()->iconImageView()->setImage(Image::named("true_heart_addfriend.png"));
        m_callButtonsSelectView->btnZorbet()->centreContent();
        m_callButtonsSelectView->btnSMS()->centreContent();
        m_callButtonsSelectView->setTrueHeart(true);
    }
}

// ---- session events

void AutoCallViewController::onP2PNatFind(P2PCallView&, bool)
{
    if (m_callMode != CallModeP2PIn)
        return;
    // The call rings until the user answers it; a call push that silenced
    // the in-app ring answers nothing.
    StartCallingUI();
}

void AutoCallViewController::onP2PCallConnect(P2PCallView&)
{
    enableVideoButton(true);
    if (m_adventure && (m_callMode == CallModeP2PIn || m_callMode == CallModeP2POut || m_callMode == CallModeTrueHeart))
        m_adventure->onCallConnect();
    if (m_callMode == CallModeTrueHeart && m_game)
        m_game->onCallConnect();
    if (m_videoRequest && showVideoView(true) && m_videoView)
        m_videoView->OnVideoAccept();
}

void AutoCallViewController::onTrueHeartReply(P2PCallView&)
{
    if (m_game)
        m_game->onTrueHeartReply();
}

void AutoCallViewController::onP2PNatAnswer(P2PCallView&)
{
    if (m_callMode == CallModeTrueHeart && m_game)
        m_game->onNatAnswer();
}

void AutoCallViewController::onP2PVideoRequest(P2PCallView&) { startVideoFlashTimer(); }

void AutoCallViewController::onP2PVideoAccept(P2PCallView&)
{
    if (m_videoView)
        m_videoView->OnVideoAccept();
    if (m_callMode == CallModeTrueHeart && m_game)
        m_game->onVideoAccept();
}

void AutoCallViewController::onP2PVideoStop(P2PCallView&)
{
    stopVideoFlashTimer();
    showVideoView(false);
}

void AutoCallViewController::startCloseTimer(std::chrono::milliseconds delay)
{
    if (g_current != this) {
        onTimerClose();
        return;
    }
    if (!m_closeTimer.isValid())
        m_closeTimer = platform::RunLoop::main().runAfter(delay, [this] { onTimerClose(); });
}

void AutoCallViewController::onP2PCallRefused(P2PCallView&)
{
    if (m_callMode == CallModeTrueHeart) {
        CloseP2PView();
        CloseVoipView();
        if (m_game)
            m_game->onCallRefused();
        return;
    }
    startCloseTimer(3s);
}

void AutoCallViewController::onP2PCallCleared(P2PCallView&)
{
    if (m_callMode == CallModeTrueHeart) {
        CloseP2PView();
        CloseVoipView();
        onVideoHungup();
        m_endButton->setTitle("返回");
        m_callStatusBtn->setTitle("通话结束");
        SoundPlay::sharedInstance().p2p_stopWavSound();
        SoundPlay::sharedInstance().stopBackgroundSound();
        setCallButtonsViewHide(true);
        m_userHidden->setHidden(false);
        m_multiClick[0] = false;
        if (m_game)
            m_game->onCallCleared();
        if (m_adventure)
            m_adventure->onCallCleared();
        m_trueHeartQuit = true;
        return;
    }
    if (m_adventure)
        m_adventure->onCallCleared();
    onVideoHungup();
    setCallButtonsViewHide(true);
    // An incoming call that ended while it rang offers no answer any more:
    // the disabled end button stands where answer and refuse were.
    if (m_callMode == CallModeP2PIn)
        showOrHideButtons(1);
    forbidEndButton();
    startCloseTimer(3s);
}

void AutoCallViewController::onGotoVoip(P2PCallView&)
{
    CloseP2PView();
    internalDirectCall(m_callNumber);
    UpdateModeUI();
}

void AutoCallViewController::hasWaitCloseP2PView(P2PCallView&) { CloseP2PView(); }

void AutoCallViewController::onVoipCallCleared(VoipView&)
{
    if (m_callMode != CallModeTrueHeartVoip)
        SoundPlay::sharedInstance().p2p_stopWavSound();
    startCloseTimer(1s);
}

void AutoCallViewController::onCallbackAck(CallbackControl&, CallbackAckResult result)
{
    switch (result) {
    case CallbackUnderWay:
        if (m_callMode == CallModeCallback)
            showOrHideButtons(3);
        break;
    case CallbackLowBalance:
        callFailedTips(m_callbackControl ? m_callbackControl->callAck().msg : std::string(), "回拨Zorbit不足");
        break;
    case CallbackFailed:
        if (!m_closedAutoViewTimer.isValid())
            m_closedAutoViewTimer = platform::RunLoop::main().runAfter(3s, [this] { dismissHint(); });
        break;
    case CallbackRefused412:
        callFailedTips(m_callbackControl ? m_callbackControl->callAck().msg : std::string(), "回拨非蓝钻用户");
        break;
    }
}

void AutoCallViewController::callFailedTips(const std::string& message, const std::string& key)
{
    if (key == "直拨Zorbit不足") {
        platform::NotificationCenter::defaultCenter().post("directCallShortZorbit");
        return;
    }
    auto alert = make<AlertView>("Murrex提示您", message, nullptr, "知道了",
        std::vector<std::string> { key == "回拨Zorbit不足" ? "充值Zorbit" : "开通蓝钻" });
    alert->setAccessibilityLabel(key);
    std::weak_ptr<int> alive = m_alive;
    alert->onDismiss = [this, alive, key](int) {
        if (!alive.lock())
            return;
        if (key == "直拨非蓝钻用户" && m_voipView)
            onVoipCallCleared(*m_voipView);
        else
            dismissHint();
    };
    alert->show();
}

void AutoCallViewController::onTimerClose()
{
    auto keep = std::static_pointer_cast<AutoCallViewController>(ref());
    m_closeTimer.invalidate();
    CloseP2PView();
    CloseVoipView();
    DimissCallingUI();
}

void AutoCallViewController::callButtonsSelectViewFireCloseTimer()
{
    if (m_closeTimer.isValid())
        m_closeTimer.fire();
}

void AutoCallViewController::dismissHint()
{
    m_closedAutoViewTimer.invalidate();
    DimissCallingUI();
}

void AutoCallViewController::CloseP2PView() { closeSession(m_callView); }

void AutoCallViewController::CloseVoipView() { closeSession(m_voipView); }

// ---- user actions

void AutoCallViewController::endAction()
{
    auto keep = std::static_pointer_cast<AutoCallViewController>(ref());
    if (m_callMode == CallModeTrueHeart && m_callView && m_callView->getCannotHangup())
        return;
    if (m_multiClick[0])
        return;
    m_multiClick[0] = true;
    if (m_adventure)
        m_adventure->onEndAction();
    if (m_callMode >= CallModeTrueHeart) {
        if (m_game)
            m_game->onEndAction();
        m_trueHeartQuit = true;
    }
    m_delayedTimer.invalidate();
    setCallButtonsViewHide(true);
    if (m_callMode != CallModeTrueHeart)
        forbidEndButton();
    if (m_probing) {
        m_stopCallFalg = true;
        return;
    }
    if (m_callView) {
        stopVideoFlashTimer();
        m_callView->Hungup();
        return;
    }
    if (m_voipView) {
        m_voipView->Hungup();
        DimissCallingUI();
        if (m_callMode == CallModeDirect && callScreenEnvironment().refreshBalance)
            callScreenEnvironment().refreshBalance();
        return;
    }
    hangUpCallbackAndDismiss();
}

void AutoCallViewController::returnAction()
{
    if (m_multiClick[1])
        return;
    m_multiClick[1] = true;
    hangUpCallbackAndDismiss();
}

// The callback's hang-up (it stops the placed call at the service), then
// the screen goes.
void AutoCallViewController::hangUpCallbackAndDismiss()
{
    if (m_callbackControl) {
        m_callbackControl->Hungup();
        m_callbackControl->setDelegate(nullptr);
        m_callbackControl->SafeRelease();
        m_callbackControl.reset();
    }
    DimissCallingUI();
}

void AutoCallViewController::endCallBackAction()
{
    if (m_multiClick[4])
        return;
    m_multiClick[4] = true;
    m_callBackTimer.invalidate();
    m_multiClick[1] = false;
    returnAction();
}

void AutoCallViewController::refuseAction()
{
    if (m_multiClick[2])
        return;
    if (m_callMode == CallModeP2PIn) {
        if (m_callView)
            m_callView->Refuse();
        m_multiClick[2] = true;
        SoundPlay::sharedInstance().p2p_stopWavSound();
    } else if (m_callMode == CallModeTrueHeart) {
        SoundPlay::sharedInstance().p2p_stopWavSound();
        DimissCallingUI();
    }
}

void AutoCallViewController::anwserAction()
{
    if (m_callMode == CallModeTrueHeart) {
        if (m_game)
            m_game->onAnswerButton();
        return;
    }
    if (m_multiClick[3])
        return;
    if (m_callMode == CallModeP2PIn) {
        if (m_callView) {
            logMessage("===P2P AutoAcceptCall when click answer button.");
            m_callView->AcceptCall();
        }
        m_multiClick[3] = true;
    }
}

// ---- status, clock, signal

void AutoCallViewController::receiveStatus(const std::string& text)
{
    m_callStatus = text;
    m_callStatusBtn->setTitle(text);
    if (text == CallStatusTexts::Ended) {
        m_secondsTimer.invalidate();
        // A direct call the relay ended closes its screen, whether or not
        // anything refreshes the balance.
        // (Once: the end of a call the user closed comes as the screen goes.)
        if (m_callMode == CallModeDirect) {
            if (callScreenEnvironment().refreshBalance)
                callScreenEnvironment().refreshBalance();
            if (m_modalShowed)
                DimissCallingUI();
        }
    }
    if (text == CallStatusTexts::Ringing && m_callMode == CallModeTrueHeartVoip)
        m_callStatusBtn->setTitle("匹配成功，等待对方接听中");
    if (text == CallStatusTexts::Connected && m_seconds == 0) {
        m_singleStatusImageView->setHidden(false);
        showOrHideButtons(1);
        if (m_callMode == CallModeP2PIn) {
            m_callRec.dir = CallRecDirAnswered;
            if (m_callNumber != kAssistantNumber)
                m_userHidden->setHidden(false);
        }
        if (!m_secondsTimer.isValid()) {
            if (m_callMode == CallModeDirect)
                m_delayedTimer = platform::RunLoop::main().runAfter(1s, [this] { onSpeakerInit(); });
            m_secondsTimer = platform::RunLoop::main().scheduleTimer(1s, true, [this] { onSecondsTimer(); });
        }
    }
    if (m_callMode == CallModeCallback && m_callBackSeconds == 0) {
        m_callBackSeconds = 11;
        if (!g_callBackOK.empty() && text == g_callBackOK) {
            showOrHideButtons(4);
            m_callBackTimer = platform::RunLoop::main().scheduleTimer(1s, true, [this] { onCallBackTimer(); });
            m_callStatusBtn->setImage(Image::named("callback_ok.png"));
        } else {
            m_callStatusBtn->setImage(Image::named("callback_failed.png"));
        }
        m_callStatusBtn->setImageEdgeInsets({ 0, -5, 0, 5 });
        m_callStatusBtn->setTitleEdgeInsets({ 0, 5, 0, -5 });
    }
    if (m_callMode == CallModeTrueHeartVoip && m_game)
        m_game->onStatus(text);
}

void AutoCallViewController::onSecondsTimer()
{
    ++m_seconds;
    m_callStatusBtn->setTitle(callClockText(m_seconds));
    ModifySignal();
}

void AutoCallViewController::onCallBackTimer()
{
    --m_callBackSeconds;
    if (m_callBackSeconds >= 0) {
        m_callStatusBtn->setTitle(callbackCountdownText(g_callBackOK, m_callBackSeconds));
        return;
    }
    m_callBackTimer.invalidate();
    auto keep = std::static_pointer_cast<AutoCallViewController>(ref());
    DimissCallingUI();
}

void AutoCallViewController::onCallingSignal(const std::string& text)
{
    m_signal.report(text, m_callStatus == CallStatusTexts::Connected || m_secondsTimer.isValid());
}

void AutoCallViewController::ModifySignal() { setSignalShow(m_signal.modify()); }

void AutoCallViewController::setSignalShow(int level)
{
    m_shownSignal = level;
    m_badStatusView->setHidden(level != 1);
    if (level >= 1 && level <= 5)
        m_singleStatusImageView->setImage(Image::named("singleStatus_" + std::to_string(level) + ".png"));
}

void AutoCallViewController::onSpeakerInit()
{
    if (!m_videoRequest)
        core::setSpeakerOn(m_speakerOn);
}

// ---- grid

void AutoCallViewController::onSpeakerButtonClick(View&)
{
    const auto now = platform::steadyNow();
    if (now - m_preHandfreeDate < 500ms)
        return;
    m_preHandfreeDate = now;
    m_speakerOn = !core::isSpeakerOn();
    m_callButtonsView->imageSpk()->setHighlighted(m_speakerOn);
    core::setSpeakerOn(m_speakerOn);
}

void AutoCallViewController::onMuteButtonClick(View&)
{
    core::setMicrophoneOn(!core::isMicrophoneOn());
    m_callButtonsView->imageMic()->setHighlighted(!core::isMicrophoneOn());
}

void AutoCallViewController::onKeyboardButtonClick(View&)
{
    auto* keypad = m_callButtonsView->imageKeypad();
    const bool open = keypad->tag() == 100;
    keypad->setTag(open ? 101 : 100);
    keypad->setHighlighted(open);
    m_phoneKey->setHidden(!open);
    // The keypad takes the header's place: the typed keys show in the name
    // line above it, the status below it.
    m_contactImage->setHidden(open);
    m_callModeLabel->setHidden(open);
    if (open)
        m_zorBitImageView->setHidden(true);
    else
        m_zorBitImageView->setHidden(!callModeText(CallMode(m_callMode), m_callNumber, m_videoRequest, peerFlags()).currencyIcon);
    Rect status = m_callStatusBtn->frame();
    status.origin.y = open ? m_phoneKey->frame().maxY() + 2 : 266;
    m_callStatusBtn->setFrame(status);
    if (open) {
        m_phoneKey->setCallMode(m_callMode);
        view()->bringSubviewToFront(m_phoneKey.get());
    }
}

void AutoCallViewController::onRecvGiftNotify(const Gift& gift)
{
    // The video screen is kept exactly while it is up over this one.
    if (m_videoView)
        m_videoView->showGiftAniamtionWithGift(gift);
    else
        showGiftAniamtionWithGift(gift);
}

void AutoCallViewController::showGiftAniamtionWithGift(const Gift& gift) { showReceivedGiftOver(*this, gift); }

void AutoCallViewController::onGiftButtonClick(View&)
{
    if (callGameHooks().openGiftPages)
        callGameHooks().openGiftPages(m_callNumber);
}

void AutoCallViewController::onAddFriendButtonClick(View&)
{
    if (m_callMode == CallModeTrueHeart && m_game)
        m_game->showAddFriendOffer();
}

void AutoCallViewController::onTrueHeartButtonClick(View&)
{
    if (m_game)
        m_game->showStartVideoOffer();
}

void AutoCallViewController::onVideoButtonClick(View&)
{
    if (!m_callView)
        return;
    const VideoCallStatus status = m_callView->videoStatus();
    if (status == VideoCallAskedByPeer) {
        m_callView->AcceptVideo();
        stopVideoFlashTimer();
        if (showVideoView(true) && m_videoView)
            m_videoView->OnVideoAccept();
        return;
    }
    if (status != VideoCallNone)
        return;
    if (m_callMode != CallModeTrueHeart) {
        std::string caps = m_callMode == CallModeP2PIn ? fixedString(m_natRequest.capbilities)
            : m_callMode == CallModeP2POut                ? m_callView->GetPeerCapbilities()
                                                          : std::string();
        if (caps.find("Video") == std::string::npos) {
            if (callHooks().showMessage)
                callHooks().showMessage("对方不支持视频");
            return;
        }
    }
    if (showVideoView(true))
        m_callView->StartVideo();
}

void AutoCallViewController::enableVideoButton(bool enable)
{
    if (!m_callButtonsView)
        return;
    m_callButtonsView->imageVideo()->setUserInteractionEnabled(enable);
    m_callButtonsView->labelVideo()->setTextColor(enable ? Color::whiteColor() : Color::gray());
    m_callButtonsView->labelVideo()->setHighlightedTextColor(enable ? Color::whiteColor() : Color::gray());
    if (enable && m_callMode != CallModeCallback && m_callMode != CallModeDirect)
        m_callButtonsView->iconVideo()->setImage(Image::named("new_call_icon_video_normal.png"));
    m_callButtonsView->setCallMode(m_callMode);
}

void AutoCallViewController::startVideoFlashTimer()
{
    m_videoFlashTimer.invalidate();
    m_callButtonsView->labelVideo()->setText("接受视频");
    m_videoFlashFlag = 0;
    m_videoFlashTimer = platform::RunLoop::main().scheduleTimer(300ms, true, [this] {
        ++m_videoFlashFlag;
        const bool odd = m_videoFlashFlag % 2 == 1;
        m_callButtonsView->iconVideo()->setImage(
            Image::named(odd ? "new_call_icon_video_hover.png" : "new_call_icon_video_normal.png"));
        m_callButtonsView->labelVideo()->setTextColor(odd ? Color::rgb(60, 200, 80) : Color::whiteColor());
    });
}

void AutoCallViewController::stopVideoFlashTimer()
{
    if (!m_videoFlashTimer.isValid())
        return;
    m_videoFlashTimer.invalidate();
    m_callButtonsView->iconVideo()->setImage(Image::named("new_call_icon_video_normal.png"));
    m_callButtonsView->labelVideo()->setText("视频");
    m_callButtonsView->labelVideo()->setTextColor(Color::whiteColor());
}

// ---- video

bool AutoCallViewController::showVideoView(bool show)
{
    if (show) {
        if (m_videoView)
            return false;
        int encrypt = 0, quality = 1;
        std::string codecs;
        if ((m_callMode == CallModeP2PIn || m_callMode == CallModeP2POut) && m_callView) {
            encrypt = m_callView->GetPeerVideoEncrypt();
            quality = m_callView->GetPeerVideoQuality();
            codecs = m_callView->GetPeerVideoCodec();
        }
        core::matchPeerVideoCodec(codecs.empty() ? nullptr : &codecs);
        core::setVideoEncryptFlag(unsigned(encrypt));
        quality = std::max(quality, core::getDeviceVideoLevel());
        if (quality > 0)
            core::setVideoQualityLevel(quality);
        auto self = std::static_pointer_cast<AutoCallViewController>(ref());
        m_videoView = make<VideoView>(std::weak_ptr<VideoHost>(std::static_pointer_cast<VideoHost>(self)));
        m_videoView->set_callMode(m_callMode);
        m_videoView->set_callNumber(m_callNumber);
        if (isViewLoaded() && presentingViewController())
            presentViewController(m_videoView, false);
        else
            m_videoView->view();
        m_videoView->StartSecondsTimer(m_seconds);
        return true;
    }
    if (m_videoView) {
        m_videoView->CloseReferences();
        auto video = m_videoView;
        if (presentedViewController() == video.get())
            dismissViewController(false, [video] { video->dismissed(); });
        else
            video->dismissed();
    }
    return true;
}

void AutoCallViewController::onVideoViewDismissed()
{
    m_videoRequest = false;
    m_videoView.reset();
    m_callModeLabel->setText(callModeText(CallMode(m_callMode), m_callNumber, false, peerFlags()).text);
    if (m_bDismissAfterVideoDissmissed)
        dismissModal();
}

void AutoCallViewController::onVideoClose()
{
    if (m_callView && m_callView->videoStatus() != VideoCallNone)
        m_callView->StopVideo();
}

void AutoCallViewController::onVideoHungup()
{
    m_bDismissAfterVideoDissmissed = false;
    showVideoView(false);
}

// ---- report, blacklist, friend request

void AutoCallViewController::onJuBao()
{
    auto sheet = make<ActionSheet>("", nullptr, "取消", "", std::vector<std::string> { "骚扰信息", "色情信息", "性别不符" });
    auto* raw = sheet.get();
    sheet->setTag(101);
    std::weak_ptr<int> alive = m_alive;
    const std::string number = m_callNumber;
    sheet->onClick = [this, alive, number, raw](int index) {
        const std::string type = reportTypeOfTitle(raw->buttonTitleAtIndex(index));
        if (!alive.lock() || type.empty())
            return;
        QHProgressHUD::shareInstance().showWating(*view(), "正在处理");
        platform::DispatchQueue::global().async([number, type] {
            return_val reply;
            reportUser(number, type, reply);
            platform::runOnMain([reply] {
                if (reply.ret == 0)
                    QHProgressHUD::shareInstance().showSucceedWithMessage(reply.msg);
                else
                    QHProgressHUD::shareInstance().showFailWithMessage(reply.msg);
            });
        });
    };
    sheet->showInView(view());
}

void AutoCallViewController::hiddenAction()
{
    auto sheet = make<ActionSheet>("是否拉黑对方", nullptr, "取消", "", std::vector<std::string> { "拉黑对方" });
    auto* raw = sheet.get();
    sheet->setTag(100);
    std::weak_ptr<int> alive = m_alive;
    const std::string number = m_callNumber;
    sheet->onClick = [this, alive, number, raw](int index) {
        if (!alive.lock() || raw->buttonTitleAtIndex(index) != "拉黑对方")
            return;
        auto peer = findFriend(number);
        const bool isFriend = peer && !peer->stranger;
        // A number without a roster record becomes a stranger first.
        FriendList* roster = FriendList::shared();
        if (!peer && roster)
            roster->CreateFriend(number.c_str(), true);
        QHProgressHUD::shareInstance().showWating(*view(), "正在处理，请稍候…");
        std::string tail;
        if (isFriend)
            tail = "&data[" + std::to_string(peer->uid) + "][" + encryptWithAccountKey(number) + "]=2";
        platform::DispatchQueue::global().async([this, alive, number, isFriend, tail] {
            return_val reply;
            if (isFriend)
                setBuddy(tail, reply);
            else
                setBlacklist(number, "add", reply);
            platform::runOnMain([this, alive, reply, number, isFriend] {
                if (reply.ret != 0) {
                    QHProgressHUD::shareInstance().showFailWithMessage(reply.msg);
                    return;
                }
                QHProgressHUD::shareInstance().showSucceedWithMessage(reply.msg);
                // The friend is shielded (2), the stranger blacklisted (4).
                FriendList* roster = FriendList::shared();
                DB* store = callScreenEnvironment().store ? callScreenEnvironment().store : DB::shared();
                if (FriendInfo* info = roster ? roster->FindFriendByPhoneNumber(number.c_str()) : nullptr; info && store)
                    FriendList::saveFriendStatesToCacheAndDB(info, isFriend ? 2 : 4, *store);
                if (alive.lock())
                    onUIProcess();
            });
        });
    };
    sheet->showInView(view());
}

void AutoCallViewController::onUIProcess()
{
    // The conversation list, the friend and contact lists and an open
    // friend page all read the peer's new state.
    auto& center = platform::NotificationCenter::defaultCenter();
    center.post("fjkek5746nnmmm");
    center.post("onUserRefreshUpdate");
    center.post("reloadFirendInfo");
    if (m_callView)
        m_callView->Hungup();
    else
        DimissCallingUI();
}

void AutoCallViewController::onAddFriend()
{
    QHProgressHUD::shareInstance().showWating(*view(), "正在发送请求");
    const std::string number = m_callNumber;
    const std::string source = friendRequestSource(CallMode(m_callMode));
    std::thread([number, source] {
        return_val reply;
        sendFriendRequest(number, source, 1, reply);
        platform::runOnMain([reply] {
            if (reply.ret == 0)
                QHProgressHUD::shareInstance().showSucceedWithMessage("发送请求成功");
            else
                QHProgressHUD::shareInstance().showFailWithMessage(reply.msg.empty() ? "发送请求失败" : reply.msg);
        });
    }).detach();
}

}
