// The personal centre.
#include "Classes/commerce/PersonalCenterViewController.h"

#include "Classes/widgets/NavigationActionGenerate.h"
#include "Classes/widgets/TWAppUtils.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Color.h"
#include "platform/ui/Screen.h"

namespace murrex {

using namespace platform::ui;

namespace {
// Stacks two child pages and a navigation bar in one view and shows a page by bringing it to the
// front, so a switch rebuilds nothing. viewDidLoad builds the stack, changeSegment announces a
// switch and changeView carries it out. The title is set apart from the page, and onGoBack goes by
// the title.
constexpr double kBarHeight = 64;
}

PersonalCenterViewController::PersonalCenterViewController(Ref<NameCardView> nameCard, Ref<QueryPointsView> wallet)
    : m_nameCardView(std::move(nameCard))
    , m_queryPointView(std::move(wallet))
{
}

void PersonalCenterViewController::loadView()
{
    setView(make<View>(Screen::main().bounds()));
}

void PersonalCenterViewController::viewDidLoad()
{
    ViewController::viewDidLoad();
    View& root = *view();
    TWAppUtils::setViewBackgroundColor(root);
    NavigationActionGenerate::setBackButtonForNavagationItem(_navItem, [this] { onGoBack(); });
    Rect page { 0, kBarHeight, root.bounds().width(), root.bounds().height() - kBarHeight };
    m_nameCardView->setSuperViewControl(this);
    for (ViewController* child : { static_cast<ViewController*>(m_nameCardView.get()), static_cast<ViewController*>(m_queryPointView.get()) }) {
        addChildViewController(child->ref());
        View& v = *child->view();
        v.setFrame(page);
        if (child == m_nameCardView.get())
            m_nameCardView->placeInHost(root, kBarHeight);
        v.setAutoresizingMask(Autoresizing::FlexibleSize);
        // The name card first, the wallet on top of it.
        root.addSubview(v.ref());
        child->didMoveToParentViewController(this);
    }
    // Made after the pages so that it lies above them; InitBar comes last, once the bar and its
    // item are in place.
    _navBar = make<NavigationBar2>(Rect { 0, 0, root.bounds().width(), kBarHeight });
    _navBar->setAutoresizingMask(Autoresizing::FlexibleWidth);
    TWAppUtils::customizeNavigationBar(*_navBar);
    _navBar->setTopInset(20);
    _navBar->setTitleColor(Color::whiteColor());
    _navBar->setItems({ &_navItem });
    root.addSubview(_navBar);
    m_nameCardView->InitBar();
}

// The text also steers onGoBack: only kWalletTitle skips the name card's question, so title and
// page have to be changed together.
void PersonalCenterViewController::setTitleContent(const std::string& title)
{
    _navItem.setTitle(title);
}

// view() comes first so that viewDidLoad has run before the pages are asked to refresh.
void PersonalCenterViewController::getDataData()
{
    (void)view();
    m_nameCardView->GetNetData();
    m_queryPointView->InitUI();
}

void PersonalCenterViewController::changeSegment(int page)
{
    platform::NotificationCenter::defaultCenter().post("CustomSegment_center", page != 0);
    changeView(page);
}

void PersonalCenterViewController::changeView(int page)
{
    (void)view();
    // Any number but 0 counts as the name card: 5 gives 1.
    m_frontPage = page == 0 ? 0 : 1;
    View* front = page == 0 ? m_queryPointView->view() : m_nameCardView->view();
    view()->bringSubviewToFront(front);
    if (_navBar)
        view()->bringSubviewToFront(_navBar.get());
}

void PersonalCenterViewController::onGoBack()
{
    if (_navItem.title() != kWalletTitle && !m_nameCardView->onBackMoreControl())
        return;
    // Reached with the wallet's title or when the name card agrees; a refusal has returned above,
    // with nothing closed and nothing posted.
    if (onClose)
        onClose();
    platform::NotificationCenter::defaultCenter().post(NameCardView::kNameChanged);
}

}
