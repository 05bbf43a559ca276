// One finger on the screen, from touch down to lift-off.
#pragma once

#include "platform/ui/Forward.h"
#include "platform/ui/Geometry.h"
#include "platform/foundation/Clock.h"

#include <memory>
#include <vector>

namespace murrex::platform::ui {

enum class TouchPhase { Began, Moved, Stationary, Ended, Cancelled };

class Touch {
public:
    int id() const { return m_id; }
    TouchPhase phase() const { return m_phase; }
    int tapCount() const { return m_tapCount; }
    SteadyTime timestamp() const { return m_timestamp; }
    // Where the touch began; nullptr once that window or view is gone.
    Window* window() const { return m_window.lock().get(); }
    View* view() const { return m_view.lock().get(); }

    // In the coordinates of view (its bounds); nullptr means the window.
    Point locationIn(const View* view) const;
    Point previousLocationIn(const View* view) const;
    Point locationInWindow() const { return m_location; }

private:
    friend class EventDispatcher;
    int m_id { 0 };
    TouchPhase m_phase { TouchPhase::Began };
    int m_tapCount { 1 };
    SteadyTime m_timestamp {};
    std::weak_ptr<Window> m_window;
    std::weak_ptr<View> m_view;
    Point m_location;
    Point m_previous;
};

using Touches = std::vector<Touch*>;

}
