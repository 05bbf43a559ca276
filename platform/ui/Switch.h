// An on/off switch; a tap flips it and sends ValueChanged.
#pragma once

#include "platform/ui/Control.h"

namespace murrex::platform::ui {

// Keeps the on/off state and its colours; setOn() changes the state silently, and only the end of
// a touch sends ValueChanged.
class Switch : public Control {
public:
    Switch();
    explicit Switch(Point origin);
    const char* className() const override { return "Switch"; }
    bool isOn() const { return m_on; }
    void setOn(bool on, bool animated = false);
    void setOnTintColor(const Color& c) { m_onTint = c; setNeedsDisplay(); }
    void setThumbTintColor(const Color& c) { m_thumbTint = c; setNeedsDisplay(); }
    // Must agree with the size used by the constructors and draw().
    Size sizeThatFits(Size) const override { return { 51, 31 }; }
    void draw(GraphicsContext& context) override;

protected:
    void endTracking(Touch* touch) override;

private:
    bool m_on { false };
    Color m_onTint { Color::rgb(76, 217, 100) };
    Color m_thumbTint { Color::whiteColor() };
};

}
