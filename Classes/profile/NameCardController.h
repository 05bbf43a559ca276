// A thin navigation host of the own name card: the card as the root of a
// navigation controller of its own, laid into this controller's view. No
// screen of the application opens it (the personal centre hosts the card
// itself); scripts and tests reach it by its class name.
#pragma once

#include "platform/ui/NavigationController.h"
#include "platform/ui/ViewController.h"

#include <functional>

namespace murrex {

class DB;
class NameCardView;

class NameCardController : public platform::ui::ViewController {
public:
    explicit NameCardController(platform::ui::Ref<NameCardView> card);
    ~NameCardController() override;

    // The card's back button, once the card lets it go.
    std::function<void()> onClose;

    NameCardView* nameCardView() const { return _nameCardView.get(); }
    platform::ui::NavigationController* navController() const { return _navController.get(); }

    void viewDidLoad() override;

private:
    platform::ui::Ref<NameCardView> _nameCardView;
    platform::ui::Ref<platform::ui::NavigationController> _navController;
};

}
