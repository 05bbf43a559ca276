// A value between a minimum and a maximum, set by dragging the thumb.
#pragma once

#include "platform/ui/Control.h"
#include "platform/ui/Image.h"

namespace murrex::platform::ui {

// Holds a value kept between two limits, along with the track colours and thumb image. Changing a
// limit or the value goes through setValue(), which clamps and asks for a redraw without sending
// an action.
class Slider : public Control {
public:
    using Control::Control;
    const char* className() const override { return "Slider"; }
    double value() const { return m_value; }
    void setValue(double value, bool animated = false);
    double minimumValue() const { return m_min; }
    // Clamps the current value again: with 0.5 in 0 to 1, a minimum of 10 gives 1 for now, and a
    // following maximum of 20 gives 10.
    void setMinimumValue(double v) { m_min = v; setValue(m_value); }
    double maximumValue() const { return m_max; }
    void setMaximumValue(double v) { m_max = v; setValue(m_value); }
    // Sends ValueChanged while dragging (true) or only at the end.
    void setContinuous(bool on) { m_continuous = on; }
    void setMinimumTrackTintColor(const Color& c) { m_minTint = c; setNeedsDisplay(); }
    void setMaximumTrackTintColor(const Color& c) { m_maxTint = c; setNeedsDisplay(); }
    void setThumbImage(Image image) { m_thumb = std::move(image); setNeedsDisplay(); }
    void draw(GraphicsContext& context) override;

protected:
    bool beginTracking(Touch& touch) override;
    bool continueTracking(Touch& touch) override;
    void endTracking(Touch* touch) override;

private:
    void follow(Touch& touch);
    double m_value { 0 };
    double m_min { 0 };
    double m_max { 1 };
    bool m_continuous { true };
    // Whether the current drag has changed the value; beginTracking() clears it.
    bool m_changed { false };
    Color m_minTint { Color::tint() };
    Color m_maxTint { Color::rgb(183, 183, 183) };
    Image m_thumb;
};

}
