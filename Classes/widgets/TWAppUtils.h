// The common look: styled navigation bars, table separators, the screen
// background, and the hooks that give every navigation controller and
// table that look at creation.
#pragma once

#include "platform/ui/Forward.h"

namespace murrex {

// Marks the background image view of a navigation bar.
constexpr int kNavigationBarBackgroundTag = 6183746;

namespace TWAppUtils {

void customizeNavigationController(platform::ui::NavigationController& controller);
void customizeNavigationBar(platform::ui::NavigationBar& bar);
void customizeTableView(platform::ui::TableView& table);
void setViewBackgroundColor(platform::ui::View& view);
// A search bar's cancel button wears the pictures "cancel_button.png" and
// "cancel_button_press.png" instead of its title, and stays usable once
// the keyboard has gone.
void customizeSearchCancelButton(platform::ui::SearchBar& bar);
// "nav_bg_ios7.png" from iOS 7 on, else "nav_bg.png".
const char* navigationBarBackgroundName();
// Sends the view tagged kNavigationBarBackgroundTag to the back, if any.
void sendBackgroundToBack(platform::ui::View& bar);

// Installs the creation hooks once per process (start-up).
void installGlobalStyling();
void installTableStyling();

}

}
