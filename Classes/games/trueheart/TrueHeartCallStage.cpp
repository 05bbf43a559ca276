#include "Classes/games/trueheart/TrueHeartCallStage.h"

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
int g_callBackLockSeconds = 10;

constexpr int kRatingSheetTag = 187;
constexpr const char* kAddFriendKey = "真心活添加好友";
constexpr const char* kStartVideoKey = "真心话发起视频聊天";
constexpr const char* kNoMoneyFriendKey = "真心话加好友Zorbit不足";
constexpr const char* kNoMoneyVideoKey = "真心话视频Zorbit不足";

bool ownMale()
{
    auto& env = trueHeartEnvironment();
    return env.ownSexIsMale ? env.ownSexIsMale() : true;
}

}

TrueHeartEnvironment& trueHeartEnvironment()
{
    static TrueHeartEnvironment environment;
    return environment;
}

// ---- entries

bool TrueHeartCallStage::StartTrueHeart(const TrueHeartPlayerInfo& info)
{
    AutoCallViewController* running = AutoCallViewController::sharedInstance();
    if (running && !running->game())
        return false;
    AutoCallViewController& screen = AutoCallViewController::gameScreen();
    std::shared_ptr<TrueHeartCallStage> stage;
    if (auto* game = dynamic_cast<TrueHeartCallStage*>(screen.game()))
        stage = game->shared_from_this();
    if (!stage) {
        stage = std::make_shared<TrueHeartCallStage>(screen);
        screen.setGame(stage);
    }
    stage->m_goldOrNormal = info.gold() ? 1 : 2;
    stage->setStatus(info.gold() ? "正在接通大咖......" : "正在发起真心话......");
    screen.setTrueHeartQuit(false);
    stage->internalTrueHeartWithPlayerInfo(info);
    screen.StartCallingUI();
    return true;
}

TrueHeartCallStage* TrueHeartCallStage::current()
{
    AutoCallViewController* screen = AutoCallViewController::sharedInstance();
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
    m_buddyEvaluateView = make<TrueHeartEvaluateView>(
        Rect(w - 18 - TrueHeartEvaluateView::kWidth, 124, TrueHeartEvaluateView::kWidth, TrueHeartEvaluateView::kHeight));
    m_selfEvaluateView->setHidden(true);
    m_buddyEvaluateView->setHidden(true);
    screen.headView()->addSubview(m_selfEvaluateView);
    screen.headView()->addSubview(m_buddyEvaluateView);
    m_observers.observe(ImNotificationNames::TrueHeartMaster, [this](const platform::Notification& n) {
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
    m_requests.cancelAll();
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
    m_requesting = true;
    startRequest(TrueHeartRequestKey::Start, trueHeartRequestStringWithInfo(info));
}

std::string TrueHeartCallStage::trueHeartRequestStringWithInfo(const TrueHeartPlayerInfo& info)
{
    if (info.mode == "normal")
        return startTrueHeart(info.requestFields());
    if (info.mode == "gold")
        return startGoldTrueHeart(info.requestFields());
    return "";
}

void TrueHeartCallStage::startRequest(const std::string& key, const std::string& url, std::map<std::string, std::string> userInfo)
{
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
        QHProgressHUD::shareInstance().hideProgress();
        auto type = userInfo.find("requestType");
        processTrueHeartCostResponseString(body, type == userInfo.end() ? std::string() : type->second);
    } else if (key == TrueHeartRequestKey::LevelAndRate) {
        processDengJiAndHaoPinResponseString(body);
    } else if (key == TrueHeartRequestKey::GoldLevelAndRate) {
        if (!body.empty())
            m_famaleGoldName = xmlTag(body, "role");
        // The match is on the screen by now: its name follows the reply,
        // however late it comes.
        if (!m_famaleGoldName.empty())
            nameLabelForMatch();
    }
}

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
    auto& defaults = UserDefaults::standard();
    // A body without a reply code (an error page, a cut reply) is no
    // acceptance: the user would wait for a match the service never took.
    if (!reply.retVal) {
        setStatus("服务器连接失败，请稍候再试");
        return;
    }
    // Only an accepted start replaces the stored prices, badge and
    // Adventure addresses: a refusal keeps them.
    const bool accepted = *reply.retVal == TrueHeartRetWait;
    if (accepted && reply.costs) {
        PlistValue::Array list;
        for (const auto& item : *reply.costs)
            list.emplace_back(item);
        defaults.set(TrueHeartDefaultsKeys::Cost, PlistValue(std::move(list)));
        defaults.synchronize();
        platform::NotificationCenter::defaultCenter().post(kRefreshUserSlectedStatus);
    }
    if (accepted && reply.offerCosts) {
        PlistValue::Dictionary costs;
        for (const auto& [key, value] : *reply.offerCosts)
            costs[key] = PlistValue(value);
        defaults.set(TrueHeartDefaultsKeys::AddFriendAndVideoCost, PlistValue(std::move(costs)));
        defaults.synchronize();
    }
    if (accepted && reply.own) {
        PlistValue::Dictionary own { { "selfDengJi", PlistValue(reply.own->second) }, { "selfHaoPin", PlistValue(reply.own->first) } };
        defaults.set(TrueHeartDefaultsKeys::SelfLevelAndRate, PlistValue(std::move(own)));
        defaults.synchronize();
        showOwnBadge(reply.own->first, reply.own->second);
    }
    // The Adventure addresses (all three or none) and their pictures.
    const AdventureUrls adventureUrls { reply.adventurePage, reply.adventureWheel, reply.adventureHand };
    auto* adventure = dynamic_cast<AdventureCallStage*>(m_screen.adventure());
    if (accepted && adventure)
        adventure->storeAndDownloadAdventureWebUrl(adventureUrls);
    else if (accepted)
        storeAdventureUrls(adventureUrls);
    switch (*reply.retVal) {
    case TrueHeartRetWait:
        startTrueHeartTimer();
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
        showAlert(reply.msg, "", {}, {}, false);
        break;
    default:
        break;
    }
}

