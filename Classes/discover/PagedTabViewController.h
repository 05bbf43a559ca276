// A row of scrollable tabs over swipeable content pages: the screen asks
// itself (as subclass) for the number of tabs, the view of each tab and the
// content screen of each tab, and for its option values and colours; it is
// told when the active tab changes. It refreshes its colours, reloads its
// tabs and pages, reports the active tab and finds a tab's view by tag.
//
// Only the active page's screen is on screen; a page's screen is made the
// first time its tab becomes active and kept until the next reload. A tap
// on a tab or a sideways swipe over the pages changes the active tab.
#pragma once

#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/ViewController.h"

#include <map>
#include <vector>

namespace murrex {

class PagedTabViewController : public platform::ui::ViewController {
public:
    struct Options {
        double tabHeight { 44 };
        // Room before the first tab, kept only while earlier tabs keep their
        // places; otherwise the tabs start at the row's left edge.
        double tabOffset { 56 };
        bool fixFormerTabsPositions { false };
        double tabWidth { 128 };
        bool tabsOnTop { true };
        bool startFromSecondTab { false };
        bool centerCurrentTab { false };
    };
    struct Colors {
        platform::ui::Color indicator { platform::ui::Color::rgb(0, 122, 255) };
        platform::ui::Color tabsBackground { platform::ui::Color::clear() };
        platform::ui::Color content { platform::ui::Color::clear() };
    };

    // ---- asked of the subclass
    virtual int numberOfTabs() = 0;
    virtual platform::ui::Ref<platform::ui::View> viewForTab(int index) = 0;
    virtual platform::ui::Ref<platform::ui::ViewController> contentViewControllerForTab(int index) = 0;
    virtual Options options() const { return {}; }
    virtual Colors colors() const { return {}; }
    virtual void didChangeTab(int from, int to) { (void)from; (void)to; }

    void viewDidLoad() override;
    void viewWillLayoutSubviews() override;

    // Rebuilds tabs and pages from the subclass's answers.
    void reloadData();
    // Applies colors() again.
    void setNeedsReloadColors();
    int activeTabIndex() const { return m_active; }
    void selectTabAtIndex(int index);
    // The tab's own view (as viewForTab gave it), or null.
    platform::ui::View* tabViewAtIndex(int index) const;
    platform::ui::ViewController* pageAtIndex(int index) const;
    platform::ui::View* contentArea() const { return m_contentArea.get(); }

private:
    void layoutTabs();
    void showPage(int index);

    platform::ui::Ref<platform::ui::ScrollView> m_tabRow;
    platform::ui::Ref<platform::ui::View> m_indicator;
    platform::ui::Ref<platform::ui::View> m_contentArea;
    std::vector<platform::ui::Ref<platform::ui::Button>> m_tabButtons;
    std::vector<platform::ui::Ref<platform::ui::View>> m_tabViews;
    std::map<int, platform::ui::Ref<platform::ui::ViewController>> m_pages;
    int m_active { 0 };
    bool m_loaded { false };
};

}
