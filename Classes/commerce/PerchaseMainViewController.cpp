// The recharge product list.
#include "Classes/commerce/PerchaseMainViewController.h"
#include "Classes/widgets/WidgetHooks.h"

#include "Classes/commerce/PaymentResourceManager.h"
#include "Classes/shell/ServerConfiguration.h"
#include "Classes/widgets/NavigationActionGenerate.h"
#include "Classes/widgets/QHProgressHUD.h"

#include "platform/ui/ActionSheet.h"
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

// Shows the stored product list at once, then refreshes it in the background and reacts to what
// the reply says. viewDidLoad reads the array file, builds the table and starts a
// ProductListRefresh whose callbacks reload the rows, end the waiting notice and add or retitle
// the footer button. _mode picks the file, stamp, title and banner, so it has to be set before the
// view loads. _storeArray backs both the table's rows and the taps on them, and m_actions carries
// the way out to other screens.
struct ModeNames {
    const char* timeBase;
    const char* arrayFile;
};

// Each mode has its own stamp and array file, so refreshing one list leaves the other's alone.
// Every mode other than 1 gets the names of mode 0.
ModeNames namesOf(int mode)
{
    return mode == 1 ? ModeNames { "PerchaseMainViewTimeGold", "PerchaseXMLArrayGold" } : ModeNames { "PerchaseMainViewTime", "PerchaseXMLArray" };
}

// Caps of half the size leave the middle to stretch, so the button's corners keep their shape at
// any width.
Image stretchedHalf(const char* name)
{
    Image image = Image::named(name);
    return image.stretchable(image.size().width / 2, image.size().height / 2);
}

}

PerchaseMainViewController::PerchaseMainViewController(Actions actions)
    : m_actions(std::move(actions))
    , m_alive(std::make_shared<bool>(true))
{
}

// The table is reference counted and may outlive this object, so its raw pointers back to the
// controller are cleared. The cleared flag does the same for work that was given m_alive.
PerchaseMainViewController::~PerchaseMainViewController()
{
    if (_customBanner)
        _customBanner->takeDown();
    *m_alive = false;
    if (_tableView) {
        _tableView->setDataSource(nullptr);
        _tableView->setDelegate(nullptr);
    }
}

void PerchaseMainViewController::loadView()
{
    setView(make<View>(Screen::main().bounds()));
}

// All four conditions must hold. A missing appVersion action gives an empty version, which passes,
// and a missing reviewAccount action counts as no review account.
bool PerchaseMainViewController::footerAllowed() const
{
    std::string version = m_actions.appVersion ? m_actions.appVersion() : std::string();
    bool review = m_actions.reviewAccount && m_actions.reviewAccount();
    return _showMe == 1 && _mode == 0 && version != "V6.3.2" && !review;
}

void PerchaseMainViewController::viewDidLoad()
{
    BaseNewViewController::viewDidLoad();
    _showMe = m_actions.showMe ? m_actions.showMe() : 0;
    customNavigationItem().setTitle(_mode == 1 ? "充值金币" : "充值Zorbit");
    if (m_actions.makeBundle)
        m_pay = m_actions.makeBundle();
    view()->setBackgroundColor(Color::whiteColor());
    ModeNames names = namesOf(_mode);
    _storeArray = PaymentResourceManager::readArrayFile(names.arrayFile);
    // Remembered for the whole refresh: with rows already on screen neither the waiting notice nor
    // the failure message appears.
    showMBHud = _storeArray.empty();

    Rect bounds = view()->bounds();
    _tableView = make<TableView>(Rect(0, kBarHeight, bounds.width(), bounds.height() - kBarHeight));
    _tableView->setDataSource(this);
    _tableView->setDelegate(this);
    _tableView->setRowHeight(68);
    _tableView->setTableFooterView(make<View>(Rect()));
    _tableView->registerCell(PerchaseMainViewCell::kReuseIdentifier, [] { return make<PerchaseMainViewCell>(); });
    view()->insertSubview(_tableView, 0);
    // The slot's banner stands above the list once its page has loaded;
    // only the first of the run slides in.
    static bool s_productBannerShown = false;
    _customBanner = makeBannerAboveTable(_mode == 1 ? "1008" : "1003", 3, Point { 0, kBarHeight }, *view(), *_tableView, s_productBannerShown);

    showMeItems();
    // The service's word may come after the list opened (the update check
    // answers after the sign-in).
    m_observers.observe(kRefreshShowMeFlagNotification, [this](const platform::Notification&) {
        _showMe = m_actions.showMe ? m_actions.showMe() : 0;
        showMeItems();
    });
    if (showMBHud)
        QHProgressHUD::shareInstance().showWating(*view(), "正在加载，请稍候...");

    ProductListRefresh refresh;
    refresh.timeKey = *PaymentResourceManager::getTimeCache(names.timeBase);
    refresh.arrayFile = names.arrayFile;
    // The fetch blocks, so its closure holds copies of the action and the mode instead of this,
    // and does not depend on the controller while it waits.
    const int mode = _mode;
    auto fetch = m_actions.fetch;
    refresh.fetch = [fetch, mode](const std::string& stamp) { return fetch ? fetch(mode, stamp) : std::nullopt; };
    refresh.replied = [this](bool replied) {
        if (!showMBHud)
            return;
        if (replied)
            QHProgressHUD::shareInstance().hideProgress();
        else
            QHProgressHUD::shareInstance().showFailWithMessage("数据加载失败，请检查网络");
    };
    // Reloads from the file just written rather than from the reply, so the screen shows the same
    // rows the next opening will read.
    refresh.stored = [this] { refreshTableView(); };
    refresh.showMoreButton = [this] {
        if (footerAllowed())
            initLableFooterView();
    };
    // The title is kept as well as applied, because the footer may not exist yet;
    // initLableFooterView picks it up when it builds the button.
    refresh.newButton = [this](const std::string& title, const std::string& link) {
        _buttonTitle = title;
        _buttonLink = link;
        if (_footButton) {
            _footButton->setTitle(title, ControlState::Normal);
            _footButton->setTitle(title, ControlState::Highlighted);
        }
    };
    // Started last, once the table and all callbacks are in place. The callbacks above use this,
    // so the flag cleared by the destructor goes along.
    refresh.start(m_alive);
}