void TrueHeartCallStage::showOwnBadge(const std::string& haoPin, const std::string& dengJi)
{
    if (m_goldOrNormal == 2)
        m_selfEvaluateView->setHidden(false);
    m_selfEvaluateView->setDengJiAndHaoPinValue(haoPin, dengJi, true);
}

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
        label->setTextColor(Color(1.0, 230 / 255.0, 144 / 255.0, 1.0));
        label->setText(priceLabel);
        alert->setContentView(label);
    }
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
    m_statusText = text;
    m_screen.statusButton()->setTitle(text);
}

// ---- the wait

void TrueHeartCallStage::startTrueHeartTimer()
{
    if (m_trueHeartTimer.isValid())
        return;
    m_trueHeartWaitSeconds = trueHeartWaitSeconds(gold(), UserDefaults::standard().integer(TrueHeartDefaultsKeys::GoldHungUpTimeOut));
    m_trueHeartMusicPlaying = 0;
    m_trueHeartTimer = platform::RunLoop::main().scheduleTimer(1s, true, [this] { onTrueHeartTimer(); });
}

void TrueHeartCallStage::onTrueHeartTimer()
{
    --m_trueHeartWaitSeconds;
    const long long goldTimeOut = UserDefaults::standard().integer(TrueHeartDefaultsKeys::GoldHungUpTimeOut);
    if (m_trueHeartWaitSeconds == 118 || m_trueHeartWaitSeconds == goldTimeOut - 2) {
        auto& sounds = calls::SoundPlay::sharedInstance();
        sounds.p2p_stopWavSound();
        sounds.stopBackgroundSound();
        sounds.setTrueHeartMode(gold());
        sounds.p2p_playWavSound(3);
        if (m_heartBeartAnimation)
            m_heartBeartAnimation->Start();
        m_voiceVolume = TureHeatTipView::musicIsPlaying() ? 0.8f : 0.0f;
        m_voicePlaying = !gold();
        if (m_voicePlaying)
            sounds.playSound_WithId("trueheart_voice_01");
        m_trueHeartMusicPlaying = 1;
        showCurrentTureheartMuteMode();
    }
    if (m_trueHeartWaitSeconds > 0) {
        char text[160];
        std::snprintf(text, sizeof text, "%s\r\n(%d秒)", gold() ? "正在为您匹配，请稍侯" : "正在寻找有缘人，稍后进入语音", m_trueHeartWaitSeconds);
        setStatus(text);
        // The title keeps the call screen's white for both sexes: the head
        // view stays dark in a gold game too, where black could not be read.
        m_screen.statusButton()->titleLabel()->setTextAlignment(TextAlignment::Center);
        return;
    }
    // The match timed out.
    m_trueHeartTimer.invalidate();
    setStatus("");
    stopWaitingSounds();
    if (m_heartBeartAnimation)
        m_heartBeartAnimation->Stop();
    retryButtons();
    showTimeoutTip();
    hideCurrentTureheartMuteMode();
    quitOnce(0);
}

