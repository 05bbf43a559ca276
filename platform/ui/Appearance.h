// Global styling hooks: every navigation controller and every table view
// made after a hook is added passes through it once, at creation.
#pragma once

#include "platform/ui/Forward.h"

#include <functional>

namespace murrex::platform::ui::Appearance {

void addNavigationControllerHook(std::function<void(NavigationController&)> hook);
void addTableViewHook(std::function<void(TableView&)> hook);
void clearHooks();

void styleNavigationController(NavigationController& controller);
void styleTableView(TableView& table);

}
