// The charge-settings screen.
#include "Classes/commerce/ChargeSettingViewController.h"

#include "platform/ui/Screen.h"

namespace murrex {

using namespace platform::ui;

// Shows an empty, transparent table below the bar of a light grey screen and passes the back
// button on to the function given here. loadView makes the root view, and viewDidLoad needs it to
// place the table.
ChargeSettingViewController::ChargeSettingViewController(std::function<void()> goBack)
    : m_goBack(std::move(goBack))
{
}

ChargeSettingViewController::~ChargeSettingViewController()
{
    // The table is made in viewDidLoad, so a screen whose view never loaded has nothing to detach.
    if (_chargeSettingTableView) {
        _chargeSettingTableView->setDataSource(nullptr);
        _chargeSettingTableView->setDelegate(nullptr);
    }
}

void ChargeSettingViewController::loadView()
{
    setView(make<View>(Screen::main().bounds()));
}

void ChargeSettingViewController::viewDidLoad()
{
    BaseNewViewController::viewDidLoad();
    view()->setBackgroundColor(Color::rgb(239, 239, 239));
    customNavigationItem().setTitle("收费设置");
    Rect bounds = view()->bounds();
    _chargeSettingTableView = make<TableView>(Rect(0, kBarHeight, bounds.width(), bounds.height() - kBarHeight), TableViewStyle::Plain);
    _chargeSettingTableView->setBackgroundColor(Color::clear());
    _chargeSettingTableView->setSeparatorStyle(TableViewSeparatorStyle::None);
    // Index 0 puts the table beneath whatever the base class has already added.
    view()->insertSubview(_chargeSettingTableView, 0);
}

void ChargeSettingViewController::goBackAction()
{
    if (m_goBack)
        m_goBack();
}

}
