// The gold TrueHeart room: the screen from which either side starts a gold
// match. A man (the caller side) sees the tips and the start button; a
// woman (the host side) first gets the instructions, then the tips with
// her role-name field, the way to the apply page when she has no host
// right yet, and a start that needs the right and a role name. Up to four
// queue users show as head tiles; pictures that arrive within 2 s of the
// load flip in one after another.
#pragma once

#include "Classes/games/gold/FamaleHead.h"
#include "Classes/games/gold/GoldInitReply.h"
#include "Classes/games/trueheart/TrueHeartTypes.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/ScopedTimer.h"
#include "platform/foundation/UserHandle.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace murrex {


class GoldTrueHeartController final : public platform::ui::ViewController, public platform::ui::TextFieldDelegate {
public:
    GoldTrueHeartController();
    ~GoldTrueHeartController() override;

    // Outside the room: the request, the picture download, the pages.
    std::function<std::optional<std::string>()> fetchGoldTrueHeartInit;
    std::function<std::optional<std::string>(const std::string& url)> downLoadImagesElement;
    std::function<void()> onGoBack;
    std::function<void()> showGoldApplayview;
    std::function<void()> showRules;
    std::function<bool(const TrueHeartPlayerInfo&)> startTrueHeart;
    std::function<std::string()> netFlag;
    // The active keyboard's primary language.
    std::function<std::string()> keyboardLanguage;

    void loadView() override;
    void viewDidLoad() override;

    void initUI();
    // Reads the reply to ACCOUNT's request: stores the time-out through
    // ACCOUNT's handle, takes the right and queues the tips panel; the heads
    // of the reply (none without them).
    std::vector<GoldInitReply::User> processSeverData(const std::string& text, const platform::UserHandle& account);
    void setTipUI(const std::string& tip1, const std::string& tip2);
    void setDefualtUI(const std::string& right, const std::string& tip1, const std::string& tip2);
    void setUI(const std::vector<GoldInitReply::User>& users);
    void StartMakeAnimation();
    void didMakeAnimation();
    void textFieldDidChangeNotification();
    bool textFieldShouldReturn(platform::ui::TextField& field) override;
    void eligibleApply();
    void startGoldTrueHeart();
    // The information a start sends (none when the start is refused).
    std::optional<TrueHeartPlayerInfo> playerInfoForStart();
    void dismissInstructions();

    bool hostSide() const { return !m_male; }
    bool famalIsHasRight() const { return m_famalIsHasRight; }
    const std::vector<platform::ui::Ref<FamaleHead>>& heads() const { return m_heads; }
    platform::ui::TextField* roleField() const { return m_textFeild.get(); }
    platform::ui::ImageView* tipImageView() const { return m_tipImageView.get(); }
    platform::ui::Button* applyButton() const { return m_applyButton.get(); }
    platform::ui::Button* startButton() const { return m_startButton.get(); }
    bool collecting() const { return m_makeHeadAnimation; }
    int flipped() const { return m_aniTimes; }
    size_t queuedFlips() const { return m_arrayShouldDoAnimation.size(); }

private:
    void pictureArrived(const platform::ui::Ref<FamaleHead>& head, platform::ui::Image picture);
    void alert(const std::string& message);

    bool m_male { true };
    bool m_makeHeadAnimation { false };
    struct Flip {
        platform::ui::Ref<FamaleHead> head;
        platform::ui::Image picture;
    };
    std::vector<Flip> m_arrayShouldDoAnimation;
    platform::ScopedTimer m_startFlips, m_aniTimer;
    std::vector<platform::ScopedTimer> m_flipHalves;
    int m_aniTimes { 0 };
    std::atomic<bool> m_famalIsHasRight { false };
    platform::ui::Ref<platform::ui::ImageView> m_tipImageView, m_panel;
    platform::ui::Ref<platform::ui::TextField> m_textFeild;
    platform::ui::Ref<platform::ui::Button> m_applyButton, m_startButton;
    std::vector<platform::ui::Ref<FamaleHead>> m_heads;
    platform::ObserverScope m_observers;
    std::shared_ptr<int> m_alive { std::make_shared<int>(0) };
};

}
