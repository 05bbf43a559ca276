/*
 * Builds the shared frame of settings screens: placeBarAndContent makes the view and bar,
 * tableBelowBar a table that fits under that bar, and styleBarScreen sets the look and the back
 * action.
 */
#include "Classes/settings/SettingsScreenFrame.h"

#include "Classes/widgets/NavigationActionGenerate.h"
#include "Classes/widgets/TWAppUtils.h"

#include "platform/ui/Screen.h"

namespace murrex::settings {

using namespace platform::ui;

Ref<NavigationBar2> placeBarAndContent(ViewController& screen, NavigationItem& item, Ref<View> content)
{
    Rect bounds = Screen::main().bounds();
    screen.setView(make<View>(bounds));
    auto bar = make<NavigationBar2>(Rect(0, 0, bounds.width(), 64));
    bar->setItems({ &item });
    if (content)
        screen.view()->addSubview(content);
    // Added after the content, so the bar lies over whatever reaches up under it.
    screen.view()->addSubview(bar);
    return bar;
}

Ref<TableView> tableBelowBar(TableViewStyle style)
{
    Rect bounds = Screen::main().bounds();
    // On a screen 568 points high the table starts at 64 and is 504 high.
    return make<TableView>(Rect(0, 64, bounds.width(), bounds.height() - 64), style);
}

void styleBarScreen(View& view, NavigationBar2& bar, NavigationItem& item, const std::string& title, std::weak_ptr<bool> alive,
    std::function<void()> back)
{
    item.setTitle(title);
    TWAppUtils::customizeNavigationBar(bar);
    TWAppUtils::setViewBackgroundColor(view);
    // Only the expiry of `alive` counts; the bool it points to is not read.
    NavigationActionGenerate::setBackButtonForNavagationItem(item, [alive, back = std::move(back)] {
        if (alive.lock() && back)
            back();
    });
}

}
