// The copy / paste menu: a small bar of commands above a target rectangle.
// A command goes to the first responder (then along its chain) when that
// responder says it can perform it.
#pragma once

#include "platform/ui/Forward.h"
#include "platform/ui/Geometry.h"

#include <string>
#include <vector>

namespace murrex::platform::ui {

struct MenuItem {
    std::string title;
    std::string action;
};

class MenuController {
public:
    static MenuController& shared();

    // Extra items after the standard ones (copy, cut, paste, select all).
    void setMenuItems(std::vector<MenuItem> items) { m_items = std::move(items); }
    const std::vector<MenuItem>& menuItems() const { return m_items; }
    void setTargetRect(Rect rect, View* inView);
    void setMenuVisible(bool visible, bool animated = false);
    bool isMenuVisible() const { return m_window != nullptr; }
    // The items shown now (after asking the responder).
    const std::vector<MenuItem>& visibleItems() const { return m_visible; }
    // As a tap on an item would.
    void perform(const std::string& action);

private:
    std::vector<MenuItem> m_items;
    std::vector<MenuItem> m_visible;
    Rect m_target;
    Ref<Window> m_window;
};

}
