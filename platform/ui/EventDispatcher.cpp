// Touch delivery through recognisers and the responder chain.
#include "platform/ui/EventDispatcher.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include "platform/foundation/Clock.h"

#include <algorithm>
#include <chrono>

namespace murrex::platform::ui {

namespace {
// Turns finger positions into touches for views and gesture recognisers. touchDown() picks the
// view, gathers the recognisers from it up to the root and stores them under the finger's id;
// later phases use that entry without another hit test. Recognisers hear each phase before the
// view does. gestureWillBegin() and gestureStateChanged() settle rivalry between them and can take
// the touch away from the view. finish() drops the entry and resets its recognisers, except those
// still waiting for another to fail. Entries hold views and recognisers weakly, since either may
// be freed during a touch.
constexpr double kMultiTapSeconds = 0.35;
constexpr double kMultiTapDistance = 30;
}

Point Touch::locationIn(const View* view) const
{
    // A null view gives the point as it was handed to the dispatcher.
    return view ? view->convertPointFrom(m_location, nullptr) : m_location;
}

Point Touch::previousLocationIn(const View* view) const
{
    return view ? view->convertPointFrom(m_previous, nullptr) : m_previous;
}

EventDispatcher& EventDispatcher::shared()
{
    // Never destroyed: views may still be alive while the program exits.
    // From then on it decides between recognizers on the same touches.
    static EventDispatcher* dispatcher = [] {
        auto* made = new EventDispatcher;
        setGestureArbiter(made);
        return made;
    }();
    return *dispatcher;
}

View* EventDispatcher::hitTest(Point p, Window** windowOut) const
{
    auto windows = Screen::main().windows();
    // Touches go to what is on screen after any pending layout.
    for (Window* w : windows)
        w->layoutIfNeeded();
    // Goes backwards, so the last window in the list has the first chance at the touch.
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        Window* w = *it;
        // The inverse brings the point into the window's own coordinates, which its hitTest()
        // works in.
        Point local = w->transformToSuperview().inverted().apply(p);
        if (View* v = w->hitTest(local)) {
            if (windowOut)
                *windowOut = w;
            return v;
        }
    }
    return nullptr;
}

View* EventDispatcher::touchDown(Point p, int id)
{
    // An id still in use is cancelled first, so its view and recognisers see an end; emplace()
    // below would otherwise keep the old entry.
    if (m_active.count(id))
        touchCancel(id);
    // An exclusive-touch view that is tracking keeps every other finger out.
    for (auto& [otherId, a] : m_active)
        if (auto other = a.view.lock(); other && other->isExclusiveTouch())
            return nullptr;
    Window* window = nullptr;
    View* view = hitTest(p, &window);
    if (!view)
        return nullptr;
    // The other half of the rule: an exclusive-touch view does not start while another finger is
    // active.
    if (view->isExclusiveTouch() && !m_active.empty())
        return nullptr;

    // Holds the view until this method returns, so a handler run by deliver() cannot free it
    // midway.
    Ref<View> keep = view->ref();
    Active a;
    a.touch = std::make_unique<Touch>();
    Touch& t = *a.touch;
    t.m_id = id;
    t.m_phase = TouchPhase::Began;
    t.m_timestamp = steadyNow();
    t.m_window = std::static_pointer_cast<Window>(window->ref());
    t.m_view = keep;
    t.m_location = t.m_previous = p;
    double since = std::chrono::duration<double>(t.m_timestamp - m_lastTapTime).count();
    // Time is measured from the last finger up to this finger down. After a single tap, a touch
    // 0.2 s later and 10 away counts as 2; one 0.5 s later starts again at 1.
    t.m_tapCount = (m_lastTapCount > 0 && since <= kMultiTapSeconds && p.distanceTo(m_lastTapPoint) <= kMultiTapDistance) ? m_lastTapCount + 1 : 1;
    a.view = keep;
    // Recognisers on containers take part in touches on their children, with the hit view's own
    // first. The list is fixed here, so one attached later does not see this touch.
    for (View* v = view; v; v = v->superview())
        for (auto& g : v->gestureRecognizers())
            if (g->isEnabled() && (!g->delegate() || g->delegate()->gestureRecognizerShouldReceiveTouch(*g, t)))
                a.recognizers.push_back(g);
    // Stored before delivery, because a recogniser that begins at once is looked up in m_active by
    // gestureWillBegin().
    auto [it, inserted] = m_active.emplace(id, std::move(a));
    deliver(it->second, TouchPhase::Began);
    return view;
}

