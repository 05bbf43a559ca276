// The TrueHeart call stage's paid offers (a friend, a video call) with
// their costs, and its tips and buttons.
#include "Classes/games/trueheart/TrueHeartCallStage.h"
#include "Classes/games/trueheart/TrueHeartCallStageParts.h"

#include "Classes/games/adventure/AdventureCallStage.h"

#include "Classes/calls/control/CallButtonsView.h"
#include "Classes/calls/control/CallHooks.h"
#include "Classes/calls/control/P2PCallView.h"
#include "Classes/calls/control/SoundPlay.h"
#include "Classes/im/ImNotificationNames.h"
#include "Classes/webapi/AccountCredentials.h"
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

constexpr int kRatingSheetTag = 187;

}

// ---- offers and costs

void TrueHeartCallStage::showAddFriendAlertViewTip()
{
    // The friend test is an optional hook. When it is not set, the partner counts as a stranger
    // and the offer goes on.
    auto& env = trueHeartEnvironment();
    const std::string number = m_screen.callNumber();
    if (env.isFriend && env.isFriend(number)) {
        if (calls::callHooks().showMessage)
            calls::callHooks().showMessage("对方已是您的好友，无需重复添加");
        return;
    }
    auto costs = trueHeartOfferCosts();
    // A cost list or entry that is absent gives 0, the same as a free offer. A stored "20" leads
    // to the alert with 需20Zorbit, while "0" or no entry goes straight to onAddFriend.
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
    // Works like the friend offer but reads its own price entry. With no price to announce, the
    // video request starts without a question.
    auto costs = trueHeartOfferCosts();
    int price = costs && costs->count("vedioZorbit") ? wholeNumber(costs->at("vedioZorbit")) : 0;
    if (costs && price != 0) {
        showAlert("发起视频聊天.让距离更近!", kStartVideoKey, { "确定发起" }, "需" + std::to_string(price) + "Zorbit(对方接受后扣除)");
        return;
    }
    m_screen.onVideoButtonClick(*m_screen.view());
}

// The key tells which purchase fell short. inPurchaseZorbetToCheckCurrentAlertView compares the
// stored marker with the same two keys to bring the right offer back.
void TrueHeartCallStage::showNoMoneyAlertViewTip(const std::string& key)
{
    showAlert("你的帐户Zorbit不足,请立即充值!", key, { "充值Zorbit" });
}

// The request type travels with the request, because the reply holds a balance and does not say
// which offer was waiting for it.
void TrueHeartCallStage::trueHeartRequestCurrentCost(const std::string& requestType)
{
    startRequest(TrueHeartRequestKey::Cost, fetchTrueHeartInitXml(), { { "requestType", requestType } });
}

// Stores the fresh balance and then goes on with the offer named by requestType. A type other than
// the two below just refreshes the balance.
void TrueHeartCallStage::processTrueHeartCostResponseString(const std::string& body, const std::string& requestType)
{
    auto balanceText = readTrueHeartBalanceReply(body);
    if (!balanceText)
        return;
    auto before = trueHeartOfferCosts();
    // Starts from the stored list so that the prices survive; the balance is the one entry
    // replaced. With nothing stored, a list holding the balance alone is written.
    TrueHeartCostDictionary stored = before.value_or(TrueHeartCostDictionary {});
    stored["userZorbit"] = *balanceText;
    storeTrueHeartOfferCosts(stored, m_account);
    const int balance = wholeNumber(*balanceText);
    // A missing price counts as 0, so any balance from 0 up covers it.
    auto price = [&](const char* key) { return before && before->count(key) ? wholeNumber(before->at(key)) : 0; };
    // The spelling of both type strings has to match what the callers pass. With a price of 50, a
    // balance of 50 goes on to the friend request, and 49 brings the recharge alert.
    if (requestType == "addFriendZorbet") {
        if (balance >= price("mfriendZorbit"))
            m_screen.onAddFriend();
        else
            showNoMoneyAlertViewTip(kNoMoneyFriendKey);
    } else if (requestType == "startVideotZorbet") {
        // Written the other way round from the friend branch but with the same limit: a balance
        // equal to the price is enough.
        if (balance < price("vedioZorbit"))
            showNoMoneyAlertViewTip(kNoMoneyVideoKey);
        else
            m_screen.onVideoButtonClick(*m_screen.view());
    }
}

// Decides at the end of a call whether to offer friendship. The rule itself is in
// addFriendOfferAtEnd, which gets the length, the prices and whether the two are friends already.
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

// Picks up the offer that was broken off for lack of balance. The marker is removed before the
// offer is shown again, so one recorded shortage brings it back once. After the user has quit, a
// video marker is left in place.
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
    // The credentials are read here, before the job is queued, so the payment goes out under the
    // account that was current at acceptance. The job holds copies and no pointer to the stage,
    // which may be gone before it runs.
    platform::DispatchQueue::global().async([partner, credentials = currentCredentials()] {
        CarriedCredentials carried(credentials);
        payTrueHeartCurrency(partner);
    });
}

