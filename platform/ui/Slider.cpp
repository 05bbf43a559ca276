// The slider.
#include "platform/ui/Slider.h"
#include "platform/ui/GraphicsContext.h"

#include <algorithm>

namespace murrex::platform::ui {

namespace {
// Maps a touch to a value and paints the track and thumb. Touch callbacks go through follow(),
// which sends ValueChanged at once or leaves it to endTracking(), depending on m_continuous.
constexpr double kThumb = 28;
}

void Slider::setValue(double value, bool)
{
    // The bounds are ordered first because std::clamp needs low <= high, and a minimum set before
    // its maximum can exceed it.
    m_value = std::clamp(value, std::min(m_min, m_max), std::max(m_min, m_max));
    setNeedsDisplay();
}

void Slider::follow(Touch& touch)
{
    double w = bounds().width() - kThumb;
    // The thumb's centre travels from 14 to width - 14: at width 228, x = 114 gives (114 - 14) /
    // 200 = 0.5.
    double t = w > 0 ? (touch.locationIn(this).x - kThumb / 2) / w : 0;
    double v = m_min + std::clamp(t, 0.0, 1.0) * (m_max - m_min);
    if (v != m_value) {
        setValue(v);
        m_changed = true;
        if (m_continuous)
            sendActions(ControlEvent::ValueChanged);
    }
}

bool Slider::beginTracking(Touch& touch)
{
    m_changed = false;
    follow(touch);
    return true;
}

bool Slider::continueTracking(Touch& touch)
{
    follow(touch);
    return true;
}

void Slider::endTracking(Touch*)
{
    if (m_changed && !m_continuous)
        sendActions(ControlEvent::ValueChanged);
}

void Slider::draw(GraphicsContext& g)
{
    Rect b = bounds();
    double w = b.width() - kThumb;
    // Equal limits would divide by zero.
    double t = m_max != m_min ? (m_value - m_min) / (m_max - m_min) : 0;
    double x = kThumb / 2 + w * t;
    g.fillRoundedRect(Rect(kThumb / 2, b.midY() - 1, w, 2), 1, m_maxTint);
    g.fillRoundedRect(Rect(kThumb / 2, b.midY() - 1, x - kThumb / 2, 2), 1, m_minTint);
    Rect thumb(x - kThumb / 2, b.midY() - kThumb / 2, kThumb, kThumb);
    if (m_thumb) {
        g.drawImage(m_thumb, Rect(x - m_thumb.size().width / 2, b.midY() - m_thumb.size().height / 2, m_thumb.size().width, m_thumb.size().height));
    } else {
        g.fillEllipse(thumb.offset(0, 1), Color::white(0, 0.2));
        g.fillEllipse(thumb, Color::whiteColor());
    }
}

}
