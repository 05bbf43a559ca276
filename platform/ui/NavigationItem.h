// What a controller shows on the navigation bar while it is on top: a
// title or title view, bar items left and right, and the back item that
// the next controller's back button takes its title from.
#pragma once

#include "platform/ui/ChangeListeners.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Forward.h"

#include <functional>
#include <string>
#include <vector>

namespace murrex::platform::ui {

class NavigationItem {
public:
    const std::string& title() const { return m_title; }
    void setTitle(std::string title) { m_title = std::move(title); changed(); }
    View* titleView() const { return m_titleView.get(); }
    void setTitleView(Ref<View> view) { m_titleView = std::move(view); changed(); }

    BarButtonItem* leftBarButtonItem() const { return m_left.empty() ? nullptr : m_left.front().get(); }
    void setLeftBarButtonItem(Ref<BarButtonItem> item, bool animated = false);
    const std::vector<Ref<BarButtonItem>>& leftBarButtonItems() const { return m_left; }
    void setLeftBarButtonItems(std::vector<Ref<BarButtonItem>> items, bool animated = false);
    BarButtonItem* rightBarButtonItem() const { return m_right.empty() ? nullptr : m_right.front().get(); }
    void setRightBarButtonItem(Ref<BarButtonItem> item, bool animated = false);
    // Listed from the right edge inwards.
    const std::vector<Ref<BarButtonItem>>& rightBarButtonItems() const { return m_right; }
    void setRightBarButtonItems(std::vector<Ref<BarButtonItem>> items, bool animated = false);

    BarButtonItem* backBarButtonItem() const { return m_back.get(); }
    void setBackBarButtonItem(Ref<BarButtonItem> item) { m_back = std::move(item); changed(); }
    bool hidesBackButton() const { return m_hidesBack; }
    void setHidesBackButton(bool hides, bool animated = false) { (void)animated; m_hidesBack = hides; changed(); }

    // Every bar that shows the item listens here.
    ChangeListeners& changeListeners() { return m_changeListeners; }

private:
    void changed() { m_changeListeners.notify(); }

    ChangeListeners m_changeListeners;

    std::string m_title;
    Ref<View> m_titleView;
    std::vector<Ref<BarButtonItem>> m_left;
    std::vector<Ref<BarButtonItem>> m_right;
    Ref<BarButtonItem> m_back;
    bool m_hidesBack { false };
};

}