void TrueHeartCallStage::retryButtons()
{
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
    hideTureHeatTipView(kTrueHeartQueueJumpTipTag);
    hideTureHeatTipView(kTrueHeartNationwideTipTag);
    const bool yellow = isYellowPrivilege(trueHeartCostList());
    TrueHeartTimeoutOffer offer = trueHeartTimeoutOffer(ownMale(), yellow, m_trueHeartPlayerInfo.pattern, m_trueHeartPlayerInfo.city);
    if (offer == TrueHeartTimeoutOffer::RetryTitle) {
        setStatus("匹配失败，请重试");
        return;
    }
    auto tip = make<TureHeatTipView>(Rect(20, isTall() ? 250 : 190, 280, 49));
    tip->setDelegate(this);
    if (offer == TrueHeartTimeoutOffer::QueueJump) {
        tip->setTipType(6);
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
    return screen.bounds().height() * screen.scale() == 1136;
}

void TrueHeartCallStage::stopWaitingSounds()
{
    auto& sounds = calls::SoundPlay::sharedInstance();
    sounds.p2p_stopWavSound();
    sounds.stopBackgroundSound();
    m_voicePlaying = false;
}

void TrueHeartCallStage::quitOnce(int seconds)
{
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
    auto keep = shared_from_this();
    auto& env = trueHeartEnvironment();
    switch (trueHeartAlertAction(key, button)) {
    case TrueHeartAlertAction::AddFriend:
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

void TrueHeartCallStage::checkTrueHeartEndReason()
{
    auto& env = trueHeartEnvironment();
    if (m_tureHeartTipMode == 0 || m_screen.callMode() != calls::CallModeTrueHeart)
        return;
    if (env.specialModeAccount && env.specialModeAccount())
        return;
    if (m_tureHeartTipMode == 4 && env.showEnableVipView)
        env.showEnableVipView();
    else if (m_tureHeartTipMode == 5 && env.showNewRechargeWay)
        env.showNewRechargeWay();
}

// ---- the match

bool TrueHeartCallStage::acceptsMatch() const
{
    // Only a wait the user started takes a match: a match message outside
    // it never places a call.
    return m_screen.callMode() == calls::CallModeTrueHeart && !m_screen.getTrueHeartQuit() && !m_trueHeartEstablished
        && (m_trueHeartTimer.isValid() || m_requesting) && !m_screen.p2pSession();
}

void TrueHeartCallStage::onTrueHeartNotify(const std::vector<std::string>& fields)
{
    if (m_screen.p2pSession() || m_receiveTrueHearNotify || !acceptsMatch())
        return;
    if (fields.size() < 3 || fields[1].empty())
        return;
    TrueHeartRoute route = trueHeartRoute(fields, m_trueHeartPlayerInfo.netString);
    if (route.entry == TrueHeartEntry::Ignore)
        return;
    m_receiveTrueHearNotify = true;
    const std::string number = fields[1];
    m_screen.setCallNumber(number);
    if (fields.size() == 4)
        m_buddyNetStatus = route.buddyNetStatus;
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
    onTrueHeartEnter(std::nullopt);
    if (!m_screen.takeTrueHeartRequest(request))
        return;
    trueHeartToHandleDengJiAndHaoPin(m_screen.callNumber());
}

void TrueHeartCallStage::trueHeartEstablishedActions()
{
    m_trueHeartTimer.invalidate();
    if (m_heartBeartAnimation) {
        m_heartBeartAnimation->Stop();
        m_heartBeartAnimation->setHidden(true);
    }
    stopWaitingSounds();
    setTrueHeartTimes(getTrueHeartTimes() + 1);
    calls::SoundPlay::sharedInstance().playSound_vibrate();
}

void TrueHeartCallStage::onTrueHeartEnter(const std::optional<std::string>& text)
{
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
    auto reply = readTrueHeartLevelReply(body);
    if (!reply)
        return;
    auto& defaults = UserDefaults::standard();
    PlistValue::Dictionary own { { "selfDengJi", PlistValue(reply->ownLevel) }, { "selfHaoPin", PlistValue(reply->ownRate) } };
    defaults.set(TrueHeartDefaultsKeys::SelfLevelAndRate, PlistValue(std::move(own)));
    defaults.synchronize();
    if (m_goldOrNormal == 2)
        m_selfEvaluateView->setHidden(false);
    m_selfEvaluateView->setDengJiAndHaoPinValue(reply->ownRate, reply->ownLevel, true);
    m_buddyEvaluateView->setDengJiAndHaoPinValue(reply->buddyRate, reply->buddyLevel, false);
}

void TrueHeartCallStage::nameLabelForMatch()
{
    if (ownMale())
        m_screen.nameLabel()->setText(m_famaleGoldName.empty() ? "神秘人" : m_famaleGoldName);
}

// ---- what the call screen reports

void TrueHeartCallStage::updateModeUI()
{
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
            room->setImage(Image::named(ownMale() ? "gold_trueHeart_wait_bg.jpg" : "gold_trueHeart_wait_bg2.jpg"));
    }
    if (!m_heartBeartAnimation) {
        m_heartBeartAnimation = make<HeartBeatAnimation>(gold() ? 1 : 0);
        m_heartBeartAnimation->Show(*m_screen.view());
    }
    if (!m_screen.modeLabel()->isHidden()) {
        m_screen.modeLabel()->setHidden(true);
        Rect status = m_screen.statusButton()->frame();
        const double top = m_screen.modeLabel()->frame().minY();
        status.origin.y = top + (status.minY() - top) / 2 - 25;
        m_screen.statusButton()->setFrame(status);
    }
    if (m_goldOrNormal == 2) {
        Image head = Image::named(m_trueHeartPlayerInfo.sex == 1 ? "trueheart_boy.png" : "trueheart_girl.png");
        m_screen.contactImage()->setBackgroundImage(head);
        m_screen.contactImage()->setBackgroundImage(head, ControlState::Highlighted);
        // The accept button asks in the peer's name: his or her invitation.
        if (auto* adventure = dynamic_cast<AdventureCallStage*>(m_screen.adventure()))
            adventure->setAdventureInviteAndAcceptButtonWithSelfSex(ownMale(), m_trueHeartPlayerInfo.sex);
    } else if (!m_goldAnimation && !m_trueHeartEstablished) {
        // A gold match pending: the carousel of the sex sought covers the
        // peer's head until the match is answered.
        Button* head = m_screen.contactImage();
        m_goldAnimation = make<GoldTrueHeartAnimation>(head->frame());
        if (View* parent = head->superview())
            parent->addSubview(m_goldAnimation);
    }
    if (!m_trueHeartButtonsView) {
        m_trueHeartButtonsView = make<TrueHeartCallButtonsView>(Rect(19, 12, TrueHeartCallButtonsView::kWidth, TrueHeartCallButtonsView::kHeight),
            gold() ? 1 : 0);
        m_trueHeartButtonsView->setBackgroundColor(Color::clear());
        m_trueHeartButtonsView->setDelegate(this);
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

void TrueHeartCallStage::onTrueHeartReply()
{
    stopGoldAnimation();
    trueHeartEstablishedActions();
    setStatus("匹配成功，请稍候接听");
    nameLabelForMatch();
    std::weak_ptr<TrueHeartCallStage> weak = weak_from_this();
    m_acceptTimer = platform::RunLoop::main().runAfter(1s, [weak] {
        auto self = weak.lock();
        if (self && self->m_screen.p2pSession())
            self->m_screen.p2pSession()->AcceptCall();
    });
}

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
    m_trueHeartEstablished = true;
}

void TrueHeartCallStage::onVideoAccept()
{
    if (!m_trueHeartButtonsView)
        return;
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
    m_requests.cancelAll();
    checkTrueHeartEndReason();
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
    m_screen.setEndButtonOverride([weak] {
        if (auto self = weak.lock())
            self->trueHeartVOIPEndButtonAction();
    });
    m_screen.placeTrueHeartVoipCall(number);
}

void TrueHeartCallStage::trueHeartVOIP_MainCallEstablished()
{
    if (m_goldOrNormal == 2)
        m_buddyEvaluateView->setHidden(false);
    m_screen.statusImage()->setHidden(true);
    // The relayed call offers Adventure too (its commands are not taken).
    if (auto* adventure = dynamic_cast<AdventureCallStage*>(m_screen.adventure()))
        adventure->showTrueHeartAdventureButton();
}

void TrueHeartCallStage::trueHeartVOIPEndButtonAction()
{
    auto keep = shared_from_this();
    quitOnce(m_screen.seconds());
    if (auto* voip = m_screen.voipSession())
        voip->Hungup();
    m_screen.blacklistButton()->setHidden(false);
    m_screen.setEndButtonOverride({});
}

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

void TrueHeartCallStage::trueHeartVOIP_OtherCall(const std::string&)
{
    trueHeartEstablishedActions();
    if (m_heartBeartAnimation)
        m_heartBeartAnimation->setHidden(true);
    hideCurrentTureheartMuteMode();
    setStatus("匹配成功，系统正在呼叫您的手机，请注意接听。");
    startLock(false);
}

void TrueHeartCallStage::trueHeartCallBackAction(const std::string&)
{
    trueHeartEstablishedActions();
    if (m_heartBeartAnimation)
        m_heartBeartAnimation->setHidden(true);
    hideCurrentTureheartMuteMode();
    setStatus("匹配成功，系统正在呼叫您的手机，请注意接听。");
    startLock(true);
}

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
    end->setEnabled(false);
    platform::ScopedTimer& timer = callback ? m_trueHeartCallBackTimer : m_trueHeartVOIPTimer;
    if (!timer.isValid())
        timer = platform::RunLoop::main().scheduleTimer(1s, true, [this, callback] { lockTick(callback); });
}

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
    if (!callback) {
        m_trueHeartTimer.invalidate();
        if (m_heartBeartAnimation)
            m_heartBeartAnimation->Stop();
        stopWaitingSounds();
    }
}

void TrueHeartCallStage::fireTrueHeartCallBackTimer()
{
    if (m_screen.callMode() == calls::CallModeTrueHeartCallback && m_trueHeartCallBackTimer.isValid())
        lockTick(true);
    else if (m_screen.callMode() == calls::CallModeTrueHeartVoip && m_trueHeartVOIPTimer.isValid())
        lockTick(false);
}

void TrueHeartCallStage::voipAndCallBackReceiveHungUpNotifi(const std::string& text)
{
    if (!isTrueHeartHangUpMessage(text) || m_receiveTrueHearVoipCallBackHungUpNotif)
        return;
    m_receiveTrueHearVoipCallBackHungUpNotif = true;
    m_screen.statusImage()->setHidden(true);
    setStatus("通话结束");
    m_trueHeartTimer.invalidate();
    if (m_heartBeartAnimation)
        m_heartBeartAnimation->Stop();
    stopWaitingSounds();
}

// ---- offers and costs

void TrueHeartCallStage::showAddFriendAlertViewTip()
{
    auto& env = trueHeartEnvironment();
    const std::string number = m_screen.callNumber();
    if (env.isFriend && env.isFriend(number)) {
        if (calls::callHooks().showMessage)
            calls::callHooks().showMessage("对方已是您的好友，无需重复添加");
        return;
    }
    auto costs = trueHeartOfferCosts();
    int price = costs && costs->count("mfriendZorbit") ? wholeNumber(costs->at("mfriendZorbit")) : 0;
    if (costs && price != 0) {
        showAlert("你俩相当有缘!加TA为好友,可尽情畅聊,免费语音、视频哦.", kAddFriendKey, { "加好友" },
            "需" + std::to_string(price) + "Zorbit(对方通过后扣除)");
        return;
    }
    m_screen.onAddFriend();
}

void TrueHeartCallStage::showStartVideoAlertViewTip()
{
    auto costs = trueHeartOfferCosts();
    int price = costs && costs->count("vedioZorbit") ? wholeNumber(costs->at("vedioZorbit")) : 0;
    if (costs && price != 0) {
        showAlert("发起视频聊天.让距离更近!", kStartVideoKey, { "确定发起" }, "需" + std::to_string(price) + "Zorbit(对方接受后扣除)");
        return;
    }
    m_screen.onVideoButtonClick(*m_screen.view());
}

void TrueHeartCallStage::showNoMoneyAlertViewTip(const std::string& key)
{
    showAlert("你的帐户Zorbit不足,请立即充值!", key, { "充值Zorbit" });
}

void TrueHeartCallStage::trueHeartRequestCurrentCost(const std::string& requestType)
{
    startRequest(TrueHeartRequestKey::Cost, fetchTrueHeartInitXml(), { { "requestType", requestType } });
}

void TrueHeartCallStage::processTrueHeartCostResponseString(const std::string& body, const std::string& requestType)
{
    auto balanceText = readTrueHeartBalanceReply(body);
    if (!balanceText)
        return;
    auto before = trueHeartOfferCosts();
    auto& defaults = UserDefaults::standard();
    PlistValue::Dictionary stored = defaults.dictionary(TrueHeartDefaultsKeys::AddFriendAndVideoCost).value_or(PlistValue::Dictionary {});
    stored["userZorbit"] = PlistValue(*balanceText);
    defaults.set(TrueHeartDefaultsKeys::AddFriendAndVideoCost, PlistValue(std::move(stored)));
    defaults.synchronize();
    const int balance = wholeNumber(*balanceText);
    auto price = [&](const char* key) { return before && before->count(key) ? wholeNumber(before->at(key)) : 0; };
    if (requestType == "addFriendZorbet") {
        if (balance >= price("mfriendZorbit"))
            m_screen.onAddFriend();
        else
            showNoMoneyAlertViewTip(kNoMoneyFriendKey);
    } else if (requestType == "startVideotZorbet") {
        if (balance < price("vedioZorbit"))
            showNoMoneyAlertViewTip(kNoMoneyVideoKey);
        else
            m_screen.onVideoButtonClick(*m_screen.view());
    }
}

void TrueHeartCallStage::checkP2PCallViewSeconds(int seconds)
{
    auto& env = trueHeartEnvironment();
    const bool isFriend = env.isFriend && env.isFriend(m_screen.callNumber());
    if (addFriendOfferAtEnd(seconds, trueHeartOfferCosts(), isFriend))
        showAddFriendAlertViewTip();
}

void TrueHeartCallStage::zorBetNotEnoghShowPerchaseMainView()
{
    if (trueHeartEnvironment().showPurchaseList)
        trueHeartEnvironment().showPurchaseList();
}

void TrueHeartCallStage::inPurchaseZorbetToCheckCurrentAlertView()
{
    auto& defaults = UserDefaults::standard();
    const std::string key = defaults.string(TrueHeartDefaultsKeys::NoMoneyTip);
    if (key == kNoMoneyFriendKey) {
        removeTrueHeartAlertViewTipAccessiValue();
        showAddFriendAlertViewTip();
    } else if (key == kNoMoneyVideoKey && !m_screen.getTrueHeartQuit()) {
        removeTrueHeartAlertViewTipAccessiValue();
        showStartVideoAlertViewTip();
    }
}

void TrueHeartCallStage::removeTrueHeartAlertViewTipAccessiValue()
{
    auto& defaults = UserDefaults::standard();
    defaults.remove(TrueHeartDefaultsKeys::NoMoneyTip);
    defaults.synchronize();
}

void TrueHeartCallStage::threadToCostVideoZorbit(const std::string& partner)
{
    // The test and the count are one step: two acceptances charge once.
    if (!m_trueHeartButtonsView || !m_trueHeartButtonsView->takeVideoFee())
        return;
    platform::DispatchQueue::global().async([partner] { payTrueHeartCurrency(partner); });
}

void TrueHeartCallStage::showEvaluateAction()
{
    if (m_screen.seconds() < 10)
        return;
    auto sheet = make<ActionSheet>("请选择你和对方聊天的感受", nullptr, "", "", std::vector<std::string> { "一般般", "开心", "超开心" });
    sheet->setTag(kRatingSheetTag);
    std::weak_ptr<TrueHeartCallStage> weak = weak_from_this();
    sheet->onClick = [weak](int index) {
        if (auto self = weak.lock())
            self->ratePartner(index);
    };
    sheet->showInView(m_screen.view());
    m_ratingSheet = sheet;
}

void TrueHeartCallStage::ratePartner(int buttonIndex)
{
    RequestFields fields { { "buddy", m_screen.callNumber() }, { "score", std::to_string(trueHeartRatingScore(buttonIndex)) },
        { "action", "set" } };
    std::string url = gold() ? buildGoldAppraiseUrl(fields) : buildTrueHeartAppraiseUrl(fields);
    if (!url.empty())
        platform::DispatchQueue::global().async([url] { httpGetSync(url); });
}

void TrueHeartCallStage::showCurrentTureheartMuteMode()
{
    hideCurrentTureheartMuteMode();
    const double w = m_screen.view()->bounds().width();
    auto tip = make<TureHeatTipView>(Rect(w - 60, 60, 60, 40));
    tip->setTag(kTrueHeartMuteModeTipTag);
    tip->setDelegate(this);
    tip->setTipType(1);
    tip->setTrueHeartMuteMode();
    tip->setBackgroundColor(Color::clear());
    m_screen.view()->addSubview(tip);
}

void TrueHeartCallStage::hideCurrentTureheartMuteMode() { hideTureHeatTipView(kTrueHeartMuteModeTipTag); }

void TrueHeartCallStage::hideTureHeatTipView(int tag)
{
    if (View* tip = m_screen.view()->viewWithTag(tag); tip && tip->superview())
        tip->removeFromSuperview();
}

// ---- tips and buttons

void TrueHeartCallStage::clickTureHeatTipView(TureHeatTipView& tip)
{
    auto keep = shared_from_this();
    if (tip.tag() == kTrueHeartQueueJumpTipTag) {
        platform::NotificationCenter::defaultCenter().post(kRefreshUserSlectedStatus);
    } else if (tip.tag() == kTrueHeartNationwideTipTag) {
        auto& defaults = UserDefaults::standard();
        defaults.set(TrueHeartDefaultsKeys::SelectLoc, PlistValue(std::string("1")));
        defaults.synchronize();
        platform::NotificationCenter::defaultCenter().post(kRefreshUserSlectedStatus);
    }
    m_tureHeartTipMode = tip.getTipType();
    m_screen.returnAction();
}

void TrueHeartCallStage::tureHeatHandsFreeTipClick(TureHeatTipView&, bool musicPlaying)
{
    m_voiceVolume = musicPlaying && m_voicePlaying ? 0.8f : 0.0f;
    calls::SoundPlay::sharedInstance().setLoop_playerVolume(musicPlaying ? 0.4f : 0.0f);
}

void TrueHeartCallStage::tureHeatHandsMicTipClick(TureHeatTipView&) { m_screen.onMuteButtonClick(*m_screen.view()); }

void TrueHeartCallStage::trueHeartCallButtonAddFriend(TrueHeartCallButtonsView&) { showAddFriendAlertViewTip(); }

void TrueHeartCallStage::trueHeartCallButtonGift(TrueHeartCallButtonsView&) { m_screen.onGiftButtonClick(*m_screen.view()); }

void TrueHeartCallStage::trueHeartCallButtonVideoShowTip(TrueHeartCallButtonsView&) { showStartVideoAlertViewTip(); }

void TrueHeartCallStage::trueHeartCallButtonVideo(TrueHeartCallButtonsView&) { m_screen.onVideoButtonClick(*m_screen.view()); }

void TrueHeartCallStage::trueHeartCallButtonHandsFree(TrueHeartCallButtonsView&) { m_screen.onSpeakerButtonClick(*m_screen.view()); }

void TrueHeartCallStage::trueHeartCallButtonMute(TrueHeartCallButtonsView&) { m_screen.onMuteButtonClick(*m_screen.view()); }

void TrueHeartCallStage::trueHeartCallButtonLahei(TrueHeartCallButtonsView&) { m_screen.hiddenAction(); }

}
