// The name card's own navigation host.
#include "Classes/profile/NameCardController.h"

#include "Classes/profile/NameCardView.h"
#include "Classes/widgets/NavigationActionGenerate.h"
#include "Classes/widgets/TWAppUtils.h"

namespace murrex {

using namespace platform::ui;

NameCardController::NameCardController(Ref<NameCardView> card)
    : _nameCardView(std::move(card))
{
}

NameCardController::~NameCardController() = default;

void NameCardController::viewDidLoad()
{
    ViewController::viewDidLoad();
    _navController = make<NavigationController>(_nameCardView);
    addChildViewController(_navController);
    _navController->view()->setFrame(view()->frame());
    TWAppUtils::customizeNavigationController(*_navController);
    view()->addSubview(_navController->view()->ref());
    _nameCardView->InitBar();
    _nameCardView->view(); // loaded: its own back button is replaced below
    // The card decides whether it may go (an empty nickname keeps it);
    // then this host closes.
    std::weak_ptr<NameCardView> card = std::static_pointer_cast<NameCardView>(_nameCardView->ref());
    NavigationActionGenerate::setBackButtonForNavagationItem(_nameCardView->navigationItem(), [this, card] {
        auto shown = card.lock();
        if (shown && shown->onBackMoreControl() && onClose)
            onClose();
    });
}

}