void EventDispatcher::touchMove(Point p, int id)
{
    auto it = m_active.find(id);
    if (it == m_active.end() || dropIfViewGone(id))
        return;
    Touch& t = *it->second.touch;
    t.m_previous = t.m_location;
    t.m_location = p;
    t.m_timestamp = steadyNow();
    t.m_phase = TouchPhase::Moved;
    deliver(it->second, TouchPhase::Moved);
}

void EventDispatcher::touchUp(Point p, int id)
{
    auto it = m_active.find(id);
    if (it == m_active.end() || dropIfViewGone(id))
        return;
    Touch& t = *it->second.touch;
    t.m_previous = t.m_location;
    t.m_location = p;
    t.m_timestamp = steadyNow();
    t.m_phase = TouchPhase::Ended;
    // A cancelled touch does not come through here, so it leaves the record of the last tap
    // unchanged.
    m_lastTapPoint = p;
    m_lastTapTime = t.m_timestamp;
    m_lastTapCount = t.m_tapCount;
    deliver(it->second, TouchPhase::Ended);
    finish(id);
}

void EventDispatcher::touchCancel(int id)
{
    auto it = m_active.find(id);
    if (it == m_active.end() || dropIfViewGone(id))
        return;
    it->second.touch->m_phase = TouchPhase::Cancelled;
    deliver(it->second, TouchPhase::Cancelled);
    finish(id);
}

bool EventDispatcher::dropIfViewGone(int id)
{
    auto it = m_active.find(id);
    if (it == m_active.end() || !it->second.view.expired())
        return false;
    Active& a = it->second;
    // Recognisers on surviving superviews may be in the middle of this touch, so they are sent a
    // cancel before the entry goes.
    a.touch->m_phase = TouchPhase::Cancelled;
    a.viewCancelled = true;
    deliver(a, TouchPhase::Cancelled);
    finish(id);
    return true;
}

namespace {

// The recognisers of a touch that are still alive, held for the call.
std::vector<Ref<GestureRecognizer>> alive(const std::vector<std::weak_ptr<GestureRecognizer>>& recognizers)
{
    std::vector<Ref<GestureRecognizer>> out;
    out.reserve(recognizers.size());
    for (auto& w : recognizers)
        if (auto g = w.lock())
            out.push_back(std::move(g));
    return out;
}

bool watches(const std::vector<std::weak_ptr<GestureRecognizer>>& recognizers, const GestureRecognizer& recognizer)
{
    // A freed recogniser locks to null and so matches nothing.
    return std::any_of(recognizers.begin(), recognizers.end(), [&](auto& w) { return w.lock().get() == &recognizer; });
}

}

void EventDispatcher::deliver(Active& a, TouchPhase phase)
{
    Touches touches { a.touch.get() };
    // Walks held references, so a handler that frees a recogniser does not upset the loop.
    for (auto& g : alive(a.recognizers)) {
        // Failed and cancelled recognisers sit out the rest, while an ended one still hears a new
        // finger's Began.
        if (!g->isEnabled() || g->state() == GestureState::Failed || g->state() == GestureState::Cancelled
            || (g->state() == GestureState::Ended && phase != TouchPhase::Began))
            continue;
        switch (phase) {
        case TouchPhase::Began: g->touchesBegan(touches); break;
        case TouchPhase::Moved: g->touchesMoved(touches); break;
        case TouchPhase::Ended: g->touchesEnded(touches); break;
        default: g->touchesCancelled(touches); break;
        }
    }
    // A recogniser's action may have freed the view.
    Ref<View> view = a.view.lock();
    // Once viewCancelled is set the view's part is over: a button whose touch was taken by a
    // recogniser gets no touchesEnded() and so sends no TouchUpInside.
    if (a.viewCancelled || !view)
        return;
    switch (phase) {
    case TouchPhase::Began: view->touchesBegan(touches); break;
    case TouchPhase::Moved: view->touchesMoved(touches); break;
    case TouchPhase::Ended: view->touchesEnded(touches); break;
    default: view->touchesCancelled(touches); break;
    }
}

