/*
 * Runs the Adventure game on a call screen: its invitation buttons, its requests to the service,
 * the peer's commands and the game page. One state, moved by apply(), decides which button shows.
 * Taps start keyed requests whose answers come back through requestFinished, and the peer's
 * commands arrive as notifications; both move that state and may open the page. An open invitation
 * runs against a countdown that ends it. Addresses in a successful reply lead to picture
 * downloads, kept per account. Callbacks that use the stage check a weak token first, so one that
 * outlives it does nothing.
 */
#include "Classes/games/adventure/AdventureCallStage.h"

#include "Classes/calls/control/CallButtonsView.h"
#include "Classes/calls/control/SoundPlay.h"
#include "Classes/games/trueheart/TrueHeartEnvironment.h"
#include "Classes/im/ImNotificationNames.h"
#include "Classes/root/RootAccess.h"
#include "Classes/webapi/AccountCredentials.h"
#include "Classes/webapi/RequestSignature.h"
#include "Classes/webapi/WebApiCommerce.h"

#include "platform/device/Application.h"
#include "platform/device/LocalNotificationCenter.h"
#include "platform/foundation/DeviceInfo.h"
#include "platform/foundation/File.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/kits/analytics/Analytics.h"
#include "platform/ui/Animator.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Screen.h"

#include <filesystem>

