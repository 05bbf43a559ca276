// The payment ways of a product given as texts.
#include "Classes/commerce/PerchaseWaySelectViewController.h"
#include "Classes/webapi/AccountCredentials.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"

#include <chrono>

namespace murrex {

using namespace platform::ui;
using namespace std::chrono_literals;

namespace {

// Lists the payment ways whose digits occur in the codes text and starts the one the user taps.
// The codes have to be set before the view loads, because viewDidLoad turns them into rows once. A
// tap runs through didSelectRow into selectPayMode, which branches on the code. Zorbit takes the
// longest path: confirm sheet, userDidConformPerchase, a worker for the blocking call, then
// perchaseDidFinish on the main thread. Callbacks that may come back late look at the shared
// m_alive flag before they touch the controller.
constexpr const char* kNoProduct = "nil";

}

std::string siteForText(std::string site)
{
    for (const char* scheme : { "https://", "http://" })
        if (site.starts_with(scheme))
            site.erase(0, std::string(scheme).size());
    while (!site.empty() && site.back() == '/')
        site.pop_back();
    return site;
}

Ref<Label> morePayWaysLabel(double top, const std::string& text)
{
    auto label = make<Label>(Rect(15, top, 290, 20));
    label->setText(text);
    label->setFont(Font::systemFont(13));
    label->setAdjustsFontSizeToFitWidth(true);
    label->setMinimumScaleFactor(0.75);
    label->setTextAlignment(TextAlignment::Center);
    label->setBackgroundColor(Color::clear());
    label->setTextColor(Color::rgb(96, 96, 96));
    label->setShadowColor(Color::whiteColor());
    label->setShadowOffset({ 0.5, 0.5 });
    return label;
}

// Looks for single digits, so separators don't matter and a repeated code gives one row: "6,3,3"
// gives "3" and "6". A longer number counts digit by digit: "12" gives "1" and "2".
std::vector<std::string> PerchaseWaySelectViewController::payModesOf(const std::string& codes)
{
    std::vector<std::string> found;
    for (const char* code : { "1", "2", "3", "4", "5", "6" })
        if (codes.find(code) != std::string::npos)
            found.push_back(code);
    return found;
}

PerchaseWaySelectViewController::PerchaseWaySelectViewController(Actions actions)
    : m_actions(std::move(actions))
    , m_alive(std::make_shared<bool>(true))
{
}

// The table was given plain pointers to this object, so they are cleared here; it is null if the
// view never loaded. Lowering the flag turns callbacks still waiting into no-ops.
PerchaseWaySelectViewController::~PerchaseWaySelectViewController()
{
    *m_alive = false;
    if (_tableView) {
        _tableView->setDataSource(nullptr);
        _tableView->setDelegate(nullptr);
    }
}

void PerchaseWaySelectViewController::loadView()
{
    setView(make<View>(Screen::main().bounds()));
}

void PerchaseWaySelectViewController::viewDidLoad()
{
    BaseNewViewController::viewDidLoad();
    if (m_actions.makeBundle)
        m_payment = m_actions.makeBundle();
    view()->setBackgroundColor(Color::rgb(239, 239, 239));
    customNavigationItem().setTitle("选择支付方式");
    _arrayPayModes = payModesOf(_payModes);
    Rect bounds = view()->bounds();
    _tableView = make<TableView>(Rect(0, kBarHeight + 15, bounds.width(), bounds.height() - kBarHeight - 15));
    _tableView->setBackgroundColor(Color::clear());
    _tableView->setDataSource(this);
    _tableView->setDelegate(this);
    _tableView->setRowHeight(44);
    _tableView->registerCell(PerchaseSelectCell::kReuseIdentifier, [] { return make<PerchaseSelectCell>(); });
    view()->insertSubview(_tableView, 0);
    if (_arrayPayModes.empty())
        return;
    _tableView->setScrollEnabled(false);
    auto footer = make<View>(Rect(0, 0, 320, 70));
    std::string site = siteForText(m_actions.siteAddress ? m_actions.siteAddress() : std::string());
    footer->addSubview(morePayWaysLabel(10, "更多支付方式，请用电脑访问" + site + "并登陆"));
    _tableView->setTableFooterView(footer);
}

Ref<TableViewCell> PerchaseWaySelectViewController::cellForRow(TableView& table, IndexPath indexPath)
{
    // The cast holds because the cell registered under this identifier is a PerchaseSelectCell.
    auto cell = std::static_pointer_cast<PerchaseSelectCell>(table.dequeueReusableCell(PerchaseSelectCell::kReuseIdentifier));
    cell->setBackgroundColor(Color::whiteColor());
    auto selected = make<ImageView>(cell->contentView()->bounds());
    selected->setImage(Image::named("cell_bg.png").stretchable(5, 50));
    cell->setSelectedBackgroundView(selected);
    // An entry is one digit, so '4' - '0' gives the code 4.
    if (size_t(indexPath.row) < _arrayPayModes.size())
        cell->setPayMode(_arrayPayModes[size_t(indexPath.row)][0] - '0');
    return cell;
}

void PerchaseWaySelectViewController::didSelectRow(TableView& table, IndexPath indexPath)
{
    table.deselectRow(indexPath, true);
    if (size_t(indexPath.row) < _arrayPayModes.size())
        selectPayMode(_arrayPayModes[size_t(indexPath.row)]);
}

// The order of the tests matters: an empty id stops first, then "nil" is caught before a branch
// could hand it on as a real product.
void PerchaseWaySelectViewController::selectPayMode(const std::string& code)
{
    if (_proID.empty())
        return;
    const bool noProduct = _proID == kNoProduct;
    // Without a product every way, Zorbit too, first lists the products
    // it can pay: paying Zorbit for "nil" would buy nothing.
    if (noProduct) {
        if (m_actions.showCustomProduct)
            m_actions.showCustomProduct(code);
        return;
    }
    if (code == "1" || code == "2" || code == "6") {
        // "6" is the case left over here; a code added to the test above needs its own arm, or it
        // would pay by WeChat.
        int method = code == "1" ? PaymentMethodAlipay : code == "2" ? PaymentMethodUnionPay : PaymentMethodWeChat;
        if (m_payment)
            m_payment->doPayUseMethod(method, this, _proID);
    } else if (code == "3" || code == "4") {
        if (m_actions.showPhoneCard)
            m_actions.showPhoneCard(code, _proID, _pageVal);
    } else if (code == "5") {
        // _pageVal serves as the privilege key that picks the sheet's title and picture. A new
        // sheet for each tap starts unconfirmed.
        auto sheet = make<PerchaseWayViewActionSheet>(_pageVal, _tips);
        sheet->setDelegate_(this);
        sheet->showInView(view());
    }
}

void PerchaseWaySelectViewController::userDidConformPerchase()
{
    if (m_actions.showWaiting)
        m_actions.showWaiting("正在购买，请稍候...");
    // The waiting alert ends after 20 s at the latest; the timer goes with
    // this payment, so it never closes a later alert.
    std::weak_ptr<bool> alive = m_alive;
    m_hideTimer = platform::RunLoop::main().runAfter(20s, [this, alive] {
        if (auto living = alive.lock(); living && *living && m_actions.hideWaiting)
            m_actions.hideWaiting();
    });
    auto pay = m_actions.payWithPoints;
    std::string product = _proID;
    // The worker gets copies of the pay function and the product id, so it reads no member of a
    // controller that may be gone. The credentials are taken in the capture, on the calling
    // thread, not when the worker runs.
    platform::DispatchQueue::global().async([this, alive, pay, product, credentials = currentCredentials()] {
        CarriedCredentials carried(credentials);
        return_val reply;
        // Stands when no pay function is set; a reply with an empty message gets the same text
        // below.
        reply.msg = "网络连接失败";
        if (pay)
            reply = pay(product);
        std::string message = reply.msg.empty() ? std::string("网络连接失败") : reply.msg;
        platform::runOnMain([this, alive, message] {
            if (auto living = alive.lock(); living && *living)
                perchaseDidFinish(message);
        });
    });
}

void PerchaseWaySelectViewController::perchaseDidFinish(const std::string& message)
{
    // Stops the 20 s timer first, or it would call hideWaiting again after this payment has ended.
    m_hideTimer.invalidate();
    if (m_actions.hideWaiting)
        m_actions.hideWaiting();
    if (m_actions.showMessage)
        m_actions.showMessage(message);
}

void PerchaseWaySelectViewController::onGoBack()
{
    if (m_actions.goBack)
        m_actions.goBack();
}

}
