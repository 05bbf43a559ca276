// The progress bar.
#include "platform/ui/ProgressView.h"
#include "platform/ui/GraphicsContext.h"

namespace murrex::platform::ui {

// Draws the track over the full bounds, then the tint on top, 37.5 of 150 points wide at progress
// 0.25.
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
