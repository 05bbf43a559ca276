// The TrueHeart call stage's match and the call that follows: the
// partner found, what the call screen reports (connected, ended, the
// partner's answers), the rating at the end.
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

// ---- the match

bool TrueHeartCallStage::matchTaken() const
{
    // Any one of these is enough. The established flag also counts when a failure text set it, and
    // the mode test holds once onTrueHeartNotify has switched the screen to another kind of call.
    return m_receiveTrueHearNotify || m_trueHeartEstablished || m_screen.p2pSession() || m_screen.callMode() != calls::CallModeTrueHeart;
}

// The wait counts as running while its timer is valid or a request is under way; either is enough.
// The established flag closes it in both outcomes, a match found or a text shown with the retry
// buttons.
bool TrueHeartCallStage::acceptsMatch() const
{
    // Only a wait the user started takes a match: a match message outside
    // it never places a call.
    return m_screen.callMode() == calls::CallModeTrueHeart && !m_screen.getTrueHeartQuit() && !m_trueHeartEstablished
        && (m_trueHeartTimer.isValid() || m_requesting) && !m_screen.p2pSession();
}

// Turns a match message into a call. fields[1] is the number to call and fields[2] is handed on to
// a peer-to-peer start; trueHeartRoute chooses the kind of call from the message and the user's
// own network string.
void TrueHeartCallStage::onTrueHeartNotify(const std::vector<std::string>& fields)
{
    // The received flag is the one test here that acceptsMatch does not make. It stops a second
    // match message of the same wait from placing a second call.
    if (m_screen.p2pSession() || m_receiveTrueHearNotify || !acceptsMatch())
        return;
    // fields[2] is read further down without another check, so three fields are the minimum. An
    // empty number would leave nothing to call.
    if (fields.size() < 3 || fields[1].empty())
        return;
    TrueHeartRoute route = trueHeartRoute(fields, m_trueHeartPlayerInfo.netString);
    if (route.entry == TrueHeartEntry::Ignore)
        return;
    // Set after the Ignore test, so that an ignored message leaves the wait open for the next one.
    m_receiveTrueHearNotify = true;
    const std::string number = fields[1];
    m_screen.setCallNumber(number);
    // Exactly four fields bring the partner's network state. With three, or with five,
    // m_buddyNetStatus keeps its former value.
    if (fields.size() == 4)
        m_buddyNetStatus = route.buddyNetStatus;
    // Set before the call starts. If the route picks a mode other than TrueHeart, acceptsMatch
    // fails from here on and updateModeUI returns at once.
    m_screen.setCallMode(route.callMode);
    switch (route.entry) {
    case TrueHeartEntry::PeerToPeer:
        m_screen.startTrueHeartCall(number, fields[2]);
        break;
    case TrueHeartEntry::VoipMainCall:
        trueHeartVOIP_MainCall(number);
        break;
    case TrueHeartEntry::VoipOtherCall:
        trueHeartVOIP_OtherCall(number);
        break;
    case TrueHeartEntry::CallBack:
        trueHeartCallBackAction(number);
        break;
    case TrueHeartEntry::Ignore:
        break;
    }
    if (route.levelRequest)
        trueHeartToHandleDengJiAndHaoPin(number);
}

void TrueHeartCallStage::internalRecvTrueHeart(const NatRequest& request)
{
    // A TrueHeart call is taken and answered by itself only during the
    // user's own wait: outside it, nobody's call is picked up unasked.
    if (!acceptsMatch())
        return;
    m_trueHeartTimer.invalidate();
    // Closes the wait before the request is handed to the screen, so another request arriving
    // afterwards fails acceptsMatch. Without a text this enables the end button and sets the flag,
    // and leaves status and sounds alone.
    onTrueHeartEnter(std::nullopt);
    if (!m_screen.takeTrueHeartRequest(request))
        return;
    trueHeartToHandleDengJiAndHaoPin(m_screen.callNumber());
}

