// The bar look in the order the bar takes it: no hairline, white bold
// title, tint, background image for the default metrics.
#include "Classes/widgets/TWAppUtils.h"

#include "Classes/widgets/ScrollIndicatorRule.h"
#include "Classes/widgets/SystemVersion.h"

#include "platform/ui/Appearance.h"
#include "platform/ui/Image.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Button.h"
#include "platform/ui/SearchBar.h"

namespace murrex::TWAppUtils {

using namespace platform::ui;

const char* navigationBarBackgroundName() { return isIOS7OrLater() ? "nav_bg_ios7.png" : "nav_bg.png"; }

void customizeNavigationBar(NavigationBar& bar)
{
    bar.setShadowImage(Image());
    bar.setTitleColor(Color::whiteColor());
    bar.setTitleFont(Font::boldSystemFont(18));
    const Color tint = isIOS7OrLater() ? Color::whiteColor() : Color::black();
    bar.setTintColor(tint);
    bar.setItemColor(tint);
    bar.setBackgroundImage(Image::named(navigationBarBackgroundName()));
}

void customizeNavigationController(NavigationController& controller)
{
    // A controller without a bar is skipped.
    if (auto* bar = controller.navigationBar())
        customizeNavigationBar(*bar);
}

void customizeSearchCancelButton(SearchBar& bar)
{
    Button* cancel = bar.cancelButton();
    // A bar that has no cancel button yet is left untouched, so the call takes effect only once
    // the button exists.
    if (!cancel)
        return;
    cancel->setTitle("", ControlState::Normal);
    cancel->setTitle("", ControlState::Highlighted);
    // Both titles are blank and the picture carries the meaning, so this label gives screen
    // readers the word for "cancel".
    cancel->setAccessibilityLabel("取消");
    cancel->setBackgroundImage(Image::named("cancel_button.png"), ControlState::Normal);
    cancel->setBackgroundImage(Image::named("cancel_button_press.png"), ControlState::Highlighted);
    cancel->setEnabled(true);
    bar.setNeedsLayout();
}

void setViewBackgroundColor(View& view) { view.setBackgroundColor(Color::rgb(239, 239, 239)); }

void sendBackgroundToBack(View& bar)
{
    // The tagged view is reordered within its own superview, which need not be the bar itself;
    // without a superview there is no order to change.
    if (View* background = bar.viewWithTag(kNavigationBarBackgroundTag); background && background->superview())
        background->superview()->sendSubviewToBack(background);
}

void installGlobalStyling()
{
    // Nothing resets this flag, so a second call returns before it can add the hooks again.
    // installTableStyling() has no guard of its own and would add another hook each time it is
    // called directly.
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    Appearance::addNavigationControllerHook([](NavigationController& controller) { customizeNavigationController(controller); });
    installTableStyling();
    installScrollIndicatorRule();
}

}
