// The Adventure game's lucky wheel: dropped in over the question page on a
// dimmed backdrop, it turns six full turns plus the angle the page asked
// for in 4 s, tells its delegate it stopped and leaves a second later. The
// view itself is the full-screen black backdrop; the wheel and hand
// pictures sit beside it in the same parent, so its opacity does not dim
// them. Main thread only.
#pragma once

#include "platform/foundation/ScopedTimer.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/View.h"

namespace murrex {

class WheelView;

class UIWheelViewAnimationDelegate {
public:
    virtual ~UIWheelViewAnimationDelegate() = default;
    virtual void wheelViewAnimationDidEnd() = 0;
};

class WheelView final : public platform::ui::View {
public:
    static constexpr const char* kSpinKey = "wheelTrunning";
    static constexpr double kWheelSide = 280, kHandSide = 80;

    // The pictures are taken once, here (none while they are not cached).
    WheelView(platform::ui::Image wheel, platform::ui::Image hand);
    const char* className() const override { return "WheelView"; }

    void showInView(platform::ui::View& parent, int angle);
    void animationStart(int angle);
    void hide();

    platform::ui::ImageView* imageView() const { return m_imageView.get(); }
    platform::ui::ImageView* pointerView() const { return m_pointerView.get(); }
    void setDelegate(UIWheelViewAnimationDelegate* delegate) { m_delegate = delegate; }
    bool isAnimationing() const { return m_isAnimationing; }

    // The places of the two pictures, away and shown, on a screen of height h.
    static platform::ui::Rect wheelRestingFrame();
    static platform::ui::Rect wheelShownFrame(double h);
    static platform::ui::Rect handRestingFrame();
    static platform::ui::Rect handShownFrame(double h);

private:
    void animationDidStop(bool finished);

    platform::ui::Ref<platform::ui::ImageView> m_imageView, m_pointerView;
    UIWheelViewAnimationDelegate* m_delegate { nullptr };
    bool m_isAnimationing { false };
    platform::ScopedTimer m_hideTimer;
    std::shared_ptr<int> m_alive { std::make_shared<int>(0) };
};

}
