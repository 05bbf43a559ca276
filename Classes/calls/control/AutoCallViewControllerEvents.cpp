// The call screen's answers to its sessions (the peer-to-peer call, the
// relayed call, the callback) and to the user's buttons: answer, refuse,
// end, return, the close timers and the failure tips.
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
    // viewDidLoad leaves the video button disabled; the connected peer call is what turns it on
    // here.
    enableVideoButton(true);
    if (m_adventure && (m_callMode == CallModeP2PIn || m_callMode == CallModeP2POut || m_callMode == CallModeTrueHeart))
        m_adventure->onCallConnect();
    if (m_callMode == CallModeTrueHeart && m_game)
        m_game->onCallConnect();
    // The order matters: showVideoView runs only for a call that asked for video, and m_videoView
    // is tested after it, as that call left it.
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

// The request opens no view by itself; onP2PVideoStop and the peer branch of endAction both stop
// the flashing.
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

// Closes the sessions and the screen after the delay, or at once, inside this call, when this
// screen is not the shared instance. The first timer wins: if a cleared peer call has started 3 s
// and a cleared relayed call then asks for 1 s, the pending 3 s stands. Since the close can happen
// before this returns, callers make it their last step.
void AutoCallViewController::startCloseTimer(std::chrono::milliseconds delay)
{
    if (sharedInstance() != this) {
        onTimerClose();
        return;
    }
    if (!m_closeTimer.isValid())
        m_closeTimer = platform::RunLoop::main().runAfter(delay, [this] { onTimerClose(); });
}

void AutoCallViewController::onP2PCallRefused(P2PCallView&)
{
    // A game call loses its sessions but keeps its screen, so no close timer starts in this mode.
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
        // Shown directly, because showOrHideButtons never reveals this button in
        // CallModeTrueHeart.
        m_userHidden->setHidden(false);
        // endAction sets this slot and ignores taps while it is set; clearing it lets the same
        // button, now titled as a return, work once more.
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
    // The wait leaves the buttons that replaced the grid usable for a moment;
    // callButtonsSelectViewFireCloseTimer can cut it short.
    startCloseTimer(3s);
}

void AutoCallViewController::onGotoVoip(P2PCallView&)
{
    // The peer session is closed before the relayed call to the same number begins.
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
        // An acknowledgement can arrive after the mode has changed, so the buttons are switched
        // only while this is still a callback. Set 3 shows the button that leads to returnAction.
        if (m_callMode == CallModeCallback)
            showOrHideButtons(3);
        break;
    case CallbackLowBalance:
        callFailedTips(m_callbackControl ? m_callbackControl->callAck().msg : std::string(), "回拨Zorbit不足");
        break;
    case CallbackFailed:
        // This failure shows no alert and closes the screen after 3 s; a repeated failure does not
        // restart the wait.
        if (!m_closedAutoViewTimer.isValid())
            m_closedAutoViewTimer = platform::RunLoop::main().runAfter(3s, [this] { dismissHint(); });
        break;
    case CallbackRefused412:
        callFailedTips(m_callbackControl ? m_callbackControl->callAck().msg : std::string(), "回拨非蓝钻用户");
        break;
    }
}

// The key selects the behaviour and must match exactly; the user reads only the message. The
// direct-call shortage key posts a notification and shows no alert. Among the others, the callback
// shortage key gives a recharge button, and every other key gives the membership button.
void AutoCallViewController::callFailedTips(const std::string& message, const std::string& key)
{
    if (key == "直拨Zorbit不足") {
        platform::NotificationCenter::defaultCenter().post("directCallShortZorbit");
        return;
    }
    auto alert = make<AlertView>("Murrex提示您", message, nullptr, "知道了",
        std::vector<std::string> { key == "回拨Zorbit不足" ? "充值Zorbit" : "开通蓝钻" });
    alert->setAccessibilityLabel(key);
    // The alert may outlive the screen, so the handler checks this token before it touches any
    // member.
    std::weak_ptr<int> alive = m_alive;
    alert->onDismiss = [this, alive, key](int) {
        if (!alive.lock())
            return;
        // Whichever button was pressed, the screen closes. A refused direct call with a live
        // relayed session takes the cleared-call path, which stops the sound and waits 1 s; the
        // rest dismiss at once.
        if (key == "直拨非蓝钻用户" && m_voipView)
            onVoipCallCleared(*m_voipView);
        else
            dismissHint();
    };
    alert->show();
}

void AutoCallViewController::onTimerClose()
{
    // Holds the screen alive to the end of the method, as dismissing it may drop the last other
    // reference.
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
    // Cancels a pending failure timer, so that it cannot dismiss the screen a second time.
    m_closedAutoViewTimer.invalidate();
    DimissCallingUI();
}

// ---- user actions

void AutoCallViewController::endAction()
{
    auto keep = std::static_pointer_cast<AutoCallViewController>(ref());
    // Tested before the tap is recorded, so a tap made while hanging up is barred does not use up
    // the button.
    if (m_callMode == CallModeTrueHeart && m_callView && m_callView->getCannotHangup())
        return;
    if (m_multiClick[0])
        return;
    // Each slot lets one button act once: 0 end, 1 return, 2 refuse, 3 answer, 4 callback end.
    // setMultiClickFlag clears them all.
    m_multiClick[0] = true;
    if (m_adventure)
        m_adventure->onEndAction();
    // Relies on the enum's order: CallModeTrueHeart and every value after it count as game calls.
    if (m_callMode >= CallModeTrueHeart) {
        if (m_game)
            m_game->onEndAction();
        m_trueHeartQuit = true;
    }
    m_delayedTimer.invalidate();
    setCallButtonsViewHide(true);
    // A peer game call keeps its end button enabled, because onP2PCallCleared turns it into the
    // return button.
    if (m_callMode != CallModeTrueHeart)
        forbidEndButton();
    // During probing only the stop flag is raised; no session is hung up and the screen stays.
    if (m_probing) {
        m_stopCallFalg = true;
        return;
    }
    if (m_callView) {
        stopVideoFlashTimer();
        // The screen is not dismissed here; onP2PCallCleared starts the close.
        m_callView->Hungup();
        return;
    }
    if (m_voipView) {
        m_voipView->Hungup();
        DimissCallingUI();
        // Members are still read after the dismissal, which the reference held in keep makes
        // possible.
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
        // Detached after the hang-up and before the release, so that later callback events do not
        // reach a closing screen.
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
    // An earlier return tap leaves slot 1 set, and returnAction would then do nothing; clearing it
    // lets the hang-up go through.
    m_multiClick[1] = false;
    returnAction();
}

void AutoCallViewController::refuseAction()
{
    if (m_multiClick[2])
        return;
    // A ringing peer call is refused through its session and the screen stays for the session's
    // events; a game call just dismisses the screen. Other modes ignore the tap.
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
    // Handled before the slot test, so every tap reaches the game, which decides what a repeat
    // means.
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

}
