// What follows the animatable properties of every view: the animator
// installs itself here when it is first used, and is then told of each
// change a view's setter makes and of each view's end. Until then nothing is
// told (no animation can be open or running). Main thread.
#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/Forward.h"
#include "platform/ui/Geometry.h"

#include <variant>

namespace murrex::platform::ui {

enum class AnimatedProperty { Center, Bounds, Alpha, Transform, BackgroundColor };

using AnimValue = std::variant<double, Point, Rect, Color, AffineTransform>;

struct ViewChangeHooks {
    void (*recordChange)(View& view, AnimatedProperty property, const AnimValue& from, const AnimValue& to) = nullptr;
    void (*viewDestroyed)(View* view) = nullptr;
};
void setViewChangeHooks(ViewChangeHooks hooks);

}
