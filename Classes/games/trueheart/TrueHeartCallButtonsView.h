// The six buttons of a TrueHeart call, in place of the ordinary call
// buttons: add friend, gift, video, hands-free, mute and block. Taps go to
// the delegate (the call screen's TrueHeart side); the view keeps the
// buttons' looks in step with the loudspeaker, the microphone and the
// partner's video request, and counts the video fee of the call.
#pragma once

#include "platform/ui/Button.h"
#include "platform/ui/View.h"

#include <atomic>
#include <string>

namespace murrex {

class TrueHeartCallButtonsView;

class TrueHeartCallButtonsViewDelegate {
public:
    virtual ~TrueHeartCallButtonsViewDelegate() = default;
    virtual void trueHeartCallButtonAddFriend(TrueHeartCallButtonsView&) = 0;
    virtual void trueHeartCallButtonGift(TrueHeartCallButtonsView&) = 0;
    virtual void trueHeartCallButtonVideoShowTip(TrueHeartCallButtonsView&) = 0;
    virtual void trueHeartCallButtonVideo(TrueHeartCallButtonsView&) = 0;
    virtual void trueHeartCallButtonHandsFree(TrueHeartCallButtonsView&) = 0;
    virtual void trueHeartCallButtonMute(TrueHeartCallButtonsView&) = 0;
    virtual void trueHeartCallButtonLahei(TrueHeartCallButtonsView&) = 0;
};

class TrueHeartCallButtonsView : public platform::ui::View {
public:
    static constexpr double kWidth = 282, kHeight = 92;
    // type 1: a gold game (video disabled); 0: a normal game.
    TrueHeartCallButtonsView(platform::ui::Rect frame, int type);
    const char* className() const override { return "TrueHeartCallButtonsView"; }

    void setDelegate(TrueHeartCallButtonsViewDelegate* delegate) { m_delegate = delegate; }
    void setCallButtonsViewMode(int mode);
    int callButtonsViewMode() const { return m_callButtonsViewCallMode; }
    void setVideoButtonTitle(const std::string& title);
    void setVideoButtonTitleWhite();
    void setVideoButtonTitleGreen();
    // The video fee of this call: 1 once charged. Safe from any thread.
    void setTrueHeartVideoCount(int count) { m_trueHeartVideoCount = count; }
    int getTrueHeartVideoCount() const { return m_trueHeartVideoCount; }
    // 0 → 1 in one step: true for the one caller that made the change.
    bool takeVideoFee() { int expected = 0; return m_trueHeartVideoCount.compare_exchange_strong(expected, 1); }

    void addFriend();
    void sendGift();
    void startVideo();
    void handsFreeAction();
    void muteAction();
    void laheiAction();

    platform::ui::Button* leftTopButton() const { return m_leftTop.get(); }
    platform::ui::Button* topMidButton() const { return m_topMid.get(); }
    platform::ui::Button* rightTopButton() const { return m_rightTop.get(); }
    platform::ui::Button* leftBottomButton() const { return m_leftBottom.get(); }
    platform::ui::Button* bottomMidButton() const { return m_bottomMid.get(); }
    platform::ui::Button* rightBottomButton() const { return m_rightBottom.get(); }

private:
    TrueHeartCallButtonsViewDelegate* m_delegate { nullptr };
    std::atomic<int> m_trueHeartVideoCount { 0 };
    int m_callButtonsViewCallMode { 0 };
    platform::ui::Ref<platform::ui::Button> m_leftTop, m_topMid, m_rightTop, m_leftBottom, m_bottomMid, m_rightBottom;
};

}
