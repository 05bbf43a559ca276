// The VIP privilege categories.
#include "Classes/commerce/EnableVIPViewController.h"
#include "Classes/widgets/WidgetHooks.h"

#include "Classes/commerce/PaymentResourceManager.h"
#include "Classes/widgets/QHProgressHUD.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"

namespace murrex {

using namespace platform::ui;

namespace {

// Draws the category list from a kept array file at once, then replaces it when a newer copy
// arrives. viewDidLoad reads the file, builds the table and starts a refresh; its stored callback
// leads to refreshTableView, which reads the same file again and reloads. Each cell fills itself
// from its row's dictionary and takes its icon from the local cache, or shows a built-in one while
// a background download runs. A tap passes the category id and title to the showGoods action.
constexpr const char* kArrayFile = "EnableVipViewXMLArray";

// A missing key and a value that is not a string both give an empty string, so callers only have
// to test for empty.
std::string categoryTextOf(const platform::PlistValue::Dictionary& d, const char* key)
{
    auto it = d.find(key);
    return it != d.end() && it->second.string() ? *it->second.string() : std::string();
}

}

std::string builtInCategoryIcon(const std::string& categoryId)
{
    // Ids are compared as text, not as numbers: "4" matches, "04" would not.
    if (categoryId == "11")
        return "payment_vip_icon.jpg";
    if (categoryId == "12")
        return "payment_red_icon.jpg";
    if (categoryId == "4")
        return "payment_yellow_icon.jpg";
    if (categoryId == "2")
        return "payment_blue_icon.jpg";
    return {};
}

EnableVIPViewCell::EnableVIPViewCell()
    : TableViewCell(TableViewCellStyle::Default, kReuseIdentifier)
    , m_alive(std::make_shared<bool>(true))
{
    // The icon fills y 9 to 59, which leaves 9 points above and below it in a row 68 high. The
    // texts start at x 70, ten points right of its edge at 60, so a change of the row height or
    // icon size touches these frames too.
    _imageIcon = make<ImageView>(Rect(10, 9, 50, 50));
    _imageIcon->setCornerRadius(5);
    // Without clipping the picture would be drawn over the rounded corners.
    _imageIcon->setClipsToBounds(true);
    _lableName = make<Label>(Rect(70, 12, 220, 21));
    _lableName->setFont(Font::systemFont(17));
    _lableName->setBackgroundColor(Color::clear());
    _lableDesc = make<Label>(Rect(70, 36, 220, 21));
    _lableDesc->setFont(Font::systemFont(13));
    _lableDesc->setTextColor(Color::rgb(107, 107, 107));
    _lableDesc->setBackgroundColor(Color::clear());
    contentView()->addSubview(_imageIcon);
    contentView()->addSubview(_lableName);
    contentView()->addSubview(_lableDesc);
}

// A download may still be running; clearing the flag makes its main-thread step leave the
// destroyed cell alone.
EnableVIPViewCell::~EnableVIPViewCell() { *m_alive = false; }

void EnableVIPViewCell::setDefaultImage(const std::string& categoryId)
{
    std::string name = builtInCategoryIcon(categoryId);
    if (!name.empty())
        _imageIcon->setImage(Image::named(name));
}

void EnableVIPViewCell::setCustomElementWithRow(int row, const platform::PlistValue::Array& array)
{
    if (row < 0 || size_t(row) >= array.size())
        return;
    const auto* d = array[size_t(row)].dictionary();
    if (!d || d->empty())
        return;
    _lableName->setText(categoryTextOf(*d, "title"));
    _lableDesc->setText(categoryTextOf(*d, "describe"));
    _categoryID = categoryTextOf(*d, "categoryid");
    // Remembered as a member because a reused cell moves on to another url, and a late download
    // compares against it.
    m_iconUrl = categoryTextOf(*d, "ico");
    Image cached = PaymentResourceManager::getImageFromLocalCacheWithUrl(m_iconUrl);
    // A cached picture ends the work here, with neither a built-in icon nor a download.
    if (!cached.isNull()) {
        _imageIcon->setImage(cached);
        return;
    }
    // The built-in icon fills the gap until the download ends, and stays if it fails.
    setDefaultImage(_categoryID);
    if (m_iconUrl.empty())
        return;
    std::weak_ptr<bool> alive = m_alive;
    std::string url = m_iconUrl;
    // The download and the decoding run off the main thread. The account is noted now, when the
    // row asks, so that the picture is later stored under that account even if another has signed
    // in meanwhile.
    platform::DispatchQueue::global().async([this, alive, url, account = platform::UserHandle::current()] {
        auto bytes = PaymentResourceManager::downLoadImagesElement(url);
        if (!bytes)
            return;
        Image image = Image::fromData(*bytes);
        // Bytes that do not decode as a picture are neither shown nor stored.
        if (image.isNull())
            return;
        platform::runOnMain([this, alive, url, image] {
            // The cell is touched only after the flag proves it alive. If it was reused for
            // another row meanwhile, m_iconUrl no longer equals url and the late picture is
            // dropped.
            if (auto living = alive.lock(); living && *living && m_iconUrl == url)
                _imageIcon->setImage(image);
        });
        // Stored even when the cell is gone or reused, so that the next row with this url finds
        // it.
        PaymentResourceManager::storeImageForUrl(url, *bytes, account);
    });
}

EnableVIPViewController::EnableVIPViewController(Actions actions)
    : m_actions(std::move(actions))
    , m_alive(std::make_shared<bool>(true))
{
}

EnableVIPViewController::~EnableVIPViewController()
{
    if (_customBanner)
        _customBanner->takeDown();
    *m_alive = false;
    // The table holds this controller as data source and delegate; both are detached in case the
    // table outlives it. It is null if the view never loaded.
    if (_tableView) {
        _tableView->setDataSource(nullptr);
        _tableView->setDelegate(nullptr);
    }
}

void EnableVIPViewController::loadView()
{
    setView(make<View>(Screen::main().bounds()));
}

void EnableVIPViewController::viewDidLoad()
{
    BaseNewViewController::viewDidLoad();
    customNavigationItem().setTitle("开通特权");
    view()->setBackgroundColor(Color::rgb(239, 239, 239));
    // Read before the table gets its data source, so that its first pass already has the kept
    // rows.
    _storeArray = PaymentResourceManager::readArrayFile(kArrayFile);
    // The waiting display is only for an empty screen; with kept rows the refresh runs unseen.
    showMBHud = _storeArray.empty();
    Rect bounds = view()->bounds();
    _tableView = make<TableView>(Rect(0, kBarHeight, bounds.width(), bounds.height() - kBarHeight));
    _tableView->setDataSource(this);
    _tableView->setDelegate(this);
    _tableView->setRowHeight(68);
    _tableView->setBackgroundColor(Color::clear());
    _tableView->setTableFooterView(make<View>(Rect()));
    _tableView->registerCell(EnableVIPViewCell::kReuseIdentifier, [] { return make<EnableVIPViewCell>(); });
    // Index 0 puts the table beneath the views already in place.
    view()->insertSubview(_tableView, 0);
    // The slot's banner stands above the list once its page has loaded;
    // only the first of the run slides in.
    static bool s_vipBannerShown = false;
    _customBanner = makeBannerAboveTable("1004", 1, Point { 0, kBarHeight }, *view(), *_tableView, s_vipBannerShown);
    if (showMBHud)
        QHProgressHUD::shareInstance().showWating(*view(), "正在加载，请稍候...");

    ProductListRefresh refresh;
    refresh.parserKey = "privilege";
    refresh.timeKey = *PaymentResourceManager::getTimeCache("EnableVipViewTimeCache");
    refresh.arrayFile = kArrayFile;
    refresh.fetch = m_actions.fetch;
    refresh.replied = [this](bool replied) {
        // The display is answered only if it was raised above; with rows on screen even a failed
        // refresh says nothing.
        if (!showMBHud)
            return;
        if (replied)
            QHProgressHUD::shareInstance().hideProgress();
        else
            QHProgressHUD::shareInstance().showFailWithMessage("数据加载失败，请检查网络");
    };
    refresh.stored = [this] { refreshTableView(); };
    // The callbacks capture a bare this, so the flag that the destructor clears goes along.
    refresh.start(m_alive);
}

void EnableVIPViewController::refreshTableView()
{
    // The array is replaced before the reload, because numberOfRows and cellForRow both read it
    // and must agree.
    _storeArray = PaymentResourceManager::readArrayFile(kArrayFile);
    if (_tableView)
        _tableView->reloadData();
}

Ref<TableViewCell> EnableVIPViewController::cellForRow(TableView& table, IndexPath indexPath)
{
    // The cast relies on viewDidLoad having registered this identifier with a maker of
    // EnableVIPViewCell; another cell type under it would break it.
    auto cell = std::static_pointer_cast<EnableVIPViewCell>(table.dequeueReusableCell(EnableVIPViewCell::kReuseIdentifier));
    auto selected = make<ImageView>(cell->contentView()->bounds());
    selected->setImage(Image::named("cell_bg.png").stretchable(5, 50));
    cell->setSelectedBackgroundView(selected);
    cell->setCustomElementWithRow(indexPath.row, _storeArray);
    cell->setBackgroundColor(Color::whiteColor());
    return cell;
}

void EnableVIPViewController::didSelectRow(TableView& table, IndexPath indexPath)
{
    table.deselectRow(indexPath, true);
    selectRow(indexPath.row);
}

void EnableVIPViewController::selectRow(int row)
{
    // Anyone may call this with any row, so it is checked again: with 4 entries, row 4 does
    // nothing, nor does an entry that is no dictionary.
    if (row < 0 || size_t(row) >= _storeArray.size() || !_storeArray[size_t(row)].dictionary())
        return;
    const auto& d = *_storeArray[size_t(row)].dictionary();
    std::string categoryId = categoryTextOf(d, "categoryid");
    // Without an id there are no products to ask for, so the tap opens nothing.
    if (!categoryId.empty() && m_actions.showGoods)
        m_actions.showGoods(categoryId, categoryTextOf(d, "title"));
}

void EnableVIPViewController::onGoBack()
{
    if (m_actions.goBack)
        m_actions.goBack();
}

}
