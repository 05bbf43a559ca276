// The dial tab's root: a navigation controller of its own (bar hidden)
// around the one DialController, so the dial tab can push screens inside
// its tab. Made once by the tab screen; InitUI runs at every showing.
#pragma once

#include "Classes/calls/dial/DialController.h"

#include "platform/ui/NavigationController.h"
#include "platform/ui/ViewController.h"

namespace murrex {

class DialControllerView final : public platform::ui::ViewController {
public:
    explicit DialControllerView(ScreenContext context) : m_context(context) { }
    void viewWillAppear(bool animated) override;
    void InitUI();

    DialController* dialController() const { return _dialController.get(); }
    platform::ui::NavigationController* navController() const { return _navController.get(); }

private:
    ScreenContext m_context;
    platform::ui::Ref<platform::ui::NavigationController> _navController;
    platform::ui::Ref<DialController> _dialController;
};

}
