// Delivers touches: finds the view under a finger (topmost window first),
// feeds the gesture recognisers of that view and its ancestors, then the
// view itself, cancelling the view's touches when a recogniser takes over.
//
// The SDL window and the headless driver both speak to it in screen points.
#pragma once

#include "platform/ui/Forward.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Touch.h"

#include <map>
#include <memory>
#include <vector>

namespace murrex::platform::ui {

class EventDispatcher final : public GestureArbiter {
public:
    static EventDispatcher& shared();

    // One finger event in screen points. Returns the view the touch went to
    // (nullptr when nothing took it).
    View* touchDown(Point screenPoint, int touchId = 0);
    void touchMove(Point screenPoint, int touchId = 0);
    void touchUp(Point screenPoint, int touchId = 0);
    void touchCancel(int touchId = 0);
    bool isTracking() const { return !m_active.empty(); }

    // The view that would receive a touch at the point.
    View* hitTest(Point screenPoint, Window** window = nullptr) const;

    // Called by recognisers.
    bool gestureWillBegin(GestureRecognizer& recognizer) override;
    void gestureStateChanged(GestureRecognizer& recognizer) override;

private:
    // The touched view and the recognisers watching its touch are held
    // weakly: a reload or refresh may free them between touch-down and
    // touch-up. A touch whose view is gone is dropped: the recognisers
    // still alive see it cancelled, the freed view sees nothing.
    struct Active {
        std::unique_ptr<Touch> touch;
        std::weak_ptr<View> view;
        std::vector<std::weak_ptr<GestureRecognizer>> recognizers;
        bool viewCancelled { false };
    };
    void finish(int touchId);
    void deliver(Active& a, TouchPhase phase);
    bool dropIfViewGone(int touchId);

    std::map<int, Active> m_active;
    // For counting taps: where and when the last touch ended.
    Point m_lastTapPoint;
    SteadyTime m_lastTapTime {};
    int m_lastTapCount { 0 };
    std::vector<std::weak_ptr<GestureRecognizer>> m_waiting;
};

}
