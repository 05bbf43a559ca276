// Property animations, key-path animations and transitions, ended by
// one-shot timers on the main run loop at their exact end times.
#include "platform/ui/Animator.h"
#include "platform/ui/View.h"

#include "platform/foundation/RunLoop.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <memory>

namespace murrex::platform::ui {

namespace {

// Plays changes to views over time while the views' own values jump straight to the end. Setter
// calls made in an open block reach recordChange and gather in the innermost Capture;
// commitCapture gives them a start time, moves them to the running list and starts one timer for
// their shared Group, which ends them and calls the completion. Key-path animations and
// transitions sit in lists of their own on the same clock. presentation() works out from these
// lists what to draw now. It all shares one State without locking, so calls belong on the main run
// loop's thread.
Duration toDuration(double seconds)
{
    return std::chrono::duration_cast<Duration>(std::chrono::duration<double>(std::max(0.0, seconds)));
}

// Clamps first, so a time before the start gives 0 and one past the end gives 1. EaseInOut joins
// two parabolas at one half: t = 0.25 gives 2 * 0.0625 = 0.125, and t = 0.75 gives 1 - 0.25 / 2 =
// 0.875.
double eased(AnimationCurve curve, double t)
{
    t = std::clamp(t, 0.0, 1.0);
    switch (curve) {
    case AnimationCurve::Linear: return t;
    case AnimationCurve::EaseIn: return t * t;
    case AnimationCurve::EaseOut: return 1 - (1 - t) * (1 - t);
    case AnimationCurve::EaseInOut: return t < 0.5 ? 2 * t * t : 1 - std::pow(-2 * t + 2, 2) / 2;
    }
    return t;
}

AnimValue interpolate(const AnimValue& from, const AnimValue& to, double t)
{
    // Values of different kinds can't be blended: the start holds until t reaches 1, then the end
    // takes over. Past this check both sides hold the same kind, so the std::get calls on the end
    // value can't throw.
    if (from.index() != to.index())
        return t < 1 ? from : to;
    if (auto* a = std::get_if<double>(&from))
        return lerp(*a, std::get<double>(to), t);
    if (auto* a = std::get_if<Point>(&from)) {
        auto& b = std::get<Point>(to);
        return Point { lerp(a->x, b.x, t), lerp(a->y, b.y, t) };
    }
    if (auto* a = std::get_if<Rect>(&from)) {
        auto& b = std::get<Rect>(to);
        return Rect(lerp(a->x(), b.x(), t), lerp(a->y(), b.y(), t), lerp(a->width(), b.width(), t), lerp(a->height(), b.height(), t));
    }
    if (auto* a = std::get_if<Color>(&from))
        return Color::interpolate(*a, std::get<Color>(to), t);
    // What is left must be a transform. A further kind of AnimValue needs its own branch above, or
    // std::get throws here.
    return AffineTransform::interpolate(std::get<AffineTransform>(from), std::get<AffineTransform>(to), t);
}

// What one committed block shares among its property animations: the callbacks, the outcome and
// the timer that ends it.
struct Group {
    Animator::Completion completion;
    std::function<void(const std::string&, bool, void*)> didStop;
    std::string id;
    void* context { nullptr };
    // Starts true; losing a single property to interruption or removal turns it false for the
    // whole block.
    bool finished { true };
    bool done { false };
    // Entries of this group still in State::running. When interruption or removal brings it to 0,
    // the group completes without waiting for its timer.
    int live { 0 };
    // Commit order, which breaks ties in finishAll between groups with the same end.
    uint64_t order { 0 };
    SteadyTime end {};
    Timer timer;
};

struct PropertyAnimation {
    View* view;
    AnimatedProperty property;
    AnimValue from;
    AnimValue to;
    // Set at commit with the delay included, so it may lie in the future.
    SteadyTime start;
    double duration;
    AnimationCurve curve;
    // Null while the change is only recorded; commitCapture fills it in.
    std::shared_ptr<Group> group;
};

struct KeyAnimation {
    View* view;
    std::string key;
    KeyPathAnimation anim;
    SteadyTime start;
    Timer timer;
};

// Has no link to its group, so the group's timer finds finished transitions by their time.
struct TransitionAnimation {
    View* view;
    Transition kind;
    SteadyTime start;
    double duration;
};

// An open block: what it sets, and the changes recorded in it.
struct Capture {
    double duration { 0.2 };
    double delay { 0 };
    AnimationCurve curve { AnimationCurve::EaseInOut };
    std::string id;
    void* context { nullptr };
    std::function<void(const std::string&, void*)> willStart;
    std::function<void(const std::string&, bool, void*)> didStop;
    Transition transition { Transition::None };
    View* transitionView { nullptr };
    std::vector<PropertyAnimation> recorded;
};

}

struct Animator::State {
    // A lasting switch, unlike suppressed, which counts nested calls that hold recording off for
    // their own length.
    bool enabled { true };
    int suppressed { 0 };
    // Open blocks, innermost last; changes and settings go to the last one.
    std::vector<Capture> captures;
    std::vector<PropertyAnimation> running;
    // Held by pointer so that an entry keeps its address when the vector grows or shifts: its
    // timer looks it up by that address.
    std::vector<std::unique_ptr<KeyAnimation>> keyed;
    std::vector<TransitionAnimation> transitions;
    // Groups that lost their last property to a change in a block still open. They wait here for
    // the next commit, so their completions don't run in the middle of a setter.
    std::vector<std::shared_ptr<Group>> interrupted;
    // Groups kept alive while they run: the running entries hold theirs,
    // and a block without property changes is held here until its timer.
    std::vector<std::shared_ptr<Group>> holders;
    uint64_t nextOrder { 0 };
};

Animator::State& Animator::state()
{
    // Never destroyed: views may still be alive while the program exits.
    // From the first use on, the views tell the animator of their changes.
    static State* s = [] {
        setViewChangeHooks({ &Animator::recordChange, &Animator::viewDestroyed });
        return new State;
    }();
    return *s;
}

namespace {

void completeGroup(const std::shared_ptr<Group>& g)
{
    // The timer, an interruption, a removal and finishAll can all reach the same group; the first
    // one wins and the callbacks run once.
    if (g->done)
        return;
    g->done = true;
    g->timer.invalidate();
    // Run once and let go: a done group may be held a while longer, and
    // what its completion holds (a dismissed screen) must not live on with it.
    auto completion = std::move(g->completion);
    auto didStop = std::move(g->didStop);
    g->completion = nullptr;
    g->didStop = nullptr;
    if (completion)
        completion(g->finished);
    if (didStop)
        didStop(g->id, g->finished, g->context);
}

}

void Animator::setAnimationsEnabled(bool enabled) { state().enabled = enabled; }
bool Animator::animationsEnabled() { return state().enabled; }

// Takes effect inside an open block too: the changes reach the model but aren't recorded. The
// counter lets such calls nest. An empty function throws here, whereas animate() accepts one.
void Animator::performWithoutAnimation(const std::function<void()>& changes)
{
    ++state().suppressed;
    changes();
    --state().suppressed;
}

void Animator::recordChange(View& view, AnimatedProperty property, const AnimValue& from, const AnimValue& to)
{
    State& s = state();
    if (s.captures.empty() || s.suppressed || !s.enabled)
        return;
    Capture& c = s.captures.back();
    // A block without duration records nothing, so its changes show at once.
    if (c.duration <= 0)
        return;
    // Two changes in one block keep the first start and the last end.
    for (auto& r : c.recorded)
        if (r.view == &view && r.property == property) {
            // For example, alpha going 0 to 0.5 and then 0.5 to 1 in one block becomes a single
            // change from 0 to 1.
            r.to = to;
            return;
        }
    // An animation already running on this property starts the new one from
    // where the screen shows it now, and ends interrupted.
    AnimValue start = from;
    SteadyTime now = steadyNow();
    for (auto it = s.running.begin(); it != s.running.end();) {
        if (it->view == &view && it->property == property) {
            // May be negative while the old animation still waits out its delay; eased() clamps
            // that to 0, which gives its start value. A linear alpha from 0 to 1 over 0.2 s,
            // caught after 0.05 s, has t = 0.25, and the new animation starts at 0.25.
            double t = it->duration > 0 ? std::chrono::duration<double>(now - it->start).count() / it->duration : 1;
            start = interpolate(it->from, it->to, eased(it->curve, t));
            // The old group may still animate other properties. It then runs on to its own timer
            // and reports false there; only a group with nothing left is queued.
            it->group->finished = false;
            if (--it->group->live == 0)
                s.interrupted.push_back(it->group);
            it = s.running.erase(it);
        } else {
            ++it;
        }
    }
    // Duration and curve are copied now, so in the begin/commit form they must be set before the
    // changes they are meant for. Start time and group follow at commit.
    c.recorded.push_back({ &view, property, start, to, {}, c.duration, c.curve, nullptr });
}

namespace {

std::shared_ptr<Group> startGroup(Capture& c, Animator::Completion completion)
{
    auto g = std::make_shared<Group>();
    g->completion = std::move(completion);
    g->didStop = std::move(c.didStop);
    // Copied, not moved: commitCapture still passes c.id to willStart after this.
    g->id = c.id;
    g->context = c.context;
    return g;
}

}

static void commitCapture(Animator::State& s, Capture c, Animator::Completion completion);

void Animator::animate(double duration, const std::function<void()>& changes, Completion completion)
{
    animate(duration, 0, AnimationCurve::EaseInOut, changes, std::move(completion));
}

void Animator::animate(double duration, double delay, AnimationCurve curve, const std::function<void()>& changes, Completion completion)
{
    State& s = state();
    Capture c;
    // With animations off the changes still run, but nothing is recorded and commitCapture calls
    // the completion before animate() returns.
    c.duration = s.enabled ? duration : 0;
    c.delay = delay;
    c.curve = curve;
    s.captures.push_back(std::move(c));
    if (changes)
        changes();
    // Looked up again after the changes ran, because nested blocks may have made the vector move
    // its elements. Blocks opened in the changes must be closed there too, or back() is not this
    // one. It is popped before the commit so that callbacks don't record into it.
    Capture done = std::move(s.captures.back());
    s.captures.pop_back();
    commitCapture(s, std::move(done), std::move(completion));
}

static void commitCapture(Animator::State& s, Capture c, Animator::Completion completion)
{
    // Completions of what this block interrupted run first.
    auto interrupted = std::move(s.interrupted);
    s.interrupted.clear();
    for (auto& g : interrupted)
        completeGroup(g);

    auto group = startGroup(c, std::move(completion));
    group->order = s.nextOrder++;
    // The delay is read here, once for the whole block, so it also covers changes recorded before
    // it was set.
    SteadyTime start = steadyNow() + toDuration(c.delay);
    // Only positive durations get in, which presentation() relies on when it divides by the
    // duration.
    if (c.transition != Transition::None && c.transitionView && c.duration > 0)
        s.transitions.push_back({ c.transitionView, c.transition, start, c.duration });
    for (auto& r : c.recorded) {
        r.start = start;
        r.group = group;
        ++group->live;
        s.running.push_back(std::move(r));
    }
    // Called at commit, before any delay has passed, with the block's changes already running.
    if (c.willStart)
        c.willStart(c.id, c.context);
    // Without a duration the delay is dropped too. A delay of 0.1 and a duration of 0.3 end at
    // 0.4.
    double total = c.duration > 0 ? c.delay + c.duration : 0;
    // Nothing to wait for, so the completion runs before this returns. A block with a duration but
    // no changes goes on to the timer instead, and its completion comes when that time is up.
    if (total <= 0 && group->live == 0 && c.transition == Transition::None) {
        completeGroup(group);
        return;
    }
    group->end = steadyNow() + toDuration(total);
    // The group owns the timer, so the callback holds it weakly rather than have the group keep
    // itself alive. The reference to the state stays good because the state is never destroyed.
    std::weak_ptr<Group> weak = group;
    auto& st = s;
    group->timer = RunLoop::main().runAfter(toDuration(total), [weak, &st] {
        auto g = weak.lock();
        if (!g)
            return;
        st.running.erase(std::remove_if(st.running.begin(), st.running.end(), [&](auto& r) { return r.group == g; }), st.running.end());
        SteadyTime now = steadyNow();
        // Sweeps by time, so transitions of other blocks that are due go as well.
        st.transitions.erase(std::remove_if(st.transitions.begin(), st.transitions.end(),
                                 [&](auto& t) { return t.start + toDuration(t.duration) <= now; }),
            st.transitions.end());
        // Comes after the lists are cleaned up, so a completion that asks for animations or starts
        // new ones doesn't meet the ended ones.
        completeGroup(g);
    });
    // Keep the group alive while it runs (State::holders).
    s.holders.erase(std::remove_if(s.holders.begin(), s.holders.end(), [](auto& h) { return h->done; }), s.holders.end());
    s.holders.push_back(group);
}

void Animator::transition(View& view, double duration, Transition kind, const std::function<void()>& changes, Completion completion)
{
    State& s = state();
    Capture c;
    c.duration = s.enabled ? duration : 0;
    c.transition = kind;
    c.transitionView = &view;
    // The effect covers the view as a whole, so property changes made inside must not animate on
    // their own, nor be recorded by a block open around this call.
    ++s.suppressed;
    if (changes)
        changes();
    --s.suppressed;
    commitCapture(s, std::move(c), std::move(completion));
}

// Opens a block with the defaults of Capture: 0.2 s, ease in and out. Until the matching
// commitAnimations(), setter changes on any view are recorded in it.
void Animator::beginAnimations(std::string id, void* context)
{
    Capture c;
    c.id = std::move(id);
    c.context = context;
    state().captures.push_back(std::move(c));
}

// Like the other settings below, applies to the innermost open block and does nothing when none is
// open.
void Animator::setAnimationDuration(double seconds)
{
    if (!state().captures.empty())
        state().captures.back().duration = seconds;
}

void Animator::setAnimationDelay(double seconds)
{
    if (!state().captures.empty())
        state().captures.back().delay = seconds;
}

void Animator::setAnimationCurve(AnimationCurve curve)
{
    if (!state().captures.empty())
        state().captures.back().curve = curve;
}

void Animator::setAnimationWillStart(std::function<void(const std::string&, void*)> callback)
{
    if (!state().captures.empty())
        state().captures.back().willStart = std::move(callback);
}

// Runs after the block's completion, if there is one, and gets the id and context given to
// beginAnimations().
void Animator::setAnimationDidStop(std::function<void(const std::string&, bool, void*)> callback)
{
    if (!state().captures.empty())
        state().captures.back().didStop = std::move(callback);
}

void Animator::setAnimationTransition(Transition transition, View& view)
{
    if (!state().captures.empty()) {
        state().captures.back().transition = transition;
        state().captures.back().transitionView = &view;
    }
}

void Animator::commitAnimations()
{
    State& s = state();
    // A commit without a matching begin is ignored.
    if (s.captures.empty())
        return;
    Capture c = std::move(s.captures.back());
    s.captures.pop_back();
    // The switch is read again here, as it may have changed since the block was opened.
    if (!s.enabled)
        c.duration = 0;
    commitCapture(s, std::move(c), {});
}

// ---- key-path animations

namespace {

// Length of all repeats, without the delay; a count below 1 plays once. A duration of 0.25 that
// autoreverses and repeats 3 times lasts 0.25 * 2 * 3 = 1.5 s. Infinity is answered separately,
// since 0 times infinity is not a number.
double keyDuration(const KeyPathAnimation& a)
{
    double one = a.duration * (a.autoreverses ? 2 : 1);
    return std::isinf(a.repeatCount) ? std::numeric_limits<double>::infinity() : one * std::max(1.0, a.repeatCount);
}

}

void Animator::addAnimation(View& view, KeyPathAnimation animation, const std::string& key)
{
    State& s = state();
    // A view has one animation per key: the old one ends first, and its completion gets false
    // before the new one starts.
    removeAnimation(view, key);
    auto k = std::make_unique<KeyAnimation>();
    k->view = &view;
    k->key = key;
    k->anim = std::move(animation);
    k->start = steadyNow() + toDuration(k->anim.delay);
    double total = k->anim.delay + keyDuration(k->anim);
    // An endless animation gets no timer and runs until it is removed or its view is destroyed.
    if (!std::isinf(total)) {
        KeyAnimation* raw = k.get();
        k->timer = RunLoop::main().runAfter(toDuration(total), [raw] {
            State& st = state();
            // Compares addresses without following raw, whose entry may already be gone.
            auto it = std::find_if(st.keyed.begin(), st.keyed.end(), [&](auto& p) { return p.get() == raw; });
            if (it == st.keyed.end())
                return;
            // Copied, because erasing the entry destroys the original.
            auto completion = (*it)->anim.completion;
            // A held animation stays in the list so that presentation() keeps showing its end
            // value.
            if (!(*it)->anim.holdsEndValue)
                st.keyed.erase(it);
            if (completion)
                completion(true);
        });
    }
    s.keyed.push_back(std::move(k));
    // No model property changes here, so the view has to be asked to redraw.
    view.setNeedsDisplay();
}

void Animator::removeAnimation(View& view, const std::string& key)
{
    State& s = state();
    auto it = std::find_if(s.keyed.begin(), s.keyed.end(), [&](auto& k) { return k && k->view == &view && k->key == key; });
    if (it == s.keyed.end())
        return;
    // Out of the list before its completion runs, so the completion may add or remove animations
    // itself.
    auto gone = std::move(*it);
    s.keyed.erase(it);
    gone->timer.invalidate();
    if (gone->anim.completion)
        gone->anim.completion(false);
}

void Animator::removeAllAnimations(View& view)
{
    State& s = state();
    // Collected and completed last, since completions may change the lists being walked.
    std::vector<std::shared_ptr<Group>> ended;
    for (auto it = s.running.begin(); it != s.running.end();) {
        if (it->view == &view) {
            it->group->finished = false;
            if (--it->group->live == 0)
                ended.push_back(it->group);
            it = s.running.erase(it);
        } else {
            ++it;
        }
    }
    // Walks a copy of the keys, because removeAnimation erases from the keyed list.
    for (auto& key : animationKeys(view))
        removeAnimation(view, key);
    s.transitions.erase(std::remove_if(s.transitions.begin(), s.transitions.end(), [&](auto& t) { return t.view == &view; }), s.transitions.end());
    for (auto& g : ended)
        completeGroup(g);
}

std::vector<std::string> Animator::animationKeys(const View& view)
{
    std::vector<std::string> keys;
    for (auto& k : state().keyed)
        if (k && k->view == &view)
            keys.push_back(k->key);
    return keys;
}

// Counts held key animations even after their time is up; the version without a view leaves them
// out.
bool Animator::hasAnimations(const View& view)
{
    State& s = state();
    return std::any_of(s.running.begin(), s.running.end(), [&](auto& r) { return r.view == &view; })
        || std::any_of(s.keyed.begin(), s.keyed.end(), [&](auto& k) { return k && k->view == &view; })
        || std::any_of(s.transitions.begin(), s.transitions.end(), [&](auto& t) { return t.view == &view; });
}

bool Animator::hasAnimations()
{
    State& s = state();
    // An endless key animation keeps this true for as long as it runs.
    return !s.running.empty() || !s.transitions.empty() || std::any_of(s.keyed.begin(), s.keyed.end(), [](auto& k) { return k && !k->anim.holdsEndValue; });
}

// Completes groups in the order their timers would have fired: one ending at 0.1 s comes before
// one ending at 0.2 s, even if it was committed later. A group that was partly interrupted still
// reports false.
void Animator::finishAll()
{
    State& s = state();
    std::vector<std::shared_ptr<Group>> groups;
    for (auto& r : s.running)
        if (std::find(groups.begin(), groups.end(), r.group) == groups.end())
            groups.push_back(r.group);
    // Blocks without property changes end too (their timers with them).
    for (auto& h : s.holders)
        if (!h->done && std::find(groups.begin(), groups.end(), h) == groups.end())
            groups.push_back(h);
    // Emptied before any completion runs, so animations started by a completion are not ended by
    // this call.
    s.holders.clear();
    s.running.clear();
    s.transitions.clear();
    std::sort(groups.begin(), groups.end(), [](auto& a, auto& b) { return a->end != b->end ? a->end < b->end : a->order < b->order; });
    for (auto& g : groups)
        completeGroup(g);
    // Finite key-path animations end too; endless ones (spinners) keep going.
    std::vector<std::unique_ptr<KeyAnimation>> ended;
    for (auto it = s.keyed.begin(); it != s.keyed.end();) {
        // Held animations stay too, since ending them would take their end value off the screen.
        if (*it && !std::isinf(keyDuration((*it)->anim)) && !(*it)->anim.holdsEndValue) {
            ended.push_back(std::move(*it));
            it = s.keyed.erase(it);
        } else {
            ++it;
        }
    }
    for (auto& k : ended) {
        k->timer.invalidate();
        if (k->anim.completion)
            k->anim.completion(true);
    }
}

// Only compares the pointer: the view is being destroyed and must not be used.
void Animator::viewDestroyed(View* view)
{
    State& s = state();
    std::vector<std::shared_ptr<Group>> ended;
    for (auto it = s.running.begin(); it != s.running.end();) {
        if (it->view == view) {
            it->group->finished = false;
            if (--it->group->live == 0)
                ended.push_back(it->group);
            it = s.running.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = s.keyed.begin(); it != s.keyed.end();) {
        if (*it && (*it)->view == view) {
            (*it)->timer.invalidate();
            it = s.keyed.erase(it);
        } else {
            ++it;
        }
    }
    s.transitions.erase(std::remove_if(s.transitions.begin(), s.transitions.end(), [&](auto& t) { return t.view == view; }), s.transitions.end());
    // A block may still be open with changes of this view; committing them would bring the dead
    // pointer back into the running list.
    for (auto& c : s.captures)
        c.recorded.erase(std::remove_if(c.recorded.begin(), c.recorded.end(), [&](auto& r) { return r.view == view; }), c.recorded.end());
    // The view is going away: tell the completions later, not from inside
    // its destructor.
    for (auto& g : ended) {
        // Stops the timer, leaving the posted call to complete the group; the copy of the pointer
        // held there keeps the group alive until then.
        g->timer.invalidate();
        RunLoop::main().post([g] { completeGroup(g); });
    }
}

// ---- presentation

Animator::Presentation Animator::presentation(const View& view)
{
    Presentation p;
    // Starts from the model, then lets property animations, key animations and transitions write
    // over it in that order. Among key animations on the same property, the one added last wins.
    p.center = view.center();
    p.bounds = view.bounds();
    p.alpha = view.alpha();
    p.transform = view.transform();
    p.backgroundColor = view.backgroundColor();
    State& s = state();
    SteadyTime now = steadyNow();
    for (auto& r : s.running) {
        if (r.view != &view)
            continue;
        // During the delay this shows the start value. The model already holds the end value, so
        // without it the view would jump to the end and back.
        double t = now < r.start ? 0 : (r.duration > 0 ? std::chrono::duration<double>(now - r.start).count() / r.duration : 1);
        AnimValue v = interpolate(r.from, r.to, eased(r.curve, t));
        switch (r.property) {
        case AnimatedProperty::Center: p.center = std::get<Point>(v); break;
        case AnimatedProperty::Bounds: p.bounds = std::get<Rect>(v); break;
        case AnimatedProperty::Alpha: p.alpha = std::get<double>(v); break;
        case AnimatedProperty::Transform: p.transform = std::get<AffineTransform>(v); break;
        case AnimatedProperty::BackgroundColor: p.backgroundColor = std::get<Color>(v); break;
        }
    }
    for (auto& k : s.keyed) {
        // Unlike a property animation, a key animation shows nothing of itself during its delay;
        // the view stays as it is.
        if (!k || k->view != &view || now < k->start)
            continue;
        const KeyPathAnimation& a = k->anim;
        double elapsed = std::chrono::duration<double>(now - k->start).count();
        double t;
        if (a.holdsEndValue && !std::isinf(keyDuration(a)) && elapsed >= keyDuration(a)) {
            // An autoreversing animation ends where it began.
            t = a.autoreverses ? 0 : 1;
        } else {
            double cycle = a.duration > 0 ? elapsed / a.duration : 1;
            if (a.autoreverses) {
                // Even cycles run forward and odd ones back: cycle 1.25 gives m = 1.25 and t =
                // 0.75.
                double m = std::fmod(cycle, 2.0);
                t = m <= 1 ? m : 2 - m;
            } else {
                t = cycle - std::floor(cycle);
                // At the very end the fraction falls back to 0 and would show the start again.
                // With a duration of 0.5 and 2 repeats, 1 s gives cycle 2, which meets the limit
                // of 1 / 0.5 = 2, so t becomes 1.
                if (cycle >= keyDuration(a) / std::max(a.duration, 1e-9))
                    t = 1;
            }
        }
        AnimValue v = interpolate(a.from, a.to, eased(a.curve, t));
        const std::string& kp = a.keyPath;
        // Gives 0 for a value that isn't a number, where a plain std::get would throw.
        auto num = [&] { return std::holds_alternative<double>(v) ? std::get<double>(v) : 0.0; };
        if (kp == "opacity")
            p.alpha = num();
        else if (kp == "position" && std::holds_alternative<Point>(v))
            p.center = std::get<Point>(v);
        else if (kp == "bounds" && std::holds_alternative<Rect>(v))
            p.bounds = std::get<Rect>(v);
        else if (kp == "backgroundColor" && std::holds_alternative<Color>(v))
            p.backgroundColor = std::get<Color>(v);
        else if (kp == "transform" && std::holds_alternative<AffineTransform>(v))
            p.transform = std::get<AffineTransform>(v);
        else if (kp == "transform.scale")
            p.transform = AffineTransform::makeScale(num(), num()).concat(view.transform());
        else if (kp == "transform.rotation" || kp == "transform.rotation.z")
            p.transform = AffineTransform::makeRotation(num()).concat(view.transform());
        else if (kp == "transform.rotation.y")
            // Turning about the vertical axis, seen flat: the width follows
            // the cosine (mirrored past a quarter turn).
            p.transform = AffineTransform::makeScale(std::fabs(std::cos(num())) < 0.02 ? std::copysign(0.02, std::cos(num())) : std::cos(num()), 1)
                              .concat(view.transform());
        else if (kp == "transform.translation.x")
            p.transform = view.transform().translated(num(), 0);
        else if (kp == "transform.translation.y")
            p.transform = view.transform().translated(0, num());
    }
    for (auto& t : s.transitions) {
        if (t.view != &view || now < t.start)
            continue;
        // Progress from 0 to 1, not eased.
        double k = std::clamp(std::chrono::duration<double>(now - t.start).count() / t.duration, 0.0, 1.0);
        switch (t.kind) {
        case Transition::FlipFromLeft:
        case Transition::FlipFromRight:
            // Turning about the vertical axis: narrowest half-way.
            p.transform = AffineTransform::makeScale(std::max(0.02, std::fabs(std::cos(k * M_PI))), 1).concat(p.transform);
            break;
        case Transition::CurlUp:
        case Transition::CurlDown:
        case Transition::CrossDissolve:
            // Both curls are shown as a dissolve. Alpha dips and returns: the factor is 1 at k =
            // 0, 0.3 at k = 0.5 and 1 again at k = 1.
            p.alpha *= 0.3 + 0.7 * std::fabs(2 * k - 1);
            break;
        case Transition::None: break;
        }
    }
    return p;
}

}
