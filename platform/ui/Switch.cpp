// The switch.
#include "platform/ui/Switch.h"
#include "platform/ui/GraphicsContext.h"

namespace murrex::platform::ui {

// Paints a fixed 51 by 31 switch and flips it when a touch ends on or near it.
Switch::Switch()
    : Control(Rect(0, 0, 51, 31))
{
}

Switch::Switch(Point origin)
    : Control(Rect(origin.x, origin.y, 51, 31))
{
}

void Switch::setOn(bool on, bool)
{
    m_on = on;
    setNeedsDisplay();
}

void Switch::endTracking(Touch* touch)
{
    // A finger may lift up to 20 points outside and still flip it.
    if (!touch || !bounds().inset(-20, -20).contains(touch->locationIn(this)))
        return;
    setOn(!m_on);
    sendActions(ControlEvent::ValueChanged);
}

void Switch::draw(GraphicsContext& g)
{
    Rect b(0, 0, 51, 31);
    g.fillRoundedRect(b, 15.5, m_on ? m_onTint : Color::white(0.9));
    // 21.5 is 51 - 28 - 1.5, the same margin as on the left.
    Rect thumb(m_on ? 21.5 : 1.5, 1.5, 28, 28);
    g.fillEllipse(thumb.offset(0, 1), Color::white(0, 0.15));
    g.fillEllipse(thumb, m_thumbTint);
    if (!isEnabled())
        g.fillRoundedRect(b, 15.5, Color::white(1, 0.5));
}

}
