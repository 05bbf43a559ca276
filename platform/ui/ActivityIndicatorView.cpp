// The spinner: twelve fading spokes turned by a rotation animation.
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Animator.h"
#include "platform/ui/GraphicsContext.h"

#include <cmath>

namespace murrex::platform::ui {

ActivityIndicatorView::ActivityIndicatorView(Style style)
    : View(Rect(0, 0, style == Style::WhiteLarge ? 37 : 20, style == Style::WhiteLarge ? 37 : 20))
    , m_color(style == Style::Gray ? Color::gray() : Color::whiteColor())
{
    setUserInteractionEnabled(false);
    // Matches the default of m_hidesWhenStopped: the view starts out stopped and so hidden.
    setHidden(true);
}

ActivityIndicatorView::~ActivityIndicatorView() = default;

void ActivityIndicatorView::startAnimating()
{
    if (m_animating)
        return;
    m_animating = true;
    setHidden(false);
    KeyPathAnimation spin;
    spin.keyPath = "transform.rotation.z";
    spin.from = 0.0;
    spin.to = 2 * M_PI;
    spin.duration = 1.0;
    spin.repeatCount = KeyPathAnimation::kForever;
    // The key "spin" is what stopAnimating removes the animation by, so the two must stay the
    // same.
    Animator::addAnimation(*this, spin, "spin");
}

void ActivityIndicatorView::stopAnimating()
{
    if (!m_animating)
        return;
    m_animating = false;
    Animator::removeAnimation(*this, "spin");
    if (m_hidesWhenStopped)
        setHidden(true);
}

void ActivityIndicatorView::draw(GraphicsContext& g)
{
    Rect b = bounds();
    double r = std::min(b.width(), b.height()) / 2;
    Point c = b.center();
    // Spokes stand 30 degrees apart and grow more opaque from 0.25 at i = 0 to 1.0 at i = 11,
    // which makes the tail of the turning wheel. In a 20-point view r is 10: each spoke runs from
    // 4.5 to 9.5 points off the centre and is 2 wide, as 1.8 falls below the minimum.
    for (int i = 0; i < 12; ++i) {
        double a = i * M_PI / 6;
        Point from { c.x + std::cos(a) * r * 0.45, c.y + std::sin(a) * r * 0.45 };
        Point to { c.x + std::cos(a) * r * 0.95, c.y + std::sin(a) * r * 0.95 };
        g.drawLine(from, to, m_color.withAlpha(0.25 + 0.75 * i / 11.0), std::max(2.0, r * 0.18));
    }
}

}
