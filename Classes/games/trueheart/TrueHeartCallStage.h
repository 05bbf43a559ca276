// The TrueHeart side of the call screen: a match from its start to the end
// of its call runs on the one call screen (AutoCallViewController), which
// owns this object while the game runs and reports its events to it.
//
// It sends the start request and reads its reply, runs the wait (the 1 s
// countdown with its sounds, heartbeat and time-out offers), takes the
// service's match ("trueHeartMaster") or the partner's incoming TrueHeart
// call and picks the carrier (peer-to-peer, relayed, callback) by the two
// networks, shows the level badges, the six-button panel, the tips, the
// add-friend and video offers with their costs, the rating, and after the
// screen closed the page an alert asked for.
//
// The call screen's requests run one per purpose: a finished request
// clears only its own slot, so a level request or a balance refresh is
// never dropped by another request ending. Main thread only, except the
// video fee, the rating and the quit request, which run on threads of
// their own.
#pragma once

#include "Classes/calls/control/AutoCallViewController.h"
#include "Classes/calls/control/CallGameHooks.h"
#include "Classes/games/KeyedRequests.h"
#include "Classes/games/adventure/AdventureCallStage.h"
#include "Classes/games/gold/GoldTrueHeartAnimation.h"
#include "Classes/games/trueheart/HeartBeatAnimation.h"
#include "Classes/games/trueheart/TrueHeartCallButtonsView.h"
#include "Classes/games/trueheart/TrueHeartEnvironment.h"
#include "Classes/games/trueheart/TrueHeartEvaluateView.h"
#include "Classes/games/trueheart/TrueHeartTypes.h"
#include "Classes/games/trueheart/TureHeatTipView.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/ScopedTimer.h"
#include "platform/foundation/UserHandle.h"
#include "platform/ui/ActionSheet.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace murrex {

