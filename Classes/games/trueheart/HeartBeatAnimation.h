// The picture of a normal TrueHeart game's wait: a man and a woman, a pulse
// curve between them played frame by frame and a heart that beats every
// 5 s; a grey heart when stopped. Type 1 (a gold game) is empty.
#pragma once

#include "platform/foundation/ScopedTimer.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/View.h"

namespace murrex {

class HeartBeatAnimation : public platform::ui::View {
public:
    static constexpr double kWidth = 252, kHeight = 95;
    explicit HeartBeatAnimation(int animationType);
    const char* className() const override { return "HeartBeatAnimation"; }

    void Show(platform::ui::View& parent);
    void Start();
    void Stop();
    void hiddenAnimation();

    int animationType() const { return m_animationType; }
    bool isBeating() const { return m_repeatAnimationTimer.isValid(); }
    platform::ui::ImageView* curveView() const { return m_curveView.get(); }
    platform::ui::ImageView* heartView() const { return m_heartView.get(); }
    // The shared vertical base (280, or 368 once a tall screen was seen).
    static double verticalBase();

private:
    void startAnimation();
    void startCurveAnimation();
    void startHeartAnimation();

    int m_animationType { 0 };
    platform::ScopedTimer m_repeatAnimationTimer;
    platform::ScopedTimer m_heartDelay;
    platform::ui::Ref<platform::ui::ImageView> m_curveView, m_heartView;
};

}
