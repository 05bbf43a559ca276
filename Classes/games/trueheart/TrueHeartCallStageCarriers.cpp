// The TrueHeart call over the relayed and callback carriers, with their
// end-button locks.
#include "Classes/games/trueheart/TrueHeartCallStage.h"
#include "Classes/games/trueheart/TrueHeartCallStageParts.h"

#include "Classes/games/adventure/AdventureCallStage.h"

#include "Classes/calls/control/CallButtonsView.h"
#include "Classes/calls/control/CallHooks.h"
#include "Classes/calls/control/P2PCallView.h"
#include "Classes/calls/control/SoundPlay.h"
#include "Classes/im/ImNotificationNames.h"
#include "Classes/webapi/HttpSync.h"
#include "Classes/webapi/WebApiCommerce.h"
#include "Classes/webapi/XmlReply.h"
#include "Classes/widgets/QHProgressHUD.h"
#include "core/core_files/MurrexCore/MediaFunctions.h"

#include "platform/device/Application.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"

#include <cstdio>

namespace murrex {

using namespace platform::ui;
using namespace std::chrono_literals;
using calls::AutoCallViewController;
using platform::PlistValue;
using platform::UserDefaults;

namespace {

// The end-button locks of the relayed and callback carriers; one value
// each for the whole application.
int g_voipLockSeconds = 25;
// startLock sets both counters afresh before any tick reads them, so changing these two initial
// values alone doesn't change how long a lock lasts; the literals in startLock do.
int g_callBackLockSeconds = 10;

}

// ---- relayed and callback carriers

void TrueHeartCallStage::trueHeartVOIP_MainCall(const std::string& number)
{
    trueHeartEstablishedActions();
    if (m_heartBeartAnimation)
        m_heartBeartAnimation->setHidden(true);
    hideCurrentTureheartMuteMode();
    if (m_trueHeartButtonsView) {
        m_trueHeartButtonsView->setCallButtonsViewMode(calls::CallModeTrueHeartVoip);
        m_trueHeartButtonsView->setHidden(false);
        m_trueHeartButtonsView->handsFreeAction();
    }
    setStatus("匹配成功，等待对方接听中");
    std::weak_ptr<TrueHeartCallStage> weak = weak_from_this();
    // The screen owns this stage and keeps the closure, so the closure holds a weak pointer; a
    // strong one would tie the two in a cycle. It is installed before the call is placed, so a
    // press while the partner's phone rings already hangs up the relayed session.
    m_screen.setEndButtonOverride([weak] {
        if (auto self = weak.lock())
            self->trueHeartVOIPEndButtonAction();
    });
    m_screen.placeTrueHeartVoipCall(number);
}

void TrueHeartCallStage::trueHeartVOIP_MainCallEstablished()
{
    // 2 is the normal game and 1 the gold one, so a gold match doesn't show the partner's rating
    // view here.
    if (m_goldOrNormal == 2)
        m_buddyEvaluateView->setHidden(false);
    m_screen.statusImage()->setHidden(true);
    // The relayed call offers Adventure too (its commands are not taken).
    if (auto* adventure = dynamic_cast<AdventureCallStage*>(m_screen.adventure()))
        adventure->showTrueHeartAdventureButton();
}

void TrueHeartCallStage::trueHeartVOIPEndButtonAction()
{
    // Keeps the stage alive to the end of the method, even if hanging up makes its owner let go of
    // it.
    auto keep = shared_from_this();
    quitOnce(m_screen.seconds());
    if (auto* voip = m_screen.voipSession())
        voip->Hungup();
    m_screen.blacklistButton()->setHidden(false);
    // With the override gone, a later press no longer comes back here to quit and hang up a second
    // time.
    m_screen.setEndButtonOverride({});
}

// The relayed call has already ended, so unlike the end-button path this one quits without a
// hang-up. It then turns the end button into a plain return button.
void TrueHeartCallStage::trueHeartVOIP_MainCallCleared()
{
    m_screen.setCallButtonsViewHide(true);
    if (m_trueHeartButtonsView)
        m_trueHeartButtonsView->setHidden(true);
    quitOnce(m_screen.seconds());
    m_screen.blacklistButton()->setHidden(false);
    m_screen.endButton()->setTitle("返回");
    m_screen.setEndButtonOverride({});
    if (auto* adventure = dynamic_cast<AdventureCallStage*>(m_screen.adventure()))
        adventure->hideAdventureButtons();
}

// The partner's side of a relayed match: this phone places no call and waits to be rung, so the
// number is not used.
void TrueHeartCallStage::trueHeartVOIP_OtherCall(const std::string&)
{
    trueHeartEstablishedActions();
    if (m_heartBeartAnimation)
        m_heartBeartAnimation->setHidden(true);
    hideCurrentTureheartMuteMode();
    setStatus("匹配成功，系统正在呼叫您的手机，请注意接听。");
    // Without this flag voipAndCallBackReceiveHungUpNotifi ignores the service's hang-up message.
    // trueHeartVOIP_MainCall leaves it unset because that side carries the call itself.
    m_rungByService = true;
    startLock(false);
}

void TrueHeartCallStage::trueHeartCallBackAction(const std::string&)
{
    trueHeartEstablishedActions();
    if (m_heartBeartAnimation)
        m_heartBeartAnimation->setHidden(true);
    hideCurrentTureheartMuteMode();
    setStatus("匹配成功，系统正在呼叫您的手机，请注意接听。");
    m_rungByService = true;
    startLock(true);
}

// Disables the end button for 25 seconds on the relayed carrier or 10 on the callback. Calling it
// again during a lock restarts the count but keeps the running timer, so ticks don't double.
void TrueHeartCallStage::startLock(bool callback)
{
    int& counter = callback ? g_callBackLockSeconds : g_voipLockSeconds;
    counter = callback ? 10 : 25;
    Button* end = m_screen.endButton();
    char title[64];
    std::snprintf(title, sizeof title, "结束通话(%d秒)", counter);
    end->setTitle(title);
    Image locked = Image::named("autoCallHungupForbidden.png");
    end->setBackgroundImage(locked.stretchable(int(locked.size().width / 2), int(locked.size().height / 2)));
    end->setImage(Image());
    // Only stopLock enables the button again, and it returns early when the timer is not valid.
    // Invalidating the lock timer directly would therefore leave the button disabled.
    end->setEnabled(false);
    platform::ScopedTimer& timer = callback ? m_trueHeartCallBackTimer : m_trueHeartVOIPTimer;
    if (!timer.isValid())
        timer = platform::RunLoop::main().scheduleTimer(1s, true, [this, callback] { lockTick(callback); });
}

// A callback lock starts at 10, shows 9 after the first tick, and on the tenth reaches 0, where
// stopLock replaces the title at once.
void TrueHeartCallStage::lockTick(bool callback)
{
    int& counter = callback ? g_callBackLockSeconds : g_voipLockSeconds;
    --counter;
    char title[64];
    std::snprintf(title, sizeof title, "结束通话(%d秒)", counter);
    m_screen.endButton()->setTitle(title);
    if (counter < 1)
        stopLock(callback);
}

void TrueHeartCallStage::stopLock(bool callback)
{
    platform::ScopedTimer& timer = callback ? m_trueHeartCallBackTimer : m_trueHeartVOIPTimer;
    if (!timer.isValid())
        return;
    timer.invalidate();
    m_screen.statusImage()->setHidden(true);
    setStatus("");
    m_screen.setCallButtonsViewHide(true);
    if (m_trueHeartButtonsView)
        m_trueHeartButtonsView->setHidden(true);
    m_screen.blacklistButton()->setHidden(false);
    Button* end = m_screen.endButton();
    end->setTitle("返回");
    end->setImage(Image::named("call_icon_refuse_normal.png"));
    Image normal = Image::named("autoCallHungupNormal.png"), light = Image::named("autoCallHungupLight.png");
    end->setBackgroundImage(normal.stretchable(int(normal.size().width / 2), int(normal.size().height / 2)));
    end->setBackgroundImage(light.stretchable(int(light.size().width / 2), int(light.size().height / 2)), ControlState::Highlighted);
    end->setEnabled(true);
    // Only the relayed lock also ends the wait timer, heartbeat and sounds here; the callback lock
    // leaves them as they are.
    if (!callback) {
        m_trueHeartTimer.invalidate();
        if (m_heartBeartAnimation)
            m_heartBeartAnimation->Stop();
        stopWaitingSounds();
    }
}

// Takes one step off the running lock at once, a full second however little time has passed. The
// validity check keeps a finished counter from dropping below zero and rewriting the return title.
void TrueHeartCallStage::fireTrueHeartCallBackTimer()
{
    if (m_screen.callMode() == calls::CallModeTrueHeartCallback && m_trueHeartCallBackTimer.isValid())
        lockTick(true);
    else if (m_screen.callMode() == calls::CallModeTrueHeartVoip && m_trueHeartVOIPTimer.isValid())
        lockTick(false);
}

void TrueHeartCallStage::voipAndCallBackReceiveHungUpNotifi(const std::string& text)
{
    // The message ends a telephone call the service rang for this match;
    // during the wait, or over a call this side carries itself, it says
    // nothing of this screen.
    const int mode = m_screen.callMode();
    const bool serviceCarried = mode == calls::CallModeTrueHeartVoip || mode == calls::CallModeTrueHeartCallback;
    if (!isTrueHeartHangUpMessage(text) || m_receiveTrueHearVoipCallBackHungUpNotif || !m_rungByService || !serviceCarried)
        return;
    // Set on the first accepted message, so a repeated one does nothing. The end-button lock is
    // not touched: if it is still counting, the button opens only when the count runs out.
    m_receiveTrueHearVoipCallBackHungUpNotif = true;
    m_screen.statusImage()->setHidden(true);
    setStatus("通话结束");
    m_trueHeartTimer.invalidate();
    if (m_heartBeartAnimation)
        m_heartBeartAnimation->Stop();
    stopWaitingSounds();
}

}
