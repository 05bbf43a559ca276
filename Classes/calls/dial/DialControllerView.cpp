// The dial tab's container.
#include "Classes/calls/dial/DialControllerView.h"

#include "Classes/widgets/TWAppUtils.h"

#include "platform/ui/Screen.h"

namespace murrex {

using namespace platform::ui;

// Each showing refits this view to the screen less 49 points at the bottom, while the navigation
// controller and its DialController are built on the first showing and kept for later ones.
void DialControllerView::viewWillAppear(bool animated)
{
    ViewController::viewWillAppear(animated);
    InitUI();
}

void DialControllerView::InitUI()
{
    Rect screen = Screen::main().bounds();
    Rect frame(0, 0, screen.size.width, screen.size.height - 49);
    view()->setFrame(frame);
    // Set once the children exist, so a later showing stops here and keeps the same navigation
    // stack.
    if (_navController)
        return;
    _dialController = make<DialController>(m_context);
    _dialController->view()->setFrame(frame);
    _navController = make<NavigationController>(_dialController);
    _navController->setNavigationBarHidden(true, false);
    _navController->view()->setFrame(frame);
    addChildViewController(_navController);
    view()->addSubview(_navController->view()->ref());
    TWAppUtils::setViewBackgroundColor(*view());
    _dialController->InitUI();
}

}
