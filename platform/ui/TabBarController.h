// Controllers side by side behind a tab bar. Switching tabs gives the old
// one will/did disappear and the new one will/did appear. The bar hides
// while a navigation controller shows a controller that asks it to.
#pragma once

#include "platform/ui/ViewController.h"

namespace murrex::platform::ui {

class TabBarControllerDelegate {
public:
    virtual ~TabBarControllerDelegate() = default;
    virtual bool shouldSelectViewController(TabBarController&, ViewController&) { return true; }
    virtual void didSelectViewController(TabBarController&, ViewController&) { }
};

class TabBarController : public ViewController {
public:
    TabBarController();
    ~TabBarController() override;
    TabBarController* asTabBarController() override { return this; }

    const std::vector<Ref<ViewController>>& viewControllers() const { return m_controllers; }
    void setViewControllers(std::vector<Ref<ViewController>> controllers);
    int selectedIndex() const { return m_selected; }
    void setSelectedIndex(int index);
    ViewController* selectedViewController() const;
    TabBar* tabBar() const { return m_tabBar.get(); }
    bool isTabBarHidden() const;
    void setTabBarHidden(bool hidden) { m_forceHidden = hidden; layoutContent(); }

    TabBarControllerDelegate* delegate() const { return m_delegate; }
    void setDelegate(TabBarControllerDelegate* d) { m_delegate = d; }

    void loadView() override;
    void layoutContent();

protected:
    std::vector<ViewController*> appearanceChildren() const override;

private:
    void select(int index, bool fromTap);

    std::vector<Ref<ViewController>> m_controllers;
    int m_selected { 0 };
    Ref<TabBar> m_tabBar;
    bool m_forceHidden { false };
    TabBarControllerDelegate* m_delegate { nullptr };
};

}
