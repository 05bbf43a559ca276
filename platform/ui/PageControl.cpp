// Page dots.
#include "platform/ui/PageControl.h"
#include "platform/ui/GraphicsContext.h"

namespace murrex::platform::ui {

// Moves the current page by one when a touch ends, depending on the half it ends in, and paints
// the dots as a centred row.
void PageControl::endTracking(Touch* touch)
{
    if (!touch || m_pages < 2)
        return;
    double x = touch->locationIn(this).x;
    int next = m_current + (x < bounds().midX() ? -1 : 1);
    // Stepping past either end returns here, so ValueChanged is sent only when the page really
    // changes.
    if (next < 0 || next >= m_pages)
        return;
    setCurrentPage(next);
    sendActions(ControlEvent::ValueChanged);
}

void PageControl::draw(GraphicsContext& g)
{
    if (m_pages == 0 || (m_hidesForSingle && m_pages == 1))
        return;
    const double dot = m_diameter, gap = m_gap;
    Rect b = bounds();
    double total = m_pages * dot + (m_pages - 1) * gap;
    // Three pages at 7 and 9 points take 3 * 7 + 2 * 9 = 39, so the row starts 19.5 left of the
    // middle.
    double x = b.midX() - total / 2;
    for (int i = 0; i < m_pages; ++i)
        g.fillEllipse(Rect(x + i * (dot + gap), b.midY() - dot / 2, dot, dot), i == m_current ? m_currentDot : m_dot);
}

}