void TrueHeartCallStage::showEvaluateAction()
{
    // A call of 9 seconds gets no rating sheet, one of 10 does.
    if (m_screen.seconds() < 10)
        return;
    auto sheet = make<ActionSheet>("请选择你和对方聊天的感受", nullptr, "", "", std::vector<std::string> { "一般般", "开心", "超开心" });
    sheet->setTag(kRatingSheetTag);
    // The sheet can be answered after the call screen has closed. A click then finds no stage and
    // does nothing.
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
    // The rating goes to the game that was played. An empty address means there is nothing to
    // send.
    std::string url = gold() ? buildGoldAppraiseUrl(fields) : buildTrueHeartAppraiseUrl(fields);
    // httpGetSync blocks, so it runs off the calling thread. Its result is not used: a rating that
    // fails to arrive is not sent again.
    if (!url.empty())
        platform::DispatchQueue::global().async([url] { httpGetSync(url); });
}

void TrueHeartCallStage::showCurrentTureheartMuteMode()
{
    // Removes an earlier tip first, so repeated calls do not stack tips that share one tag.
    hideCurrentTureheartMuteMode();
    const double w = m_screen.view()->bounds().width();
    // Sits against the right edge: on a view 320 wide it starts at 260.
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
    // Finds the tip by its tag, so a tip that was never shown or is already gone needs no special
    // care from callers.
    if (View* tip = m_screen.view()->viewWithTag(tag); tip && tip->superview())
        tip->removeFromSuperview();
}

// ---- tips and buttons

void TrueHeartCallStage::clickTureHeatTipView(TureHeatTipView& tip)
{
    // Holds the stage until this method ends, in case the notification or returnAction drops the
    // last other reference to it.
    auto keep = shared_from_this();
    if (tip.tag() == kTrueHeartQueueJumpTipTag) {
        platform::NotificationCenter::defaultCenter().post(kRefreshUserSlectedStatus);
    } else if (tip.tag() == kTrueHeartNationwideTipTag) {
        // Stored before the notification is posted, because TrueHeartController reloads its table
        // on it. Its viewDidAppear looks for "0" under this key, so "1" also stops the place
        // search there.
        m_account.setDefault(TrueHeartDefaultsKeys::SelectLoc, PlistValue(std::string("1")));
        platform::NotificationCenter::defaultCenter().post(kRefreshUserSlectedStatus);
    }
    m_tureHeartTipMode = tip.getTipType();
    m_screen.returnAction();
}

void TrueHeartCallStage::tureHeatHandsFreeTipClick(TureHeatTipView&, bool musicPlaying)
{
    // The voice is heard at 0.8 if the music is on and the voice is playing, and is silent
    // otherwise. With music on but no voice playing, the loop gets 0.4 and the voice 0.
    m_voiceVolume = musicPlaying && m_voicePlaying ? 0.8f : 0.0f;
    auto& sounds = calls::SoundPlay::sharedInstance();
    sounds.setLoop_playerVolume(musicPlaying ? 0.4f : 0.0f);
    sounds.setBackgroundVolume("trueheart_voice_01", m_voiceVolume);
}

void TrueHeartCallStage::tureHeatHandsMicTipClick(TureHeatTipView&) { m_screen.onMuteButtonClick(*m_screen.view()); }

void TrueHeartCallStage::trueHeartCallButtonAddFriend(TrueHeartCallButtonsView&) { showAddFriendAlertViewTip(); }

void TrueHeartCallStage::trueHeartCallButtonGift(TrueHeartCallButtonsView&) { m_screen.onGiftButtonClick(*m_screen.view()); }

// Goes through the price question first, whereas trueHeartCallButtonVideo below asks for video
// directly.
void TrueHeartCallStage::trueHeartCallButtonVideoShowTip(TrueHeartCallButtonsView&) { showStartVideoAlertViewTip(); }

void TrueHeartCallStage::trueHeartCallButtonVideo(TrueHeartCallButtonsView&) { m_screen.onVideoButtonClick(*m_screen.view()); }

void TrueHeartCallStage::showVideoButtonTitle(const std::string& title)
{
    // The buttons view is made by updateModeUI, so a title that arrives earlier is dropped, not
    // kept for later.
    if (m_trueHeartButtonsView)
        m_trueHeartButtonsView->setVideoButtonTitle(title);
}

void TrueHeartCallStage::flashVideoButton(bool green)
{
    if (!m_trueHeartButtonsView)
        return;
    if (green)
        m_trueHeartButtonsView->setVideoButtonTitleGreen();
    else
        m_trueHeartButtonsView->setVideoButtonTitleWhite();
}

void TrueHeartCallStage::trueHeartCallButtonHandsFree(TrueHeartCallButtonsView&) { m_screen.onSpeakerButtonClick(*m_screen.view()); }

void TrueHeartCallStage::trueHeartCallButtonMute(TrueHeartCallButtonsView&) { m_screen.onMuteButtonClick(*m_screen.view()); }

void TrueHeartCallStage::trueHeartCallButtonLahei(TrueHeartCallButtonsView&) { m_screen.hiddenAction(); }

}