// Ends the waiting show once a partner is there. It does not set m_trueHeartEstablished; that is
// left to onTrueHeartEnter, which onNatAnswer calls afterwards.
void TrueHeartCallStage::trueHeartEstablishedActions()
{
    m_trueHeartTimer.invalidate();
    if (m_heartBeartAnimation) {
        m_heartBeartAnimation->Stop();
        m_heartBeartAnimation->setHidden(true);
    }
    stopWaitingSounds();
    // Adds one at every call, so running these actions twice for one match would count it twice.
    setTrueHeartTimes(getTrueHeartTimes() + 1);
    calls::SoundPlay::sharedInstance().playSound_vibrate();
}

// Closes the wait in one of two ways. With a text the attempt is over: the text becomes the status
// and the retry buttons appear. Without one a partner was found, and the running call keeps its
// own status.
void TrueHeartCallStage::onTrueHeartEnter(const std::optional<std::string>& text)
{
    // The first outcome wins. A later text is dropped unless the caller clears the flag first, as
    // onCallRefused does.
    if (m_trueHeartEstablished)
        return;
    if (text) {
        m_trueHeartTimer.invalidate();
        if (m_heartBeartAnimation)
            m_heartBeartAnimation->Stop();
        setStatus(*text);
        stopWaitingSounds();
        retryButtons();
    }
    m_screen.enableEndButton();
    m_trueHeartEstablished = true;
}

// Asks for both parties' level and rating. Gold and normal games differ in address and request
// key, while the fields are the same; ratePartner uses the same two addresses with the action
// "set".
void TrueHeartCallStage::trueHeartToHandleDengJiAndHaoPin(const std::string& buddy)
{
    RequestFields fields { { "buddy", buddy }, { "action", "get" } };
    if (gold())
        startRequest(TrueHeartRequestKey::GoldLevelAndRate, buildGoldAppraiseUrl(fields));
    else
        startRequest(TrueHeartRequestKey::LevelAndRate, buildTrueHeartAppraiseUrl(fields));
}

void TrueHeartCallStage::processDengJiAndHaoPinResponseString(const std::string& body)
{
    // An unreadable reply changes nothing: the stored badge and both views stay as they were.
    auto reply = readTrueHeartLevelReply(body);
    if (!reply)
        return;
    // The own rating is kept for the account whose game asked for it.
    PlistValue::Dictionary own { { "selfDengJi", PlistValue(reply->ownLevel) }, { "selfHaoPin", PlistValue(reply->ownRate) } };
    m_account.write("the own TrueHeart badge", [&] {
        UserDefaults& defaults = m_account.defaults();
        defaults.set(TrueHeartDefaultsKeys::SelfLevelAndRate, PlistValue(std::move(own)));
        return defaults.synchronize();
    });
    // The own badge appears as soon as the figures are in, while the partner's stays hidden until
    // onCallConnect shows it.
    if (m_goldOrNormal == 2)
        m_selfEvaluateView->setHidden(false);
    // The rating goes before the level here, the reverse of the order in the stored dictionary.
    // The last argument is true for the user's own view and false for the partner's.
    m_selfEvaluateView->setDengJiAndHaoPinValue(reply->ownRate, reply->ownLevel, true);
    m_buddyEvaluateView->setDengJiAndHaoPinValue(reply->buddyRate, reply->buddyLevel, false);
}

void TrueHeartCallStage::nameLabelForMatch()
{
    // Applies when the user is a man. Otherwise the label keeps the game's title that updateModeUI
    // gave it.
    if (trueHeartOwnMale())
        m_screen.nameLabel()->setText(m_famaleGoldName.empty() ? "神秘人" : m_famaleGoldName);
}

// ---- what the call screen reports

