// The products of one pay mode.
#include "Classes/commerce/CustomProductViewController.h"

#include "Classes/commerce/PaymentResourceManager.h"
#include "Classes/widgets/QHProgressHUD.h"

#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Screen.h"

namespace murrex {

using namespace platform::ui;

// Lists the products of one pay mode and starts the payment of the tapped one. Rows come from an
// array file: the view first shows what is stored, then a refresh fetches with the stored stamp
// and, once new data is stored, the file is read again. The pay mode must be set before the view
// loads, because the title, the file names and the fetch are taken from it then. Work that leaves
// the screen goes through the actions given at construction, each of which may be empty.
CustomProductViewController::CustomProductViewController(Actions actions)
    : m_actions(std::move(actions))
    , m_alive(std::make_shared<bool>(true))
{
}

CustomProductViewController::~CustomProductViewController()
{
    *m_alive = false;
    // The table is a shared reference and may outlive this screen, so it must not keep pointing
    // here for rows and taps.
    if (_tableView) {
        _tableView->setDataSource(nullptr);
        _tableView->setDelegate(nullptr);
    }
}

std::optional<std::string> CustomProductViewController::getCacheName(const char* name) const
{
    // Mode "1" turns "CustomProductXMLArray" into "CustomProductXMLArray_1", which keeps the
    // modes' rows and stamps apart.
    std::string cache = std::string(name ? name : "") + "_" + _payMode;
    if (cache.empty())
        return std::nullopt;
    return cache;
}

const char* CustomProductViewController::titleOf(const std::string& payMode)
{
    if (payMode == "1")
        return "支付宝充值";
    if (payMode == "2")
        return "银联卡充值";
    if (payMode == "3")
        return "神州行充值";
    if (payMode == "4")
        return "联通卡充值";
    if (payMode == "6")
        return "微信支付";
    return "选择充值产品";
}

void CustomProductViewController::loadView()
{
    setView(make<View>(Screen::main().bounds()));
}

void CustomProductViewController::viewDidLoad()
{
    BaseNewViewController::viewDidLoad();
    if (m_actions.makeBundle)
        m_payment = m_actions.makeBundle();
    view()->setBackgroundColor(Color::whiteColor());
    customNavigationItem().setTitle(titleOf(_payMode));
    std::string arrayFile = *getCacheName("CustomProductXMLArray");
    _stroeArray = PaymentResourceManager::readArrayFile(arrayFile);
    // The waiting display is needed only when no stored rows can be shown meanwhile.
    showMBHud = _stroeArray.empty();
    Rect bounds = view()->bounds();
    _tableView = make<TableView>(Rect(0, kBarHeight, bounds.width(), bounds.height() - kBarHeight));
    _tableView->setDataSource(this);
    _tableView->setDelegate(this);
    _tableView->setRowHeight(68);
    _tableView->setTableFooterView(make<View>(Rect()));
    _tableView->registerCell(PerchaseMainViewCell::kReuseIdentifier, [] { return make<PerchaseMainViewCell>(); });
    // Index 0 puts the table beneath the views already there, so they stay on top.
    view()->insertSubview(_tableView, 0);
    if (showMBHud)
        QHProgressHUD::shareInstance().showWating(*view(), "正在加载，请稍候...");
    if (_payMode.empty())
        return;

    ProductListRefresh refresh;
    refresh.timeKey = *getCacheName(PaymentResourceManager::getTimeCache("CustomProductTime")->c_str());
    refresh.arrayFile = arrayFile;
    // The fetch closure holds copies of the function and the mode, so it does not touch this
    // screen while it runs.
    auto fetch = m_actions.fetch;
    std::string mode = _payMode;
    refresh.fetch = [fetch, mode](const std::string& stamp) { return fetch ? fetch(mode, stamp) : std::nullopt; };
    refresh.replied = [this](bool replied) {
        // With stored rows on show, a failed refresh stays silent and the old rows remain.
        if (!showMBHud)
            return;
        if (replied)
            QHProgressHUD::shareInstance().hideProgress();
        else
            QHProgressHUD::shareInstance().showFailWithMessage("数据加载失败，请检查网络");
    };
    refresh.stored = [this] { refreshTableView(); };
    // The two callbacks above use this screen, so the refresh is handed the flag that the
    // destructor turns false.
    refresh.start(m_alive);
}

void CustomProductViewController::refreshTableView()
{
    // The rows are replaced before the reload, since the table asks for its row count and cells
    // from this array.
    _stroeArray = PaymentResourceManager::readArrayFile(*getCacheName("CustomProductXMLArray"));
    if (_tableView)
        _tableView->reloadData();
}

Ref<TableViewCell> CustomProductViewController::cellForRow(TableView& table, IndexPath indexPath)
{
    auto cell = std::static_pointer_cast<PerchaseMainViewCell>(table.dequeueReusableCell(PerchaseMainViewCell::kReuseIdentifier));
    auto selected = make<ImageView>(cell->contentView()->bounds());
    selected->setImage(Image::named("cell_bg.png").stretchable(5, 50));
    cell->setSelectedBackgroundView(selected);
    cell->setCustomElementWithRow(indexPath.row, _stroeArray);
    return cell;
}

void CustomProductViewController::didSelectRow(TableView& table, IndexPath indexPath)
{
    table.deselectRow(indexPath, true);
    selectRow(indexPath.row);
}

void CustomProductViewController::selectRow(int row)
{
    // Guards against a row outside the array and an entry that is not a dictionary; the range is
    // tested first, as the entry is read by that index.
    if (row < 0 || size_t(row) >= _stroeArray.size() || !_stroeArray[size_t(row)].dictionary())
        return;
    const auto& d = *_stroeArray[size_t(row)].dictionary();
    auto it = d.find("proid");
    // A missing "proid", or one that is not a string, becomes "" and ends the tap without a
    // payment.
    std::string productId = it != d.end() && it->second.string() ? *it->second.string() : std::string();
    if (productId.empty())
        return;
    if (_payMode == "1" || _payMode == "2" || _payMode == "6") {
        // Only modes "1", "2" and "6" get here, so the last choice can stand for "6" without a
        // test.
        int method = _payMode == "1" ? PaymentMethodAlipay : _payMode == "2" ? PaymentMethodUnionPay : PaymentMethodWeChat;
        if (m_payment)
            m_payment->doPayUseMethod(method, this, productId);
    } else if (_payMode == "3" || _payMode == "4") {
        // Card modes start no payment here; the mode goes along because both share one screen.
        if (m_actions.showPhoneCard)
            m_actions.showPhoneCard(_payMode, productId);
    }
}

void CustomProductViewController::onGoBack()
{
    if (m_actions.goBack)
        m_actions.goBack();
}

}
