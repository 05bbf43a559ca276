// What the settings screens with a bar of their own share: the view with
// the 64-point bar across the top and the content below it, and the bar's
// look with its title and back button.
#pragma once

#include "Classes/shell/ScreenContext.h"
#include "Classes/widgets/NavigationBar2.h"

#include "platform/ui/NavigationItem.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

#include <functional>
#include <memory>
#include <string>

namespace murrex {
namespace settings {

// A screen-sized view for the screen with the bar (carrying item) over the
// content (which may be null); the bar.
platform::ui::Ref<NavigationBar2> placeBarAndContent(platform::ui::ViewController& screen, platform::ui::NavigationItem& item,
    platform::ui::Ref<platform::ui::View> content);
// A table filling the screen below the bar.
platform::ui::Ref<platform::ui::TableView> tableBelowBar(platform::ui::TableViewStyle style);
// The application's bar look and grey ground, the title, and a back button
// whose action runs only while `alive` does.
void styleBarScreen(platform::ui::View& view, NavigationBar2& bar, platform::ui::NavigationItem& item, const std::string& title,
    std::weak_ptr<bool> alive, std::function<void()> back);

}
}
