// Animations on the process clock.
//
// Inside an animation block, setting a view's center, bounds, frame, alpha,
// transform or background colour takes effect at once in the model (what
// the code reads back) while the screen shows the change over time (the
// presentation, which the renderer draws). A completion gets finished =
// false when its animation was interrupted by another on the same property
// or removed. Timers of the main run loop end the animations, so under a
// ManualClock tests step them with RunLoop::advanceBy or end them with
// finishAll().
#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/Forward.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/ViewChanges.h"

#include <functional>
#include <limits>
#include <string>
#include <variant>
#include <vector>

namespace murrex::platform::ui {

enum class AnimationCurve { EaseInOut, EaseIn, EaseOut, Linear };

enum class Transition { None, FlipFromLeft, FlipFromRight, CurlUp, CurlDown, CrossDissolve };

// A layer animation of one key path that leaves the model alone: "opacity",
// "position", "bounds", "backgroundColor", "transform.scale",
// "transform.rotation" (or "transform.rotation.z"), "transform.rotation.y"
// (a turn about the vertical axis), "transform.translation.x",
// "transform.translation.y".
struct KeyPathAnimation {
    std::string keyPath;
    AnimValue from { 0.0 };
    AnimValue to { 0.0 };
    double duration { 0.25 };
    double delay { 0 };
    double repeatCount { 1 }; // infinity repeats forever
    bool autoreverses { false };
    AnimationCurve curve { AnimationCurve::Linear };
    // Keep showing the end value after the animation (instead of the model).
    bool holdsEndValue { false };
    std::function<void(bool finished)> completion;
    static constexpr double kForever = std::numeric_limits<double>::infinity();
};

class Animator {
public:
    using Completion = std::function<void(bool finished)>;

    static void animate(double duration, const std::function<void()>& changes, Completion completion = {});
    static void animate(double duration, double delay, AnimationCurve curve, const std::function<void()>& changes, Completion completion = {});
    // Applies changes to view with a flip, curl or dissolve.
    static void transition(View& view, double duration, Transition transition, const std::function<void()>& changes, Completion completion = {});
    static void performWithoutAnimation(const std::function<void()>& changes);
    static void setAnimationsEnabled(bool enabled);
    static bool animationsEnabled();

    // The older begin/commit form. Blocks nest; ids reach the did-stop callback.
    static void beginAnimations(std::string id, void* context = nullptr);
    static void setAnimationDuration(double seconds);
    static void setAnimationDelay(double seconds);
    static void setAnimationCurve(AnimationCurve curve);
    static void setAnimationWillStart(std::function<void(const std::string& id, void* context)> callback);
    static void setAnimationDidStop(std::function<void(const std::string& id, bool finished, void* context)> callback);
    static void setAnimationTransition(Transition transition, View& view);
    static void commitAnimations();

    // Layer animations by key.
    static void addAnimation(View& view, KeyPathAnimation animation, const std::string& key);
    static void removeAnimation(View& view, const std::string& key);
    // Every running animation of the view ends with finished = false.
    static void removeAllAnimations(View& view);
    static std::vector<std::string> animationKeys(const View& view);
    static bool hasAnimations(const View& view);
    static bool hasAnimations();

    // Ends every running animation now, as if its time had come.
    static void finishAll();

    struct Presentation {
        Point center;
        Rect bounds;
        double alpha { 1 };
        AffineTransform transform;
        Color backgroundColor;
    };
    // What the screen shows of the view now.
    static Presentation presentation(const View& view);

    // Called by View's setters: records the change when a block is open.
    static void recordChange(View& view, AnimatedProperty property, const AnimValue& from, const AnimValue& to);
    static void viewDestroyed(View* view);

    // The animator's book-keeping (for its own .cpp).
    struct State;
    static State& state();
};

}
