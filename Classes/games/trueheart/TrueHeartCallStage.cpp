/*
 * Runs a TrueHeart game on the shared call screen, from the start request to the wait's timeout.
 * StartTrueHeart attaches a stage to the screen and sends the request; the reply stores prices and
 * badge, then begins the countdown or raises an alert. Replies are told apart by request key, and
 * alert presses by alert key and button title. A match can arrive while the request is still out,
 * so late replies check matchTaken() before they touch the status. Each start resets the state of
 * the game before it.
 */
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

TrueHeartEnvironment& trueHeartEnvironment()
{
    // Built at the first call and shared from then on. Its hooks may be empty, so each use tests
    // the hook before calling it.
    static TrueHeartEnvironment environment;
    return environment;
}

bool trueHeartOwnMale()
{
    auto& env = trueHeartEnvironment();
    // Without a hook the user counts as male, which also decides the offer made after a timeout.
    return env.ownSexIsMale ? env.ownSexIsMale() : true;
}

// ---- entries

bool TrueHeartCallStage::StartTrueHeart(const TrueHeartPlayerInfo& info)
{
    // An ordinary call on the screen, one without a game, blocks the start; a screen that already
    // holds a game is used again.
    AutoCallViewController* running = AutoCallViewController::sharedInstance();
    if (running && !running->game())
        return false;
    AutoCallViewController& screen = AutoCallViewController::gameScreen();
    std::shared_ptr<TrueHeartCallStage> stage;
    // A retry finds its stage still on the screen and keeps it, with its views and observers. A
    // game of another kind is replaced by a new stage.
    if (auto* game = dynamic_cast<TrueHeartCallStage*>(screen.game()))
        stage = game->shared_from_this();
    if (!stage) {
        stage = std::make_shared<TrueHeartCallStage>(screen);
        screen.setGame(stage);
    }
    // 1 is a gold game and 2 a normal one.
    stage->m_goldOrNormal = info.gold() ? 1 : 2;
    stage->setStatus(info.gold() ? "正在接通大咖......" : "正在发起真心话......");
    screen.setTrueHeartQuit(false);
    // Sets the call mode as well, so it has to come before StartCallingUI().
    stage->internalTrueHeartWithPlayerInfo(info);
    screen.StartCallingUI();
    return true;
}

TrueHeartCallStage* TrueHeartCallStage::current()
{
    AutoCallViewController* screen = AutoCallViewController::sharedInstance();
    // Null both without a call screen and when the screen holds another kind of game; an incoming
    // request is then dropped.
    return screen ? dynamic_cast<TrueHeartCallStage*>(screen->game()) : nullptr;
}

void TrueHeartCallStage::RecvTrueHeart(const NatRequest& request)
{
    if (auto* stage = current())
        stage->internalRecvTrueHeart(request);
}

TrueHeartCallStage::TrueHeartCallStage(AutoCallViewController& screen)
    : m_screen(screen)
    , m_requests(4)
{
    removeTrueHeartAlertViewTipAccessiValue();
    View* view = screen.view();
    const double w = view->bounds().width();
    m_selfEvaluateView = make<TrueHeartEvaluateView>(Rect(18, 124, TrueHeartEvaluateView::kWidth, TrueHeartEvaluateView::kHeight));
    // The mirror of the own badge: the same margin of 18, measured from the right edge.
    m_buddyEvaluateView = make<TrueHeartEvaluateView>(
        Rect(w - 18 - TrueHeartEvaluateView::kWidth, 124, TrueHeartEvaluateView::kWidth, TrueHeartEvaluateView::kHeight));
    m_selfEvaluateView->setHidden(true);
    m_buddyEvaluateView->setHidden(true);
    screen.headView()->addSubview(m_selfEvaluateView);
    screen.headView()->addSubview(m_buddyEvaluateView);
    m_observers.observe(ImNotificationNames::TrueHeartMaster, [this](const platform::Notification& n) {
        // The payload's type is tested, and a notification with anything else in it is ignored.
        if (auto* fields = n.objectAs<std::vector<std::string>>())
            onTrueHeartNotify(*fields);
    });
    m_observers.observe(ImNotificationNames::VoipAndCallBackHungUp, [this](const platform::Notification& n) {
        if (auto* text = n.objectAs<std::string>())
            voipAndCallBackReceiveHungUpNotifi(*text);
    });
    m_observers.observe(platform::kApplicationDidBecomeActive, [this](const platform::Notification&) { fireTrueHeartCallBackTimer(); });
}

