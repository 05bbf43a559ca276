// Global styling hooks.
#include "platform/ui/Appearance.h"

#include <vector>

namespace murrex::platform::ui::Appearance {

namespace {
// Keeps two lists of styling functions and runs them, in the order added, on a controller or table
// passed in. The lists are built on first use, so hooks can be added even during static
// initialisation.
std::vector<std::function<void(NavigationController&)>>& navigationHooks()
{
    static std::vector<std::function<void(NavigationController&)>> hooks;
    return hooks;
}
std::vector<std::function<void(TableView&)>>& tableHooks()
{
    static std::vector<std::function<void(TableView&)>> hooks;
    return hooks;
}
}

void addNavigationControllerHook(std::function<void(NavigationController&)> hook) { navigationHooks().push_back(std::move(hook)); }
void addTableViewHook(std::function<void(TableView&)> hook) { tableHooks().push_back(std::move(hook)); }

void clearHooks()
{
    navigationHooks().clear();
    tableHooks().clear();
}

void styleNavigationController(NavigationController& c)
{
    // A hook must not add or clear hooks: that would invalidate this loop.
    for (auto& h : navigationHooks())
        h(c);
}

void styleTableView(TableView& t)
{
    for (auto& h : tableHooks())
        h(t);
}

}
