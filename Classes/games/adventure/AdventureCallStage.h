// The Adventure game on the call screen: the four buttons (invite, waiting,
// accept, go-to) over one spot with their states, the invitation and
// acceptance requests ("sincerev3/adventure.php") and their replies, the
// peer's IM commands ("Andenture:...:invite|accept|question:..."; only
// from the call's peer), the waiting and accepting windows (10 and 30 one-
// second ticks), the question page `AdventureView`, the address set and the
// wheel and hand pictures, the header's move when a free call connects and
// the enlarged head picture of ordinary calls. The call screen makes one
// with its view and keeps it as long as it lives. Main thread only.
#pragma once

#include "Classes/calls/control/AutoCallViewController.h"
#include "Classes/calls/control/CallGameHooks.h"
#include "Classes/games/KeyedRequests.h"
#include "Classes/games/adventure/AdventureTypes.h"
#include "Classes/games/adventure/AdventureView.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/ScopedTimer.h"
#include "platform/foundation/UserHandle.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"

#include <map>
#include <memory>
#include <optional>
#include <string>

namespace murrex {

namespace AdventureRequestKey {
inline constexpr const char* Invite = "TrueHeartInviteAdventureRequest";
inline constexpr const char* Accept = "TrueHeartAcceptAdventureRequest";
inline constexpr const char* WheelImage = "StartAdventureRequest_wheelImage";
inline constexpr const char* HandImage = "StartAdventureRequest_handImage";
}

// The call screen's game that knows the two sides' networks (the TrueHeart
// stage): the Adventure requests carry them.
class AdventureNetworks {
public:
    virtual ~AdventureNetworks() = default;
    virtual std::string ownNetwork() const = 0;
    virtual std::string peerNetwork() const = 0;
};

class AdventureCallStage final : public calls::CallScreenGame, public std::enable_shared_from_this<AdventureCallStage> {
public:
    explicit AdventureCallStage(calls::AutoCallViewController& screen);
    ~AdventureCallStage() override;
    // The Adventure game of the current call screen.
    static AdventureCallStage* current();

    // ---- buttons and flows
    void inviteAdventureGameAction();
    void acceptAdventureGameAction();
    void goBackToAdventureGame();
    void showTrueHeartAdventureButton();
    void hideAdventureButtons();
    void showTrueHeartAdventureTip(const std::string& text);
    // The replies, for the account that asked.
    void inviteAdventureGameSuccess(const std::string& body, const platform::UserHandle& account);
    void inviteAdventureGameFailed();
    void acceptAdventureGameSuccess(const std::string& body, const platform::UserHandle& account);
    void acceptAdventureGameFailed();
    void startTrueHeartAdventureTimer(const std::string& text);
    void stopTrueHeartAdventureTimer();
    void trueHeartAdventureTimerAction();
    // A command from the IM client, with the account that sent it.
    void trueHeartAdventureAcceptNotif(const std::string& text, const std::string& from);
    static void showAdventurestatusBarTipMessage(const std::string& text);
    void setAdventureInviteAndAcceptButtonWithSelfSex(bool selfMale, int targetSex);
    // 1 in free calls (modes 3, 4), 2 in TrueHeart calls (5, 6, 7), else 0.
    int checkP2PIsTrueHeart() const;
    void setP2PconnectedAdventureButtons();
    static void startOpacityAnimation(platform::ui::View& view);
    std::string adventureRequestStringWithInfo(const std::string& type) const;

    // ---- addresses and pictures
    // The pictures are fetched into the folder of ACCOUNT, the one whose
    // request brought the addresses: nothing once another one signed in.
    void storeAndDownloadAdventureWebUrl(const AdventureUrls& urls, const platform::UserHandle& account);
    // Fetches a picture whose address differs from its last download, or
    // any time when the cached file is missing, for ACCOUNT while it is
    // the one signed in.
    void downloadAdventureWheelImage(const std::string& url, const std::string& downloadType, const platform::UserHandle& account, bool missing = false);
    static platform::ui::Image getAdventureWheelImage();
    static platform::ui::Image getAdventureWheelHanderImage();
    std::string getAdventureWebViewRequestUrl(int role) const;

    // ---- the enlarged head
    void onTouchUsrHead();
    void expandImage(const platform::ui::Image& image, platform::ui::View& view, platform::ui::Rect rect);
    void tapClickd();

    // ---- what the call screen reports
    void onCallConnect() override { setP2PconnectedAdventureButtons(); }
    void onCallCleared() override;
    void onEndAction() override;
    void onDismissed() override;
    void onHeadTapped() override { onTouchUsrHead(); }

    // ---- state (tests and scripts read it)
    AdventureButtonState state() const { return m_state; }
    platform::ui::Button* adventureButton() const { return m_adventureButton.get(); }
    platform::ui::Button* waitingAdventureButton() const { return m_waitingAdventureButton.get(); }
    platform::ui::Button* acceptAdventureButton() const { return m_acceptAdventureButton.get(); }
    platform::ui::Button* gotoAdventureButton() const { return m_gotoAdventureButton.get(); }
    AdventureView* adventureView() const { return m_adventureView.get(); }
    const std::optional<std::string>& advenMatchID() const { return m_advenMatchIDStr; }
    bool timerRunning() const { return m_trueHeartAdventureTimer.isValid(); }
    static int countdown();
    const std::string& lastTip() const { return m_lastTip; }
    platform::ui::View* maskView() const { return m_maskView.get(); }
    platform::ui::ImageView* expandView() const { return m_expandView.get(); }
    std::vector<std::string> pendingRequests() const;

private:
    void apply(AdventureEvent event);
    void startRequest(const std::string& key, const std::string& url, const platform::UserHandle& account, const std::string& localFile = {},
        const std::string& downloaded = {});
    void cancelRequest(const std::string& key);
    void requestFinished(const std::string& key, const std::string& body, const std::string& localFile, const std::string& downloaded,
        const platform::UserHandle& account);
    void requestFailed(const std::string& key);
    void speakerOnForFreeCall();
    std::string ownNetwork() const;
    std::string peerNetwork() const;
    bool acceptsCommands() const;

    calls::AutoCallViewController& m_screen;
    AdventureButtonState m_state { AdventureButtonState::Hidden };
    platform::ui::Ref<platform::ui::Button> m_adventureButton, m_waitingAdventureButton, m_acceptAdventureButton, m_gotoAdventureButton;
    platform::ui::Ref<AdventureView> m_adventureView;
    std::optional<std::string> m_advenMatchIDStr;
    std::string m_pendingRole;
    std::string m_timerText;
    std::string m_lastTip;
    platform::ScopedTimer m_trueHeartAdventureTimer;
    KeyedRequests m_requests;
    platform::ui::Ref<platform::ui::View> m_maskView;
    platform::ui::Ref<platform::ui::ImageView> m_expandView;
    platform::ui::Rect m_originalRect;
    platform::ObserverScope m_observers;
    std::shared_ptr<int> m_alive { std::make_shared<int>(0) };
};

}
