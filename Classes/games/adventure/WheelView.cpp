/*
 * Drops a wheel and its hand in from above the screen, spins the wheel and takes both away again.
 * A showing runs as a chain: showInView starts the turn once the drop ends, animationDidStop tells
 * the delegate and sets a timer, and the timer calls hide. hide can also be called early, so it
 * resets the spinning flag and the timer that these steps share.
 */
#include "Classes/games/adventure/WheelView.h"

#include "Classes/games/adventure/AdventureTypes.h"

#include "platform/foundation/RunLoop.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Screen.h"

namespace murrex {

using namespace platform::ui;
using namespace std::chrono_literals;

Rect WheelView::wheelRestingFrame() { return Rect(20, -kWheelSide, kWheelSide, kWheelSide); }

// Centres the wheel below the top 64 points: for h = 568, (568 - 64 - 280) / 2 + 44 gives y = 156,
// and the hand then sits at 253.
Rect WheelView::wheelShownFrame(double h) { return Rect(20, (h - 20 - 44 - kWheelSide) / 2 + 44, kWheelSide, kWheelSide); }

Rect WheelView::handRestingFrame() { return Rect(120, -110, kHandSide, kHandSide); }

Rect WheelView::handShownFrame(double h) { return Rect(120, wheelShownFrame(h).y() + 97, kHandSide, kHandSide); }

WheelView::WheelView(Image wheel, Image hand)
    : View(Rect(Point(0, 0), Screen::main().bounds().size))
{
    setBackgroundColor(Color::black());
    setAlpha(0);
    m_imageView = make<ImageView>(wheelRestingFrame());
    m_imageView->setBackgroundColor(Color::clear());
    m_imageView->setImage(std::move(wheel));
    m_pointerView = make<ImageView>(handRestingFrame());
    m_pointerView->setBackgroundColor(Color::clear());
    m_pointerView->setImage(std::move(hand));
}

void WheelView::showInView(View& parent, int angle)
{
    // hide() leaves all three views attached, so they are stacked only once: backdrop, wheel, then
    // hand on top.
    if (!superview()) {
        parent.addSubview(ref());
        parent.insertSubviewAbove(m_imageView, this);
        parent.insertSubviewAbove(m_pointerView, m_imageView.get());
    }
    m_isAnimationing = false;
    // A new turn within a second of the last would otherwise be hidden by the old timer.
    m_hideTimer.invalidate();
    const double h = Screen::main().bounds().height();
    std::weak_ptr<int> alive = m_alive;
    Animator::animate(0.3, [this, h] {
        setAlpha(0.3);
        m_imageView->setFrame(wheelShownFrame(h));
        m_pointerView->setFrame(handShownFrame(h));
    }, [this, alive, angle](bool) {
        if (alive.lock())
            animationStart(angle);
    });
}

void WheelView::animationStart(int angle)
{
    m_isAnimationing = true;
    KeyPathAnimation spin;
    spin.keyPath = "transform.rotation.z";
    spin.from = 0.0;
    // An angle of 90 gives 2250 degrees, about 39.27 radians.
    spin.to = double(wheelTurnRadians(angle));
    spin.duration = 4.0;
    spin.curve = AnimationCurve::EaseInOut;
    // Keeps the wheel at its final angle until hide() removes the animation.
    spin.holdsEndValue = true;
    std::weak_ptr<int> alive = m_alive;
    spin.completion = [this, alive](bool finished) {
        if (alive.lock())
            animationDidStop(finished);
    };
    Animator::addAnimation(*m_imageView, std::move(spin), kSpinKey);
}

void WheelView::animationDidStop(bool finished)
{
    if (!finished)
        return;
    m_isAnimationing = false;
    // Set before the delegate is told, so a delegate that shows the wheel again cancels this
    // timer.
    m_hideTimer = platform::RunLoop::main().runAfter(1s, [this] { hide(); });
    if (m_delegate)
        m_delegate->wheelViewAnimationDidEnd();
}

void WheelView::hide()
{
    m_hideTimer.invalidate();
    // A turn cut off here never reaches its end: the wheel no longer spins.
    m_isAnimationing = false;
    std::weak_ptr<int> alive = m_alive;
    Animator::animate(0.3, [this] {
        setAlpha(0);
        m_imageView->setFrame(wheelRestingFrame());
        m_pointerView->setFrame(handRestingFrame());
    }, [this, alive](bool) {
        // Removed only once the wheel is out of sight, so its jump back to angle 0 is not seen.
        if (alive.lock())
            Animator::removeAnimation(*m_imageView, kSpinKey);
    });
}

}
