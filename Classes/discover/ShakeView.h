// The page view of a shake: a bar with a back button, the picture of a
// phone that wobbles when a shake is shown, and a message. The creator
// hands in the four pieces (navigation item, bar, phone picture, text view)
// and then calls initUI.
#pragma once

#include "platform/ui/Animator.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TextView.h"
#include "platform/ui/View.h"

#include <functional>
#include <optional>
#include <string>

namespace murrex {

class ShakeView : public platform::ui::View {
public:
    static constexpr const char* kWobbleKey = "imageView";

    explicit ShakeView(platform::ui::Rect frame);
    const char* className() const override { return "ShakeView"; }

    platform::ui::Ref<platform::ui::NavigationItem> navItem;
    platform::ui::Ref<platform::ui::NavigationBar> navBar;
    platform::ui::Ref<platform::ui::ImageView> imageViewIphone;
    platform::ui::Ref<platform::ui::TextView> shakeViewTextView;
    std::optional<platform::ui::KeyPathAnimation> shakeAnimation;

    // Makes the wobble, puts the back button on navItem, styles navBar.
    void initUI();
    // The back button: asks whoever hosts the page to hide it.
    void onGoBack();
    std::function<void()> hideShakeViewControl;
    // "##" becomes a line break.
    void showShakeText(const std::string& text);
    // true: the phone wobbles (a new shake replaces a running one).
    void showShake(bool show);
};

}