namespace murrex {

using namespace platform::ui;
using namespace std::chrono_literals;
using calls::AutoCallViewController;
using platform::UserDefaults;

namespace {

// The countdown of the waiting and accepting windows: one value for every
// call screen, as the windows never overlap two screens.
int g_adventureCountdown = 10;

// These two names tell downloadAdventureWheelImage which picture is meant. They are separate from
// the request keys and from the defaults keys.
constexpr const char* kWheelDownload = "adventure_wheelimage";
constexpr const char* kHandDownload = "adventure_handimage";

// True only for a screen of exactly 640 by 1136 pixels, such as 320 by 568 points at scale 2. A
// larger screen counts as not tall.
bool isTall()
{
    Screen& screen = Screen::main();
    return screen.bounds().height() * screen.scale() == 1136 && screen.bounds().width() * screen.scale() == 640;
}

// Returns the picture on disk. If it is absent or unreadable, a download is started and an empty
// image returned, so the picture is there only for a later call.
Image cachedPicture(const std::string& path, const char* urlKey, const char* downloadType)
{
    // The pictures are drawn into fixed frames: read at the screen's scale
    // they fill them sharply.
    if (auto bytes = platform::readFile(path)) {
        Image image = Image::fromData(*bytes, Screen::main().scale());
        if (image)
            return image;
    }
    const AdventureUrls urls = storedAdventureUrls();
    const std::string& url = std::string_view(urlKey) == AdventureDefaultsKeys::WheelUrl ? urls.wheel : urls.hand;
    // The final true says the file is missing, so the address is fetched even if the account's
    // stamp says it was downloaded before. Without a call screen and its stage nothing is fetched.
    if (!url.empty())
        if (auto* stage = AdventureCallStage::current())
            stage->downloadAdventureWheelImage(url, downloadType, platform::UserHandle::current(), true);
    return Image();
}

}

// The view of the screen must exist by now, as the buttons are added to it here. The 2 is the
// request queue's limit on requests at a time.
AdventureCallStage::AdventureCallStage(AutoCallViewController& screen)
    : m_screen(screen)
    , m_requests(2)
{
    View* view = screen.view();
    // On a 320-point screen the button is centred: 86 + 148 + 86. All four buttons share this
    // spot, since at most one of them shows.
    const Rect spot(86, isTall() ? 310 : 228, 148, 44);
    auto button = [&](const char* label) {
        auto b = make<Button>(spot);
        b->setAccessibilityLabel(label);
        b->setHidden(true);
        view->addSubview(b);
        return b;
    };
    m_adventureButton = button("真心话大冒险");
    m_waitingAdventureButton = button("等待对方接受");
    m_acceptAdventureButton = button("接受大冒险");
    m_gotoAdventureButton = button("进入大冒险");
    m_gotoAdventureButton->setTitleColor(Color::clear());
    // The token expires with the stage, so each callback checks it before it touches the captured
    // this pointer.
    std::weak_ptr<int> alive = m_alive;
    m_adventureButton->addTarget(this, ControlEvent::TouchUpInside, [this, alive](Control&) {
        if (alive.lock())
            inviteAdventureGameAction();
    });
    m_acceptAdventureButton->addTarget(this, ControlEvent::TouchUpInside, [this, alive](Control&) {
        if (alive.lock())
            acceptAdventureGameAction();
    });
    m_gotoAdventureButton->addTarget(this, ControlEvent::TouchUpInside, [this, alive](Control&) {
        if (alive.lock())
            goBackToAdventureGame();
    });
    setAdventureInviteAndAcceptButtonWithSelfSex(true, 1);
    // Started once and repeated for ever; apply() later only shows or hides the button and does
    // not deal with the pulse.
    startOpacityAnimation(*m_acceptAdventureButton);
    // A notification whose object is not an AdventureCommandEvent is ignored.
    m_observers.observe(ImNotificationNames::TrueHeartAdventure, [this, alive](const platform::Notification& n) {
        if (!alive.lock())
            return;
        if (auto* command = n.objectAs<AdventureCommandEvent>())
            trueHeartAdventureAcceptNotif(command->text, command->from);
    });
}

AdventureCallStage::~AdventureCallStage() = default;

// Null when no call screen exists, or when the screen's adventure object is not of this class.
// Callers have to check.
AdventureCallStage* AdventureCallStage::current()
{
    AutoCallViewController* screen = AutoCallViewController::sharedInstance();
    return screen ? dynamic_cast<AdventureCallStage*>(screen->adventure()) : nullptr;
}

int AdventureCallStage::countdown() { return g_adventureCountdown; }

// ---- buttons

void AdventureCallStage::apply(AdventureEvent event)
{
    // The next state comes from nextAdventureButtonState alone, and visibility is then derived
    // from it. Each button belongs to one state, so two never show together, and Hidden shows
    // none.
    m_state = nextAdventureButtonState(m_state, event);
    m_adventureButton->setHidden(m_state != AdventureButtonState::Idle);
    m_waitingAdventureButton->setHidden(m_state != AdventureButtonState::Waiting);
    m_acceptAdventureButton->setHidden(m_state != AdventureButtonState::Invited);
    m_gotoAdventureButton->setHidden(m_state != AdventureButtonState::Playing);
    // Views added to the screen after the buttons could cover the visible one, so it is brought
    // forward at each change.
    for (Button* b : { m_adventureButton.get(), m_waitingAdventureButton.get(), m_acceptAdventureButton.get(), m_gotoAdventureButton.get() })
        if (!b->isHidden())
            m_screen.view()->bringSubviewToFront(b);
}

void AdventureCallStage::showTrueHeartAdventureButton() { apply(AdventureEvent::Connected); }

void AdventureCallStage::hideAdventureButtons() { apply(AdventureEvent::Cleared); }

// Only targetSex decides, and only for the accept button: 1 takes the boy pictures, any other
// value the girl ones.
void AdventureCallStage::setAdventureInviteAndAcceptButtonWithSelfSex(bool, int targetSex)
{
    auto set = [](Button& b, const char* normal, const char* highlighted) {
        b.setBackgroundImage(Image::named(normal));
        if (highlighted)
            b.setBackgroundImage(Image::named(highlighted), ControlState::Highlighted);
    };
    set(*m_adventureButton, "trueHeart_adventureInvite.png", "trueHeart_adventureInvite_HL.png");
    set(*m_waitingAdventureButton, "trueHeart_adventureWaiting.png", nullptr);
    set(*m_gotoAdventureButton, "trueHeart_adventureBack.png", "trueHeart_adventureBack_HL.png");
    if (targetSex == 1)
        set(*m_acceptAdventureButton, "trueHeart_adventureAccept_boy.png", "trueHeart_adventureAccept_boy_HL.png");
    else
        set(*m_acceptAdventureButton, "trueHeart_adventureAccept_girl.png", "trueHeart_adventureAccept_girl_HL.png");
}

// Half a second down to 0.2 and half a second back makes one pulse a second. Adding it under a
// fixed key gives the animation a name.
void AdventureCallStage::startOpacityAnimation(View& view)
{
    KeyPathAnimation pulse;
    pulse.keyPath = "opacity";
    pulse.from = 1.0;
    pulse.to = 0.2;
    pulse.duration = 0.5;
    pulse.autoreverses = true;
    pulse.repeatCount = KeyPathAnimation::kForever;
    pulse.curve = AnimationCurve::EaseInOut;
    Animator::addAnimation(view, std::move(pulse), "trueheartAnimation");
}

// Gives 1 for a P2P call, 2 for the three TrueHeart modes and 0 for any other. Callers compare
// with these bare numbers, so they must not change.
int AdventureCallStage::checkP2PIsTrueHeart() const
{
    switch (m_screen.callMode()) {
    case calls::CallModeP2PIn:
    case calls::CallModeP2POut:
        return 1;
    case calls::CallModeTrueHeart:
    case calls::CallModeTrueHeartVoip:
    case calls::CallModeTrueHeartCallback:
        return 2;
    default:
        return 0;
    }
}

void AdventureCallStage::setP2PconnectedAdventureButtons()
{
    showTrueHeartAdventureButton();
    if (checkP2PIsTrueHeart() != 1)
        return;
    // The tall layout needs both the screen size and the model name; any other device gets the
    // smaller offsets, for example 59 instead of 119 for the head.
    const bool tallPhone = isTall() && platform::DeviceInfo::current().model() == "iPhone";
    const double head = tallPhone ? 119 : 59, mode = tallPhone ? 226 : 159, status = tallPhone ? 260 : 184;
    // Only the vertical position changes, and a view the screen does not have is skipped. The
    // block refers to the locals above, so it must run before this method returns.
    Animator::animate(0.35, [&] {
        auto moveTo = [](View* v, double y) {
            if (!v)
                return;
            Rect r = v->frame();
            r.origin.y = y;
            v->setFrame(r);
        };
        moveTo(m_screen.contactImage(), head);
        moveTo(m_screen.modeLabel(), mode);
        moveTo(m_screen.statusButton(), status);
    });
}

void AdventureCallStage::showTrueHeartAdventureTip(const std::string& text)
{
    // Kept before the router is looked up, so the text is recorded even when there is no root to
    // show it.
    m_lastTip = text;
    if (ScreenRouter* root = rootRouter())
        root->showMessage(text);
}

void AdventureCallStage::showAdventurestatusBarTipMessage(const std::string& text)
{
    // In front the tip is the app's own short message, where the user sees
    // it; in the background it is an ordinary notification beside the
    // others, which stay as they are.
    if (platform::Application::shared().state() == platform::ApplicationState::Active) {
        if (ScreenRouter* root = rootRouter())
            root->showMessage(text);
        return;
    }
    platform::LocalNotification tip;
    tip.alertBody = text;
    platform::LocalNotificationCenter::shared().presentNow(std::move(tip));
}

// ---- the network side

std::string AdventureCallStage::ownNetwork() const
{
    // The game object may be absent or lack the AdventureNetworks interface. The network is then
    // an empty string, and adventureNetworkRefusal has to deal with that.
    auto* networks = dynamic_cast<AdventureNetworks*>(m_screen.game());
    return networks ? networks->ownNetwork() : std::string();
}

std::string AdventureCallStage::peerNetwork() const
{
    auto* networks = dynamic_cast<AdventureNetworks*>(m_screen.game());
    return networks ? networks->peerNetwork() : std::string();
}

std::string AdventureCallStage::adventureRequestStringWithInfo(const std::string& type) const
{
    // Only CallModeTrueHeart is reported as "sincere". The VoIP and callback modes go out as
    // "p2p", although checkP2PIsTrueHeart counts them as TrueHeart calls.
    const bool trueHeart = m_screen.callMode() == calls::CallModeTrueHeart;
    return requestAdventure({ { "username", currentCredentials().account }, { "type", type }, { "buddy", m_screen.callNumber() },
        { "from", trueHeart ? "sincere" : "p2p" } });
}

// Starting a key replaces the request still running under it. The account is bound here, so the
// answer is handled for the one that asked. localFile and downloaded matter only to the picture
// requests.
void AdventureCallStage::startRequest(const std::string& key, const std::string& url, const platform::UserHandle& account, const std::string& localFile,
    const std::string& downloaded)
{
    std::weak_ptr<int> alive = m_alive;
    m_requests.start(key, url, [this, alive, key, localFile, downloaded, account](bool ok, const std::string& body) {
        if (!alive.lock())
            return;
        // Handling an answer may make the last owner let go of the stage; this reference keeps it
        // alive until the handler returns.
        auto keep = shared_from_this();
        if (ok)
            requestFinished(key, body, localFile, downloaded, account);
        else
            requestFailed(key);
    });
}

void AdventureCallStage::cancelRequest(const std::string& key) { m_requests.cancel(key); }

std::vector<std::string> AdventureCallStage::pendingRequests() const { return m_requests.keys(); }

void AdventureCallStage::requestFinished(const std::string& key, const std::string& body, const std::string& localFile, const std::string& downloaded,
    const platform::UserHandle& account)
{
    // KeyedRequests reports success for any HTTP status, so an error page arrives here too and
    // each branch has to judge the body itself. For a picture, the stamp is written only after the
    // file, so a failed write is tried again.
    if (key == AdventureRequestKey::Invite) {
        inviteAdventureGameSuccess(body, account);
    } else if (key == AdventureRequestKey::Accept) {
        acceptAdventureGameSuccess(body, account);
    } else if (key == AdventureRequestKey::WheelImage || key == AdventureRequestKey::HandImage) {
        // Only a picture counts as downloaded: an error page neither
        // replaces the cached file nor stops the next try.
        if (body.empty() || !Image::fromData(body))
            return;
        // Kept in the folder of the account whose call asked for it.
        if (!account.writeFile(localFile, body))
            return;
        // Its stamp beside it, in the same account's defaults: the next
        // account's folder has no picture, and fetches its own.
        account.setDefault(key == AdventureRequestKey::WheelImage ? AdventureDefaultsKeys::LastWheelDownload : AdventureDefaultsKeys::LastHandDownload,
            platform::PlistValue(downloaded));
    }
}

void AdventureCallStage::requestFailed(const std::string& key)
{
    // A failed picture needs no handling: its stamp was not written, so the next request for it is
    // not held back.
    if (key == AdventureRequestKey::Invite)
        inviteAdventureGameFailed();
    else if (key == AdventureRequestKey::Accept)
        acceptAdventureGameFailed();
}

// ---- inviting and accepting

void AdventureCallStage::inviteAdventureGameAction()
{
    // Checked before the state moves, so after a refusal the invite button is still there.
    if (auto refusal = adventureNetworkRefusal(ownNetwork(), peerNetwork())) {
        showTrueHeartAdventureTip(*refusal);
        return;
    }
    // The state moves before the request goes out; a failed request takes it back with
    // InviteRefused.
    apply(AdventureEvent::InviteTapped);
    if (m_screen.callMode() != calls::CallModeTrueHeart)
        platform::Analytics::shared().event("UserInViteAdventureByP2P");
    startRequest(AdventureRequestKey::Invite, adventureRequestStringWithInfo("invite"), platform::UserHandle::current());
}

void AdventureCallStage::inviteAdventureGameSuccess(const std::string& body, const platform::UserHandle& account)
{
    // The addresses are stored before the state is looked at, so even a reply that comes too late
    // for the game brings the pictures up to date.
    AdventureReply reply = readAdventureReply(body);
    if (adventureReplySucceeded(reply))
        storeAndDownloadAdventureWebUrl(reply.urls, account);
    if (m_state == AdventureButtonState::Hidden)
        return; // the call has ended
    switch (reply.retVal) {
    case AdventureRetWait:
        // The count is set before the timer starts, as the timer only counts down. This gives the
        // other side ten seconds.
        g_adventureCountdown = 10;
        startTrueHeartAdventureTimer("invite");
        break;
    case AdventureRetRefused:
        apply(AdventureEvent::InviteRefused);
        showTrueHeartAdventureTip(reply.msg);
        break;
    case AdventureRetStart:
        apply(AdventureEvent::InviteStarts);
        stopTrueHeartAdventureTimer();
        // goBackToAdventureGame takes the role from this member, so it must be set before that
        // call.
        m_pendingRole = "otherAnswer";
        goBackToAdventureGame();
        break;
    default:
        // An unknown result also takes the invitation back, but shows no message.
        apply(AdventureEvent::InviteRefused);
        break;
    }
}

void AdventureCallStage::inviteAdventureGameFailed() { apply(AdventureEvent::InviteRefused); }

void AdventureCallStage::acceptAdventureGameAction()
{
    // Disabled so that a second tap cannot restart the request. The success and failure handlers
    // and onCallCleared enable it again.
    m_acceptAdventureButton->setEnabled(false);
    if (m_screen.callMode() != calls::CallModeTrueHeart)
        platform::Analytics::shared().event("UserAcceptAdventureByP2P");
    startRequest(AdventureRequestKey::Accept, adventureRequestStringWithInfo("accept"), platform::UserHandle::current());
}

void AdventureCallStage::acceptAdventureGameSuccess(const std::string& body, const platform::UserHandle& account)
{
    // Done before any early return below, or the button would stay dead for the next invitation.
    m_acceptAdventureButton->setEnabled(true);
    AdventureReply reply = readAdventureReply(body);
    if (adventureReplySucceeded(reply))
        storeAndDownloadAdventureWebUrl(reply.urls, account);
    if (m_state == AdventureButtonState::Hidden)
        return; // the call has ended
    // Without a successful reply the page stays closed and the state gets AcceptOther.
    if (!adventureReplySucceeded(reply)) {
        apply(AdventureEvent::AcceptOther);
        return;
    }
    apply(AdventureEvent::AcceptStarts);
    stopTrueHeartAdventureTimer();
    m_pendingRole = "otherAnswer";
    goBackToAdventureGame();
    speakerOnForFreeCall();
}

void AdventureCallStage::acceptAdventureGameFailed() { m_acceptAdventureButton->setEnabled(true); }

void AdventureCallStage::speakerOnForFreeCall()
{
    // The change goes through the call buttons view, so nothing happens without one, nor when the
    // speaker is already on.
    if (checkP2PIsTrueHeart() == 1 && !m_screen.speakerOn() && m_screen.callButtonsView())
        m_screen.callButtonsView()->setP2PCallButtons(m_screen.callMode());
}

// ---- the peer's commands

bool AdventureCallStage::acceptsCommands() const
{
    // A TrueHeart call takes commands only until it has been quit; its VoIP and callback modes
    // take none.
    const int mode = m_screen.callMode();
    return mode == calls::CallModeP2PIn || mode == calls::CallModeP2POut || (mode == calls::CallModeTrueHeart && !m_screen.getTrueHeartQuit());
}

void AdventureCallStage::trueHeartAdventureAcceptNotif(const std::string& text, const std::string& from)
{
    if (!acceptsCommands())
        return;
    // Only the other party of this call may drive its game.
    if (from.empty() || from != m_screen.callNumber())
        return;
    // Text that cannot be read as a command is dropped without any change of state.
    auto command = readAdventureCmdText(text);
    if (!command)
        return;
    switch (command->kind) {
    case AdventureCmdText::Kind::Invite:
        apply(AdventureEvent::InviteReceived);
        // Thirty seconds to answer, against ten when this side invites. A countdown already
        // running goes on from the new value.
        g_adventureCountdown = 30;
        startTrueHeartAdventureTimer("accept");
        calls::SoundPlay::sharedInstance().p2p_stopWavSound();
        calls::SoundPlay::sharedInstance().playSound_WithId("adventure_receive_invite");
        showAdventurestatusBarTipMessage("对方邀请您玩真心话大冒险");
        m_advenMatchIDStr = command->matchId;
        break;
    case AdventureCmdText::Kind::Accept:
        // Stopped first, so that no CountdownEnded follows once the game has begun.
        stopTrueHeartAdventureTimer();
        apply(AdventureEvent::AcceptReceived);
        // Must be stored before the page opens, because the page's address carries the match id.
        // When this side accepts, the id is the one kept from the invitation.
        m_advenMatchIDStr = command->matchId;
        m_pendingRole = "selfRequest";
        goBackToAdventureGame();
        showAdventurestatusBarTipMessage("对方接受了您的真心话大冒险邀请");
        speakerOnForFreeCall();
        break;
    case AdventureCmdText::Kind::Question:
        // The page is told of every question value, 0 included; the message and the sound below
        // are only for a value other than 0.
        if (m_adventureView)
            m_adventureView->questionFromTheOther(command->question);
        if (command->question != 0) {
            showAdventurestatusBarTipMessage("对方向您提了个问题");
            calls::SoundPlay::sharedInstance().p2p_stopWavSound();
            calls::SoundPlay::sharedInstance().playSound_WithId("adventure_receive_question");
        }
        break;
    case AdventureCmdText::Kind::Other:
        break;
    }
}

// ---- the countdown

void AdventureCallStage::startTrueHeartAdventureTimer(const std::string& text)
{
    // A running timer is kept, together with its text. A second one would take two off the shared
    // count each second.
    if (m_trueHeartAdventureTimer.isValid())
        return;
    m_timerText = text;
    std::weak_ptr<int> alive = m_alive;
    m_trueHeartAdventureTimer = platform::RunLoop::main().scheduleTimer(1s, true, [this, alive] {
        if (alive.lock())
            trueHeartAdventureTimerAction();
    });
}

void AdventureCallStage::trueHeartAdventureTimerAction()
{
    // From 10, the first nine ticks leave 9 down to 1 and return; the tenth reaches 0 and ends the
    // countdown, after ten seconds.
    if (--g_adventureCountdown > 0)
        return;
    // Copied before the timer is stopped, so the check below does not depend on what stopping does
    // to the member.
    const std::string text = m_timerText;
    stopTrueHeartAdventureTimer();
    if (text == "invite" || text == "accept")
        apply(AdventureEvent::CountdownEnded);
}

void AdventureCallStage::stopTrueHeartAdventureTimer() { m_trueHeartAdventureTimer.invalidate(); }

// ---- the page

void AdventureCallStage::goBackToAdventureGame()
{
    // The role is used up by this call. A later tap on the return button finds it empty, which
    // does no harm while the page exists, as the role is read only when the page is created.
    const std::string role = std::exchange(m_pendingRole, std::string());
    if (!m_adventureView) {
        AdventureViewHost host;
        std::weak_ptr<int> alive = m_alive;
        // The address is built when the page asks for it, so it carries the match id and
        // credentials of that moment. Once the stage has gone it is empty.
        host.pageAddress = [this, alive](int pageRole) { return alive.lock() ? getAdventureWebViewRequestUrl(pageRole) : std::string(); };
        host.wheelPicture = &AdventureCallStage::getAdventureWheelImage;
        host.handPicture = &AdventureCallStage::getAdventureWheelHanderImage;
        host.showGiftList = [this, alive] {
            if (alive.lock() && calls::callGameHooks().openGiftPages)
                calls::callGameHooks().openGiftPages(m_screen.callNumber());
        };
        host.showPurchaseList = [] {
            if (trueHeartEnvironment().showPurchaseList)
                trueHeartEnvironment().showPurchaseList();
        };
        m_adventureView = make<AdventureView>(adventurePageType(role), std::move(host));
    }
    // The same page is shown each time, so coming back to the game does not create a new one.
    m_adventureView->showInView(*m_screen.view());
}

std::string AdventureCallStage::getAdventureWebViewRequestUrl(int role) const
{
    const AccountCredentials credentials = currentCredentials();
    // Without a match id the address is built with an empty one.
    return adventureWebViewRequestUrl(role, storedAdventureUrls().page, credentials.account, signDoubleDigest(SignFamily::TrueHeart, credentials),
        m_screen.callNumber(), m_advenMatchIDStr.value_or(std::string()));
}

// ---- addresses and pictures

void AdventureCallStage::storeAndDownloadAdventureWebUrl(const AdventureUrls& urls, const platform::UserHandle& account)
{
    // The pictures are asked for only when storeAdventureUrls returns true.
    if (!storeAdventureUrls(urls))
        return;
    downloadAdventureWheelImage(urls.wheel, kWheelDownload, account);
    downloadAdventureWheelImage(urls.hand, kHandDownload, account);
}

// Fetches one of the two pictures if its address is new to the account or its file is missing. An
// unknown downloadType does nothing.
void AdventureCallStage::downloadAdventureWheelImage(const std::string& url, const std::string& downloadType, const platform::UserHandle& account,
    bool missing)
{
    const bool wheel = downloadType == kWheelDownload;
    if (!wheel && downloadType != kHandDownload)
        return;
    // Addresses that came after another account signed in fetch nothing:
    // the files below are those of the account in use.
    if (!account.inUse())
        return;
    // The stamp is the address last downloaded. With stamp A, address A is skipped, B is fetched,
    // and A is fetched too when the file is missing.
    const std::string last = account.defaults().string(wheel ? AdventureDefaultsKeys::LastWheelDownload : AdventureDefaultsKeys::LastHandDownload);
    if (url.empty() || (url == last && !missing))
        return;
    const char* key = wheel ? AdventureRequestKey::WheelImage : AdventureRequestKey::HandImage;
    // Starting again would cancel the running download and begin it anew each time the picture is
    // asked for.
    if (m_requests.pending(key))
        return; // already on its way
    // The address travels with the request and becomes the stamp once the file is written.
    startRequest(key, url, account, wheel ? adventureImageDocumentPath() : adventureHanderImageDocumentPath(), url);
}

Image AdventureCallStage::getAdventureWheelImage()
{
    return cachedPicture(adventureImageDocumentPath(), AdventureDefaultsKeys::WheelUrl, kWheelDownload);
}

Image AdventureCallStage::getAdventureWheelHanderImage()
{
    return cachedPicture(adventureHanderImageDocumentPath(), AdventureDefaultsKeys::HandUrl, kHandDownload);
}

// ---- the call's end

void AdventureCallStage::onCallCleared()
{
    // An invitation or acceptance still on its way belongs to the ended
    // call: its reply must open nothing. Picture downloads go on.
    cancelRequest(AdventureRequestKey::Invite);
    cancelRequest(AdventureRequestKey::Accept);
    // The cancelled request no longer reaches the handlers that would enable the button, so it is
    // done here.
    m_acceptAdventureButton->setEnabled(true);
    hideAdventureButtons();
    stopTrueHeartAdventureTimer();
    // The page is only hidden, not released, so a later goBackToAdventureGame shows this same
    // object.
    if (m_adventureView)
        m_adventureView->hide();
}

void AdventureCallStage::onEndAction()
{
    // Picture downloads are cancelled here too, unlike in onCallCleared.
    m_requests.cancelAll();
    hideAdventureButtons();
    stopTrueHeartAdventureTimer();
}

void AdventureCallStage::onDismissed()
{
    // The buttons are left alone, as only the timer and the requests could still call back.
    stopTrueHeartAdventureTimer();
    m_requests.cancelAll();
}

// ---- the enlarged head

void AdventureCallStage::onTouchUsrHead()
{
    // In a TrueHeart call the head is not enlarged.
    if (checkP2PIsTrueHeart() == 2)
        return;
    Button* head = m_screen.contactImage();
    if (!head || head->accessibilityLabel() == "BtnNoImage")
        return;
    Image picture = head->backgroundImage();
    if (!picture)
        return;
    // The head's frame is in its parent's coordinates and the mask lies in the main view; without
    // the conversion the picture would not grow from where the head is.
    View* main = m_screen.view();
    expandImage(picture, *main, head->superview() ? head->superview()->convertRect(head->frame(), main) : head->frame());
}

void AdventureCallStage::expandImage(const Image& image, View& view, Rect rect)
{
    const Rect bounds = view.bounds();
    m_maskView = make<View>(Rect(0, 0, bounds.width(), bounds.height()));
    m_maskView->setBackgroundColor(Color::black());
    m_maskView->setAlpha(0);
    m_expandView = make<ImageView>(rect);
    m_expandView->setImage(image);
    // The picture sits inside the mask, so one removal takes both away and the mask's alpha fades
    // both.
    m_maskView->addSubview(m_expandView);
    view.addSubview(m_maskView);
    std::weak_ptr<int> alive = m_alive;
    auto tap = make<TapGestureRecognizer>([this, alive](GestureRecognizer&) {
        if (alive.lock())
            tapClickd();
    });
    tap->setCancelsTouchesInView(false);
    m_maskView->addGestureRecognizer(tap);
    // Kept for tapClickd, which shrinks the picture back to this place.
    m_originalRect = rect;
    const double side = bounds.width();
    Animator::animate(0.25, [this, side, bounds] {
        // A square as wide as the view, centred vertically: on 320 by 568 it is 320 wide and
        // starts at 124.
        m_expandView->setFrame(Rect(0, (bounds.height() - side) / 2, side, side));
        m_maskView->setAlpha(1);
    });
}

void AdventureCallStage::tapClickd()
{
    // A second tap while the picture is still shrinking finds the member empty and ends here.
    if (!m_maskView)
        return;
    // These references keep the views alive until the animation has ended, as the members are
    // cleared right after it starts.
    Ref<View> mask = m_maskView;
    Ref<ImageView> picture = m_expandView;
    Animator::animate(0.25, [mask, picture, rect = m_originalRect] {
        picture->setFrame(rect);
        mask->setAlpha(0);
    }, [mask](bool) {
        // The mask may already have been taken out of the view by then.
        if (mask->superview())
            mask->removeFromSuperview();
    });
    m_maskView = nullptr;
    m_expandView = nullptr;
}

}
