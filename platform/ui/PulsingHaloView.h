// A pulsing halo: a disc that grows from the centre to its radius while it
// fades out, again and again, drawn under a control to call attention to
// it. It takes no touches; place it with setCenter and insert it below the
// view it surrounds.
#pragma once

#include "platform/ui/View.h"

namespace murrex::platform::ui {

class PulsingHaloView : public View {
public:
    PulsingHaloView();
    ~PulsingHaloView() override;
    const char* className() const override { return "PulsingHaloView"; }

    // The halo's full radius (60 by default); keeps the centre.
    void setRadius(double radius);
    double radius() const { return m_radius; }
    // One pulse's length in seconds (3 by default).
    void setAnimationDuration(double seconds);
    double animationDuration() const { return m_duration; }
    // The disc's colour at its start (a clear blue by default).
    void setHaloColor(Color color);

    bool isPulsing() const;

private:
    void restart();

    double m_radius { 60 };
    double m_duration { 3 };
};

}
