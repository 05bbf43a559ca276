// Navigation items: bar item lists.
#include "platform/ui/NavigationItem.h"

namespace murrex::platform::ui {

// Replaces the left or right list of bar items and then calls changed(), so listeners read the new
// list. A null item in the single-item setters leaves an empty list, and the unnamed animation
// flag has no effect.
void NavigationItem::setLeftBarButtonItem(Ref<BarButtonItem> item, bool)
{
    m_left.clear();
    if (item)
        m_left.push_back(std::move(item));
    changed();
}

void NavigationItem::setLeftBarButtonItems(std::vector<Ref<BarButtonItem>> items, bool)
{
    m_left = std::move(items);
    changed();
}

void NavigationItem::setRightBarButtonItem(Ref<BarButtonItem> item, bool)
{
    m_right.clear();
    if (item)
        m_right.push_back(std::move(item));
    changed();
}

void NavigationItem::setRightBarButtonItems(std::vector<Ref<BarButtonItem>> items, bool)
{
    m_right = std::move(items);
    changed();
}

}
