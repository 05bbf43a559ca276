// Screens with their own navigation bar.
#include "Classes/widgets/BaseNewViewController.h"

#include "Classes/widgets/NavigationActionGenerate.h"
#include "Classes/widgets/NavigationBar2.h"
#include "Classes/widgets/TWAppUtils.h"

#include "platform/ui/Font.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"

namespace murrex {

using namespace platform::ui;

// Gives a screen its own navigation bar. The navigation item is made here, before the view loads,
// and viewDidLoad then sets the background and calls initCustomBack, which adds the bar, hands it
// the item and puts the back button on it.
BaseNewViewController::BaseNewViewController()
    : m_customNavigationItem(std::make_unique<NavigationItem>())
{
}

BaseNewViewController::~BaseNewViewController() = default;

void BaseNewViewController::viewDidLoad()
{
    ViewController::viewDidLoad();
    TWAppUtils::setViewBackgroundColor(*view());
    initCustomBack();
}

void BaseNewViewController::initCustomBack()
{
    auto bar = make<NavigationBar2>(Rect(0, 0, Screen::main().bounds().size.width, kBarHeight));
    bar->setTag(kBarTag);
    bar->setTopInset(20);
    bar->setTitleColor(Color::whiteColor());
    bar->setTitleFont(Font::boldSystemFont(18));
    view()->addSubview(bar);
    // This clears a title set earlier, so a subclass sets its own after the base viewDidLoad.
    m_customNavigationItem->setTitle("");
    // The bar receives a raw pointer; the controller keeps ownership.
    bar->setItems({ m_customNavigationItem.get() });
    NavigationActionGenerate::setBackButtonForNavagationItem(*m_customNavigationItem, [this] { onGoBack(); });
}

}
