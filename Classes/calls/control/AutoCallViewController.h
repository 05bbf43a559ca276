// The one call screen. Every call runs in it: the automatic route, callback,
// direct calls through the relay, incoming and outgoing free voice or video
// calls (and the TrueHeart variants the call games start). Its class-level
// entries start calls; at most one screen exists (the current call screen)
// and every entry refuses while it does. The screen owns the session object
// of its mode, is its delegate, shows its progress, the call clock and the
// signal, offers the in-call controls, and writes the call record when it
// goes ("nfRefreshCallRec"). Main thread only.
#pragma once

#include "Classes/calls/control/CallButtonsView.h"
#include "Classes/calls/control/CallGameHooks.h"
#include "Classes/calls/control/CallScreenRules.h"
#include "Classes/calls/control/CallbackControl.h"
#include "Classes/calls/control/P2PCallView.h"
#include "Classes/calls/control/VideoView.h"
#include "Classes/calls/control/VoipView.h"
#include "Classes/common/CallRec.h"
#include "Classes/common/FriendInfo.h"
#include "Classes/common/NatRequest.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/ScopedTimer.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ViewController.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>

namespace murrex {
class IMProtocol;
class DB;
class ScreenRouter;
class PhoneKeyboardView;
}

namespace murrex::calls {

// Where the call screen's services come from. Start-up fills it from the
// run's objects; tests hand their own.
struct CallScreenEnvironment {
    IMProtocol* im { nullptr };
    DB* store { nullptr };
    ScreenRouter* router { nullptr };
    // The controller that presents the call screen (the root).
    std::function<platform::ui::ViewController*()> presenter;
    // The probe of the automatic route: true when the data network is good.
    // Runs on the screen's probe thread; a screen that goes requests stop
    // and waits for it, so it returns soon after. Unset:
    // IMProtocol::CallPing with one retry.
    std::function<bool(std::stop_token stop)> probe;
    // The roster's record of a number (user name or phone number).
    std::function<std::optional<FriendInfo>(const std::string& number)> findFriend;
    // The address-book name of a number ("" when none).
    std::function<std::string(const std::string& number)> contactName;
    // Whether Wi-Fi is active (the dismissal's network flag).
    std::function<bool()> wifiActive;
    // The phone's dialer for "tel://" addresses.
    std::function<void(const std::string& address)> openAddress;
    // After the call: the recharge ways, the chat or SMS with a number.
    std::function<void()> openRecharge;
    std::function<void(const std::string& number)> openConversation;
    // The dial pad's balance query after a direct call.
    std::function<void()> refreshBalance;
};

CallScreenEnvironment& callScreenEnvironment();

// The automatic route's probe of the data network: the IM client's call
// ping, once more after half a second when no server answered at all.
// True when no IM client exists.
bool pingCallServers(IMProtocol* im, std::stop_token stop);

class AutoCallViewController final : public platform::ui::ViewController,
                                     public P2PCallDelegate,
                                     public VoipCallDelegate,
                                     public CallbackDelegate,
                                     public CallButtonsDelegate,
                                     public VideoHost {
public:
    AutoCallViewController();
    ~AutoCallViewController() override;

    // ---- class-level entries
    static AutoCallViewController* sharedInstance();
    static bool StartAutoCall(const std::string& number);
    static bool StartDirectCall(const std::string& number);
    // A direct call the user asks for about a call that has just ended (the
    // store-review account's offer, a call sheet): while that call's screen
    // is still closing it goes at once and the direct call starts when it
    // has gone; while a call is under way nothing starts.
    static bool StartDirectCallAfterEndedCall(const std::string& number);
    static bool StartCallBack(const std::string& number, bool redial);
    static bool StartP2PCallOut(const FriendInfo& peer);
    static bool StartVideoCallOut(const FriendInfo& peer);
    static bool StartP2PCallIn(const NatRequest& request);
    static void StartSystemDial(const std::string& number);
    static void userOfflineToDirectCall(const std::string& number);
    static void userOfflineToCallBack(const std::string& number);
    static void userOfflineToCancelCall(const std::string& number);
    static bool IsSameP2PRequest(const std::string& channel);
    static double getAverageSignal();
    static int64_t getCloseTick();
    static bool getNetFlag();
    static void setCallBackOK(const std::string& text);
    static const std::string& callBackOK();
    // The run's end, while the IM client, the store and the root still
    // stand: the current screen's call ends (the relay's worker and the
    // probe joined, the free call's timers ended, its record written) and
    // the entries let go of the screen, so that nothing of the call outlives
    // what it uses. Safe when no screen is current.
    static void endRun();

    // ---- call games (a TrueHeart match runs on the current screen)
    // The current screen, or a new one made current (not yet shown).
    static AutoCallViewController& gameScreen();
    // The game this screen runs (none outside a game); the screen owns it.
    void setGame(std::shared_ptr<CallScreenGame> game) { m_game = std::move(game); }
    CallScreenGame* game() const { return m_game.get(); }
    // The Adventure game of this screen (made with its view; none when no
    // game installed it).
    CallScreenGame* adventure() const { return m_adventure.get(); }
    bool speakerOn() const { return m_speakerOn; }
    bool IsTrueHeart() const { return m_callMode == CallModeTrueHeart; }
    void setCallMode(int mode) { m_callMode = mode; }
    void setCallNumber(const std::string& number) { m_callNumber = number; }
    bool getTrueHeartQuit() const { return m_trueHeartQuit; }
    void setTrueHeartQuit(bool quit) { m_trueHeartQuit = quit; }
    // An outgoing TrueHeart call to a matched peer; false when a call runs.
    bool startTrueHeartCall(const std::string& number, const std::string& uid);
    // Takes an incoming TrueHeart call request: the session rings and its
    // media path starts; false when a call runs.
    bool takeTrueHeartRequest(const NatRequest& request);
    // The relayed TrueHeart call (mode 6) this side places.
    void placeTrueHeartVoipCall(const std::string& number);
    // The end button runs this instead of endAction while it is set.
    void setEndButtonOverride(std::function<void()> action) { m_endOverride = std::move(action); }
    void enableEndButton();
    void forbidEndButton();
    void setCallButtonsViewHide(bool hide);
    void CloseP2PView();
    void CloseVoipView();
    // Ends every session and worker of the screen (the probe, the free
    // call, the relay's call, the callback) and writes the call's record;
    // the screen itself may stay shown.
    void endSessions();
    void dismissHint();
    // The header picture's tap: the peer's head shown big over the screen.
    void onHeaderImageTouched();
    static constexpr int kBigHeadViewTag = 909090;
    platform::ui::View* headView() const { return m_headView.get(); }
    platform::ui::View* footView() const { return m_footView.get(); }
    platform::ui::Button* contactImage() const { return m_contactImage.get(); }
    platform::ui::ImageView* touchHeadImageView() const { return m_touchHeadImageView.get(); }
    platform::ui::ImageView* statusImage() const { return m_singleStatusImageView.get(); }

    // ---- screen
    void loadView() override;
    void viewDidLoad() override;
    void StartCallingUI();
    void UpdateModeUI();
    void DimissCallingUI();

    int callMode() const { return m_callMode; }
    const std::string& callNumber() const { return m_callNumber; }
    const std::string& callStatus() const { return m_callStatus; }
    bool videoRequest() const { return m_videoRequest; }
    int seconds() const { return m_seconds; }
    const CallRec& callRecord() const { return m_callRec; }
    bool presented() const { return m_modalShowed; }
    bool closeTimerRunning() const { return m_closeTimer.isValid(); }
    P2PCallView* p2pSession() const { return m_callView.get(); }
    VoipView* voipSession() const { return m_voipView.get(); }
    CallbackControl* callbackSession() const { return m_callbackControl.get(); }
    VideoView* videoScreen() const { return m_videoView.get(); }
    CallButtonsView* callButtonsView() const { return m_callButtonsView.get(); }
    CallButtonsSelectView* callButtonsSelectView() const { return m_callButtonsSelectView.get(); }
    const CallSignalMeter& signalMeter() const { return m_signal; }
    int shownSignalLevel() const { return m_shownSignal; }
    platform::ui::Label* nameLabel() const { return m_contactNameLabel.get(); }
    platform::ui::Label* modeLabel() const { return m_callModeLabel.get(); }
    platform::ui::Button* statusButton() const { return m_callStatusBtn.get(); }
    platform::ui::Button* endButton() const { return m_endButton.get(); }
    platform::ui::Button* answerButton() const { return m_answerButton.get(); }
    platform::ui::Button* refuseButton() const { return m_refuseButton.get(); }
    platform::ui::Button* returnButton() const { return m_returnButtonBeforeOK.get(); }
    platform::ui::Button* endCallbackButton() const { return m_endButtonOfCallBack.get(); }
    platform::ui::Button* blacklistButton() const { return m_userHidden.get(); }
    PhoneKeyboardView* phoneKey() const { return m_phoneKey.get(); }
    const std::string& typedKeys() const { return m_numList; }

    // ---- user actions
    void endAction() override;
    void returnAction();
    void endCallBackAction();
    void refuseAction();
    void anwserAction();
    void showOrHideButtons(int set);
    // The screen's own mute, hands-free and keypad controls: the row over
    // the grid, switching what the grid's cells switch.
    void muteAction(platform::ui::Button& sender);
    void handsfreeAction(platform::ui::Button& sender);
    void keyboardAction(platform::ui::Button& sender);
    bool keypadOpen() const { return m_keypadOpen; }
    platform::ui::Button* muteButton() const { return m_muteButton.get(); }
    platform::ui::Button* handsfreeButton() const { return m_handsfreeButton.get(); }
    platform::ui::Button* keyboardButton() const { return m_keyboardButton.get(); }
    platform::ui::Label* muteLabel() const { return m_lblMute.get(); }
    platform::ui::Label* handsfreeLabel() const { return m_lblHandsfree.get(); }
    platform::ui::Label* keyboardLabel() const { return m_lblKeyboard.get(); }
    void onJuBao();
    void hiddenAction();
    void onAddFriend();

    // ---- session events
    void onP2PNatFind(P2PCallView&, bool found) override;
    void onP2PCallConnect(P2PCallView&) override;
    void onTrueHeartReply(P2PCallView&) override;
    void onP2PNatAnswer(P2PCallView&) override;
    void onP2PVideoRequest(P2PCallView&) override;
    void onP2PVideoAccept(P2PCallView&) override;
    void onP2PVideoStop(P2PCallView&) override;
    void onP2PCallRefused(P2PCallView&) override;
    void onP2PCallCleared(P2PCallView&) override;
    void onGotoVoip(P2PCallView&) override;
    void hasWaitCloseP2PView(P2PCallView&) override;
    void onVoipCallCleared(VoipView&) override;
    void onCallbackAck(CallbackControl&, CallbackAckResult result) override;
    void callFailedTips(const std::string& message, const std::string& key);
    void callButtonsSelectViewFireCloseTimer();

    // ---- grid
    void onVideoButtonClick(platform::ui::View&) override;
    void onKeyboardButtonClick(platform::ui::View&) override;
    void onSpeakerButtonClick(platform::ui::View&) override;
    void onMuteButtonClick(platform::ui::View&) override;
    void onGiftButtonClick(platform::ui::View&) override;
    void onAddFriendButtonClick(platform::ui::View&) override;
    void onTrueHeartButtonClick(platform::ui::View&) override;

    // ---- gifts received during the call: over the video screen while it
    // shows, else over this screen
    void onRecvGiftNotify(const Gift& gift);
    void showGiftAniamtionWithGift(const Gift& gift);

    // ---- video
    bool showVideoView(bool show);
    void onVideoClose() override;
    void onVideoHungup() override;
    void onVideoViewDismissed() override;
    bool isCurrentCall() const override { return sharedInstance() == this; }

    // ---- signal and status (the notification handlers)
    void receiveStatus(const std::string& text);
    void onCallingSignal(const std::string& text);

private:
    using Ref = std::shared_ptr<AutoCallViewController>;
    static Ref newScreen();
    static void startPresented(const std::function<void(AutoCallViewController&)>& begin);
    static void startDirectCallAskedWhileClosing();
    static bool startFreeCallOut(const FriendInfo& peer, bool video);

    void internalAutoCall(const std::string& number);
    void internalDirectCall(const std::string& number);
    void internalCallback(const std::string& number);
    void internalP2PCallOut(const FriendInfo& peer);
    void internalP2PCallIn(const NatRequest& request);
    bool makeP2PSession();
    void onCallPing(bool good);
    void initCallRec();
    void writeCallRecord();
    void hangUpCallbackAndDismiss();
    void onTimerClose();
    void startCloseTimer(std::chrono::milliseconds delay);
    void dismissModal();
    void onSecondsTimer();
    void onCallBackTimer();
    void ModifySignal();
    void setSignalShow(int level);
    void onSpeakerInit();
    void setMultiClickFlag();
    void setHeaderImage();
    std::optional<FriendInfo> headerFriend() const;
    void setNameText();
    void enableVideoButton(bool enable);
    void startVideoFlashTimer();
    void stopVideoFlashTimer();
    void initButtons();
    // The microphone, the loudspeaker (the half-second rule) and the keypad,
    // whether the row or the grid was tapped; each ends showing the state.
    void switchMicrophone();
    void switchSpeaker();
    void setKeypadOpen(bool open);
    // The row and the grid's cells as the microphone, the loudspeaker and
    // the keypad are.
    void showControls();
    // The row's controls in the columns the call mode leaves them.
    void layoutControlsRow();
    void lightLabel(platform::ui::Label& label, double alpha);
    void lightControlLabels();
    void onUIProcess();
    std::optional<FriendInfo> findFriend(const std::string& number) const;
    PeerFlags peerFlags() const;

    // Call.
    int m_callMode { CallModeAuto };
    std::string m_callNumber;
    std::string m_callStatus;
    NatRequest m_natRequest {};
    CallRec m_callRec {};
    bool m_writeRecord { false };
    bool m_videoRequest { false };
    std::unique_ptr<P2PCallView> m_callView;
    std::unique_ptr<VoipView> m_voipView;
    std::shared_ptr<CallbackControl> m_callbackControl;
    platform::ui::Ref<VideoView> m_videoView;
    // The automatic route's probe; the screen stops and joins it when it goes.
    std::jthread m_threadPing;
    bool m_probing { false };
    bool m_stopCallFalg { false };
    int m_seconds { 0 };
    int m_callBackSeconds { 0 };
    platform::ScopedTimer m_secondsTimer;
    platform::ScopedTimer m_callBackTimer;
    platform::ScopedTimer m_closeTimer;
    platform::ScopedTimer m_closedAutoViewTimer;
    platform::ScopedTimer m_videoFlashTimer;
    platform::ScopedTimer m_delayedTimer; // the delayed speaker set-up and accept
    platform::ScopedTimer m_dismissTimer;
    // A success to tell once the screen has gone (a blacklisting ends the
    // call, whose screen shows its end first).
    std::string m_noticeAfterClose;
    int m_videoFlashFlag { 0 };
    bool m_modalShowed { false };
    bool m_bDismissAfterVideoDissmissed { false };
    bool m_speakerOn { false };
    bool m_keypadOpen { false };
    std::chrono::steady_clock::time_point m_preHandfreeDate {};
    bool m_multiClick[5] {};
    std::string m_numList;
    bool m_trueHeartQuit { true };
    std::shared_ptr<CallScreenGame> m_game;
    std::shared_ptr<CallScreenGame> m_adventure;
    std::function<void()> m_endOverride;
    // Signal.
    CallSignalMeter m_signal;
    int m_shownSignal { 5 };
    // Views.
    platform::ui::Ref<platform::ui::View> m_headView, m_footView, m_badStatusView;
    platform::ui::Ref<platform::ui::ImageView> m_touchHeadImageView;
    platform::ui::Ref<platform::ui::ImageView> m_singleStatusImageView;
    platform::ui::Ref<platform::ui::Label> m_contactNameLabel, m_callModeLabel;
    platform::ui::Ref<platform::ui::Button> m_contactImage, m_callStatusBtn;
    platform::ui::Ref<platform::ui::ImageView> m_zorBitImageView;
    platform::ui::Ref<platform::ui::Button> m_endButton, m_refuseButton, m_answerButton, m_returnButtonBeforeOK,
        m_endButtonOfCallBack, m_userHidden;
    platform::ui::Ref<platform::ui::Button> m_muteButton, m_handsfreeButton, m_keyboardButton;
    platform::ui::Ref<platform::ui::Label> m_lblMute, m_lblHandsfree, m_lblKeyboard;
    platform::ui::Ref<PhoneKeyboardView> m_phoneKey;
    platform::ui::Ref<CallButtonsView> m_callButtonsView;
    platform::ui::Ref<CallButtonsSelectView> m_callButtonsSelectView;
    platform::ObserverScope m_observers;
    std::shared_ptr<int> m_alive { std::make_shared<int>(0) };
};

}