void PerchaseMainViewController::viewDidAppear(bool animated)
{
    BaseNewViewController::viewDidAppear(animated);
    m_retryTimer = platform::RunLoop::main().runAfter(2s, [this] {
        if (m_pay)
            m_pay->processPreFailTransation();
    });
}

// The array is replaced before the reload, since the row count and the cells are both taken from
// it.
void PerchaseMainViewController::refreshTableView()
{
    _storeArray = PaymentResourceManager::readArrayFile(namesOf(_mode).arrayFile);
    if (_tableView)
        _tableView->reloadData();
}

// Runs at load and again on each notification, so m_helpShown and _footButton guard against adding
// a second help button or footer.
void PerchaseMainViewController::showMeItems()
{
    if (_showMe == 1 && !m_helpShown) {
        m_helpShown = true;
        NavigationActionGenerate::setRightButtonForNavagationItem(customNavigationItem(), Image::named("btn_more.png"), [this] { PerchaseExplain(); });
    }
    if (footerAllowed() && !_footButton)
        initLableFooterView();
}

void PerchaseMainViewController::initLableFooterView()
{
    auto footer = make<View>(Rect(0, 0, 320, 100));
    _footButton = make<Button>(Rect(10, 10, 300, 44));
    _footButton->setTitle(_buttonTitle, ControlState::Normal);
    _footButton->setTitle(_buttonTitle, ControlState::Highlighted);
    _footButton->setBackgroundImage(stretchedHalf("newfriend_accept_n.png"), ControlState::Normal);
    _footButton->setBackgroundImage(stretchedHalf("newfriend_accept_h.png"), ControlState::Highlighted);
    _footButton->addAction(ControlEvent::TouchUpInside, [this](Control&) { footButtonClick(); });
    footer->addSubview(_footButton);
    _tableView->setTableFooterView(footer);
}

// A link from the service wins. Otherwise the payment-way list opens with a fixed set of codes,
// leaving out 5 and 7, and "nil" in the product id's place because no product was chosen.
void PerchaseMainViewController::footButtonClick()
{
    if (!_buttonLink.empty()) {
        if (m_actions.showSecondPerchase)
            m_actions.showSecondPerchase(_buttonLink);
    } else if (m_actions.showPerchaseSelect) {
        m_actions.showPerchaseSelect("1,2,3,4,6", "nil");
    }
}

void PerchaseMainViewController::PerchaseExplain()
{
    auto sheet = make<ActionSheet>("充值Zorbit", nullptr, "", "", std::vector<std::string> { "充值问题反馈", "Zorbit充值说明" });
    // Cancel is added after the two choices and so matches neither index tested below; the order
    // of the strings above decides what 0 and 1 mean.
    sheet->setCancelButtonIndex(sheet->addButton("取消"));
    sheet->onClick = [this](int index) {
        if (index == 0 && m_actions.showFeedback)
            m_actions.showFeedback();
        else if (index == 1 && m_actions.showExplain)
            m_actions.showExplain();
    };
    sheet->showInView(view());
}

Ref<TableViewCell> PerchaseMainViewController::cellForRow(TableView& table, IndexPath indexPath)
{
    // The cast relies on viewDidLoad having registered this identifier with a maker of
    // PerchaseMainViewCell.
    auto cell = std::static_pointer_cast<PerchaseMainViewCell>(table.dequeueReusableCell(PerchaseMainViewCell::kReuseIdentifier));
    auto selected = make<ImageView>(cell->contentView()->bounds());
    selected->setImage(Image::named("cell_bg.png").stretchable(5, 50));
    cell->setSelectedBackgroundView(selected);
    cell->setCustomElementWithRow(indexPath.row, _storeArray);
    return cell;
}

void PerchaseMainViewController::didSelectRow(TableView& table, IndexPath indexPath)
{
    table.deselectRow(indexPath, true);
    selectRow(indexPath.row);
}

// Rows outside the array, entries that are no dictionary and products lacking an id or pay modes
// are ignored. Pay modes of exactly "appstore" go to the store through m_pay; anything else, such
// as "1,6", goes to the payment-way list with the product id.
void PerchaseMainViewController::selectRow(int row)
{
    if (row < 0 || size_t(row) >= _storeArray.size() || !_storeArray[size_t(row)].dictionary())
        return;
    const auto& d = *_storeArray[size_t(row)].dictionary();
    auto text = [&](const char* key) {
        auto it = d.find(key);
        return it != d.end() && it->second.string() ? *it->second.string() : std::string();
    };
    std::string productId = text("proid");
    std::string payModes = text("paymodes");
    if (productId.empty() || payModes.empty())
        return;
    if (payModes == "appstore") {
        if (m_pay)
            m_pay->doPayUseMethod(PaymentMethodStore, this, productId);
    } else if (m_actions.showPerchaseSelect) {
        m_actions.showPerchaseSelect(payModes, productId);
    }
}

void PerchaseMainViewController::onGoBack()
{
    if (m_actions.goBack)
        m_actions.goBack();
}

}
