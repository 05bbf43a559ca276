// Tap, long press, swipe and pan recognition.
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/View.h"

#include "platform/foundation/RunLoop.h"

#include <algorithm>
#include <chrono>

namespace murrex::platform::ui {

namespace {
// Turns streams of touches into gesture states and runs the attached actions. Each touch handler
// first calls the base class, which updates the held touches and the last location, then judges
// distance and time and calls setState(). That is the gate: a gesture leaving Possible must pass
// the delegate, the recogniser it requires to fail, and this shared arbiter, in that order. Tap
// and long press also use main run loop timers, and reset() must bring a recogniser back to
// Possible before it can start again.
GestureArbiter* g_gestureArbiter = nullptr;
}

// The arbiter is not owned and has to outlive its registration. Null is allowed: gestures then
// start without that check and report to nobody.
void setGestureArbiter(GestureArbiter* arbiter) { g_gestureArbiter = arbiter; }

namespace {
// Distances are in window points, measured straight from the first touch. A tap survives a drift
// of exactly 10, the distance at which a pan begins.
constexpr double kTapSlop = 10;
constexpr double kPanThreshold = 10;
constexpr double kSwipeMinimum = 50;
constexpr double kSwipeMaxSeconds = 0.5;

}

void GestureRecognizer::setEnabled(bool enabled)
{
    // Switching off in mid-gesture runs the actions once more with Cancelled, so they can clean
    // up. A recogniser still in Possible keeps its state.
    m_enabled = enabled;
    if (!enabled && isActive())
        setState(GestureState::Cancelled);
}

Point GestureRecognizer::locationIn(const View* view) const
{
    // Actions for an ended gesture run after its touch has left m_touches, so the last window
    // location stands in. Otherwise the result is the average: touches at (0, 0) and (10, 20) give
    // (5, 10).
    if (m_touches.empty())
        return view ? view->convertPointFrom(m_lastLocation, nullptr) : m_lastLocation;
    Point sum;
    for (auto* t : m_touches) {
        Point p = t->locationIn(view);
        sum = sum + p;
    }
    return { sum.x / m_touches.size(), sum.y / m_touches.size() };
}

void GestureRecognizer::touchesBegan(const Touches& t)
{
    // The pointers are borrowed, and a touch already in the list is not added twice, which would
    // skew the average in locationIn().
    for (auto* touch : t)
        if (std::find(m_touches.begin(), m_touches.end(), touch) == m_touches.end())
            m_touches.push_back(touch);
    if (!t.empty())
        m_lastLocation = t.front()->locationInWindow();
}

void GestureRecognizer::touchesMoved(const Touches& t)
{
    if (!t.empty())
        m_lastLocation = t.front()->locationInWindow();
}

void GestureRecognizer::touchesEnded(const Touches& t)
{
    if (!t.empty())
        m_lastLocation = t.front()->locationInWindow();
    for (auto* touch : t)
        m_touches.erase(std::remove(m_touches.begin(), m_touches.end(), touch), m_touches.end());
}

void GestureRecognizer::touchesCancelled(const Touches& t)
{
    // Touches go before the state changes, so actions see them already removed. An active gesture
    // reports Cancelled; one that never started fails without running actions.
    for (auto* touch : t)
        m_touches.erase(std::remove(m_touches.begin(), m_touches.end(), touch), m_touches.end());
    if (isActive())
        setState(GestureState::Cancelled);
    else if (m_state == GestureState::Possible)
        setState(GestureState::Failed);
}

void GestureRecognizer::reset()
{
    // Written directly rather than through setState(), so neither the actions nor the arbiter hear
    // of a reset.
    m_state = GestureState::Possible;
    m_touches.clear();
    m_waitingForFailure = false;
}

void GestureRecognizer::setState(GestureState state)
{
    // Only the step out of Possible is vetted. Later changes, and failures, go straight to the
    // assignment below.
    bool starting = m_state == GestureState::Possible && (state == GestureState::Began || state == GestureState::Ended);
    if (starting) {
        // A refusal here or below stores Failed and returns, with no action run and no
        // gestureStateChanged() call.
        if (m_delegate && !m_delegate->gestureRecognizerShouldBegin(*this)) {
            m_state = GestureState::Failed;
            return;
        }
        if (m_requiredToFail && m_requiredToFail->state() != GestureState::Failed) {
            // Discrete gestures wait for the other to fail; see EventDispatcher.
            if (state == GestureState::Ended && m_requiredToFail->state() == GestureState::Possible) {
                // The state stays Possible while the other recogniser is undecided. Only Ended can
                // wait like this; a gesture trying to begin fails at once, as does any start after
                // the other has got past Possible.
                m_waitingForFailure = true;
                return;
            }
            m_state = GestureState::Failed;
            return;
        }
        // Asked last, so the arbiter hears only of gestures that have passed the other checks.
        if (g_gestureArbiter && !g_gestureArbiter->gestureWillBegin(*this)) {
            m_state = GestureState::Failed;
            return;
        }
    }
    // Stored before fire() so that actions read the new state; the arbiter is told after they have
    // run.
    m_state = state;
    if (state == GestureState::Began || state == GestureState::Changed || state == GestureState::Ended || state == GestureState::Cancelled)
        fire();
    if (g_gestureArbiter)
        g_gestureArbiter->gestureStateChanged(*this);
}

void GestureRecognizer::fire()
{
    // An action may drop the last reference to this recogniser or edit its action list, so the
    // loop holds a reference and walks a copy. An action added meanwhile first runs at the next
    // firing. The object must be owned by a shared_ptr.
    auto keep = shared_from_this();
    auto actions = m_actions;
    for (auto& a : actions)
        a(*this);
}

// ---- Tap

void TapGestureRecognizer::touchesBegan(const Touches& t)
{
    GestureRecognizer::touchesBegan(t);
    if (!t.empty())
        m_start = t.front()->locationInWindow();
}

void TapGestureRecognizer::touchesMoved(const Touches& t)
{
    GestureRecognizer::touchesMoved(t);
    if (state() == GestureState::Possible && !t.empty() && t.front()->locationInWindow().distanceTo(m_start) > kTapSlop)
        setState(GestureState::Failed);
}

void TapGestureRecognizer::touchesEnded(const Touches& t)
{
    GestureRecognizer::touchesEnded(t);
    if (state() != GestureState::Possible || t.empty())
        return;
    // With two taps required, the first lift has count 1 and starts the wait below; the second,
    // with count 2, ends the gesture.
    if (t.front()->tapCount() >= m_tapsRequired) {
        m_pendingTaps = false;
        setState(GestureState::Ended);
        return;
    }
    // Wait a moment for the next tap, then give up.
    m_pendingTaps = true;
    // A weak reference, so a pending timer does not keep the recogniser alive.
    std::weak_ptr<GestureRecognizer> self = weak_from_this();
    m_waitTimer = RunLoop::main().runAfter(std::chrono::milliseconds(350), [self] {
        auto me = self.lock();
        if (!me)
            return;
        auto* tap = static_cast<TapGestureRecognizer*>(me.get());
        tap->m_pendingTaps = false;
        // A finger that is down again at this moment may be making the next tap, so the gesture is
        // left open.
        if (tap->state() == GestureState::Possible && tap->numberOfTouches() == 0) {
            // Failed is announced first so the arbiter learns of it; the reset then makes the
            // recogniser ready for a fresh tap.
            tap->setState(GestureState::Failed);
            tap->reset();
        }
    });
}

void TapGestureRecognizer::reset()
{
    m_pendingTaps = false;
    // Otherwise a wait left from the old gesture could fail the next one.
    m_waitTimer.invalidate();
    GestureRecognizer::reset();
}

// ---- Long press

void LongPressGestureRecognizer::touchesBegan(const Touches& t)
{
    GestureRecognizer::touchesBegan(t);
    if (t.empty() || state() != GestureState::Possible)
        return;
    m_start = t.front()->locationInWindow();
    std::weak_ptr<GestureRecognizer> self = weak_from_this();
    m_pressTimer = RunLoop::main().runAfter(std::chrono::duration_cast<Duration>(std::chrono::duration<double>(m_minimumDuration)), [self] {
        auto me = self.lock();
        if (!me)
            return;
        auto* lp = static_cast<LongPressGestureRecognizer*>(me.get());
        // The press counts only if the finger is still down and has not strayed or been cancelled
        // since.
        if (lp->state() == GestureState::Possible && lp->numberOfTouches() > 0)
            lp->setState(GestureState::Began);
    });
}

void LongPressGestureRecognizer::touchesMoved(const Touches& t)
{
    GestureRecognizer::touchesMoved(t);
    if (t.empty())
        return;
    if (state() == GestureState::Possible) {
        // Drift matters only before the press is recognised; afterwards every move, however long,
        // is reported as Changed.
        if (t.front()->locationInWindow().distanceTo(m_start) > m_allowableMovement) {
            m_pressTimer.invalidate();
            setState(GestureState::Failed);
        }
    } else if (isActive()) {
        setState(GestureState::Changed);
    }
}

void LongPressGestureRecognizer::touchesEnded(const Touches& t)
{
    GestureRecognizer::touchesEnded(t);
    // Lifting before the minimum duration leaves the state Possible, which becomes Failed below.
    m_pressTimer.invalidate();
    if (isActive())
        setState(GestureState::Ended);
    else if (state() == GestureState::Possible)
        setState(GestureState::Failed);
}

void LongPressGestureRecognizer::touchesCancelled(const Touches& t)
{
    m_pressTimer.invalidate();
    GestureRecognizer::touchesCancelled(t);
}

void LongPressGestureRecognizer::reset()
{
    m_pressTimer.invalidate();
    GestureRecognizer::reset();
}

// ---- Swipe

void SwipeGestureRecognizer::touchesBegan(const Touches& t)
{
    GestureRecognizer::touchesBegan(t);
    if (!t.empty()) {
        m_start = t.front()->locationInWindow();
        m_startTime = t.front()->timestamp();
    }
}

// Accepts (60, -20) as a swipe to the right: 60 reaches the minimum and 20 is within half of it.
// (60, 40) is rejected because 40 exceeds 30. A false result changes nothing, so later moves can
// try again.
bool SwipeGestureRecognizer::check(Point p)
{
    double dx = p.x - m_start.x, dy = p.y - m_start.y;
    bool horizontal = std::abs(dx) >= std::abs(dy);
    double distance = horizontal ? std::abs(dx) : std::abs(dy);
    if (distance < kSwipeMinimum)
        return false;
    // Mostly along one axis: the other may move at most half as far.
    if ((horizontal ? std::abs(dy) : std::abs(dx)) > distance / 2)
        return false;
    SwipeDirection d = horizontal ? (dx > 0 ? SwipeDirection::Right : SwipeDirection::Left) : (dy > 0 ? SwipeDirection::Down : SwipeDirection::Up);
    // m_direction is a bit mask, so one recogniser can accept several directions.
    if (!(m_direction & unsigned(d)))
        return false;
    // Set before the caller moves to Ended, so actions can read which way the swipe went.
    m_recognized = d;
    return true;
}

void SwipeGestureRecognizer::touchesMoved(const Touches& t)
{
    GestureRecognizer::touchesMoved(t);
    if (state() != GestureState::Possible || t.empty())
        return;
    if (secondsOf(t.front()->timestamp() - m_startTime) > kSwipeMaxSeconds) {
        setState(GestureState::Failed);
        return;
    }
    // Recognised while the finger is still moving, without waiting for the lift.
    if (check(t.front()->locationInWindow()))
        setState(GestureState::Ended);
}

void SwipeGestureRecognizer::touchesEnded(const Touches& t)
{
    GestureRecognizer::touchesEnded(t);
    if (state() != GestureState::Possible || t.empty())
        return;
    // The lift point gets a last check, since the final move may have stopped short of the
    // minimum.
    if (secondsOf(t.front()->timestamp() - m_startTime) <= kSwipeMaxSeconds && check(t.front()->locationInWindow()))
        setState(GestureState::Ended);
    else
        setState(GestureState::Failed);
}

// ---- Pan

Point PanGestureRecognizer::translationIn(const View* view) const
{
    // Both ends are converted before subtracting, so the result is in the view's own units even if
    // it is scaled or rotated.
    Point a = m_start, b = m_current;
    if (view) {
        a = view->convertPointFrom(a, nullptr);
        b = view->convertPointFrom(b, nullptr);
    }
    return b - a;
}

void PanGestureRecognizer::setTranslation(Point translation, const View* view)
{
    Point cur = view ? view->convertPointFrom(m_current, nullptr) : m_current;
    // Moves the start instead of storing an offset. With no view, the finger at x = 130 and a zero
    // translation, the start becomes 130, and a move to 135 then reads as 5.
    Point start = cur - translation;
    m_start = view ? view->convertPoint(start, nullptr) : start;
}

// In window points per second, whichever view is passed.
Point PanGestureRecognizer::velocityIn(const View*) const { return m_velocity; }

void PanGestureRecognizer::touchesBegan(const Touches& t)
{
    GestureRecognizer::touchesBegan(t);
    if (t.empty())
        return;
    m_start = m_current = m_lastPoint = t.front()->locationInWindow();
    m_lastTime = t.front()->timestamp();
    m_velocity = {};
}

void PanGestureRecognizer::touchesMoved(const Touches& t)
{
    GestureRecognizer::touchesMoved(t);
    if (t.empty())
        return;
    Point p = t.front()->locationInWindow();
    double dt = secondsOf(t.front()->timestamp() - m_lastTime);
    // Events with equal timestamps keep the previous velocity, which avoids dividing by zero.
    // Moving 6 points in 0.02 s gives 300.
    if (dt > 0)
        m_velocity = { (p.x - m_lastPoint.x) / dt, (p.y - m_lastPoint.y) / dt };
    m_lastPoint = p;
    m_lastTime = t.front()->timestamp();
    m_current = p;
    if (state() == GestureState::Possible) {
        if (p.distanceTo(m_start) >= kPanThreshold) {
            // Start from here so the content does not jump by the threshold.
            m_start = p;
            // The start has to be moved before this call, because the actions run inside it and
            // read the translation.
            setState(GestureState::Began);
        }
    } else if (isActive()) {
        setState(GestureState::Changed);
    }
}

void PanGestureRecognizer::touchesEnded(const Touches& t)
{
    GestureRecognizer::touchesEnded(t);
    // Brings the translation up to the lift point for the Ended actions; the velocity stays that
    // of the last move.
    if (!t.empty())
        m_current = t.front()->locationInWindow();
    if (isActive())
        setState(GestureState::Ended);
    else if (state() == GestureState::Possible)
        setState(GestureState::Failed);
}

void PanGestureRecognizer::touchesCancelled(const Touches& t) { GestureRecognizer::touchesCancelled(t); }

// ---- a view's recognizers

void View::addGestureRecognizer(Ref<GestureRecognizer> recognizer)
{
    if (!recognizer)
        return;
    // A recogniser serves one view at a time. Removal clears its view, so it must come before
    // setView(this); adding it to the same view again moves it to the end.
    if (View* old = recognizer->view())
        old->removeGestureRecognizer(recognizer.get());
    recognizer->setView(this);
    m_gestureRecognizers.push_back(std::move(recognizer));
}

void View::removeGestureRecognizer(GestureRecognizer* recognizer)
{
    auto it = std::find_if(m_gestureRecognizers.begin(), m_gestureRecognizers.end(), [&](auto& g) { return g.get() == recognizer; });
    if (it == m_gestureRecognizers.end())
        return;
    (*it)->setView(nullptr);
    // Erased last, as this may free the recogniser. One that is not in the list is ignored.
    m_gestureRecognizers.erase(it);
}

void View::detachGestureRecognizers()
{
    // Recognisers are shared and may outlive the view, so each one's link back is cleared; the
    // list itself is kept.
    for (auto& g : m_gestureRecognizers)
        g->setView(nullptr);
}

}