TrueHeartCallStage::~TrueHeartCallStage()
{
    // The replies' closures hold a bare this and call shared_from_this(), which throws once the
    // last owner is gone, so none may arrive from here on.
    m_requests.cancelAll();
    // The buttons view can have other owners and outlive the stage; its taps must then find no
    // delegate.
    if (m_trueHeartButtonsView)
        m_trueHeartButtonsView->setDelegate(nullptr);
}

// ---- start

void TrueHeartCallStage::internalTrueHeartWithPlayerInfo(const TrueHeartPlayerInfo& info)
{
    m_screen.setTrueHeartQuit(false);
    m_screen.setCallMode(calls::CallModeTrueHeart);
    m_receiveTrueHearNotify = false;
    m_receiveTrueHearVoipCallBackHungUpNotif = false;
    m_rungByService = false;
    // Taken once per start: the reply is stored for the account that asked, even if another has
    // signed in by the time it comes.
    m_account = platform::UserHandle::current();
    m_trueHeartEstablished = false;
    m_buddyNetStatus.clear();
    m_tureHeartTipMode = 0;
    m_trueHeartPlayerInfo = info;
    // A new gold start slides the pictures again; a normal one has none.
    if (m_goldAnimation && !m_goldAnimation->sliding()) {
        m_goldAnimation->removeFromSuperview();
        m_goldAnimation = nullptr;
    }
    // A new start drops every answer still to come of the previous one.
    m_requests.cancelAll();
    // Stays true until the start request is answered or fails. It is set after cancelAll(), which
    // belongs to the previous start.
    m_requesting = true;
    startRequest(TrueHeartRequestKey::Start, trueHeartRequestStringWithInfo(info));
}

std::string TrueHeartCallStage::trueHeartRequestStringWithInfo(const TrueHeartPlayerInfo& info)
{
    // The mode string chooses the service call, and the same fields go to either; any other mode
    // gives an empty address.
    if (info.mode == "normal")
        return startTrueHeart(info.requestFields());
    if (info.mode == "gold")
        return startGoldTrueHeart(info.requestFields());
    return "";
}

void TrueHeartCallStage::startRequest(const std::string& key, const std::string& url, std::map<std::string, std::string> userInfo)
{
    // key and userInfo are copied into the closure, as the caller's strings may be gone when the
    // reply comes. keep holds the stage until the handler returns, even if the handler makes the
    // screen let go of it.
    m_requests.start(key, url, [this, key, userInfo](bool ok, const std::string& body) {
        auto keep = shared_from_this();
        if (ok)
            requestFinished(key, userInfo, body);
        else
            requestFailed(key, userInfo);
    });
}

void TrueHeartCallStage::cancelRequest(const std::string& key) { m_requests.cancel(key); }

std::vector<std::string> TrueHeartCallStage::pendingRequests() const { return m_requests.keys(); }

void TrueHeartCallStage::requestFinished(const std::string& key, const std::map<std::string, std::string>& userInfo, const std::string& body)
{
    if (key == TrueHeartRequestKey::Start) {
        processTrueHeartResponseString(body);
    } else if (key == TrueHeartRequestKey::Cost) {
        // Takes down the progress that alertView() put up before asking for the price.
        QHProgressHUD::shareInstance().hideProgress();
        auto type = userInfo.find("requestType");
        processTrueHeartCostResponseString(body, type == userInfo.end() ? std::string() : type->second);
    } else if (key == TrueHeartRequestKey::LevelAndRate) {
        processDengJiAndHaoPinResponseString(body);
    } else if (key == TrueHeartRequestKey::GoldLevelAndRate) {
        // An empty reply keeps the name known so far, which is then shown again.
        if (!body.empty())
            m_famaleGoldName = xmlTag(body, "role");
        // The match is on the screen by now: its name follows the reply,
        // however late it comes.
        if (!m_famaleGoldName.empty())
            nameLabelForMatch();
    }
}

// Only a failed start is reported to the user. A failed price request just ends the progress, and
// the level and rate requests fail silently, leaving the badges as they are.
void TrueHeartCallStage::requestFailed(const std::string& key, const std::map<std::string, std::string>&)
{
    if (key == TrueHeartRequestKey::Start) {
        m_requesting = false;
        setStatus("服务器连接失败，请稍候再试");
    } else if (key == TrueHeartRequestKey::Cost) {
        QHProgressHUD::shareInstance().hideProgress();
    }
}