void EventDispatcher::finish(int id)
{
    auto it = m_active.find(id);
    if (it == m_active.end())
        return;
    // Taken before the erase, which destroys the entry's list.
    auto recognizers = alive(it->second.recognizers);
    m_active.erase(it);
    for (auto& g : recognizers) {
        // Resetting now would lose a recognition that is still undecided, so the recogniser is
        // parked, once only, until gestureStateChanged() settles it.
        if (g->m_waitingForFailure) {
            if (!watches(m_waiting, *g))
                m_waiting.push_back(g);
            continue;
        }
        // A gesture that still has fingers down or expects more touches keeps its progress.
        if (g->numberOfTouches() == 0 && !g->isPendingMoreTouches())
            g->reset();
    }
}

bool EventDispatcher::gestureWillBegin(GestureRecognizer& recognizer)
{
    // Another recogniser on the same touches that is already running wins,
    // unless the two may run together.
    for (auto& [id, a] : m_active) {
        if (!watches(a.recognizers, recognizer))
            continue;
        for (auto& g : alive(a.recognizers)) {
            if (g.get() == &recognizer)
                continue;
            bool running = g->state() == GestureState::Began || g->state() == GestureState::Changed;
            // Consent from either delegate is enough.
            bool together = (recognizer.delegate() && recognizer.delegate()->shouldRecognizeSimultaneously(recognizer, *g))
                || (g->delegate() && g->delegate()->shouldRecognizeSimultaneously(*g, recognizer));
            if (running && !together)
                return false;
        }
    }
    return true;
}

void EventDispatcher::gestureStateChanged(GestureRecognizer& recognizer)
{
    GestureState s = recognizer.state();
    if (s == GestureState::Began || s == GestureState::Ended) {
        for (auto& [id, a] : m_active) {
            if (!watches(a.recognizers, recognizer))
                continue;
            // The others fail unless allowed to run together.
            for (auto& g : alive(a.recognizers)) {
                // Only those still undecided are failed; a recogniser already running keeps its
                // state.
                if (g.get() == &recognizer || g->state() != GestureState::Possible)
                    continue;
                bool together = (recognizer.delegate() && recognizer.delegate()->shouldRecognizeSimultaneously(recognizer, *g))
                    || (g->delegate() && g->delegate()->shouldRecognizeSimultaneously(*g, recognizer));
                if (!together)
                    g->setState(GestureState::Failed);
            }
            Ref<View> view = a.view.lock();
            if (recognizer.cancelsTouchesInView() && !a.viewCancelled && view) {
                // Set before the call, so anything the view triggers from its handler cannot
                // cancel it a second time.
                a.viewCancelled = true;
                Touches touches { a.touch.get() };
                view->touchesCancelled(touches);
            }
        }
    }
    if (s == GestureState::Failed || s == GestureState::Ended) {
        // Recognisers that waited for this one to fail may now recognise;
        // those freed meanwhile are forgotten.
        auto waiting = alive(m_waiting);
        m_waiting.erase(std::remove_if(m_waiting.begin(), m_waiting.end(), [](auto& w) { return w.expired(); }), m_waiting.end());
        for (auto& g : waiting) {
            if (g->m_requiredToFail.get() != &recognizer)
                continue;
            // Taken off the list before fire(), whose action may lead back into this method.
            m_waiting.erase(std::remove_if(m_waiting.begin(), m_waiting.end(), [&](auto& w) { return w.lock() == g; }), m_waiting.end());
            g->m_waitingForFailure = false;
            // Take a single tap that waits for a double tap: if the double tap fails, the single
            // tap ends and fires; if the double tap succeeds, the single tap is reset without
            // firing.
            if (s == GestureState::Failed) {
                g->m_state = GestureState::Ended;
                g->fire();
            }
            g->reset();
        }
        // Handles waiting recognisers whose finger is still down, which finish() has not parked
        // yet. They are not reset here, as finish() does that once the touch is over.
        for (auto& [id, a] : m_active)
            for (auto& g : alive(a.recognizers))
                if (g->m_waitingForFailure && g->m_requiredToFail.get() == &recognizer) {
                    g->m_waitingForFailure = false;
                    if (s == GestureState::Failed) {
                        g->m_state = GestureState::Ended;
                        g->fire();
                    } else {
                        g->m_state = GestureState::Failed;
                    }
                }
        // With no active touch there is no finish() to come, so a recogniser that fails between
        // touches is reset here.
        if (recognizer.numberOfTouches() == 0 && m_active.empty() && s == GestureState::Failed)
            recognizer.reset();
    }
}

}
