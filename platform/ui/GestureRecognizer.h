// Gesture recognisers watch the touches of their view (and its subviews)
// before the views do, and call their actions when they see their gesture.
//
// States follow the phone: Possible, then Began / Changed / Ended for
// continuous gestures (pan, long press), or straight to Ended (Recognized)
// for discrete ones (tap, swipe); Failed or Cancelled otherwise. When one
// recognises, the view's touches are cancelled unless cancelsTouchesInView
// is off.
#pragma once

#include "platform/ui/Forward.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Touch.h"

#include "platform/foundation/ScopedTimer.h"

#include <functional>
#include <vector>

namespace murrex::platform::ui {

enum class GestureState { Possible, Began, Changed, Ended, Cancelled, Failed };

// What decides between recognizers that watch the same touches (the event
// dispatcher installs itself when it is made): whether one may begin, and
// what its new state means for the others. None installed: a recognizer
// begins freely.
class GestureArbiter {
public:
    virtual ~GestureArbiter() = default;
    virtual bool gestureWillBegin(GestureRecognizer& recognizer) = 0;
    virtual void gestureStateChanged(GestureRecognizer& recognizer) = 0;
};
void setGestureArbiter(GestureArbiter* arbiter);

class GestureRecognizerDelegate {
public:
    virtual ~GestureRecognizerDelegate() = default;
    virtual bool gestureRecognizerShouldBegin(GestureRecognizer&) { return true; }
    virtual bool gestureRecognizerShouldReceiveTouch(GestureRecognizer&, Touch&) { return true; }
    virtual bool shouldRecognizeSimultaneously(GestureRecognizer&, GestureRecognizer&) { return false; }
};

class GestureRecognizer : public std::enable_shared_from_this<GestureRecognizer> {
public:
    using Action = std::function<void(GestureRecognizer&)>;

    GestureRecognizer() = default;
    explicit GestureRecognizer(Action action) { addAction(std::move(action)); }
    virtual ~GestureRecognizer() = default;

    void addAction(Action action) { m_actions.push_back(std::move(action)); }
    GestureState state() const { return m_state; }
    View* view() const { return m_view; }
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    bool cancelsTouchesInView() const { return m_cancelsTouchesInView; }
    void setCancelsTouchesInView(bool on) { m_cancelsTouchesInView = on; }
    GestureRecognizerDelegate* delegate() const { return m_delegate; }
    void setDelegate(GestureRecognizerDelegate* d) { m_delegate = d; }
    // This recogniser waits for other to fail before it recognises.
    void requireToFail(Ref<GestureRecognizer> other) { m_requiredToFail = std::move(other); }

    // Centroid of the touches in view's coordinates.
    Point locationIn(const View* view) const;
    size_t numberOfTouches() const { return m_touches.size(); }

    virtual void touchesBegan(const Touches& touches);
    virtual void touchesMoved(const Touches& touches);
    virtual void touchesEnded(const Touches& touches);
    virtual void touchesCancelled(const Touches& touches);
    // Back to Possible once its touches are gone.
    virtual void reset();
    // A multi-tap recogniser between taps: not reset when a touch ends.
    virtual bool isPendingMoreTouches() const { return false; }

protected:
    void setState(GestureState state);
    bool isActive() const { return m_state == GestureState::Began || m_state == GestureState::Changed; }
    const Touches& touches() const { return m_touches; }

private:
    friend class View;
    friend class EventDispatcher;
    void setView(View* view) { m_view = view; }
    void fire();

    std::vector<Action> m_actions;
    GestureState m_state { GestureState::Possible };
    View* m_view { nullptr };
    bool m_enabled { true };
    bool m_cancelsTouchesInView { true };
    GestureRecognizerDelegate* m_delegate { nullptr };
    Ref<GestureRecognizer> m_requiredToFail;
    bool m_waitingForFailure { false };
    Touches m_touches;
    Point m_lastLocation; // in the window
};

class TapGestureRecognizer : public GestureRecognizer {
public:
    using GestureRecognizer::GestureRecognizer;
    int numberOfTapsRequired() const { return m_tapsRequired; }
    void setNumberOfTapsRequired(int n) { m_tapsRequired = n; }
    void touchesBegan(const Touches&) override;
    void touchesMoved(const Touches&) override;
    void touchesEnded(const Touches&) override;
    bool isPendingMoreTouches() const override { return m_pendingTaps; }
    void reset() override;

private:
    int m_tapsRequired { 1 };
    bool m_pendingTaps { false };
    ScopedTimer m_waitTimer; // the wait for the next tap
    Point m_start;
};

class LongPressGestureRecognizer : public GestureRecognizer {
public:
    using GestureRecognizer::GestureRecognizer;
    double minimumPressDuration() const { return m_minimumDuration; }
    void setMinimumPressDuration(double seconds) { m_minimumDuration = seconds; }
    void setAllowableMovement(double points) { m_allowableMovement = points; }
    void touchesBegan(const Touches&) override;
    void touchesMoved(const Touches&) override;
    void touchesEnded(const Touches&) override;
    void touchesCancelled(const Touches&) override;
    void reset() override;

private:
    double m_minimumDuration { 0.5 };
    double m_allowableMovement { 10 };
    Point m_start;
    ScopedTimer m_pressTimer; // the press long enough; ends with the press
};

enum class SwipeDirection : unsigned { Right = 1, Left = 2, Up = 4, Down = 8 };

class SwipeGestureRecognizer : public GestureRecognizer {
public:
    using GestureRecognizer::GestureRecognizer;
    // A mask of SwipeDirection values; Right by default.
    unsigned direction() const { return m_direction; }
    void setDirection(unsigned mask) { m_direction = mask; }
    void setDirection(SwipeDirection d) { m_direction = unsigned(d); }
    // The direction of the swipe that was recognised.
    SwipeDirection recognizedDirection() const { return m_recognized; }
    void touchesBegan(const Touches&) override;
    void touchesMoved(const Touches&) override;
    void touchesEnded(const Touches&) override;

private:
    bool check(Point p);
    unsigned m_direction { unsigned(SwipeDirection::Right) };
    SwipeDirection m_recognized { SwipeDirection::Right };
    Point m_start;
    SteadyTime m_startTime {};
};

class PanGestureRecognizer : public GestureRecognizer {
public:
    using GestureRecognizer::GestureRecognizer;
    // Movement since the pan began, in view's coordinates.
    Point translationIn(const View* view) const;
    void setTranslation(Point translation, const View* view);
    // Points per second.
    Point velocityIn(const View* view) const;
    void touchesBegan(const Touches&) override;
    void touchesMoved(const Touches&) override;
    void touchesEnded(const Touches&) override;
    void touchesCancelled(const Touches&) override;

private:
    Point m_start;
    Point m_current;
    Point m_velocity;
    SteadyTime m_lastTime {};
    Point m_lastPoint;
    bool m_directionLocked { false };
};

}