void TrueHeartCallStage::processTrueHeartResponseString(const std::string& body)
{
    m_requesting = false;
    TrueHeartStartReply reply = readTrueHeartStartReply(body);
    // The own badge is the asking account's, kept in its own defaults.
    UserDefaults& defaults = m_account.defaults();
    // A body without a reply code (an error page, a cut reply) is no
    // acceptance: the user would wait for a match the service never took.
    if (!reply.retVal) {
        // With a match already on the screen, the error text would replace the status of a running
        // call.
        if (!matchTaken())
            setStatus("服务器连接失败，请稍候再试");
        return;
    }
    // Only an accepted start replaces the stored prices, badge and
    // Adventure addresses: a refusal keeps them.
    const bool accepted = *reply.retVal == TrueHeartRetWait;
    if (accepted && reply.costs) {
        // Stored before the notification goes out, so that observers who read the prices get the
        // new ones.
        storeTrueHeartCostList(*reply.costs, m_account, false);
        platform::NotificationCenter::defaultCenter().post(kRefreshUserSlectedStatus);
    }
    if (accepted && reply.offerCosts)
        storeTrueHeartOfferCosts(*reply.offerCosts, m_account);
    if (accepted && reply.own) {
        // The reply's pair holds the rate first and the level second: ("98", "5") is stored as
        // selfHaoPin 98 and selfDengJi 5. The reading code below swaps them back in the same way.
        PlistValue::Dictionary own { { "selfDengJi", PlistValue(reply.own->second) }, { "selfHaoPin", PlistValue(reply.own->first) } };
        // The closure returns the result of synchronize(), so write() learns whether the values
        // were saved.
        m_account.write("the own TrueHeart badge", [&] {
            defaults.set(TrueHeartDefaultsKeys::SelfLevelAndRate, PlistValue(std::move(own)));
            return defaults.synchronize();
        });
        showOwnBadge(reply.own->first, reply.own->second);
    }
    // The Adventure addresses (all three or none) and their pictures.
    const AdventureUrls adventureUrls { reply.adventurePage, reply.adventureWheel, reply.adventureHand };
    auto* adventure = dynamic_cast<AdventureCallStage*>(m_screen.adventure());
    // With an Adventure stage on the screen its pictures are fetched too; without one only the
    // addresses are stored.
    if (accepted && adventure)
        adventure->storeAndDownloadAdventureWebUrl(adventureUrls, m_account);
    else if (accepted)
        storeAdventureUrls(adventureUrls);
    // A match taken while the request was on its way has moved the game
    // on: its late reply starts no wait and raises nothing over the call.
    if (matchTaken())
        return;
    // The refusals differ in the key given to showAlert(). That key and the title of the pressed
    // button later decide the action in alertView(), so the strings here must match those
    // trueHeartAlertAction() compares.
    switch (*reply.retVal) {
    case TrueHeartRetWait:
        startTrueHeartTimer();
        // Read from the store and not from the reply, so an accepted start that brings no badge
        // still shows the last one saved. Both values must be there, or nothing is shown.
        if (auto own = defaults.dictionary(TrueHeartDefaultsKeys::SelfLevelAndRate)) {
            auto level = own->find("selfDengJi"), rate = own->find("selfHaoPin");
            if (level != own->end() && rate != own->end())
                showOwnBadge(rate->second.toString().value_or(std::string()), level->second.toString().value_or(std::string()));
        }
        break;
    case TrueHeartRetNoZorbitOffWifi:
        if (trueHeartEnvironment().reFreshNetWork)
            trueHeartEnvironment().reFreshNetWork();
        showAlert(reply.msg, "3G状态下Zorbit不足", { "充值Zorbit" });
        break;
    case TrueHeartRetNoZorbit:
        showAlert(reply.msg, "203", { "充值Zorbit" });
        break;
    case TrueHeartRetNotYellow:
        showAlert(reply.msg, "204", { "开通黄钻" });
        break;
    case TrueHeartRetNoZorbitNormal:
        showAlert(reply.msg, "普通模式下真心话Zorbit不足", { "充值Zorbit" });
        break;
    case TrueHeartRetRefused:
        // No key and no extra buttons: a plain notice with the single confirm button.
        showAlert(reply.msg, "", {}, {}, false);
        break;
    default:
        break;
    }
}

