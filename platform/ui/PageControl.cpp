// Page dots, the spinner and the progress bar.
#include "platform/ui/PageControl.h"
#include "platform/ui/Animator.h"
#include "platform/ui/GraphicsContext.h"

#include <cmath>

namespace murrex::platform::ui {

void PageControl::endTracking(Touch* touch)
{
    if (!touch || m_pages < 2)
        return;
    double x = touch->locationIn(this).x;
    int next = m_current + (x < bounds().midX() ? -1 : 1);
    if (next < 0 || next >= m_pages)
        return;
    setCurrentPage(next);
    sendActions(ControlEvent::ValueChanged);
}

void PageControl::draw(GraphicsContext& g)
{
    if (m_pages == 0 || (m_hidesForSingle && m_pages == 1))
        return;
    constexpr double dot = 7, gap = 9;
    Rect b = bounds();
    double total = m_pages * dot + (m_pages - 1) * gap;
    double x = b.midX() - total / 2;
    for (int i = 0; i < m_pages; ++i)
        g.fillEllipse(Rect(x + i * (dot + gap), b.midY() - dot / 2, dot, dot), i == m_current ? m_currentDot : m_dot);
}

ActivityIndicatorView::ActivityIndicatorView(Style style)
    : View(Rect(0, 0, style == Style::WhiteLarge ? 37 : 20, style == Style::WhiteLarge ? 37 : 20))
    , m_color(style == Style::Gray ? Color::gray() : Color::whiteColor())
{
    setUserInteractionEnabled(false);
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
    for (int i = 0; i < 12; ++i) {
        double a = i * M_PI / 6;
        Point from { c.x + std::cos(a) * r * 0.45, c.y + std::sin(a) * r * 0.45 };
        Point to { c.x + std::cos(a) * r * 0.95, c.y + std::sin(a) * r * 0.95 };
        g.drawLine(from, to, m_color.withAlpha(0.25 + 0.75 * i / 11.0), std::max(2.0, r * 0.18));
    }
}

ProgressView::ProgressView()
    : View(Rect(0, 0, 150, 2))
{
}

void ProgressView::draw(GraphicsContext& g)
{
    Rect b = bounds();
    g.fillRect(b, m_track);
    g.fillRect(Rect(b.x(), b.y(), b.width() * m_progress, b.height()), m_tint);
}

}
