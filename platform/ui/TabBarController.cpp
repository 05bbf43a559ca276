// Tab switching and the tab bar's place.
#include "platform/ui/TabBarController.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TabBar.h"
#include "platform/ui/TabBarItem.h"
#include "platform/ui/View.h"

namespace murrex::platform::ui {

namespace {
// Keeps several controllers behind a tab bar and shows the view of the selected one. Taps arrive
// from the bar's onSelect and code calls setSelectedIndex(); both end in select(), which swaps the
// views and pairs the appearance calls. The content view passes its layout back to
// layoutContent(), which gives the bar and the selected view their frames.
class TabContentView final : public View {
public:
    explicit TabContentView(TabBarController* owner) : View(Screen::main().bounds()), m_owner(owner) { }
    void layoutSubviews() override
    {
        if (m_owner)
            m_owner->layoutContent();
    }
    // Cleared by the controller's destructor, because the view may be held elsewhere and laid out
    // later.
    TabBarController* m_owner;
};
}

TabBarController::TabBarController()
{
    m_tabBar = make<TabBar>();
    m_tabBar->onSelect = [this](int index) { select(index, true); };
}

TabBarController::~TabBarController()
{
    // Checked first so that destruction does not ask for a view that was never loaded.
    if (isViewLoaded())
        if (auto* v = dynamic_cast<TabContentView*>(view()))
            v->m_owner = nullptr;
}

void TabBarController::loadView()
{
    auto v = make<TabContentView>(this);
    v->setBackgroundColor(Color::whiteColor());
    v->setAutoresizingMask(Autoresizing::FlexibleSize);
    v->addSubview(m_tabBar);
    setView(v);
    if (auto* c = selectedViewController())
        v->insertSubview(c->view()->ref(), 0);
    layoutContent();
}

ViewController* TabBarController::selectedViewController() const
{
    // Null when there are no controllers, whether m_selected is its initial 0 or -1.
    return m_selected >= 0 && size_t(m_selected) < m_controllers.size() ? m_controllers[m_selected].get() : nullptr;
}

bool TabBarController::isTabBarHidden() const
{
    if (m_forceHidden)
        return true;
    // A navigation controller whose top (not root) controller hides the bar.
    if (auto* nav = dynamic_cast<NavigationController*>(selectedViewController())) {
        auto& stack = nav->viewControllers();
        // Starts at 1 because the root's wish does not count. Any pushed controller that asks
        // keeps the bar hidden, even with another on top of it.
        for (size_t i = 1; i < stack.size(); ++i)
            if (stack[i]->hidesBottomBarWhenPushed())
                return true;
    }
    return false;
}

void TabBarController::layoutContent()
{
    if (!isViewLoaded())
        return;
    Rect b = view()->bounds();
    bool hidden = isTabBarHidden();
    m_tabBar->setHidden(hidden);
    // In a view 568 high the bar starts at 519; the content gets 519 points, or all 568 when the
    // bar is hidden.
    m_tabBar->setFrame(Rect(0, b.height() - TabBar::kHeight, b.width(), TabBar::kHeight));
    if (auto* c = selectedViewController())
        c->view()->setFrame(Rect(0, 0, b.width(), hidden ? b.height() : b.height() - TabBar::kHeight));
}

std::vector<ViewController*> TabBarController::appearanceChildren() const
{
    if (auto* c = selectedViewController())
        return { c };
    return {};
}

void TabBarController::setViewControllers(std::vector<Ref<ViewController>> controllers)
{
    bool visible = isVisible();
    // Must be read before m_controllers is replaced, as it is looked up by index.
    ViewController* old = selectedViewController();
    if (old && visible)
        old->beginAppearanceTransition(false);
    if (old && old->isViewLoaded())
        old->view()->removeFromSuperview();
    if (old && visible)
        old->endAppearanceTransition();
    for (auto& c : m_controllers)
        c->removeFromParentViewController();
    m_controllers = std::move(controllers);
    std::vector<TabBarItem*> items;
    for (auto& c : m_controllers) {
        addChildViewController(c);
        items.push_back(&c->tabBarItem());
    }
    m_tabBar->setItems(items);
    // A new set always starts on its first tab, and -1 stands for no tab.
    m_selected = m_controllers.empty() ? -1 : 0;
    m_tabBar->setSelectedIndex(m_selected);
    if (auto* c = selectedViewController(); c && isViewLoaded()) {
        if (visible)
            c->beginAppearanceTransition(true);
        view()->insertSubview(c->view()->ref(), 0);
        layoutContent();
        if (visible)
            c->endAppearanceTransition();
    }
}

void TabBarController::setSelectedIndex(int index) { select(index, false); }

void TabBarController::select(int index, bool fromTap)
{
    if (index < 0 || size_t(index) >= m_controllers.size())
        return;
    ViewController* to = m_controllers[index].get();
    // Only taps ask the delegate, including a tap on the tab already showing.
    if (fromTap && m_delegate && !m_delegate->shouldSelectViewController(*this, *to))
        return;
    if (index == m_selected) {
        // A second tap on a navigation tab goes back to its root.
        if (fromTap)
            if (auto* nav = dynamic_cast<NavigationController*>(to))
                nav->popToRootViewController(true);
        return;
    }
    ViewController* from = selectedViewController();
    bool visible = isVisible();
    // Asks for the new view before any appearance call is made.
    to->view();
    if (visible && from)
        from->beginAppearanceTransition(false);
    if (visible)
        to->beginAppearanceTransition(true);
    // Set before layoutContent(), which sizes the selected controller's view and asks it whether
    // the bar hides.
    m_selected = index;
    m_tabBar->setSelectedIndex(index);
    if (isViewLoaded()) {
        if (from && from->isViewLoaded())
            from->view()->removeFromSuperview();
        // Index 0 keeps the content below the tab bar.
        view()->insertSubview(to->view()->ref(), 0);
        layoutContent();
    }
    if (visible && from)
        from->endAppearanceTransition();
    if (visible)
        to->endAppearanceTransition();
    if (fromTap && m_delegate)
        m_delegate->didSelectViewController(*this, *to);
}

}