void TrueHeartCallStage::updateModeUI()
{
    // This may run many times during one call. The views below are made on the first pass and
    // kept, whereas images, title and status text are set again on each pass.
    if (m_screen.callMode() != calls::CallModeTrueHeart)
        return;
    if (auto* grid = m_screen.callButtonsView())
        grid->setHidden(true);
    m_screen.blacklistButton()->setHidden(true);
    m_screen.nameLabel()->setText(m_goldOrNormal == 2 ? "真心话" : "疯狂大咖秀");
    // A gold game plays in the gold room: a man's or a woman's.
    if (ImageView* room = m_screen.touchHeadImageView()) {
        room->setHidden(!gold());
        if (gold())
            room->setImage(Image::named(trueHeartOwnMale() ? "gold_trueHeart_wait_bg.jpg" : "gold_trueHeart_wait_bg2.jpg"));
    }
    if (!m_heartBeartAnimation) {
        m_heartBeartAnimation = make<HeartBeatAnimation>(gold() ? 1 : 0);
        m_heartBeartAnimation->Show(*m_screen.view());
    }
    // The label's visibility doubles as a mark that the layout is still to be done. Without this
    // test each pass would move the status further up, because the new position is worked out from
    // the present one.
    if (!m_screen.modeLabel()->isHidden()) {
        m_screen.modeLabel()->setHidden(true);
        Rect status = m_screen.statusButton()->frame();
        const double top = m_screen.modeLabel()->frame().minY();
        // Halfway between the two tops, then 25 up. With the mode label at 100 and the status at
        // 140 this gives 100 + 20 - 25 = 95.
        status.origin.y = top + (status.minY() - top) / 2 - 25;
        m_screen.statusButton()->setFrame(status);
    }
    if (m_goldOrNormal == 2) {
        Image head = Image::named(m_trueHeartPlayerInfo.sex == 1 ? "trueheart_boy.png" : "trueheart_girl.png");
        m_screen.contactImage()->setBackgroundImage(head);
        m_screen.contactImage()->setBackgroundImage(head, ControlState::Highlighted);
        // The accept button asks in the peer's name: his or her invitation.
        if (auto* adventure = dynamic_cast<AdventureCallStage*>(m_screen.adventure()))
            adventure->setAdventureInviteAndAcceptButtonWithSelfSex(trueHeartOwnMale(), m_trueHeartPlayerInfo.sex);
    } else if (!m_goldAnimation && !m_trueHeartEstablished) {
        // A gold match pending: the carousel of the sex sought covers the
        // peer's head until the match is answered.
        Button* head = m_screen.contactImage();
        // The head's frame is in its superview's coordinates, so the carousel has to be added to
        // that same superview to lie over the head.
        m_goldAnimation = make<GoldTrueHeartAnimation>(head->frame());
        if (View* parent = head->superview())
            parent->addSubview(m_goldAnimation);
    }
    if (!m_trueHeartButtonsView) {
        m_trueHeartButtonsView = make<TrueHeartCallButtonsView>(Rect(19, 12, TrueHeartCallButtonsView::kWidth, TrueHeartCallButtonsView::kHeight),
            gold() ? 1 : 0);
        m_trueHeartButtonsView->setBackgroundColor(Color::clear());
        m_trueHeartButtonsView->setDelegate(this);
        // Stays hidden while waiting; onCallConnect shows it and onCallCleared hides it again.
        m_trueHeartButtonsView->setHidden(true);
        m_screen.footView()->addSubview(m_trueHeartButtonsView);
    }
    m_screen.statusButton()->setTitle(m_statusText);
}

void TrueHeartCallStage::stopGoldAnimation()
{
    if (m_goldAnimation)
        m_goldAnimation->stopAnimation();
}

// A partner has answered the wait: the waiting show ends at once, but the call is accepted a
// second later, which leaves time to read the status text.
void TrueHeartCallStage::onTrueHeartReply()
{
    stopGoldAnimation();
    trueHeartEstablishedActions();
    setStatus("匹配成功，请稍候接听");
    nameLabelForMatch();
    std::weak_ptr<TrueHeartCallStage> weak = weak_from_this();
    // The session is looked up again when the second has passed, since the call may have ended by
    // then. The weak pointer lets the stage go away during the delay.
    m_acceptTimer = platform::RunLoop::main().runAfter(1s, [weak] {
        auto self = weak.lock();
        if (self && self->m_screen.p2pSession())
            self->m_screen.p2pSession()->AcceptCall();
    });
}

