// The call screen's status: the call's state and clock, the callback
// countdown, the signal display, and the grid of game and gift buttons.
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

// ---- status, clock, signal

void AutoCallViewController::receiveStatus(const std::string& text)
{
    // The checks below are separate, so one text can pass several of them. m_callStatus keeps the
    // text as it came, even where the title shown is replaced, since onCallingSignal() compares it
    // later.
    m_callStatus = text;
    m_callStatusBtn->setTitle(text);
    if (text == CallStatusTexts::Ended) {
        // A clock left running would write the call time over the ended text at its next tick.
        m_secondsTimer.invalidate();
        // An incoming call that reads as ended offers no answer from that
        // moment: the disabled end button takes the place of answer and
        // refuse at once, not when the ended call is cleared up.
        if (m_callMode == CallModeP2PIn && !m_answerButton->isHidden()) {
            showOrHideButtons(1);
            forbidEndButton();
        }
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
    // The zero check limits this set-up to the start of the call. A repeated text after, say, 5
    // seconds changes only the title, until the next tick puts the clock back.
    if (text == CallStatusTexts::Connected && m_seconds == 0) {
        m_singleStatusImageView->setHidden(false);
        showOrHideButtons(1);
        if (m_callMode == CallModeP2PIn) {
            // The record turns to answered only here, so an incoming call that never connects is
            // not marked so.
            m_callRec.dir = CallRecDirAnswered;
            if (m_callNumber != kAssistantNumber)
                m_userHidden->setHidden(false);
        }
        // A second connected text within the first second still finds m_seconds at 0. This check
        // keeps it from starting another timer, which would make the clock run twice as fast.
        if (!m_secondsTimer.isValid()) {
            if (m_callMode == CallModeDirect)
                m_delayedTimer = platform::RunLoop::main().runAfter(1s, [this] { onSpeakerInit(); });
            m_secondsTimer = platform::RunLoop::main().scheduleTimer(1s, true, [this] { onSecondsTimer(); });
        }
    }
    // Zero means that no callback result has been handled yet. Setting 11 makes later texts pass
    // by, and after a failure it stays at 11, since no timer runs to count it down.
    if (m_callMode == CallModeCallback && m_callBackSeconds == 0) {
        m_callBackSeconds = 11;
        // The empty check keeps an empty status from counting as success while no success text is
        // set.
        if (!callBackOK().empty() && text == callBackOK()) {
            showOrHideButtons(4);
            m_callBackTimer = platform::RunLoop::main().scheduleTimer(1s, true, [this] { onCallBackTimer(); });
            m_callStatusBtn->setImage(Image::named("callback_ok.png"));
        } else {
            m_callStatusBtn->setImage(Image::named("callback_failed.png"));
        }
        // The left and right insets cancel out in each pair: the picture moves 5 points one way
        // and the title 5 the other, which opens a gap between them.
        m_callStatusBtn->setImageEdgeInsets({ 0, -5, 0, 5 });
        m_callStatusBtn->setTitleEdgeInsets({ 0, 5, 0, -5 });
    }
    if (m_callMode == CallModeTrueHeartVoip && m_game)
        m_game->onStatus(text);
}

// Counts ticks, and m_seconds is also what a video screen opened later starts from. The signal
// display is brought up to date at the same pace.
void AutoCallViewController::onSecondsTimer()
{
    ++m_seconds;
    m_callStatusBtn->setTitle(callClockText(m_seconds));
    ModifySignal();
}

void AutoCallViewController::onCallBackTimer()
{
    // Counting down comes before showing, so the first tick shows 10 and the eleventh shows 0. The
    // twelfth reaches -1 and closes the screen.
    --m_callBackSeconds;
    if (m_callBackSeconds >= 0) {
        m_callStatusBtn->setTitle(callbackCountdownText(callBackOK(), m_callBackSeconds));
        return;
    }
    m_callBackTimer.invalidate();
    // Closing may drop the last other reference to this controller. This one keeps it from being
    // destroyed inside its own method.
    auto keep = std::static_pointer_cast<AutoCallViewController>(ref());
    DimissCallingUI();
}

void AutoCallViewController::onCallingSignal(const std::string& text)
{
    // A running clock also counts as connected, because m_callStatus may hold a later text while
    // the call goes on. Nothing is drawn here; the display follows at the next ModifySignal().
    m_signal.report(text, m_callStatus == CallStatusTexts::Connected || m_secondsTimer.isValid());
}

void AutoCallViewController::ModifySignal() { setSignalShow(m_signal.modify()); }

void AutoCallViewController::setSignalShow(int level)
{
    // Pictures exist for levels 1 to 5 only. Any other level is remembered and hides the
    // bad-signal view, but leaves the last bars in place; level 1 shows both the warning and a
    // single bar.
    m_shownSignal = level;
    m_badStatusView->setHidden(level != 1);
    if (level >= 1 && level <= 5)
        m_singleStatusImageView->setImage(Image::named("singleStatus_" + std::to_string(level) + ".png"));
}

// The sound has started: the loudspeaker as last chosen.
void AutoCallViewController::onSpeakerInit()
{
    // While a video request stands the loudspeaker is left as it is; onVideoViewDismissed() clears
    // the flag.
    if (m_videoRequest)
        return;
    core::setSpeakerOn(m_speakerOn);
    showControls();
}

// ---- grid

void AutoCallViewController::onSpeakerButtonClick(View&) { switchSpeaker(); }

void AutoCallViewController::onMuteButtonClick(View&) { switchMicrophone(); }

void AutoCallViewController::onKeyboardButtonClick(View&) { setKeypadOpen(!m_keypadOpen); }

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

// One button serves two purposes: it accepts the video the peer asked for, or asks for video
// itself when none is under way.
void AutoCallViewController::onVideoButtonClick(View&)
{
    if (!m_callView)
        return;
    const VideoCallStatus status = m_callView->videoStatus();
    if (status == VideoCallAskedByPeer) {
        m_callView->AcceptVideo();
        // The flashing stops whether or not a new video screen opens, as the request has been
        // answered by then.
        stopVideoFlashTimer();
        if (showVideoView(true) && m_videoView)
            m_videoView->OnVideoAccept();
        return;
    }
    // Any other state means that video is already asked for or running, so a further tap sends
    // nothing.
    if (status != VideoCallNone)
        return;
    if (m_callMode != CallModeTrueHeart) {
        // An incoming call reads the abilities from the request it came with, an outgoing one asks
        // the call view. The remaining modes get an empty text and so end at the message. The
        // search minds case: "Audio,Video" passes, "video" does not.
        std::string caps = m_callMode == CallModeP2PIn ? fixedString(m_natRequest.capbilities)
            : m_callMode == CallModeP2POut                ? m_callView->GetPeerCapbilities()
                                                          : std::string();
        if (caps.find("Video") == std::string::npos) {
            if (callHooks().showMessage)
                callHooks().showMessage("对方不支持视频");
            return;
        }
    }
    // The screen comes first, and the request goes out only if it was newly opened.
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
    // The icon greys with its label; a callback or direct call keeps the
    // disabled picture either way (the grid's own rule).
    if (m_callMode != CallModeCallback && m_callMode != CallModeDirect)
        m_callButtonsView->iconVideo()->setImage(Image::named(enable ? "new_call_icon_video_normal.png" : "new_call_icon_video_disable.png"));
    // Called after the colours and the picture, so that the grid applies its own rule for the mode
    // last. The row is laid out again once that is settled.
    m_callButtonsView->setCallMode(m_callMode);
    layoutControlsRow();
}

// Draws attention to the peer's video request until stopVideoFlashTimer() is called. The old timer
// is dropped first, so a repeated request starts the flashing afresh instead of running two timers
// against each other.
void AutoCallViewController::startVideoFlashTimer()
{
    m_videoFlashTimer.invalidate();
    m_callButtonsView->labelVideo()->setText("接受视频");
    if (m_game)
        m_game->showVideoButtonTitle("接受视频");
    m_videoFlashFlag = 0;
    m_videoFlashTimer = platform::RunLoop::main().scheduleTimer(300ms, true, [this] {
        // Counting from 0 makes the first tick odd: green at 300 ms, white at 600 ms, and so on.
        // The game's button, if there is one, flashes in step.
        ++m_videoFlashFlag;
        const bool odd = m_videoFlashFlag % 2 == 1;
        m_callButtonsView->iconVideo()->setImage(
            Image::named(odd ? "new_call_icon_video_hover.png" : "new_call_icon_video_normal.png"));
        m_callButtonsView->labelVideo()->setTextColor(odd ? Color::rgb(60, 200, 80) : Color::whiteColor());
        if (m_game)
            m_game->flashVideoButton(odd);
    });
}

void AutoCallViewController::stopVideoFlashTimer()
{
    // A valid timer is the sign that the button is flashing. Without this check a call at rest
    // would paint a button greyed by enableVideoButton() white again.
    if (!m_videoFlashTimer.isValid())
        return;
    m_videoFlashTimer.invalidate();
    // The flashing can stop on a green tick, so picture, word and colour are all put back.
    m_callButtonsView->iconVideo()->setImage(Image::named("new_call_icon_video_normal.png"));
    m_callButtonsView->labelVideo()->setText("视频");
    m_callButtonsView->labelVideo()->setTextColor(Color::whiteColor());
    if (m_game)
        m_game->showVideoButtonTitle("视频");
}

}
