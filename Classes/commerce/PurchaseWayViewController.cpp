// The payment ways of one product record.
#include "Classes/commerce/PurchaseWayViewController.h"

#include "Classes/commerce/PhoneCardPayViewController.h"

#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"

namespace murrex {

using namespace platform::ui;

// Turns a product's pay-mode text into table rows and starts the payment of the row tapped.
// waysOfCodes cuts the text at its commas: "1,5,7," loses the last comma, drops 5 and gives rows 1
// and 7. Its default list is for an empty text only; one made of commas alone does not get it, as
// that test comes before the trimming. viewDidLoad keeps the codes in _purchaseWayArray, which
// cellForRow and didSelectRow both index by row, and purchaseWithMode maps the code to a payment
// method or the phone-card screen.
std::vector<int> PurchaseWayViewController::waysOfCodes(const std::string& payModes)
{
    if (payModes.empty())
        return { 1, 2, 3, 4, 6, 7 };
    std::string codes = payModes;
    while (!codes.empty() && codes.back() == ',')
        codes.pop_back();
    std::vector<int> ways;
    size_t start = 0;
    while (start <= codes.size()) {
        size_t end = codes.find(',', start);
        if (end == std::string::npos)
            end = codes.size();
        // A way with no name, or one this screen cannot pay with ("Zorbit"),
        // gets no row: a row that does nothing would only mislead.
        if (auto code = payModeCode(codes.substr(start, end - start)); code && *code != 5)
            ways.push_back(*code);
        start = end + 1;
    }
    return ways;
}

PurchaseWayViewController::PurchaseWayViewController(Actions actions)
    : m_actions(std::move(actions))
{
}

PurchaseWayViewController::~PurchaseWayViewController()
{
    // The table holds this screen as data source and delegate and may be kept alive by others, so
    // both are taken back here. There is no table if the view was never loaded.
    if (_purchaseWayTableView) {
        _purchaseWayTableView->setDataSource(nullptr);
        _purchaseWayTableView->setDelegate(nullptr);
    }
}

void PurchaseWayViewController::loadView()
{
    setView(make<View>(Screen::main().bounds()));
}

void PurchaseWayViewController::viewDidLoad()
{
    BaseNewViewController::viewDidLoad();
    view()->setBackgroundColor(Color::rgb(239, 239, 239));
    customNavigationItem().setTitle("选择充值方式");
    const double top = kBarHeight;
    const double width = view()->bounds().width();
    // The product is read here and again for the rows below, so setPurchaseEntity has to come
    // before the view loads. Without a maker the header gets null and asks for no detail.
    _headView = make<PurchaseViewControllerHeaderView>(Rect(0, top, width, 43), _purchaseEntity.productId,
        m_actions.makePurchaseBL ? m_actions.makePurchaseBL() : nullptr);
    _headView->setBackgroundColor(Color::whiteColor());
    _headView->setLayoutCallback([this] {
        // The header may lay itself out before the table below has been made; there is nothing to
        // move then.
        if (!_purchaseWayTableView || !_headView)
            return;
        Rect header = _headView->frame();
        // Keeps the table 17 below the header and down to the bottom of the view. A header that
        // grows from 43 to 143 pushes the table down by 100 and makes it 100 shorter.
        _purchaseWayTableView->setFrame(Rect(0, header.maxY() + 17, view()->bounds().width(), view()->bounds().height() - header.maxY() - 17));
    });
    _headView->setSeparatorInset(0, 0, 0, 0);
    _headView->setViewWithPrivilege(_purchaseEntity.icon, _purchaseEntity.title, _purchaseEntity.price);
    view()->addSubview(_headView);

    _purchaseWayTableView = make<TableView>(Rect(0, _headView->frame().maxY() + 17, width, view()->bounds().height() - _headView->frame().maxY() - 17));
    _purchaseWayTableView->setDataSource(this);
    _purchaseWayTableView->setDelegate(this);
    _purchaseWayTableView->setRowHeight(44);
    _purchaseWayTableView->setBackgroundColor(Color::clear());
    _purchaseWayTableView->setTableFooterView(make<View>(Rect()));
    _purchaseWayTableView->registerCell(PerchaseSelectCell::kReuseIdentifier, [] { return make<PerchaseSelectCell>(); });
    // Placed under the header in the view order, so the header stays on top should the two overlap
    // while it grows.
    view()->insertSubviewBelow(_purchaseWayTableView, _headView.get());
    // The table already has its data source but sees no rows until this list is filled, hence the
    // reload right after it.
    _purchaseWayArray = waysOfCodes(_purchaseEntity.payModes);
    _purchaseWayTableView->reloadData();
}

Ref<TableViewCell> PurchaseWayViewController::cellForRow(TableView& table, IndexPath indexPath)
{
    // The cast holds because viewDidLoad registers a maker of PerchaseSelectCell under this same
    // identifier; the two have to change together.
    auto cell = std::static_pointer_cast<PerchaseSelectCell>(table.dequeueReusableCell(PerchaseSelectCell::kReuseIdentifier));
    cell->setBackgroundColor(Color::whiteColor());
    cell->setAccessoryType(TableViewCellAccessory::DisclosureIndicator);
    auto selected = make<ImageView>(cell->contentView()->bounds());
    selected->setImage(Image::named("cell_bg.png").stretchable(5, 50));
    cell->setSelectedBackgroundView(selected);
    if (size_t(indexPath.row) < _purchaseWayArray.size())
        cell->setPayMode(_purchaseWayArray[size_t(indexPath.row)]);
    return cell;
}

void PurchaseWayViewController::didSelectRow(TableView& table, IndexPath indexPath)
{
    table.deselectRow(indexPath, true);
    // A negative row becomes a huge size_t, so this one comparison rejects it as well as a row
    // past the end.
    if (size_t(indexPath.row) < _purchaseWayArray.size())
        purchaseWithMode(_purchaseWayArray[size_t(indexPath.row)]);
}

void PurchaseWayViewController::purchaseWithMode(int code)
{
    // The bundle is made at the first choice and kept, so later taps pay through the same object.
    // With no maker it stays null, and the cases that pay through it then do nothing.
    if (!_payMent && m_actions.makeBundle)
        _payMent = m_actions.makeBundle();
    switch (code) {
    case 1:
        if (_payMent)
            _payMent->doPayUseMethod(PaymentMethodAlipay, this, _purchaseEntity.productId);
        break;
    case 2:
        if (_payMent)
            _payMent->doPayUseMethod(PaymentMethodUnionPay, this, _purchaseEntity.productId);
        break;
    case 6:
        if (_payMent)
            _payMent->doPayUseMethod(PaymentMethodWeChat, this, _purchaseEntity.productId);
        break;
    case 7:
        if (_payMent)
            _payMent->doPayUseMethod(PaymentMethodStore, this, _purchaseEntity.appId);
        break;
    // Both phone-card codes open the same screen, and the code goes along as text to tell them
    // apart.
    case 3:
    case 4:
        // Over a call the card screen goes on this screen's own navigation stack. If the stack or
        // the maker is lacking, showPhoneCard takes over. The card gets its flag, mode and product
        // before the push, so they are set by the time it is shown.
        if (_comFromTrueHeart && navigationController() && m_actions.makePhoneCard) {
            auto card = m_actions.makePhoneCard();
            card->set_comFromTrueHeart(true);
            card->set_payMode(std::to_string(code));
            card->set_proID(_purchaseEntity.productId);
            navigationController()->pushViewController(card, true);
        } else if (m_actions.showPhoneCard) {
            m_actions.showPhoneCard(std::to_string(code), _purchaseEntity.productId);
        }
        break;
    // The method is public, so a code without a case can arrive, such as 5; it is ignored.
    default:
        break;
    }
}

void PurchaseWayViewController::onGoBack()
{
    // Over a call this screen was pushed on that call's stack, so leaving means popping it there;
    // goBack serves the other way in.
    if (_comFromTrueHeart && navigationController()) {
        navigationController()->popViewController(true);
        return;
    }
    if (m_actions.goBack)
        m_actions.goBack();
}

}
