/*
 * Runs one peer-to-peer call from request or ring to its clearing, driven by IM notices, timers
 * and the user's actions. The caller sends a request, opens the media path when the answer comes
 * and connects on the acceptance; the called side stores the ring message and opens its path only
 * on accepting. Connect then hands the socket to a sound channel. Endings go through ClearCall,
 * which closes everything and tells the delegate a moment later. The channel text ties messages to
 * this call, and m_established, m_callCleared and m_natStop keep repeated events from acting
 * twice.
 */
#include "Classes/calls/control/P2PCallView.h"

#include "Classes/calls/control/CallHooks.h"
#include "Classes/common/FixedText.h"
#include "Classes/common/FriendInfo.h"
#include "Classes/common/NatReplyRecord.h"
#include "Classes/common/NatVideoRecord.h"
#include "Classes/im/ImNotificationNames.h"
#include "Classes/shell/GlobalSettings.h"
#include "Classes/shell/MurrexLog.h"
#include "core/core_files/MurrexCore/MediaFunctions.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/kits/analytics/Analytics.h"

#include <chrono>
#include <random>

namespace murrex::calls {

using namespace std::chrono_literals;

namespace {

P2PCallView* g_runningP2PCallView = nullptr;
// Outlives the session: it holds the time of the latest matching ring message, and is 0 until the
// first one.
int64_t g_incomingRingStart = 0;

constexpr auto kAnswerWait = 60s;
constexpr auto kClearDelay = 10ms;
constexpr auto kMuteCheckInterval = 1s;
constexpr auto kHangupLock = 1s;
constexpr auto kAcceptedResend = 200ms;
constexpr int32_t kPingPort = 7001;
constexpr int32_t kLowestPeerProtocol = 101;

bool contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

int dialModePreference() { return g_settings.callMode; }

}

P2PCallView::P2PCallView(std::unique_ptr<CallSignalling> signalling)
    : m_signalling(std::move(signalling))
{
    m_channelSalt = std::random_device {}();
    g_runningP2PCallView = this;
    // The usage statistics time every free call, from its session's start
    // to its release.
    platform::Analytics::shared().beginEvent("P2pCall");
    m_observers.observe(ImNotificationNames::NatStop, [this](const platform::Notification& n) { onNatStop(n.text()); });
    m_observers.observe(ImNotificationNames::NatReply, [this](const platform::Notification& n) {
        if (auto* r = n.objectAs<NatReplyRecord>())
            onNatReply(*r);
    });
    m_observers.observe(ImNotificationNames::NatAnswer, [this](const platform::Notification& n) {
        if (auto* r = n.objectAs<NatRequest>())
            onNatAnswer(*r);
    });
    m_observers.observe(ImNotificationNames::NatRinging, [this](const platform::Notification& n) {
        if (auto* r = n.objectAs<NatRequest>())
            onNatRinging(*r);
    });
    // The notice comes in two shapes. A bare account name carries no status, so it is given status
    // 1, the only one onUserStatus acts on.
    m_observers.observe(ImNotificationNames::UserStatus, [this](const platform::Notification& n) {
        if (auto* info = n.objectAs<FriendInfo>()) {
            onUserStatus(*info);
        } else if (auto* account = n.objectAs<std::string>()) {
            FriendInfo info {};
            setFixedText(info.username, *account);
            info.status = 1;
            onUserStatus(info);
        }
    });
    // Missing entries become empty strings. Without "toUser" the notice is ignored; without
    // "command" it counts as a message other than the request.
    m_observers.observe(ImNotificationNames::NatRequestTimeout, [this](const platform::Notification& n) {
        if (auto* d = n.objectAs<ImDictionary>()) {
            auto to = d->find("toUser");
            auto command = d->find("command");
            onNatTimeOut(to == d->end() ? std::string() : to->second, command == d->end() ? std::string() : command->second);
        }
    });
    m_observers.observe(ImNotificationNames::VideoRequest, [this](const platform::Notification& n) {
        if (auto* r = n.objectAs<NatVideoRecord>())
            onVideoRequest(*r);
    });
    m_observers.observe(ImNotificationNames::VideoStop, [this](const platform::Notification& n) {
        if (auto* r = n.objectAs<NatVideoRecord>())
            onVideoStop(*r);
    });
    m_observers.observe(ImNotificationNames::VideoAccept, [this](const platform::Notification& n) {
        if (auto* r = n.objectAs<NatVideoRecord>())
            onVideoAccept(*r);
    });
}

P2PCallView::~P2PCallView()
{
    platform::Analytics::shared().endEvent("P2pCall");
    // A newer session may have put itself here already, and its pointer must survive the end of
    // this one.
    if (g_runningP2PCallView == this)
        g_runningP2PCallView = nullptr;
    // Observing stops before Close, so no notice can start media or timers again during teardown.
    // Close then cancels timers whose callbacks hold a bare this pointer.
    m_observers.stopObserving();
    Close();
}

P2PCallView* P2PCallView::running() { return g_runningP2PCallView; }

int64_t P2PCallView::incomingRingStartTime() { return g_incomingRingStart; }

void P2PCallView::SetChannel(const std::string& channel) { m_channel = channel.substr(0, 64); }

void P2PCallView::status(const std::string& text)
{
    postCallStatus(text);
    if (m_delegate)
        m_delegate->onP2PCallStatus(*this, text);
}

// Both the channel and the peer must match. An empty channel matches nothing, so messages are
// ignored until one is set.
bool P2PCallView::isThisCall(const char* channel, const char* from) const
{
    return !m_channel.empty() && m_channel == channel && m_peerNum == from;
}

// A decimal text new for every request: the Unix seconds, then six digits
// of a per-session value stepped on each request.
void P2PCallView::newChannel()
{
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(platform::wallNow().time_since_epoch()).count();
    std::string previous = m_channel;
    // The remainder runs from 0 to 899999, so adding 100000 gives exactly six digits: second
    // 1700000000 and remainder 234567 make "1700000000334567". The loop makes sure that a second
    // request within the same second still differs from the one before it.
    do {
        m_channelSalt = m_channelSalt * 1664525u + 1013904223u;
        m_channel = std::to_string(seconds) + std::to_string(100000 + m_channelSalt % 900000);
    } while (m_channel == previous);
}

// Only an outgoing call makes its own channel and sends something here. An incoming one needs
// SetChannel with the caller's channel before its ring message can match.
void P2PCallView::P2PCallStart(const std::string& peerNumber, const std::string& peerUid, P2PCallDir direction, bool trueHeart)
{
    auto& hooks = callHooks();
    m_peerNum = peerNumber;
    m_peerUid = peerUid;
    m_callDir = direction;
    m_trueHeart = trueHeart;
    if (direction == P2PCallDirIncoming && !trueHeart) {
        if (hooks.stopCallTone)
            hooks.stopCallTone();
        if (hooks.stopBackgroundSound)
            hooks.stopBackgroundSound();
    }
    if (direction == P2PCallDirOutgoing) {
        // Must come before the request is sent, so that the removal cannot reach the new message.
        m_signalling->RemoveAllNatMsg();
        // An unset hook counts as a working network; only a definite "no" clears the call before
        // any request goes out.
        if (hooks.networkAvailable && !hooks.networkAvailable()) {
            ClearCall(P2PClearNoMediaPath);
            return;
        }
        newChannel();
        if (!trueHeart) {
            if (hooks.playCallTone)
                hooks.playCallTone(direction);
            m_signalling->SendAudioRequest(m_peerNum, true, m_channel, m_videoRequest ? 1 : 0, false);
        } else {
            m_signalling->SendAudioRequest(m_peerNum, true, m_channel, 0, true);
        }
    }
    if (direction == P2PCallDirIncoming && !trueHeart && hooks.rosterFacts && !hooks.rosterFacts(peerNumber) && hooks.addStranger)
        hooks.addStranger(peerNumber, peerUid);
}

void P2PCallView::onNatAnswer(const NatRequest& answer)
{
    if (m_callDir != P2PCallDirOutgoing || m_callCleared)
        return;
    // The sender is checked before anything of the answer is kept, so an
    // answer from anyone else changes neither the codecs nor the media path.
    if (!isThisCall(answer.channel, answer.buddyName) || answer.protocol < kLowestPeerProtocol)
        return;
    // A repeated answer must not ring, report or open the media path a second time.
    if (m_receiveAnswer)
        return;
    setPeerCapbilities(fixedString(answer.capbilities));
    setPeerAudioCodec(fixedString(answer.audioCodec));
    setPeerVideoCodec(fixedString(answer.videoCodec));
    m_peerVideoEncrypt = answer.videoEncrypt;
    m_peerVideoQuality = answer.videoQulity;
    // A video call needs both "Video" in the peer's capabilities and a quality above 0. Otherwise
    // it ends here, before the ringing message and the media path.
    if (m_videoRequest && (!contains(m_peerCapbilities, "Video") || m_peerVideoQuality <= 0)) {
        onP2PVideoNoCapbility();
        return;
    }
    m_signalling->SendRinging(m_peerNum, m_channel, answer.sequence);
    StartNat(fixedString(answer.serverip), answer.port, answer.keyvalue, answer.ipv6);
    ringOrCallbackRing();
    m_receiveAnswer = true;
    if (m_delegate)
        m_delegate->onP2PNatAnswer(*this);
}

void P2PCallView::onP2PVideoNoCapbility()
{
    if (callHooks().showMessage)
        callHooks().showMessage("对方不支持视频");
    Hungup();
}

// Called once the other side is known to be reachable: by the caller after the answer, by the
// called side after the ring message. The caller shows a status and starts its wait for an answer,
// while the called side sounds the ring.
void P2PCallView::ringOrCallbackRing()
{
    auto& hooks = callHooks();
    if (m_callDir == P2PCallDirIncoming) {
        if (!m_natStop) {
            bool asleep = m_signalling->IsSleep();
            if (asleep && !m_trueHeart && hooks.incomingCallAlarm)
                hooks.incomingCallAlarm(m_peerNum);
            if (!inAppRingSuppressed() && !asleep && !m_established && hooks.playCallTone)
                hooks.playCallTone(m_callDir);
            // The check repeats every second until Mute, Connect or Close cancels it.
            if (!inAppRingSuppressed() && !m_muteCheckTimer.isValid())
                m_muteCheckTimer = platform::RunLoop::main().scheduleTimer(kMuteCheckInterval, true, [this] { checkIfOpenModeOrNot(); });
            if (m_trueHeart && m_delegate)
                m_delegate->onTrueHeartReply(*this);
        }
    } else if (m_trueHeart) {
        status(CallStatusTexts::TrueHeartMatched);
    } else {
        status(CallStatusTexts::Ringing);
        // The 60 seconds count from the peer's answer, not from the request, and a wait that is
        // running is not restarted. A true heart call gets no such limit here.
        if (!m_answerTimer.isValid())
            m_answerTimer = platform::RunLoop::main().runAfter(kAnswerWait, [this] { onAnswerTimer(); });
    }
    if (m_delegate)
        m_delegate->onP2PNatFind(*this, true);
}

void P2PCallView::checkIfOpenModeOrNot()
{
    if (m_signalling->IsSleep() || m_established)
        return;
    if (callHooks().detectMuteSwitch)
        callHooks().detectMuteSwitch();
}

void P2PCallView::onNatRinging(const NatRequest& ringing)
{
    if (m_callDir != P2PCallDirIncoming || m_callCleared || !isThisCall(ringing.channel, ringing.buddyName))
        return;
    // Set before the check for repeats, so each repeated ring message moves the time forward
    // although it rings nothing anew.
    g_incomingRingStart = platform::unixMillis();
    if (m_receiveRinging)
        return;
    // Kept because the server address, port and key are needed only when the user accepts; Connect
    // reads them from here.
    m_ringRequest = ringing;
    m_haveRingRequest = true;
    ringOrCallbackRing();
    m_receiveRinging = true;
}

void P2PCallView::AcceptCall()
{
    if (m_callDir != P2PCallDirIncoming || m_established || m_callCleared)
        return;
    // Set before anything is sent, so a second accept does nothing.
    m_established = true;
    // The sequence is kept so that the repeat 200 ms later carries the same one as this reply.
    int32_t sequence = m_signalling->SendAudioReply(m_peerNum, P2PClearAccepted, m_channel, 0);
    Connect();
    // The accepted reply goes out once more, unacknowledged, in case the
    // first one was lost on its way.
    m_resendAcceptedTimer = platform::RunLoop::main().runAfter(kAcceptedResend, [this, sequence] {
        m_signalling->SendAudioAccepted(m_peerNum, m_channel, sequence);
    });
}

void P2PCallView::Refuse()
{
    if (m_callDir != P2PCallDirIncoming || m_callCleared)
        return;
    // The two sides name the refusal differently: the peer is sent 3, refused by peer, while this
    // side clears with 6, refused here.
    m_signalling->SendAudioReply(m_peerNum, P2PClearRefusedByPeer, m_channel, 0);
    ClearCall(P2PClearRefusedHere);
}

void P2PCallView::Hungup()
{
    // m_natStop is shared with onNatStop, so the end sound plays once even when both sides hang
    // up.
    if (!m_natStop) {
        if (callHooks().playSound)
            callHooks().playSound("call_ended");
        m_natStop = true;
    }
    ClearCall(P2PClearHungUpHere);
    // The stop can follow the clearing because Close leaves the peer number and the channel in
    // place.
    m_signalling->SendAudioStop(m_peerNum, m_channel);
}

void P2PCallView::Mute()
{
    if (callHooks().stopCallTone)
        callHooks().stopCallTone();
    // Nothing restarts this timer later, since onNatRinging ignores repeated ring messages.
    m_muteCheckTimer.invalidate();
}

void P2PCallView::onNatReply(const NatReplyRecord& reply)
{
    if (m_callDir != P2PCallDirOutgoing || m_callCleared || !isThisCall(reply.channel, reply.from))
        return;
    auto& hooks = callHooks();
    int code = reply.reason;
    // The tone is left out in one case only: a refused true heart call.
    if (hooks.playReplyTone && !(code == P2PClearRefusedByPeer && m_trueHeart))
        hooks.playReplyTone(code);
    if (code == P2PClearAccepted) {
        // The acceptance may arrive twice, as AcceptCall sends it again; only the first one
        // connects.
        if (!m_established) {
            m_established = true;
            Connect();
        }
        return;
    }
    if (code == P2PClearPeerOffline) {
        m_waitingPeerOnline = true;
        if (m_offlineTimer.isValid())
            return;
        // How long to wait for an offline peer: a true heart call waits 40 seconds; otherwise 0
        // gives up at once, 1 to 60 is taken as it is, and anything else, such as 75, becomes 40.
        int wait;
        if (m_trueHeart) {
            wait = 40;
        } else if (reply.waitTime == 0) {
            if (dialModePreference() != DialModeAutomatic) {
                // Makes onTimerCleared report hasWaitCloseP2PView instead of a plain clearing, as
                // the user is being asked what to do next.
                m_hasWait = true;
                onUserOffLineTimer();
                if (hooks.askAboutOfflinePeer)
                    hooks.askAboutOfflinePeer(m_peerNum);
            } else {
                onUserOffLineTimer();
            }
            return;
        } else if (reply.waitTime >= 1 && reply.waitTime <= 60) {
            wait = reply.waitTime;
        } else {
            wait = 40;
        }
        m_offlineTimer = platform::RunLoop::main().runAfter(std::chrono::seconds(wait), [this] { onUserOffLineTimer(); });
        return;
    }
    // The remaining codes are clear reasons already: 1 becomes P2PClearBusy, which posts the ended
    // text and reaches the delegate as onP2PCallCleared.
    ClearCall(static_cast<P2PClearReason>(code));
}

void P2PCallView::onUserStatus(const FriendInfo& info)
{
    if (info.status != 1 || fixedText(info.username) != m_peerNum || m_callDir != P2PCallDirOutgoing || !m_waitingPeerOnline
        || m_callCleared)
        return;
    // Lowered first, so repeated online notices for the peer send one new request, not several.
    m_waitingPeerOnline = false;
    m_signalling->RemoveAllNatMsg();
    m_offlineTimer.invalidate();
    // With a fresh channel, late messages belonging to the first request no longer match this
    // call.
    newChannel();
    m_signalling->SendAudioRequest(m_peerNum, false, m_channel, m_videoRequest ? 1 : 0, false);
}

void P2PCallView::onUserOffLineTimer()
{
    m_offlineTimer.invalidate();
    // Giving up on an offline peer happens once per session, whether the timer or a zero wait time
    // leads here.
    if (m_gotoVoip)
        return;
    m_gotoVoip = true;
    m_signalling->SendAudioStop(m_peerNum, m_channel);
    ClearCall(P2PClearNoAnswer);
}

void P2PCallView::onAnswerTimer()
{
    m_answerTimer.invalidate();
    // The stop tells the peer to end its ringing. The reason is the same as for an offline peer,
    // so this call too may move on to onGotoVoip.
    m_signalling->SendAudioStop(m_peerNum, m_channel);
    ClearCall(P2PClearNoAnswer);
}

void P2PCallView::onNatStop(const std::string& channel)
{
    // The IM client passes on a stop only from the peer of that channel.
    if (m_channel.empty() || channel != m_channel)
        return;
    if (!m_natStop) {
        if (callHooks().playSound)
            callHooks().playSound("call_ended");
        m_natStop = true;
    }
    ClearCall(P2PClearStoppedByPeer);
}

void P2PCallView::onNatTimeOut(const std::string& toUser, const std::string& command)
{
    if (toUser.empty() || toUser != m_peerNum || m_callCleared)
        return;
    // An unacknowledged "Request" means the peer was never reached, so it counts as no answer and
    // may still lead to onGotoVoip. Any other lost message ends the call as a hang-up.
    ClearCall(command == "Request" ? P2PClearNoAnswer : P2PClearHungUpHere);
}

void P2PCallView::ClearCall(P2PClearReason reason)
{
    // The first reason wins: a peer's stop arriving after a local hang-up changes nothing.
    if (m_callCleared) {
        platform::logInfo("calls", "ClearCall: the call is cleared already");
        return;
    }
    logMessage("ClearCall _bCallCleared==NO");
    m_clearReason = reason;
    m_answerTimer.invalidate();
    if (reason == P2PClearRefusedByPeer || reason == P2PClearHungUpHere)
        m_offlineTimer.invalidate();
    // No answer and no connection post no text here; every other reason shows either the refusal
    // or the ended text.
    if (reason == P2PClearRefusedByPeer)
        status(CallStatusTexts::RefusedByPeer);
    else if (reason != P2PClearNoAnswer && reason != P2PClearNoConnection)
        status(CallStatusTexts::Ended);
    setInAppRingSuppressed(false);
    // Close also cancels m_clearTimer, so it has to run before that timer is started below; the
    // other way round the delegate would never hear of the clearing.
    Close();
    if (!m_clearTimer.isValid())
        m_clearTimer = platform::RunLoop::main().runAfter(kClearDelay, [this, reason] { onTimerCleared(reason); });
    m_callCleared = true;
}

void P2PCallView::onTimerCleared(P2PClearReason reason)
{
    if (callHooks().stopCallTone)
        callHooks().stopCallTone();
    m_clearTimer.invalidate();
    if (!m_delegate)
        return;
    if (reason == P2PClearNoAnswer) {
        // The preference is tested first because canGotoVoip may post a notice, which must not
        // happen in the other modes.
        if (dialModePreference() == DialModeAutomatic && canGotoVoip()) {
            m_delegate->onGotoVoip(*this);
        } else if (m_hasWait) {
            m_hasWait = false;
            m_delegate->hasWaitCloseP2PView(*this);
        } else {
            m_delegate->onP2PCallCleared(*this);
        }
    } else if (reason == P2PClearRefusedByPeer) {
        m_delegate->onP2PCallRefused(*this);
    } else {
        m_delegate->onP2PCallCleared(*this);
    }
}

// Decides whether an unanswered call may go on through onGotoVoip. The tests run in order and the
// first that settles it wins.
bool P2PCallView::canGotoVoip()
{
    auto& hooks = callHooks();
    if (m_callDir != P2PCallDirOutgoing)
        return false;
    // A number in the address book passes at once, without a look at the roster's stranger and
    // hidden-number facts.
    if (hooks.inAddressBook && hooks.inAddressBook(m_peerNum))
        return true;
    auto facts = hooks.rosterFacts ? hooks.rosterFacts(m_peerNum) : std::nullopt;
    if (!facts || facts->stranger || facts->hidesNumber)
        return false;
    if (m_established)
        return false;
    if (isReviewAccount(signedInAccount())) {
        // The notice takes the place of onGotoVoip: returning false makes onTimerCleared report
        // the call as ended.
        platform::NotificationCenter::defaultCenter().post(CallNotificationNames::P2PGotoVoipCall, "1#" + m_peerNum);
        return false;
    }
    return true;
}

// Runs both when the call clears and again from the destructor, so each step must bear being
// repeated. It leaves the call's state flags alone.
void P2PCallView::Close()
{
    m_offlineTimer.invalidate();
    m_muteCheckTimer.invalidate();
    m_answerTimer.invalidate();
    m_clearTimer.invalidate();
    m_resendAcceptedTimer.invalidate();
    m_nat.reset();
    if (m_soundChannel) {
        m_soundChannel->stop();
        m_soundChannel.reset();
    }
    m_serverIp.clear();
    if (callHooks().stopCallTone)
        callHooks().stopCallTone();
}

// --- media

void P2PCallView::StartNat(const std::string& serverIp, int32_t port, uint32_t key, bool ipv6)
{
    if (m_serverIp.empty()) {
        m_serverIp = serverIp;
        m_pingPort = kPingPort;
    }
    // One media path per call: a second start keeps the first one, along with its server address
    // and port.
    if (m_nat)
        return;
    platform::logInfo("calls", "#### Nat find with " + serverIp + ":" + std::to_string(port));
    m_serverPort = port;
    m_nat = std::make_unique<core::NatFind>();
    m_nat->setM_ipv6(ipv6);
    // The range is tested before the cast, as 65536 would turn into port 0. A failure is only
    // logged here; m_nat stays set, and Connect finds out from its socket.
    if (port <= 0 || port > 65535 || !m_nat->natFindStart(serverIp, static_cast<uint16_t>(port), key))
        platform::logWarning("calls", "no media path to " + serverIp + ":" + std::to_string(port));
}

void P2PCallView::Connect()
{
    // The caller's path was started in onNatAnswer, so only the called side has to start its own
    // now.
    if (m_callDir == P2PCallDirIncoming && m_haveRingRequest)
        StartNat(fixedString(m_ringRequest.serverip), m_ringRequest.port, m_ringRequest.keyvalue, m_ringRequest.ipv6);
    if (m_trueHeart) {
        m_cannotHangup = true;
        m_hangupLockTimer = platform::RunLoop::main().runAfter(kHangupLock, [this] { setCannotHangup(); });
    }
    // If left running, the answer timer would clear a call that is already being spoken on.
    m_answerTimer.invalidate();
    m_offlineTimer.invalidate();
    m_muteCheckTimer.invalidate();
    auto& hooks = callHooks();
    if (hooks.stopCallTone)
        hooks.stopCallTone();
    // The call shows as connected only once its media path exists.
    if (!m_nat || m_nat->Socketfd() < 0) {
        ClearCall(P2PClearNoMediaPath);
        return;
    }
    // An existing sound channel means the media is running; its socket must not be taken a second
    // time.
    if (m_soundChannel)
        return;
    if (hooks.playSound)
        hooks.playSound(m_trueHeart ? "trueheart_continu" : "call_start");
    status(CallStatusTexts::Connected);

    // Silk needs "ACODEC1" on both sides. If either list lacks it, codec 0 is set and the channel
    // gets the G.729 settings.
    bool silk = contains(m_peerAudioCodec, "ACODEC1") && contains(core::getAudioCodecCapability(), "ACODEC1");
    SetAudioCodec(silk ? 1 : 0);
    core::AudioCallSettings settings = silk ? core::AudioCallSettings::silk() : core::AudioCallSettings::g729(m_signalling->GetPlcMode());
    m_soundChannel = hooks.makeSoundChannel ? hooks.makeSoundChannel() : std::make_unique<core::SoundChannel>();
    // The descriptor, peer address and address family are read before takeSocket gives the socket
    // away; the descriptor is used only in the log line at the end.
    int fd = m_nat->Socketfd();
    core::MediaAddress remote = m_nat->GetPeerAddr();
    bool ipv6 = m_nat->m_ipv6();
    bool created = ipv6 ? m_soundChannel->createBySocket6(m_nat->takeSocket(), remote, settings)
                        : m_soundChannel->createBySocket(m_nat->takeSocket(), remote, settings);
    // The start is tried only if the channel was created. Either failure clears the call, and
    // Close drops the channel.
    if (!created || !m_soundChannel->start(m_serverIp, static_cast<uint16_t>(m_pingPort))) {
        platform::logWarning("calls", "the call's audio did not start");
        ClearCall(P2PClearNoMediaPath);
        return;
    }
    // A call that was requested with video begins with it on, without the request and accept
    // exchange used during a running call.
    if (m_videoRequest)
        m_videoStatus = VideoCallOn;
    if (m_delegate)
        m_delegate->onP2PCallConnect(*this);
    logMessage("===P2P start soundChannel Ip=%s,Port=%d,Socketfd=%d", m_serverIp.c_str(), m_serverPort, fd);
}

// --- video signalling

void P2PCallView::StartVideo()
{
    // Asking is possible only from VideoCallNone, so a second tap while a request is open or video
    // is on sends nothing.
    if (m_videoStatus != VideoCallNone)
        return;
    m_videoStatus = VideoCallAskedHere;
    m_signalling->SendVideoCommand(m_peerNum, m_channel, 0);
}

void P2PCallView::AcceptVideo()
{
    if (m_videoStatus == VideoCallOn)
        return;
    m_videoStatus = VideoCallOn;
    m_signalling->SendVideoCommand(m_peerNum, m_channel, 2);
}

void P2PCallView::StopVideo()
{
    // Covers open requests as well as running video, so the same call withdraws a request made
    // here or declines one from the peer.
    if (m_videoStatus == VideoCallNone)
        return;
    m_videoStatus = VideoCallNone;
    m_signalling->SendVideoCommand(m_peerNum, m_channel, 1);
}

void P2PCallView::onVideoRequest(const NatVideoRecord& record)
{
    if (!isThisCall(record.channel, record.from) || m_videoStatus != VideoCallNone)
        return;
    m_videoStatus = VideoCallAskedByPeer;
    if (m_delegate)
        m_delegate->onP2PVideoRequest(*this);
}

void P2PCallView::onVideoAccept(const NatVideoRecord& record)
{
    // Counts only while a request made here is open. An acceptance that arrives after StopVideo
    // finds VideoCallNone and does not switch video on.
    if (!isThisCall(record.channel, record.from) || m_videoStatus != VideoCallAskedHere)
        return;
    m_videoStatus = VideoCallOn;
    if (m_delegate)
        m_delegate->onP2PVideoAccept(*this);
}

void P2PCallView::onVideoStop(const NatVideoRecord& record)
{
    // A stop is never answered with another stop, so the two sides cannot keep sending it back and
    // forth.
    if (!isThisCall(record.channel, record.from) || m_videoStatus == VideoCallNone)
        return;
    m_videoStatus = VideoCallNone;
    if (m_delegate)
        m_delegate->onP2PVideoStop(*this);
}

}
