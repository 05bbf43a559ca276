// A thin bar filled from the left by a progress between 0 and 1.
#pragma once

#include "platform/ui/View.h"

#include <algorithm>

namespace murrex::platform::ui {

// Holds a progress and two colours; each setter stores its value and asks for a redraw, and draw()
// reads all three.
class ProgressView : public View {
public:
    ProgressView();
    const char* className() const override { return "ProgressView"; }
    double progress() const { return m_progress; }
    // Clamping keeps the tinted part within the bounds: 1.4 is stored as 1. The new value applies
    // at once, whatever `animated` says.
    void setProgress(double p, bool animated = false) { (void)animated; m_progress = std::clamp(p, 0.0, 1.0); setNeedsDisplay(); }
    void setProgressTintColor(const Color& c) { m_tint = c; setNeedsDisplay(); }
    void setTrackTintColor(const Color& c) { m_track = c; setNeedsDisplay(); }
    void draw(GraphicsContext& context) override;

private:
    double m_progress { 0 };
    Color m_tint { Color::tint() };
    Color m_track { Color::rgb(183, 183, 183) };
};

}
