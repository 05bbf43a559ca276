// A view that turns touches into actions: target-action with control events.
//
// Screens attach actions with addTarget(owner, events, fn) — the owner lets
// removeTarget(owner) drop all of one screen's actions at once — or with
// addAction(events, fn).
#pragma once

#include "platform/ui/View.h"

#include <functional>
#include <vector>

namespace murrex::platform::ui {

namespace ControlEvent {
// Turns the first touch of each call into highlight, tracking and event masks, and runs the stored
// actions whose mask shares a bit with the event sent. Subclasses join in through the tracking
// hooks: beginTracking() and continueTracking() decide whether following goes on, and
// endTracking() or cancelTracking() closes the touch. Events are bits, so one action can listen to
// several and one call can send several. The enabled, selected and highlighted flags are combined
// by state() for drawing code.
enum : unsigned {
    TouchDown = 1 << 0,
    TouchDownRepeat = 1 << 1,
    TouchDragInside = 1 << 2,
    TouchDragOutside = 1 << 3,
    TouchDragEnter = 1 << 4,
    TouchDragExit = 1 << 5,
    TouchUpInside = 1 << 6,
    TouchUpOutside = 1 << 7,
    TouchCancel = 1 << 8,
    ValueChanged = 1 << 12,
    EditingDidBegin = 1 << 16,
    EditingChanged = 1 << 17,
    EditingDidEnd = 1 << 18,
    EditingDidEndOnExit = 1 << 19,
    // Covers bits 0 to 11, so ValueChanged at bit 12 is not among the touch events.
    AllTouchEvents = 0x0FFF,
    AllEditingEvents = 0xF0000,
    AllEvents = 0xFFFFFFFF,
};
}

namespace ControlState {
// Normal is zero and cannot be tested with &; compare state() with it instead.
enum : unsigned { Normal = 0, Highlighted = 1, Disabled = 2, Selected = 4 };
}

enum class ContentHorizontalAlignment { Center, Left, Right, Fill };
enum class ContentVerticalAlignment { Center, Top, Bottom, Fill };

class Control : public View {
public:
    using Action = std::function<void(Control& sender)>;

    using View::View;
    const char* className() const override { return "Control"; }

    void addTarget(const void* owner, unsigned events, Action action);
    // These actions share the null owner, so removeTarget(nullptr) drops them all together.
    void addAction(unsigned events, Action action) { addTarget(nullptr, events, std::move(action)); }
    void removeTarget(const void* owner, unsigned events = ControlEvent::AllEvents);
    void sendActions(unsigned events);
    bool hasActions(unsigned events) const;

    bool isEnabled() const { return m_enabled; }
    virtual void setEnabled(bool enabled);
    bool isSelected() const { return m_selected; }
    virtual void setSelected(bool selected);
    bool isHighlighted() const { return m_highlighted; }
    virtual void setHighlighted(bool highlighted);
    // Turns false as soon as continueTracking() returns false, even while the finger is still
    // down.
    bool isTracking() const { return m_tracking; }
    bool isTouchInside() const { return m_touchInside; }
    unsigned state() const;

    ContentHorizontalAlignment contentHorizontalAlignment() const { return m_hAlign; }
    void setContentHorizontalAlignment(ContentHorizontalAlignment a) { m_hAlign = a; setNeedsLayout(); }
    ContentVerticalAlignment contentVerticalAlignment() const { return m_vAlign; }
    void setContentVerticalAlignment(ContentVerticalAlignment a) { m_vAlign = a; setNeedsLayout(); }

    // Negative insets make the touch area larger than the bounds.
    EdgeInsets hitTestEdgeInsets() const { return m_hitInsets; }
    // Asks for neither layout nor redraw, as the insets change where touches land and not what is
    // shown.
    void setHitTestEdgeInsets(EdgeInsets insets) { m_hitInsets = insets; }
    bool pointInside(Point p) const override;
    View* hitTest(Point p) override;

    void touchesBegan(const Touches&) override;
    void touchesMoved(const Touches&) override;
    void touchesEnded(const Touches&) override;
    void touchesCancelled(const Touches&) override;

protected:
    // Tracking hooks for controls that follow the finger (slider, switch).
    virtual bool beginTracking(Touch&) { return true; }
    // After false, endTracking() or cancelTracking() is still called when the touch is over, so
    // cleanup belongs there.
    virtual bool continueTracking(Touch&) { return true; }
    virtual void endTracking(Touch*) { }
    virtual void cancelTracking() { }

private:
    struct Target {
        // Only a key that removeTarget() compares; it is never dereferenced and keeps nothing
        // alive.
        const void* owner;
        unsigned events;
        Action action;
    };
    // In order of addition, which is also the order in which sendActions() runs them.
    std::vector<Target> m_targets;
    bool m_enabled { true };
    bool m_selected { false };
    bool m_highlighted { false };
    bool m_tracking { false };
    bool m_touchInside { false };
    ContentHorizontalAlignment m_hAlign { ContentHorizontalAlignment::Center };
    ContentVerticalAlignment m_vAlign { ContentVerticalAlignment::Center };
    EdgeInsets m_hitInsets;
};

}