void TrueHeartCallStage::showOwnBadge(const std::string& haoPin, const std::string& dengJi)
{
    // In a gold game the badge gets its values but is not made visible here.
    if (m_goldOrNormal == 2)
        m_selfEvaluateView->setHidden(false);
    m_selfEvaluateView->setDengJiAndHaoPinValue(haoPin, dengJi, true);
}

// Raises an alert whose press comes back to alertView() with the same key. keyed set to false
// makes it a plain notice, and an empty priceLabel leaves out the price line.
void TrueHeartCallStage::showAlert(const std::string& message, const std::string& key, std::vector<std::string> buttons,
    const std::string& priceLabel, bool keyed)
{
    // "知道了" (or "取消" for the offers) is the cancel button; a plain
    // notice has the one button "确定".
    std::string cancel = !keyed ? "确定" : (key == kAddFriendKey || key == kStartVideoKey || key == kNoMoneyFriendKey || key == kNoMoneyVideoKey) ? "取消" : "知道了";
    auto alert = make<AlertView>(kTrueHeartAlertTitle, message, nullptr, cancel, std::move(buttons));
    if (keyed)
        alert->setAccessibilityLabel(key);
    if (!priceLabel.empty()) {
        auto label = make<Label>(Rect(10, 0, 263, 21));
        label->setBackgroundColor(Color::clear());
        label->setTextAlignment(TextAlignment::Center);
        label->setFont(Font::boldSystemFont(16));
        // The price in the warm orange of the recharge screens' prices: the
        // pale gold meant for a dark alert all but vanishes on this
        // platform's light one.
        label->setTextColor(Color::rgb(180, 84, 34));
        label->setText(priceLabel);
        alert->setContentView(label);
    }
    // The alert can outlive the stage, so it holds the stage weakly and a late press does nothing.
    // raw is a bare pointer because an alert that owned itself through its own closure would never
    // be freed.
    std::weak_ptr<TrueHeartCallStage> weak = weak_from_this();
    auto* raw = alert.get();
    alert->onClick = [weak, raw, key](int index) {
        if (auto self = weak.lock())
            self->alertView(key, raw->buttonTitleAtIndex(index));
    };
    alert->show();
}

void TrueHeartCallStage::setStatus(const std::string& text)
{
    // Kept beside the button's title, so the text can be read back without asking the button.
    m_statusText = text;
    m_screen.statusButton()->setTitle(text);
}

// ---- the wait

void TrueHeartCallStage::startTrueHeartTimer()
{
    // A second acceptance during a wait does not start the countdown again.
    if (m_trueHeartTimer.isValid())
        return;
    // The length depends on the kind of game and on the gold timeout stored for the asking
    // account.
    m_trueHeartWaitSeconds = trueHeartWaitSeconds(gold(), m_account.defaults().integer(TrueHeartDefaultsKeys::GoldHungUpTimeOut));
    m_trueHeartMusicPlaying = 0;
    m_trueHeartTimer = platform::RunLoop::main().scheduleTimer(1s, true, [this] { onTrueHeartTimer(); });
}

void TrueHeartCallStage::onTrueHeartTimer()
{
    --m_trueHeartWaitSeconds;
    const long long goldTimeOut = m_account.defaults().integer(TrueHeartDefaultsKeys::GoldHungUpTimeOut);
    // Starts the waiting sounds and the heartbeat a little into the wait, once the screen has
    // settled. With a gold timeout of 60 the second value is 58. Without a stored timeout it is
    // -2, which is never reached, as the timer stops at 0.
    if (m_trueHeartWaitSeconds == 118 || m_trueHeartWaitSeconds == goldTimeOut - 2) {
        auto& sounds = calls::SoundPlay::sharedInstance();
        // What is playing is stopped first, or the two sounds would overlap.
        sounds.p2p_stopWavSound();
        sounds.stopBackgroundSound();
        sounds.setTrueHeartMode(gold());
        sounds.p2p_playWavSound(3);
        if (m_heartBeartAnimation)
            m_heartBeartAnimation->Start();
        // When musicIsPlaying() is false, a normal game's voice is still started, at volume 0, and
        // m_voicePlaying is set as for an audible one.
        m_voiceVolume = TureHeatTipView::musicIsPlaying() ? 0.8f : 0.0f;
        m_voicePlaying = !gold();
        if (m_voicePlaying)
            sounds.playSound_WithId("trueheart_voice_01", m_voiceVolume);
        m_trueHeartMusicPlaying = 1;
        showCurrentTureheartMuteMode();
    }
    if (m_trueHeartWaitSeconds > 0) {
        char text[160];
        // With 58 seconds left the second line reads (58秒).
        std::snprintf(text, sizeof text, "%s\r\n(%d秒)", gold() ? "正在为您匹配，请稍侯" : "正在寻找有缘人，稍后进入语音", m_trueHeartWaitSeconds);
        setStatus(text);
        // The title keeps the call screen's white for both sexes: the head
        // view stays dark in a gold game too, where black could not be read.
        m_screen.statusButton()->titleLabel()->setTextAlignment(TextAlignment::Center);
        return;
    }
    // The match timed out.
    m_trueHeartTimer.invalidate();
    // Cleared before showTimeoutTip(), which may write a status of its own; the other order would
    // wipe it out.
    setStatus("");
    stopWaitingSounds();
    if (m_heartBeartAnimation)
        m_heartBeartAnimation->Stop();
    retryButtons();
    showTimeoutTip();
    hideCurrentTureheartMuteMode();
    // 0 because no call took place, so quitOnce() skips the check of its seconds.
    quitOnce(0);
}

