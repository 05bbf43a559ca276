// The paged tab view.
#include "Classes/discover/PagedTabViewController.h"

#include "platform/ui/GestureRecognizer.h"

#include <algorithm>

namespace murrex {

using namespace platform::ui;

namespace {

// Keeps a row of tab buttons, an indicator and a content area in step with one index, m_active.
// reloadData asks the subclass for the tabs and rebuilds the row; taps and swipes then go through
// selectTabAtIndex, which moves the indicator, shows the page and reports the change. showPage
// creates pages on demand and keeps them in m_pages by tab index. Nothing is built before
// viewDidLoad sets m_loaded, and m_active has to be a valid index into m_tabButtons whenever
// layoutTabs runs with tabs present.
constexpr double kIndicatorHeight = 2;

double leadingRoom(const PagedTabViewController::Options& o) { return o.fixFormerTabsPositions ? o.tabOffset : 0; }

}

void PagedTabViewController::viewDidLoad()
{
    ViewController::viewDidLoad();
    m_tabRow = make<ScrollView>(Rect(0, 0, view()->bounds().width(), options().tabHeight));
    m_tabRow->setShowsHorizontalScrollIndicator(false);
    m_tabRow->setAutoresizingMask(Autoresizing::FlexibleWidth);
    m_indicator = make<View>();
    m_contentArea = make<View>();
    m_contentArea->setClipsToBounds(true);
    view()->addSubview(m_contentArea);
    view()->addSubview(m_tabRow);
    for (auto direction : { SwipeDirection::Left, SwipeDirection::Right }) {
        auto swipe = make<SwipeGestureRecognizer>([this, direction](GestureRecognizer& recognizer) {
            if (recognizer.state() != GestureState::Ended)
                return;
            // Swiping left brings in the page to the right, hence +1. At either end the step falls
            // outside the range and is ignored, with no wrapping round.
            int next = m_active + (direction == SwipeDirection::Left ? 1 : -1);
            if (next >= 0 && next < int(m_tabButtons.size()))
                selectTabAtIndex(next);
        });
        swipe->setDirection(direction);
        swipe->setCancelsTouchesInView(false);
        m_contentArea->addGestureRecognizer(swipe);
    }
    // Has to be set before reloadData, which returns at once without it.
    m_loaded = true;
    reloadData();
}

void PagedTabViewController::viewWillLayoutSubviews()
{
    ViewController::viewWillLayoutSubviews();
    if (m_loaded)
        layoutTabs();
}

void PagedTabViewController::reloadData()
{
    if (!m_loaded)
        return;
    for (auto& button : m_tabButtons)
        button->removeFromSuperview();
    m_tabButtons.clear();
    m_tabViews.clear();
    for (auto& [index, page] : m_pages) {
        if (page->isViewLoaded())
            page->view()->removeFromSuperview();
        page->removeFromParentViewController();
    }
    m_pages.clear();
    Options o = options();
    int count = numberOfTabs();
    for (int i = 0; i < count; ++i) {
        auto button = make<Button>(Rect(leadingRoom(o) + i * o.tabWidth, 0, o.tabWidth, o.tabHeight));
        Ref<View> tab = viewForTab(i);
        if (tab) {
            // The tab's view lies on top of the button and would otherwise swallow the tap meant
            // for it.
            tab->setUserInteractionEnabled(false);
            Rect frame = tab->frame();
            tab->setFrame(Rect((o.tabWidth - frame.width()) / 2, (o.tabHeight - frame.height()) / 2, frame.width(), frame.height()));
            button->addSubview(tab);
        }
        button->addAction(ControlEvent::TouchUpInside, [this, i](Control&) { selectTabAtIndex(i); });
        m_tabRow->addSubview(button);
        m_tabButtons.push_back(button);
        // A null view is stored too, so that positions here match the tab indices.
        m_tabViews.push_back(tab);
    }
    // Added again after the new buttons so that it is drawn above them.
    m_tabRow->addSubview(m_indicator);
    int start = o.startFromSecondTab && count > 1 ? 1 : 0;
    int previous = m_active;
    // An active index that still exists survives the reload: tab 3 stays active among five tabs,
    // but with three left it falls back to start. This must be settled before layoutTabs reads the
    // button at m_active.
    m_active = count == 0 ? 0 : std::clamp(previous, 0, count - 1);
    if (previous >= count)
        m_active = start;
    setNeedsReloadColors();
    layoutTabs();
    if (count > 0)
        showPage(m_active);
}

void PagedTabViewController::setNeedsReloadColors()
{
    if (!m_loaded)
        return;
    Colors c = colors();
    m_indicator->setBackgroundColor(c.indicator);
    m_tabRow->setBackgroundColor(c.tabsBackground);
    m_contentArea->setBackgroundColor(c.content);
}

void PagedTabViewController::layoutTabs()
{
    Options o = options();
    Rect bounds = view()->bounds();
    double rowY = o.tabsOnTop ? 0 : bounds.height() - o.tabHeight;
    m_tabRow->setFrame(Rect(0, rowY, bounds.width(), o.tabHeight));
    // Never narrower than the row. With 128-point tabs and 56 points kept in front, three tabs
    // need 56 + 384 = 440, so a 320-point row scrolls; one tab needs 184 and gets 320.
    m_tabRow->setContentSize({ std::max(bounds.width(), leadingRoom(o) + int(m_tabButtons.size()) * o.tabWidth), o.tabHeight });
    // Pages get the height the tabs leave. With tabs at the bottom of a 480-point view and a
    // tabHeight of 44, they fill 0 to 436 and the row starts at 436.
    m_contentArea->setFrame(Rect(0, o.tabsOnTop ? o.tabHeight : 0, bounds.width(), bounds.height() - o.tabHeight));
    if (!m_tabButtons.empty()) {
        Rect tab = m_tabButtons[size_t(m_active)]->frame();
        m_indicator->setFrame(Rect(tab.minX(), o.tabHeight - kIndicatorHeight, tab.width(), kIndicatorHeight));
        m_indicator->setHidden(false);
    } else {
        m_indicator->setHidden(true);
    }
    for (auto& [index, page] : m_pages)
        if (page->isViewLoaded())
            page->view()->setFrame(m_contentArea->bounds());
}

// Puts one page on display and takes the others off, keeping their screens in m_pages for the next
// visit. If the subclass gives no screen, the call ends before anything is removed or stored, and
// the next visit asks again.
void PagedTabViewController::showPage(int index)
{
    auto found = m_pages.find(index);
    if (found == m_pages.end()) {
        Ref<ViewController> page = contentViewControllerForTab(index);
        if (!page)
            return;
        addChildViewController(page);
        found = m_pages.emplace(index, page).first;
    }
    for (auto& [i, page] : m_pages) {
        if (i == index)
            continue;
        // Asking isViewLoaded first avoids loading a view merely to find that it is not shown. The
        // begin and end calls bracket the removal so that the page learns it is disappearing.
        if (page->isViewLoaded() && page->view()->superview()) {
            page->beginAppearanceTransition(false);
            page->view()->removeFromSuperview();
            page->endAppearanceTransition();
        }
    }
    Ref<ViewController> page = found->second;
    // A page already on display is left as it is, so selecting the active tab again causes no
    // second appearance.
    if (!page->view()->superview()) {
        page->beginAppearanceTransition(true);
        page->view()->setFrame(m_contentArea->bounds());
        page->view()->setAutoresizingMask(Autoresizing::FlexibleSize);
        m_contentArea->addSubview(page->view()->ref());
        page->endAppearanceTransition();
    }
}

void PagedTabViewController::selectTabAtIndex(int index)
{
    if (index < 0 || index >= int(m_tabButtons.size()))
        return;
    int from = m_active;
    m_active = index;
    layoutTabs();
    if (options().centerCurrentTab) {
        Rect tab = m_tabButtons[size_t(index)]->frame();
        double width = m_tabRow->bounds().width();
        double maxOffset = std::max(0.0, m_tabRow->contentSize().width - width);
        // Centres the tab but stops at the row's ends. In a 320-point row with 640 points of tabs,
        // a tab whose middle is at 320 gives 320 - 160 = 160; a first tab with its middle at 64
        // gives -96, which becomes 0.
        m_tabRow->setContentOffset({ std::clamp(tab.midX() - width / 2, 0.0, maxOffset), 0 }, true);
    }
    showPage(index);
    // Reported last, when activeTabIndex and pageAtIndex already answer for the new tab. Selecting
    // the same tab again is not reported.
    if (from != index)
        didChangeTab(from, index);
}

View* PagedTabViewController::tabViewAtIndex(int index) const
{
    if (index < 0 || index >= int(m_tabViews.size()))
        return nullptr;
    return m_tabViews[size_t(index)].get();
}

ViewController* PagedTabViewController::pageAtIndex(int index) const
{
    auto found = m_pages.find(index);
    return found == m_pages.end() ? nullptr : found->second.get();
}

}
