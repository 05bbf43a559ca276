// The base of screens that draw their own navigation bar (tag 900800, 64
// points high with the status bar) with the standard back button, instead
// of living in a platform navigation controller: the recharge and payment
// lists, the charge settings, the in-app web page, the points exchange and
// the nearby-people filter. Subclasses put their title and buttons on
// customNavigationItem() and implement onGoBack, the back button's action.
#pragma once

#include "platform/ui/NavigationItem.h"
#include "platform/ui/ViewController.h"

#include <memory>

namespace murrex {

class BaseNewViewController : public platform::ui::ViewController {
public:
    static constexpr int kBarTag = 900800;
    static constexpr double kBarHeight = 64;

    BaseNewViewController();
    ~BaseNewViewController() override;

    void viewDidLoad() override;
    platform::ui::NavigationItem& customNavigationItem() { return *m_customNavigationItem; }
    // The back button's action; every subclass that keeps the base back
    // button implements it.
    virtual void onGoBack() = 0;

protected:
    void initCustomBack();

private:
    std::unique_ptr<platform::ui::NavigationItem> m_customNavigationItem;
};

}