class TrueHeartCallStage final : public calls::CallScreenGame,
                                 public AdventureNetworks,
                                 public TureHeatTipViewDelegate,
                                 public TrueHeartCallButtonsViewDelegate,
                                 public std::enable_shared_from_this<TrueHeartCallStage> {
public:
    // Starts a game on the current call screen (a new one when none runs)
    // and shows it; false when a call that is not a game runs.
    static bool StartTrueHeart(const TrueHeartPlayerInfo& info);
    // The stage of the current call screen, when it runs a game.
    static TrueHeartCallStage* current();
    // An incoming TrueHeart call request for the current call screen.
    static void RecvTrueHeart(const NatRequest& request);

    explicit TrueHeartCallStage(calls::AutoCallViewController& screen);
    ~TrueHeartCallStage() override;

    // ---- start and the wait
    void internalTrueHeartWithPlayerInfo(const TrueHeartPlayerInfo& info);
    static std::string trueHeartRequestStringWithInfo(const TrueHeartPlayerInfo& info);
    void processTrueHeartResponseString(const std::string& body);
    void startTrueHeartTimer();
    void onTrueHeartTimer();
    void alertView(const std::string& key, const std::string& button);
    void checkTrueHeartEndReason();

    // ---- the match
    void onTrueHeartNotify(const std::vector<std::string>& fields);
    void internalRecvTrueHeart(const NatRequest& request);
    void trueHeartEstablishedActions();
    void onTrueHeartEnter(const std::optional<std::string>& text);
    void trueHeartToHandleDengJiAndHaoPin(const std::string& buddy);
    void processDengJiAndHaoPinResponseString(const std::string& body);

    // ---- relayed and callback carriers
    void trueHeartVOIP_MainCall(const std::string& number);
    void trueHeartVOIP_OtherCall(const std::string& number);
    void trueHeartCallBackAction(const std::string& number);
    void trueHeartVOIP_MainCallEstablished();
    void trueHeartVOIP_MainCallCleared();
    void trueHeartVOIPEndButtonAction();
    void fireTrueHeartCallBackTimer();
    void voipAndCallBackReceiveHungUpNotifi(const std::string& text);

    // ---- offers, costs, rating, tips
    void showAddFriendAlertViewTip();
    void showStartVideoAlertViewTip();
    void showNoMoneyAlertViewTip(const std::string& key);
    void trueHeartRequestCurrentCost(const std::string& requestType);
    void processTrueHeartCostResponseString(const std::string& body, const std::string& requestType);
    void checkP2PCallViewSeconds(int seconds);
    void zorBetNotEnoghShowPerchaseMainView();
    void inPurchaseZorbetToCheckCurrentAlertView();
    static void removeTrueHeartAlertViewTipAccessiValue();
    void threadToCostVideoZorbit(const std::string& partner);
    void showEvaluateAction();
    void ratePartner(int buttonIndex);
    void showCurrentTureheartMuteMode();
    void hideCurrentTureheartMuteMode();
    void hideTureHeatTipView(int tag);

    // ---- what the call screen reports
    void updateModeUI() override;
    void onTrueHeartReply() override;
    void onNatAnswer() override;
    void onCallConnect() override;
    void onCallRefused() override;
    void onCallCleared() override;
    void onVideoAccept() override;
    void showVideoButtonTitle(const std::string& title) override;
    void flashVideoButton(bool green) override;
    void onEndAction() override;
    void onAnswerButton() override;
    void onStatus(const std::string& text) override;
    void showAddFriendOffer() override { showAddFriendAlertViewTip(); }
    void showStartVideoOffer() override { showStartVideoAlertViewTip(); }
    void onDismissed() override;

    // ---- tips and buttons
    void clickTureHeatTipView(TureHeatTipView& tip) override;
    void tureHeatHandsFreeTipClick(TureHeatTipView& tip, bool musicPlaying) override;
    void tureHeatHandsMicTipClick(TureHeatTipView& tip) override;
    void trueHeartCallButtonAddFriend(TrueHeartCallButtonsView&) override;
    void trueHeartCallButtonGift(TrueHeartCallButtonsView&) override;
    void trueHeartCallButtonVideoShowTip(TrueHeartCallButtonsView&) override;
    void trueHeartCallButtonVideo(TrueHeartCallButtonsView&) override;
    void trueHeartCallButtonHandsFree(TrueHeartCallButtonsView&) override;
    void trueHeartCallButtonMute(TrueHeartCallButtonsView&) override;
    void trueHeartCallButtonLahei(TrueHeartCallButtonsView&) override;

    // ---- state (tests and scripts read it)
    calls::AutoCallViewController& screen() const { return m_screen; }
    bool gold() const { return m_goldOrNormal == 1; }
    int goldOrNormal() const { return m_goldOrNormal; }
    const TrueHeartPlayerInfo& playerInfo() const { return m_trueHeartPlayerInfo; }
    int waitSeconds() const { return m_trueHeartWaitSeconds; }
    bool waiting() const { return m_trueHeartTimer.isValid(); }
    bool established() const { return m_trueHeartEstablished; }
    int tureHeartTipMode() const { return m_tureHeartTipMode; }
    const std::string& buddyNetStatus() const { return m_buddyNetStatus; }
    // The networks the Adventure requests carry: this side's and the peer's.
    std::string ownNetwork() const override { return m_trueHeartPlayerInfo.netString; }
    std::string peerNetwork() const override { return m_buddyNetStatus; }
    bool musicPlaying() const { return m_trueHeartMusicPlaying != 0; }
    float voiceVolume() const { return m_voiceVolume; }
    const std::string& famaleGoldName() const { return m_famaleGoldName; }
    void setFamaleGoldName(const std::string& name) { m_famaleGoldName = name; }
    HeartBeatAnimation* heartBeat() const { return m_heartBeartAnimation.get(); }
    // The carousel over the peer's head while a gold match is pending.
    GoldTrueHeartAnimation* goldAnimation() const { return m_goldAnimation.get(); }
    TrueHeartEvaluateView* selfEvaluateView() const { return m_selfEvaluateView.get(); }
    TrueHeartEvaluateView* buddyEvaluateView() const { return m_buddyEvaluateView.get(); }
    TrueHeartCallButtonsView* trueHeartButtonsView() const { return m_trueHeartButtonsView.get(); }
    // The rating sheet, while it asks.
    platform::ui::ActionSheet* ratingSheet() const { return m_ratingSheet && m_ratingSheet->isVisible() ? m_ratingSheet.get() : nullptr; }
    bool lockTimerRunning() const { return m_trueHeartVOIPTimer.isValid() || m_trueHeartCallBackTimer.isValid(); }
    // The requests still running, by key.
    std::vector<std::string> pendingRequests() const;

private:
    void startRequest(const std::string& key, const std::string& url, std::map<std::string, std::string> userInfo = {});
    void cancelRequest(const std::string& key);
    void requestFinished(const std::string& key, const std::map<std::string, std::string>& userInfo, const std::string& body);
    void requestFailed(const std::string& key, const std::map<std::string, std::string>& userInfo);
    void setStatus(const std::string& text);
    void showAlert(const std::string& message, const std::string& key, std::vector<std::string> buttons, const std::string& priceLabel = {},
        bool keyed = true);
    void showOwnBadge(const std::string& haoPin, const std::string& dengJi);
    void stopWaitingSounds();
    void quitOnce(int seconds);
    void retryButtons();
    void showTimeoutTip();
    void startLock(bool callback);
    void lockTick(bool callback);
    void stopLock(bool callback);
    void nameLabelForMatch();
    void stopGoldAnimation();
    bool isTall() const;
    bool acceptsMatch() const;
    // A match (the service's or the partner's call) has been taken.
    bool matchTaken() const;

    calls::AutoCallViewController& m_screen;
    int m_goldOrNormal { 2 };
    TrueHeartPlayerInfo m_trueHeartPlayerInfo;
    bool m_receiveTrueHearNotify { false };
    bool m_receiveTrueHearVoipCallBackHungUpNotif { false };
    // The match rang this phone's telephone line through the service (the
    // partner's relayed call, or the callback): only then does the
    // service's hang-up message end the call.
    bool m_rungByService { false };
    // The account that started the game: what its replies keep is that
    // account's.
    platform::UserHandle m_account { platform::UserHandle::current() };
    bool m_trueHeartEstablished { false };
    bool m_requesting { false };
    bool m_voipTalking { false };
    int m_tureHeartTipMode { 0 };
    std::string m_buddyNetStatus;
    int m_trueHeartWaitSeconds { 0 };
    int m_trueHeartMusicPlaying { 0 };
    bool m_voicePlaying { false };
    float m_voiceVolume { 0 };
    std::string m_statusText;
    std::string m_famaleGoldName;
    platform::ScopedTimer m_trueHeartTimer;
    platform::ScopedTimer m_trueHeartVOIPTimer;
    platform::ScopedTimer m_trueHeartCallBackTimer;
    platform::ScopedTimer m_acceptTimer;
    KeyedRequests m_requests;
    platform::ui::Ref<HeartBeatAnimation> m_heartBeartAnimation;
    platform::ui::Ref<GoldTrueHeartAnimation> m_goldAnimation;
    platform::ui::Ref<TrueHeartEvaluateView> m_selfEvaluateView, m_buddyEvaluateView;
    platform::ui::Ref<TrueHeartCallButtonsView> m_trueHeartButtonsView;
    platform::ui::Ref<platform::ui::ActionSheet> m_ratingSheet;
    platform::ObserverScope m_observers;
    std::shared_ptr<int> m_alive { std::make_shared<int>(0) };
};

}
