#include "Classes/profile/NameCardController.h"

#include "Classes/widgets/NavigationActionGenerate.h"
#include "Classes/widgets/TWAppUtils.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Screen.h"

#include <algorithm>

namespace murrex {

using namespace platform::ui;

namespace {
constexpr double kBarHeight = 64;
}

NameCardController::NameCardController(DB* store)
    : _nameCardView(make<NameCardView>(store))
{
    setTitle("我的资料");
}

void NameCardController::loadView()
{
    setView(make<View>(Screen::main().bounds()));
}

void NameCardController::viewDidLoad()
{
    View& root = *view();
    TWAppUtils::setViewBackgroundColor(root);
    NavigationActionGenerate::setBackButtonForNavagationItem(navigationItem(), [this] { onGoBack(); });
    addChildViewController(_nameCardView);
    _nameCardView->setSuperViewControl(this);
    // The page keeps the height it chose and ends at the window's bottom;
    // what of it lies under the bar, the bar covers.
    View& card = *_nameCardView->view();
    double height = std::clamp(card.frame().height(), 0.0, root.bounds().height() - 20);
    double top = root.bounds().height() - height;
    card.setFrame({ 0, top, root.bounds().width(), height });
    card.setAutoresizingMask(Autoresizing::FlexibleSize);
    root.addSubview(card.ref());
    _nameCardView->setTopCovered(kBarHeight - top);
    _nameCardView->didMoveToParentViewController(this);
    m_bar = make<NavigationBar2>(Rect { 0, 0, root.bounds().width(), kBarHeight });
    m_bar->setAutoresizingMask(Autoresizing::FlexibleWidth);
    TWAppUtils::customizeNavigationBar(*m_bar);
    m_bar->setTopInset(20);
    m_bar->setItems({ &navigationItem() });
    root.addSubview(m_bar);
    _nameCardView->InitBar();
}

void NameCardController::open()
{
    (void)view();
    _nameCardView->GetNetData();
}

void NameCardController::onGoBack()
{
    if (!_nameCardView->onBackMoreControl())
        return;
    if (onClose)
        onClose();
    platform::NotificationCenter::defaultCenter().post(NameCardView::kNameChanged);
}

}