void TrueHeartCallStage::retryButtons()
{
    // The answer and refuse buttons are used again as retry and end, so title and icon are both
    // replaced.
    m_screen.showOrHideButtons(2);
    Button* answer = m_screen.answerButton();
    answer->setTitle("重试");
    answer->setImage(Image::named("true_heart_refresh.png"));
    Button* refuse = m_screen.refuseButton();
    refuse->setTitle("结束");
    refuse->setImage(Image::named("call_icon_refuse_normal.png"));
}

void TrueHeartCallStage::showTimeoutTip()
{
    // Each timeout removes the tips of an earlier one, otherwise they would pile up over retries.
    hideTureHeatTipView(kTrueHeartQueueJumpTipTag);
    hideTureHeatTipView(kTrueHeartNationwideTipTag);
    const bool yellow = isYellowPrivilege(trueHeartCostList());
    // The offer depends on the user's sex, the yellow privilege and the pattern and city searched
    // for. One outcome is only a status text, with no tip.
    TrueHeartTimeoutOffer offer = trueHeartTimeoutOffer(trueHeartOwnMale(), yellow, m_trueHeartPlayerInfo.pattern, m_trueHeartPlayerInfo.city);
    if (offer == TrueHeartTimeoutOffer::RetryTitle) {
        setStatus("匹配失败，请重试");
        return;
    }
    // A width of 280 is centred on a screen 320 wide; a tall screen puts the tip 60 lower.
    auto tip = make<TureHeatTipView>(Rect(20, isTall() ? 250 : 190, 280, 49));
    tip->setDelegate(this);
    if (offer == TrueHeartTimeoutOffer::QueueJump) {
        tip->setTipType(6);
        // The tag is how the calls at the top of this method find the tip again.
        tip->setTag(kTrueHeartQueueJumpTipTag);
        tip->setMessage("匹配失败，试试插队模式优先匹配", Color::whiteColor(), "插队模式", Color::orange(), "TrueHeartChaDuiMode",
            Font::boldSystemFont(14));
    } else {
        tip->setTipType(7);
        tip->setTag(kTrueHeartNationwideTipTag);
        tip->setMessage("匹配失败，试试选择全国扩大匹配范围", Color::whiteColor(), "选择全国", Color::orange(), "TrueHeartQuanGuoMode",
            Font::boldSystemFont(14));
    }
    m_screen.view()->addSubview(tip);
}

bool TrueHeartCallStage::isTall() const
{
    Screen& screen = Screen::main();
    // In pixels: 568 points at scale 2 make 1136.
    return screen.bounds().height() * screen.scale() == 1136;
}

void TrueHeartCallStage::stopWaitingSounds()
{
    auto& sounds = calls::SoundPlay::sharedInstance();
    sounds.p2p_stopWavSound();
    sounds.stopBackgroundSound();
    // Cleared with the sounds, so the flag does not claim a voice that has been stopped.
    m_voicePlaying = false;
}

void TrueHeartCallStage::quitOnce(int seconds)
{
    // The quit goes out once per game: the flag set at the end stops later calls, and the next
    // start clears it.
    if (m_screen.getTrueHeartQuit())
        return;
    if (trueHeartEnvironment().startTrueHeartQuitThread)
        trueHeartEnvironment().startTrueHeartQuitThread();
    if (seconds > 0)
        checkP2PCallViewSeconds(seconds);
    m_screen.setTrueHeartQuit(true);
}

