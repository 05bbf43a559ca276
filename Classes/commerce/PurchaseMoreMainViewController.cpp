// The recharge main list, its row and the recharge explanation page.
#include "Classes/commerce/PurchaseMoreMainViewController.h"
#include "Classes/widgets/WidgetHooks.h"

#include "Classes/commerce/PaymentResourceManager.h"
#include "Classes/discover/RemoteImageLoader.h"
#include "Classes/widgets/NavigationActionGenerate.h"
#include "Classes/widgets/QHProgressHUD.h"

#include "platform/ui/ActionSheet.h"
#include "platform/ui/Font.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"

#include <chrono>

namespace murrex {

using namespace platform::ui;
using namespace std::chrono_literals;

namespace {

// Shows the products for recharging, lays out their rows and leads from a chosen row to payment.
// viewDidLoad builds the table, and loadDataInit fills it from the cache and then asks the
// service, whose answer replaces the rows in purchaseListArrived. The rows are guarded by
// m_rowsMutex and copied out under it before use. The _showMe value read at load decides between
// the payment-way page and a direct store payment, and _comeFromTrueHeart whether pages are pushed
// on this stack or opened through m_actions. A small web page explains recharging.
Ref<Label> plainLabel(Rect frame, double fontSize)
{
    auto label = make<Label>(frame);
    label->setBackgroundColor(Color::clear());
    label->setFont(Font::systemFont(fontSize));
    return label;
}

// Sizes a label to its text, keeping its origin and height.
void fitWidth(Label& label)
{
    Size size = label.sizeThatFits({ 1000, label.frame().height() });
    Rect frame = label.frame();
    frame.size.width = size.width;
    label.setFrame(frame);
}

}

// The text labels start with width 0; setPurchaseEntity gives them their natural widths and
// layoutSubviews then places and trims them.
PurchaseMainTableViewCell::PurchaseMainTableViewCell()
    : TableViewCell(TableViewCellStyle::Default, kReuseIdentifier)
{
    _imageView = make<ImageView>(Rect(10, 9, 50, 50));
    _imageView->setCornerRadius(5);
    _imageView->setClipsToBounds(true);
    _upFirstLabel = plainLabel(Rect(70, 12, 0, 21), 17);
    _upSecondLabel = plainLabel(Rect(70, 12, 0, 21), 17);
    _downLabel = plainLabel(Rect(70, 36, 0, 21), 13);
    _rightLabel = plainLabel(Rect(0, 23, 0, 21), 15);
    for (const Ref<View>& view : std::initializer_list<Ref<View>> { _imageView, _upFirstLabel, _upSecondLabel, _downLabel, _rightLabel })
        contentView()->addSubview(view);
}

// Sets each text and colour anew, because a reused cell still carries another product's. The
// widths are measured again too, since the last layout may have cut them.
void PurchaseMainTableViewCell::setPurchaseEntity(const PurchaseEntity& entity)
{
    _purchaseEntity = entity;
    RemoteImageLoader::shared().load(_imageView, entity.icon, Image::named("payment_zorbit_icon.png"));
    _upFirstLabel->setText(entity.title);
    _upFirstLabel->setTextColor(PaymentResourceManager::rowTextColor(entity.titleColor));
    _upSecondLabel->setText(entity.activit);
    _upSecondLabel->setTextColor(PaymentResourceManager::rowTextColor(entity.activitColor));
    _downLabel->setText(entity.describe);
    _rightLabel->setText("¥ " + entity.price + "元");
    for (Label* label : { _upFirstLabel.get(), _upSecondLabel.get(), _downLabel.get(), _rightLabel.get() })
        fitWidth(*label);
    setNeedsLayout();
}

// The order matters: the promotion text is placed after the title and the price at the right
// before the loop trims what would run into the price.
void PurchaseMainTableViewCell::layoutSubviews()
{
    TableViewCell::layoutSubviews();
    Rect second = _upSecondLabel->frame();
    second.origin.x = _upFirstLabel->frame().maxX();
    _upSecondLabel->setFrame(second);
    // The price ends 25 points from the cell's right edge.
    Rect price = _rightLabel->frame();
    // Measured from the cell's width and then shifted into the content view's coordinates. With a
    // cell 320 wide, a content view at 0 and a price 60 wide, x is 320 - 25 - 60 - 0 = 235.
    price.origin.x = bounds().width() - 25 - price.width() - contentView()->frame().minX();
    _rightLabel->setFrame(price);
    // Name and description stop short of the price.
    for (Label* label : { _upSecondLabel.get(), _downLabel.get() }) {
        Rect frame = label->frame();
        // With the price at 235, a description at 70 gets at most 235 - 6 - 70 = 159 points. If a
        // long title pushes the promotion text to 250, the result is -21 and the width becomes 0
        // instead of negative.
        frame.size.width = std::max(0.0, std::min(frame.width(), price.minX() - 6 - frame.minX()));
        label->setFrame(frame);
    }
}

PurchaseHeaderTableViewCell::PurchaseHeaderTableViewCell(std::string reuseIdentifier)
    : TableViewCell(TableViewCellStyle::Default, std::move(reuseIdentifier))
{
    _imageView = make<ImageView>(Rect(10, 6, 32, 32));
    _descLabel = plainLabel(Rect(_imageView->frame().maxX() + 10, 12, 0, 20), 13);
    _priceLabel = plainLabel(Rect(0, 12, 0, 20), 13);
    for (const Ref<View>& view : std::initializer_list<Ref<View>> { _imageView, _descLabel, _priceLabel })
        contentView()->addSubview(view);
}

// Same course as the list row: set the texts, measure them, then let layoutSubviews place them.
void PurchaseHeaderTableViewCell::setImageUrlPath(const std::string& iconUrl, const std::string& desc, const std::string& price)
{
    RemoteImageLoader::shared().load(_imageView, iconUrl, Image::named("payment_zorbit_icon.png"));
    _descLabel->setText(desc);
    _priceLabel->setText("¥ " + price + "元");
    fitWidth(*_descLabel);
    fitWidth(*_priceLabel);
    setNeedsLayout();
}

// The price has to be placed first, since the description's width depends on where it starts.
void PurchaseHeaderTableViewCell::layoutSubviews()
{
    TableViewCell::layoutSubviews();
    const Rect content = contentView()->bounds();
    Rect price = _priceLabel->frame();
    price.origin.x = bounds().width() - 15 - price.width() - contentView()->frame().minX();
    // Centred in the content view: a height of 44 and a label of 20 give y = 12.
    price.origin.y = (content.height() - price.height()) / 2;
    _priceLabel->setFrame(price);
    // The description stops short of the price.
    Rect desc = _descLabel->frame();
    desc.origin.y = (content.height() - desc.height()) / 2;
    desc.size.width = std::max(0.0, std::min(desc.width(), price.minX() - 6 - desc.minX()));
    _descLabel->setFrame(desc);
}

// purchaseBL must not be null, as loadDataInit uses it unchecked; actions and payBundle are tested
// before use and may be empty.
PurchaseMoreMainViewController::PurchaseMoreMainViewController(Actions actions, std::unique_ptr<PurchaseBL> purchaseBL,
    std::unique_ptr<PaymentMethodBundle> payBundle)
    : m_actions(std::move(actions))
    , _purchaseBL(std::move(purchaseBL))
    , _payBundle(std::move(payBundle))
{
}

// The table holds this controller as data source and delegate, so both are cleared in case the
// table outlives it. The progress display is shared, and a wait begun here would otherwise stay
// up.
PurchaseMoreMainViewController::~PurchaseMoreMainViewController()
{
    if (_customBanner)
        _customBanner->takeDown();
    if (_purchaseTableView) {
        _purchaseTableView->setDataSource(nullptr);
        _purchaseTableView->setDelegate(nullptr);
    }
    QHProgressHUD::shareInstance().hideProgress();
}

void PurchaseMoreMainViewController::loadView()
{
    setView(make<View>(Screen::main().bounds()));
}

void PurchaseMoreMainViewController::viewDidLoad()
{
    BaseNewViewController::viewDidLoad();
    view()->setBackgroundColor(Color::rgb(239, 239, 239));
    customNavigationItem().setTitle("充值Zorbit");
    Rect bounds = view()->bounds();
    _purchaseTableView = make<TableView>(Rect(0, kBarHeight, bounds.width(), bounds.height() - kBarHeight), TableViewStyle::Plain);
    _purchaseTableView->setDataSource(this);
    _purchaseTableView->setDelegate(this);
    _purchaseTableView->setRowHeight(68);
    _purchaseTableView->setBackgroundColor(Color::clear());
    _purchaseTableView->setTableFooterView(make<View>(Rect()));
    // Must precede the first reload: cellForRow uses the dequeued cell without a null check.
    _purchaseTableView->registerCell(PurchaseMainTableViewCell::kReuseIdentifier, [] { return make<PurchaseMainTableViewCell>(); });
    // Index 0 puts the table beneath the subviews already there.
    view()->insertSubview(_purchaseTableView, 0);
    // The slot's banner stands above the list once its page has loaded;
    // only the first of the run slides in.
    static bool s_rechargeBannerShown = false;
    _customBanner = makeBannerAboveTable("1003", 3, Point { 0, kBarHeight }, *view(), *_purchaseTableView, s_rechargeBannerShown);
    showRechargeTipIfNecessary();
    loadDataInit();
}

// Runs on each appearance, so returning from a pushed page starts the two-second wait again.
void PurchaseMoreMainViewController::viewDidAppear(bool animated)
{
    BaseNewViewController::viewDidAppear(animated);
    // Receipts the service has not confirmed yet are offered again.
    m_retryTimer = platform::RunLoop::main().runAfter(2s, [this] {
        if (_payBundle)
            _payBundle->processPreFailTransation();
    });
}

// Without a showMe action the value is 0. Only 1 adds the help button, whereas selectRow treats
// any value other than 0 as a reason to offer the payment ways.
void PurchaseMoreMainViewController::showRechargeTipIfNecessary()
{
    _showMe = m_actions.showMe ? m_actions.showMe() : 0;
    if (_showMe == 1)
        NavigationActionGenerate::setRightButtonForNavagationItem(customNavigationItem(), Image::named("btn_more.png"), [this] { PerchaseExplain(); });
}

// Cached rows appear at once and the service is asked in either case. The waiting display is
// raised only when there is nothing to show, an empty cache included, and purchaseListArrived ends
// it.
void PurchaseMoreMainViewController::loadDataInit()
{
    auto cached = _purchaseBL->getLocalCachePurchaseData();
    if (cached && !cached->empty()) {
        {
            // Held only for the assignment: reloadData leads back to numberOfRows and cellForRow,
            // which take the same lock.
            std::lock_guard lock(m_rowsMutex);
            _purchaseDataArray = *cached;
        }
        _purchaseTableView->reloadData();
    } else {
        QHProgressHUD::shareInstance().showWating(*view(), "正在加载，请稍候...");
    }
    // Capturing this is sound because _purchaseBL belongs to this controller and drops its block
    // once destroyed.
    _purchaseBL->getNetworkPurchaseData([this](const PurchaseListAnswer& answer) { purchaseListArrived(answer); });
}

// A failure shows its message and leaves the present rows standing, so a cached list stays usable
// offline.
void PurchaseMoreMainViewController::purchaseListArrived(const PurchaseListAnswer& answer)
{
    if (!answer.error.ok() || !answer.products) {
        QHProgressHUD::shareInstance().showFailWithMessage(answer.error.description);
        return;
    }
    {
        std::lock_guard lock(m_rowsMutex);
        _purchaseDataArray = *answer.products;
    }
    if (_purchaseTableView)
        _purchaseTableView->reloadData();
    QHProgressHUD::shareInstance().hideProgress();
}

// Returns a copy, so the caller can go through it without the lock.
std::vector<PurchaseEntity> PurchaseMoreMainViewController::rows() const
{
    std::lock_guard lock(m_rowsMutex);
    return _purchaseDataArray;
}

int PurchaseMoreMainViewController::numberOfRows(TableView&, int)
{
    std::lock_guard lock(m_rowsMutex);
    return int(_purchaseDataArray.size());
}

Ref<TableViewCell> PurchaseMoreMainViewController::cellForRow(TableView& table, IndexPath indexPath)
{
    // The cast relies on this identifier being registered for PurchaseMainTableViewCell alone.
    auto cell = std::static_pointer_cast<PurchaseMainTableViewCell>(table.dequeueReusableCell(PurchaseMainTableViewCell::kReuseIdentifier));
    cell->setBackgroundColor(Color::whiteColor());
    cell->setAccessoryType(TableViewCellAccessory::DisclosureIndicator);
    auto selected = make<ImageView>(cell->contentView()->bounds());
    selected->setImage(Image::named("cell_bg.png").stretchable(5, 50));
    cell->setSelectedBackgroundView(selected);
    PurchaseEntity entity;
    {
        std::lock_guard lock(m_rowsMutex);
        // The list may have been replaced since the rows were counted; an index past its end shows
        // an empty product instead of reading outside the array.
        if (size_t(indexPath.row) < _purchaseDataArray.size())
            entity = _purchaseDataArray[size_t(indexPath.row)];
    }
    cell->setPurchaseEntity(entity);
    return cell;
}

void PurchaseMoreMainViewController::didSelectRow(TableView& table, IndexPath indexPath)
{
    table.deselectRow(indexPath, true);
    selectRow(size_t(indexPath.row));
}

// Copies the product and releases the lock before opening anything, so the pages and the payment
// do not run under it. A row past the end is ignored.
void PurchaseMoreMainViewController::selectRow(size_t row)
{
    PurchaseEntity entity;
    {
        std::lock_guard lock(m_rowsMutex);
        if (row >= _purchaseDataArray.size())
            return;
        entity = _purchaseDataArray[row];
    }
    if (_showMe != 0) {
        // Pushing needs the flag, a navigation controller and the factory together; if one is
        // missing, the choice falls to showPaymentWay, which is handed the flag.
        if (_comeFromTrueHeart && navigationController() && m_actions.makePaymentWay) {
            auto way = m_actions.makePaymentWay();
            way->setPurchaseEntity(entity);
            way->setComFromTrueHeart(true);
            navigationController()->pushViewController(way, true);
        } else if (m_actions.showPaymentWay) {
            m_actions.showPaymentWay(entity, _comeFromTrueHeart);
        }
    } else if (_payBundle) {
        // The store payment is given appId, the store's identifier, not the service's productId.
        _payBundle->doPayUseMethod(PaymentMethodStore, this, entity.appId);
    }
}

void PurchaseMoreMainViewController::PerchaseExplain()
{
    auto sheet = make<ActionSheet>("充值Zorbit", nullptr, "", "", std::vector<std::string> { "充值问题反馈", "Zorbit充值说明" });
    sheet->setCancelButtonIndex(sheet->addButton("取消"));
    ActionSheet* raw = sheet.get();
    // The handler is kept by the sheet itself, so it captures a plain pointer; a counted reference
    // would make the sheet keep itself alive.
    sheet->onClick = [this, raw](int index) { helpSheetChosen(raw->buttonTitleAtIndex(index)); };
    sheet->showInView(view());
}

// The choice is matched by its title, so these texts must stay equal to those in PerchaseExplain.
// The cancel title matches neither branch and does nothing.
void PurchaseMoreMainViewController::helpSheetChosen(const std::string& title)
{
    if (title == "充值问题反馈") {
        // A null form, whether a condition failed or the factory returned none, falls through to
        // showFeedback.
        Ref<ViewController> form = _comeFromTrueHeart && navigationController() && m_actions.makeFeedback ? m_actions.makeFeedback() : nullptr;
        if (form)
            navigationController()->pushViewController(form, true);
        else if (m_actions.showFeedback)
            m_actions.showFeedback();
    } else if (title == "Zorbit充值说明") {
        if (_comeFromTrueHeart && navigationController() && m_actions.makeExplain) {
            auto explain = m_actions.makeExplain();
            // Set before the push, so that the page's onGoBack pops it from this stack.
            explain->set_comFromTrueHeart(true);
            navigationController()->pushViewController(explain, true);
        } else if (m_actions.showExplain) {
            m_actions.showExplain();
        }
    }
}

void PurchaseMoreMainViewController::onGoBack()
{
    // Over a call the list's own stack goes, then the call looks again at
    // the offer the user went to recharge for.
    ViewController* stack = navigationController();
    if (_comeFromTrueHeart && stack && stack->presentingViewController()) {
        // Copied so that the completion needs nothing of this controller, which may be gone once
        // the stack is dismissed.
        auto goBack = m_actions.goBack;
        stack->presentingViewController()->dismissViewController(true, [goBack] {
            if (goBack)
                goBack();
        });
        return;
    }
    if (m_actions.goBack)
        m_actions.goBack();
}

PerchaseExplainViewController::PerchaseExplainViewController(std::string address, std::function<void()> goBack)
    : m_address(std::move(address))
    , m_goBack(std::move(goBack))
{
}

void PerchaseExplainViewController::loadView()
{
    setView(make<View>(Screen::main().bounds()));
}

void PerchaseExplainViewController::viewDidLoad()
{
    BaseNewViewController::viewDidLoad();
    view()->setBackgroundColor(Color::whiteColor());
    customNavigationItem().setTitle("Zorbit充值说明");
    Rect bounds = view()->bounds();
    _webView = make<WebView>(Rect(0, kBarHeight, bounds.width(), bounds.height() - kBarHeight));
    view()->insertSubview(_webView, 0);
    _webView->loadURL(m_address);
}

// Undoes the way the page was opened: a pushed page is popped, otherwise the supplied callback
// closes it.
void PerchaseExplainViewController::onGoBack()
{
    if (_comFromTrueHeart && navigationController()) {
        navigationController()->popViewController(true);
        return;
    }
    if (m_goBack)
        m_goBack();
}

}
