// A stack of controllers under a navigation bar: push, pop, pop to root.
//
// Appearance order on push (and, mirrored, on pop): the new controller
// loads, the old one will disappear, the new one will appear, then - after
// the slide when animated - the old one did disappear and the new one did
// appear.
#pragma once

#include "platform/ui/ViewController.h"

#include <functional>
#include <vector>

namespace murrex::platform::ui {

class NavigationControllerDelegate {
public:
    virtual ~NavigationControllerDelegate() = default;
    virtual void willShowViewController(NavigationController&, ViewController&, bool animated) { (void)animated; }
    virtual void didShowViewController(NavigationController&, ViewController&, bool animated) { (void)animated; }
};

class NavigationController : public ViewController {
public:
    NavigationController();
    explicit NavigationController(Ref<ViewController> root);
    ~NavigationController() override;
    NavigationController* asNavigationController() override { return this; }

    const std::vector<Ref<ViewController>>& viewControllers() const { return m_stack; }
    void setViewControllers(std::vector<Ref<ViewController>> controllers, bool animated = false);
    ViewController* topViewController() const { return m_stack.empty() ? nullptr : m_stack.back().get(); }
    // The top controller, or what it presents.
    ViewController* visibleViewController() const;

    void pushViewController(Ref<ViewController> controller, bool animated);
    Ref<ViewController> popViewController(bool animated);
    std::vector<Ref<ViewController>> popToRootViewController(bool animated);
    std::vector<Ref<ViewController>> popToViewController(ViewController* controller, bool animated);

    NavigationBar* navigationBar() const { return m_bar.get(); }
    bool isNavigationBarHidden() const { return m_barHidden; }
    void setNavigationBarHidden(bool hidden, bool animated);

    NavigationControllerDelegate* delegate() const { return m_delegate; }
    void setDelegate(NavigationControllerDelegate* d) { m_delegate = d; }

    // Where the top controller's view goes.
    Rect contentFrame() const;
    bool isTransitioning() const { return static_cast<bool>(m_finishTransition); }

    void loadView() override;
    void titleDidChange(ViewController* controller);

protected:
    std::vector<ViewController*> appearanceChildren() const override;

private:
    friend class NavigationContentView;
    // Swaps the shown controller from `from` to `to`; push decides the direction.
    void transition(Ref<ViewController> from, Ref<ViewController> to, bool push, bool animated, std::vector<Ref<ViewController>> removed);
    void finishPendingTransition();
    void updateBar();
    void layoutContent();

    std::vector<Ref<ViewController>> m_stack;
    Ref<NavigationBar> m_bar;
    Ref<View> m_container;
    bool m_barHidden { false };
    NavigationControllerDelegate* m_delegate { nullptr };
    std::function<void()> m_finishTransition;
};

}