void TrueHeartCallStage::alertView(const std::string& key, const std::string& button)
{
    // Actions such as returnAction() may make the screen let go of the stage while this method is
    // still running.
    auto keep = shared_from_this();
    auto& env = trueHeartEnvironment();
    switch (trueHeartAlertAction(key, button)) {
    case TrueHeartAlertAction::AddFriend:
        // 1 asks about the friend offer and 2, further down, about video. If the stored prices say
        // the balance is enough, the action runs at once; otherwise the current cost is requested,
        // and the progress stays up until that request ends.
        if (checkZorbetIsEnoght(1, trueHeartOfferCosts())) {
            m_screen.onAddFriend();
        } else {
            QHProgressHUD::shareInstance().hideProgress();
            QHProgressHUD::shareInstance().showWating(*m_screen.view(), "正在发送请求");
            trueHeartRequestCurrentCost("addFriendZorbet");
        }
        break;
    case TrueHeartAlertAction::StartVideo:
        if (checkZorbetIsEnoght(2, trueHeartOfferCosts())) {
            m_screen.onVideoButtonClick(*m_screen.view());
        } else {
            QHProgressHUD::shareInstance().hideProgress();
            QHProgressHUD::shareInstance().showWating(*m_screen.view(), "正在发送请求");
            trueHeartRequestCurrentCost("startVideotZorbet");
        }
        break;
    case TrueHeartAlertAction::ClearVoip:
    case TrueHeartAlertAction::ClearVoipShowVip:
        if (auto* voip = m_screen.voipSession())
            m_screen.onVoipCallCleared(*voip);
        // Both cases clear the call; the action is worked out again to tell which of them also
        // opens the VIP view.
        if (trueHeartAlertAction(key, button) == TrueHeartAlertAction::ClearVoipShowVip && env.showEnableVipView)
            env.showEnableVipView();
        break;
    case TrueHeartAlertAction::DismissHint:
        m_screen.dismissHint();
        break;
    case TrueHeartAlertAction::DismissHintRecharge:
        m_screen.dismissHint();
        if (env.showNewRechargeWay)
            env.showNewRechargeWay();
        break;
    case TrueHeartAlertAction::DismissHintShowVip:
        m_screen.dismissHint();
        if (env.showEnableVipView)
            env.showEnableVipView();
        break;
    case TrueHeartAlertAction::RechargeForOffer: {
        auto& defaults = UserDefaults::standard();
        // Notes which offer ran out of money before the recharge view opens. This goes to the
        // standard defaults, not to those of m_account.
        defaults.set(TrueHeartDefaultsKeys::NoMoneyTip, PlistValue(key));
        defaults.synchronize();
        zorBetNotEnoghShowPerchaseMainView();
        break;
    }
    case TrueHeartAlertAction::RechargeClearStatus:
        setStatus("");
        zorBetNotEnoghShowPerchaseMainView();
        break;
    case TrueHeartAlertAction::CloseThenRecharge:
        // Set before returnAction(), so the reason is in place when checkTrueHeartEndReason()
        // reads it: 5 leads to recharge and 4, below, to the VIP view.
        m_tureHeartTipMode = 5;
        m_screen.returnAction();
        break;
    case TrueHeartAlertAction::CloseThenVip:
        m_tureHeartTipMode = 4;
        m_screen.returnAction();
        break;
    case TrueHeartAlertAction::RefreshAndClose:
        if (env.reFreshNetWork)
            env.reFreshNetWork();
        m_screen.returnAction();
        break;
    case TrueHeartAlertAction::Nothing:
        break;
    }
}

// Opens the view promised by the alert that closed the game. Mode 0 means there is none, and the
// mode is kept here until the next start resets it.
void TrueHeartCallStage::checkTrueHeartEndReason()
{
    auto& env = trueHeartEnvironment();
    if (m_tureHeartTipMode == 0 || m_screen.callMode() != calls::CallModeTrueHeart)
        return;
    // A special-mode account is shown neither of the two views.
    if (env.specialModeAccount && env.specialModeAccount())
        return;
    if (m_tureHeartTipMode == 4 && env.showEnableVipView)
        env.showEnableVipView();
    else if (m_tureHeartTipMode == 5 && env.showNewRechargeWay)
        env.showNewRechargeWay();
}

}
