// A controller of one screen's view and its life cycle.
//
// The view loads on first use (loadView, then viewDidLoad). Appearance
// callbacks come in the phone's order whenever the view goes on or off the
// screen: by a window, a navigation push or pop, a tab switch or a modal
// presentation. A memory warning unloads a view that is off screen
// (viewDidUnload); the next use loads it again.
#pragma once

#include "platform/ui/Forward.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Responder.h"
#include "platform/ui/StatusBar.h"

#include <functional>
#include <string>
#include <vector>

namespace murrex::platform::ui {

class ViewController : public Responder {
public:
    ViewController();
    ~ViewController() override;

    Ref<ViewController> ref() { return std::static_pointer_cast<ViewController>(shared_from_this()); }

    // ---- the view
    View* view();
    bool isViewLoaded() const { return m_view != nullptr; }
    void setView(Ref<View> view);
    virtual void loadView();
    virtual void viewDidLoad() { }
    virtual void viewWillAppear(bool animated) { (void)animated; }
    virtual void viewDidAppear(bool animated) { (void)animated; }
    virtual void viewWillDisappear(bool animated) { (void)animated; }
    virtual void viewDidDisappear(bool animated) { (void)animated; }
    virtual void viewWillLayoutSubviews() { }
    virtual void viewDidLayoutSubviews() { }
    virtual void viewDidUnload() { }
    virtual void didReceiveMemoryWarning();

    // ---- what containers show for it
    const std::string& title() const { return m_title; }
    virtual void setTitle(std::string title);
    NavigationItem& navigationItem();
    TabBarItem& tabBarItem();
    bool hidesBottomBarWhenPushed() const { return m_hidesBottomBarWhenPushed; }
    void setHidesBottomBarWhenPushed(bool on) { m_hidesBottomBarWhenPushed = on; }
    virtual StatusBarStyle preferredStatusBarStyle() const { return StatusBarStyle::Default; }
    virtual bool prefersStatusBarHidden() const { return false; }

    // ---- containment
    ViewController* parentViewController() const { return m_parent; }
    const std::vector<Ref<ViewController>>& childViewControllers() const { return m_children; }
    void addChildViewController(Ref<ViewController> child);
    void removeFromParentViewController();
    virtual void willMoveToParentViewController(ViewController* parent) { (void)parent; }
    virtual void didMoveToParentViewController(ViewController* parent) { (void)parent; }
    NavigationController* navigationController() const;
    TabBarController* tabBarController() const;
    // The navigation or tab controller this controller is, if it is one.
    virtual NavigationController* asNavigationController() { return nullptr; }
    virtual TabBarController* asTabBarController() { return nullptr; }

    // ---- modal presentation
    void presentViewController(Ref<ViewController> controller, bool animated, std::function<void()> completion = {});
    // Dismisses what this controller presents, or this controller when it
    // was presented itself.
    void dismissViewController(bool animated, std::function<void()> completion = {});
    ViewController* presentedViewController() const { return m_presented.get(); }
    ViewController* presentingViewController() const { return m_presenting; }
    bool isBeingPresented() const { return m_beingPresented; }
    bool isBeingDismissed() const { return m_beingDismissed; }

    // ---- appearance, driven by containers and windows
    bool isVisible() const { return m_appearance == AppearanceState::Appeared; }
    void beginAppearanceTransition(bool appearing, bool animated = false);
    void endAppearanceTransition();

    Responder* nextResponder() const override;

protected:
    // The children that appear and disappear with this controller.
    virtual std::vector<ViewController*> appearanceChildren() const;

private:
    enum class AppearanceState { Disappeared, Appearing, Appeared, Disappearing };

    Ref<View> m_view;
    std::string m_title;
    std::unique_ptr<NavigationItem> m_navigationItem;
    std::unique_ptr<TabBarItem> m_tabBarItem;
    bool m_hidesBottomBarWhenPushed { false };
    ViewController* m_parent { nullptr };
    std::vector<Ref<ViewController>> m_children;
    Ref<ViewController> m_presented;
    ViewController* m_presenting { nullptr };
    bool m_beingPresented { false };
    bool m_beingDismissed { false };
    AppearanceState m_appearance { AppearanceState::Disappeared };
    bool m_transitionAnimated { false };
};

}
