// The halo is one round view whose scale runs from nothing to full while
// its opacity falls from 0.45 to nothing, both repeating for ever.
#include "platform/ui/PulsingHaloView.h"

#include "platform/ui/Animator.h"

#include <algorithm>

namespace murrex::platform::ui {

// Runs two endless animations of equal length on one round view, one on its scale and one on its
// opacity. The constructor and a new duration both go through restart(), which adds them under
// fixed keys; a new radius or colour changes only the view itself.
PulsingHaloView::PulsingHaloView()
    : View(Rect(0, 0, 120, 120))
{
    setUserInteractionEnabled(false);
    setBackgroundColor(Color(0.0, 0.478, 1.0, 1.0));
    setCornerRadius(m_radius);
    restart();
}

PulsingHaloView::~PulsingHaloView() = default;

void PulsingHaloView::setRadius(double radius)
{
    if (radius <= 0)
        return;
    // The centre is read before the bounds change and put back after, so the halo stays on the
    // same point. Radius 60 gives a 120 by 120 square, which a corner radius of 60 rounds into a
    // disc.
    const Point centre = center();
    m_radius = radius;
    setBounds(Rect(0, 0, 2 * radius, 2 * radius));
    setCenter(centre);
    setCornerRadius(radius);
}

void PulsingHaloView::setAnimationDuration(double seconds)
{
    if (seconds <= 0)
        return;
    m_duration = seconds;
    restart();
}

void PulsingHaloView::setHaloColor(Color color) { setBackgroundColor(color); }

bool PulsingHaloView::isPulsing() const
{
    auto keys = Animator::animationKeys(*this);
    // Looks for the scale animation's key only, as restart() adds both animations together.
    return std::find(keys.begin(), keys.end(), "pulse") != keys.end();
}

void PulsingHaloView::restart()
{
    KeyPathAnimation grow;
    grow.keyPath = "transform.scale";
    grow.from = 0.0;
    grow.to = 1.0;
    grow.duration = m_duration;
    grow.repeatCount = KeyPathAnimation::kForever;
    grow.curve = AnimationCurve::Linear;
    Animator::addAnimation(*this, grow, "pulse");
    KeyPathAnimation fade;
    fade.keyPath = "opacity";
    fade.from = 0.45;
    fade.to = 0.0;
    fade.duration = m_duration;
    fade.repeatCount = KeyPathAnimation::kForever;
    fade.curve = AnimationCurve::EaseOut;
    Animator::addAnimation(*this, fade, "fade");
}

}