// The same steps as onTrueHeartReply but with no delayed accept and no status text. The flag is
// set here too, so a late failure text cannot replace the running call's status.
void TrueHeartCallStage::onNatAnswer()
{
    stopGoldAnimation();
    trueHeartEstablishedActions();
    nameLabelForMatch();
    onTrueHeartEnter(std::nullopt);
}

void TrueHeartCallStage::onCallConnect()
{
    if (m_heartBeartAnimation) {
        m_heartBeartAnimation->Stop();
        m_heartBeartAnimation->setHidden(true);
    }
    if (m_trueHeartButtonsView) {
        m_trueHeartButtonsView->setHidden(false);
        m_trueHeartButtonsView->setCallButtonsViewMode(calls::CallModeTrueHeart);
    }
    hideCurrentTureheartMuteMode();
    if (m_goldOrNormal == 2)
        m_buddyEvaluateView->setHidden(false);
}

void TrueHeartCallStage::onCallRefused()
{
    // The flag must be cleared first. If the wait was already closed, onTrueHeartEnter would
    // return early and neither the refusal nor the retry buttons would appear.
    m_trueHeartEstablished = false;
    onTrueHeartEnter("对方拒绝");
}

void TrueHeartCallStage::onCallCleared()
{
    m_trueHeartTimer.invalidate();
    stopWaitingSounds();
    if (m_trueHeartButtonsView)
        m_trueHeartButtonsView->setHidden(true);
    if (m_heartBeartAnimation) {
        m_heartBeartAnimation->Stop();
        m_heartBeartAnimation->setHidden(true);
    }
    quitOnce(m_screen.seconds());
    showEvaluateAction();
    // Set last, so that after the call has ended no new match is accepted and a late text from
    // onTrueHeartEnter is dropped.
    m_trueHeartEstablished = true;
}

void TrueHeartCallStage::onVideoAccept()
{
    if (!m_trueHeartButtonsView)
        return;
    // The session knows the partner's name; a call without a session falls back to the number on
    // the screen. Either one goes to the payment as the partner.
    std::string partner = m_screen.p2pSession() ? m_screen.p2pSession()->getPeerName() : m_screen.callNumber();
    threadToCostVideoZorbit(partner);
}

void TrueHeartCallStage::onEndAction()
{
    quitOnce(m_screen.seconds());
    m_trueHeartTimer.invalidate();
    stopWaitingSounds();
    if (m_trueHeartButtonsView)
        m_trueHeartButtonsView->setHidden(true);
    stopLock(false);
    stopLock(true);
}

// Starts another attempt with the player info the stage already holds, so choices changed on the
// start screen since then do not count. Tips from the last attempt are removed first.
void TrueHeartCallStage::onAnswerButton()
{
    m_screen.showOrHideButtons(1);
    setStatus(gold() ? "正在发起大咖......" : "正在发起真心话......");
    hideTureHeatTipView(kTrueHeartQueueJumpTipTag);
    hideTureHeatTipView(kTrueHeartNationwideTipTag);
    if (m_heartBeartAnimation)
        m_heartBeartAnimation->setHidden(false);
    internalTrueHeartWithPlayerInfo(m_trueHeartPlayerInfo);
}

void TrueHeartCallStage::onStatus(const std::string& text)
{
    if (text == calls::CallStatusTexts::Ended) {
        trueHeartVOIP_MainCallCleared();
    } else if (text == calls::CallStatusTexts::Connected && !m_voipTalking) {
        // The flag lets the first Connected text through and ignores repeats, so the established
        // step runs once. An Ended text has no such guard here.
        m_voipTalking = true;
        trueHeartVOIP_MainCallEstablished();
    }
}

void TrueHeartCallStage::onDismissed()
{
    m_trueHeartTimer.invalidate();
    stopWaitingSounds();
    if (m_heartBeartAnimation)
        m_heartBeartAnimation->Stop();
    stopLock(false);
    stopLock(true);
    // Open requests are cancelled before the end reason is looked at, once timer, sounds and locks
    // have been dealt with.
    m_requests.cancelAll();
    checkTrueHeartEndReason();
}

}
