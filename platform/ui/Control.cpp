// Touch tracking and action dispatch shared by every control.
#include "platform/ui/Control.h"

#include <algorithm>

namespace murrex::platform::ui {

namespace {
// A finger may wander this far outside and still count as inside, as on the phone.
constexpr double kTouchSlop = 70;
}

// An empty action is dropped here, because calling an empty std::function in sendActions() would
// throw.
void Control::addTarget(const void* owner, unsigned events, Action action)
{
    if (action)
        m_targets.push_back({ owner, events, std::move(action) });
}

void Control::removeTarget(const void* owner, unsigned events)
{
    // Clears only the given bits: an action for TouchDown | TouchUpInside still runs on TouchDown
    // after TouchUpInside is removed. Entries with no bits left are erased below.
    for (auto& t : m_targets)
        if (t.owner == owner)
            t.events &= ~events;
    m_targets.erase(std::remove_if(m_targets.begin(), m_targets.end(), [](auto& t) { return t.events == 0; }), m_targets.end());
}

void Control::sendActions(unsigned events)
{
    // The control (and what it captured) must survive an action that
    // removes it from the screen.
    auto keep = ref();
    // Runs over a copy, since an action may add or remove targets and so invalidate the iterators
    // of m_targets. A target removed during the round still gets this event. An entry that matches
    // several of the bits runs once.
    auto targets = m_targets;
    for (auto& t : targets)
        if (t.events & events)
            t.action(*this);
}

bool Control::hasActions(unsigned events) const
{
    return std::any_of(m_targets.begin(), m_targets.end(), [&](auto& t) { return t.events & events; });
}

void Control::setEnabled(bool enabled)
{
    if (m_enabled == enabled)
        return;
    m_enabled = enabled;
    setNeedsDisplay();
    setNeedsLayout();
}

void Control::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    setNeedsDisplay();
    setNeedsLayout();
}

void Control::setHighlighted(bool highlighted)
{
    // touchesMoved() calls this on every move, so the early return spares a redraw and a layout
    // while nothing changes.
    if (m_highlighted == highlighted)
        return;
    m_highlighted = highlighted;
    setNeedsDisplay();
    setNeedsLayout();
}

// The flags add up: a control that is both highlighted and selected gives 1 | 4 = 5.
unsigned Control::state() const
{
    unsigned s = ControlState::Normal;
    if (m_highlighted)
        s |= ControlState::Highlighted;
    if (!m_enabled)
        s |= ControlState::Disabled;
    if (m_selected)
        s |= ControlState::Selected;
    return s;
}

bool Control::pointInside(Point p) const
{
    // The insets decide where a touch may start; touchesMoved() and touchesEnded() measure against
    // the plain bounds widened by kTouchSlop.
    Rect b = bounds();
    if (!m_hitInsets.isZero())
        b = b.inset(m_hitInsets);
    return b.contains(p);
}

View* Control::hitTest(Point p)
{
    // A disabled control swallows nothing: touches go to what is behind.
    if (!m_enabled)
        return nullptr;
    return View::hitTest(p);
}

void Control::touchesBegan(const Touches& touches)
{
    if (!m_enabled || touches.empty())
        return;
    Touch& t = *touches.front();
    // The hook runs before the highlight and the action, so a subclass has its tracking state
    // ready when TouchDown handlers are called.
    m_tracking = beginTracking(t);
    m_touchInside = true;
    setHighlighted(true);
    sendActions(t.tapCount() > 1 ? (ControlEvent::TouchDown | ControlEvent::TouchDownRepeat) : ControlEvent::TouchDown);
}

void Control::touchesMoved(const Touches& touches)
{
    if (!m_enabled || touches.empty())
        return;
    Touch& t = *touches.front();
    // A negative inset grows the rect: a control of 100 by 40 counts x from -70 to 170 and y from
    // -70 to 110 as inside.
    bool inside = bounds().inset(-kTouchSlop, -kTouchSlop).contains(t.locationIn(this));
    bool was = m_touchInside;
    m_touchInside = inside;
    setHighlighted(inside);
    // Once a hook returns false it is not asked again for this touch, but the highlight and the
    // drag events go on.
    if (m_tracking)
        m_tracking = continueTracking(t);
    unsigned ev = inside ? ControlEvent::TouchDragInside : ControlEvent::TouchDragOutside;
    // Crossing the edge adds a bit to the same call: leaving sends TouchDragOutside |
    // TouchDragExit.
    if (inside != was)
        ev |= inside ? ControlEvent::TouchDragEnter : ControlEvent::TouchDragExit;
    sendActions(ev);
}

void Control::touchesEnded(const Touches& touches)
{
    if (touches.empty())
        return;
    Touch& t = *touches.front();
    bool inside = bounds().inset(-kTouchSlop, -kTouchSlop).contains(t.locationIn(this));
    // The flags are cleared before the action runs, so a handler finds the control at rest. A
    // control disabled during the touch is cleaned up as well, but sends no action.
    m_tracking = false;
    endTracking(&t);
    setHighlighted(false);
    m_touchInside = false;
    if (m_enabled)
        sendActions(inside ? ControlEvent::TouchUpInside : ControlEvent::TouchUpOutside);
}

void Control::touchesCancelled(const Touches&)
{
    m_tracking = false;
    cancelTracking();
    setHighlighted(false);
    m_touchInside = false;
    sendActions(ControlEvent::TouchCancel);
}

}
