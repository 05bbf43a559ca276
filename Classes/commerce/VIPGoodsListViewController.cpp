// The products of one VIP category and the number-display verification.
#include "Classes/commerce/VIPGoodsListViewController.h"

#include "Classes/commerce/EnableVIPViewController.h"
#include "Classes/commerce/PaymentResourceManager.h"
#include "Classes/webapi/AccountCredentials.h"
#include "Classes/webapi/XmlReply.h"
#include "Classes/widgets/QHProgressHUD.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"

#include <chrono>

namespace murrex {

using namespace platform::ui;
using namespace std::chrono_literals;

namespace {

// Shows the stored products of one category first, then lets a conditional fetch replace them.
// viewDidLoad reads the product array and the category record, builds the table and header, and
// hands the refresh closures that write the record, redraw the header and reload the rows. Rows
// and price buttons carry only an index; textAt looks the fields up in _storeArray whenever they
// are needed. For category "13" the tapped index waits in currentSelectCellPath while requests run
// on a worker queue, and each answer returns to the main thread, where m_alive is checked before
// the screen is touched.
constexpr int kTagVerify = 101;
constexpr int kTagCode = 102;

// A category id names files: letters, digits, "-" and "_" only.
bool safeId(const std::string& id)
{
    // An empty id would make every category share one file name, and the 32 character limit keeps
    // the derived names short.
    if (id.empty() || id.size() > 32)
        return false;
    // The cast matters because isalnum is undefined for negative char values, which bytes of
    // non-ASCII text can be. Dots and slashes fail the test, so "vip_2" passes while "../a" does
    // not.
    for (char c : id)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_')
            return false;
    return true;
}

}

VIPGoodListCell::VIPGoodListCell()
    : TableViewCell(TableViewCellStyle::Default, kReuseIdentifier)
{
    _lableName = make<Label>(Rect(12, 12, 150, 21));
    _lableName->setFont(Font::systemFont(17));
    _lableAdd = make<Label>(Rect(12, 38, 60, 22));
    _lableAdd->setFont(Font::systemFont(13));
    _lableDes = make<Label>(Rect(74, 38, 150, 22));
    _lableDes->setFont(Font::systemFont(13));
    _lableDes->setTextColor(Color::rgb(107, 107, 107));
    for (Label* l : { _lableName.get(), _lableAdd.get(), _lableDes.get() })
        l->setBackgroundColor(Color::clear());
    _button = make<Button>(Rect(230, 19, 76, 30));
    _button->setTitleColor(Color::whiteColor());
    _button->titleLabel()->setFont(Font::systemFont(15));
    _button->setBackgroundImage(Image::named("button_icon_n.png").stretchable(7, 15), ControlState::Normal);
    _button->setBackgroundImage(Image::named("button_icon_h.png").stretchable(7, 15), ControlState::Highlighted);
    _button->addAction(ControlEvent::TouchUpInside, [this](Control&) {
        if (buyButtonDidClick)
            buyButtonDidClick(*this);
    });
    for (const Ref<View>& v : std::initializer_list<Ref<View>> { _lableName, _lableAdd, _lableDes, _button })
        contentView()->addSubview(v);
}

// Fills the cell from one product record. The name label is not set here; cellForRow does that
// from the same record.
void VIPGoodListCell::setCustomElementWithSection(int index, const platform::PlistValue::Array& array)
{
    if (index < 0 || size_t(index) >= array.size())
        return;
    const auto* d = array[size_t(index)].dictionary();
    if (!d || d->empty())
        return;
    // A missing key and a value that is not a string both read as empty text, so the lines below
    // need no separate checks.
    auto text = [&](const char* key) {
        auto it = d->find(key);
        return it != d->end() && it->second.string() ? *it->second.string() : std::string();
    };
    // The promotion text shows only when the product also has a title. Otherwise the label is
    // emptied, which also clears what a reused cell showed before.
    _lableAdd->setText(!text("activit").empty() && !text("title").empty() ? text("activit") : std::string());
    if (!text("activitcolor").empty())
        _lableAdd->setTextColor(PaymentResourceManager::rowTextColor(text("activitcolor")));
    _lableDes->setText(text("describe"));
    _proID = text("proid");
    _payMode = text("paymodes");
    _tips = text("tips");
    _button->setTitle("¥" + text("price"), ControlState::Normal);
    // Must come after the promotion text is set, since the description is placed by that text's
    // width.
    fitLabelSize();
}

// Moves the description up against the promotion text. With a promotion 40 wide, the label spans
// 12 to 52 and the description starts at 54; with none, the width is 0 and the description starts
// at 12. Widths above 60 are cut to 60, which puts the description at 74.
void VIPGoodListCell::fitLabelSize()
{
    Size add = _lableAdd->sizeThatFits({ 60, 22 });
    _lableAdd->setFrame(Rect(_lableAdd->frame().minX(), _lableAdd->frame().minY(), std::min(add.width, 60.0), 22));
    Rect des = _lableDes->frame();
    des.origin.x = _lableAdd->frame().maxX() + (add.width > 0 ? 2 : 0);
    _lableDes->setFrame(des);
}

void VIPGoodListCell::layoutSubviews()
{
    TableViewCell::layoutSubviews();
    const double width = contentView()->bounds().width();
    _button->setFrame(Rect(width - 86, 19, 76, 30));
    // Only the width changes here; the left edge stays where fitLabelSize put it. For a content
    // width of 320 the button starts at 234, so a description at 74 gets 234 - 6 - 74 = 154. The
    // lower bound of 0 prevents a negative width in a narrow cell.
    Rect des = _lableDes->frame();
    des.size.width = std::max(0.0, _button->frame().minX() - 6 - des.minX());
    _lableDes->setFrame(des);
}

VIPGoodsListViewController::VIPGoodsListViewController(Actions actions)
    : m_actions(std::move(actions))
    , m_alive(std::make_shared<bool>(true))
{
}

VIPGoodsListViewController::~VIPGoodsListViewController()
{
    *m_alive = false;
    // The table is reference counted and may outlive this object, so its raw pointers back to the
    // controller are cleared.
    if (_tableView) {
        _tableView->setDataSource(nullptr);
        _tableView->setDelegate(nullptr);
    }
}

std::optional<std::filesystem::path> VIPGoodsListViewController::categoryRecordPath() const
{
    if (!safeId(_proID))
        return std::nullopt;
    return PaymentResourceManager::getPayMentMainHomePath() / categoryRecordName();
}

std::string VIPGoodsListViewController::categoryRecordName() const { return _proID + "_teshushuxing"; }

std::vector<std::string> VIPGoodsListViewController::categoryRecord() const
{
    std::vector<std::string> record;
    auto path = categoryRecordPath();
    if (!path)
        return record;
    auto value = platform::readPropertyListFile(*path);
    if (!value || !value->array())
        return record;
    // An item that is not a string becomes an empty one instead of being skipped, because readers
    // go by position: 0 icon address, 1 explanation, 2 page value.
    for (const auto& item : *value->array())
        record.push_back(item.string() ? *item.string() : std::string());
    return record;
}

// Returns true only when a new record was written, which tells the caller to redraw the header. A
// missing reply, an unchanged stamp, an empty body or a missing page value leaves the stored
// record as it was.
bool VIPGoodsListViewController::getRivilege(const std::optional<ConditionalReply>& reply, const std::string& stamp,
    const platform::UserHandle& account)
{
    if (!reply || reply->lastModified == stamp || reply->body.empty())
        return false;
    const std::string& body = reply->body;
    if (xmlTagValue(body, "privilege ", "</privilege>").empty())
        return false;
    // A web address keeps its "=": "icon.php?name=x" must not become "icon.php?namex".
    std::string icon = xmlAttributeValueKeepingEquals(body, "privilege", "ico");
    std::string explanation;
    size_t quote = body.find("\">");
    size_t end = body.find("</privilege>");
    // The explanation runs from the first "> in the body to the closing tag. In ico="a"
    // pageval="k">Text</privilege> that yields Text. The last condition keeps the unsigned length
    // from wrapping when the closing tag comes first.
    if (quote != std::string::npos && end != std::string::npos && quote + 2 <= end)
        explanation = body.substr(quote + 2, end - quote - 2);
    std::string key = xmlAttributeValue(body, "privilege", "pageval");
    if (key.empty())
        return false;
    // The start tag's last attribute comes back with its closing ">".
    key.pop_back();
    // Set before the id check, so the page value is usable in memory even when the id cannot name
    // a file.
    _pageVal = key;
    if (!safeId(_proID))
        return false;
    // The order is the format that categoryRecord's readers index into; changing it here means
    // changing initHeaderView, viewDidLoad and transformData2PurchaseEntityBySection too.
    platform::PlistValue::Array record { icon, explanation, key };
    return PaymentResourceManager::writeHomeFile(categoryRecordName(), record, account);
}

void VIPGoodsListViewController::loadView()
{
    setView(make<View>(Screen::main().bounds()));
}

void VIPGoodsListViewController::viewDidLoad()
{
    BaseNewViewController::viewDidLoad();
    const std::string arrayFile = "VIPGoodsListViewXMLArray" + _proID;
    if (safeId(_proID))
        _storeArray = PaymentResourceManager::readArrayFile(arrayFile);
    auto record = categoryRecord();
    // Restores the page value of the last stored record, so purchases can carry it before a reply
    // arrives or when the reply is unchanged.
    if (record.size() > 2)
        _pageVal = record[2];
    // The progress display is used only when there is nothing stored to show. With stored rows the
    // refresh runs silently, and a failed one is not reported.
    showMBHud = _storeArray.empty();
    customNavigationItem().setTitle("开通" + _titles);
    view()->setBackgroundColor(Color::rgb(239, 239, 239));
    Rect bounds = view()->bounds();
    _tableView = make<TableView>(Rect(0, kBarHeight, bounds.width(), bounds.height() - kBarHeight));
    _tableView->setDataSource(this);
    _tableView->setDelegate(this);
    _tableView->setRowHeight(68);
    _tableView->setBackgroundColor(Color::clear());
    _tableView->setTableFooterView(make<View>(Rect()));
    _tableView->registerCell(VIPGoodListCell::kReuseIdentifier, [] { return make<VIPGoodListCell>(); });
    // Index 0 puts the table beneath the views already there.
    view()->insertSubview(_tableView, 0);
    initHeaderView();
    if (showMBHud)
        QHProgressHUD::shareInstance().showWating(*view(), "正在加载，请稍候...");
    // Without a usable id there are no cache names to work with, so no refresh is started.
    if (!safeId(_proID))
        return;

    ProductListRefresh refresh;
    refresh.timeKey = *PaymentResourceManager::getTimeCache(("VIPGoodsListViewTimeCache" + _proID).c_str());
    refresh.arrayFile = arrayFile;
    // The action and the category are copied so that the closure can make its request without
    // reading the controller, which may be gone by then.
    auto fetch = m_actions.fetch;
    std::string category = _proID;
    std::weak_ptr<bool> alive = m_alive;
    // The category element is read before the products, from the same reply.
    refresh.fetch = [this, alive, fetch, category, account = platform::UserHandle::current()](const std::string& stamp) {
        auto reply = fetch ? fetch(stamp, category) : std::nullopt;
        // Waiting for the main thread keeps the reply, captured by reference, valid and finishes
        // the category record before the reply is handed on. An unchanged or empty reply skips the
        // hop.
        if (reply && reply->lastModified != stamp && !reply->body.empty())
            platform::runOnMainAndWait([&] {
                if (auto living = alive.lock(); living && *living && getRivilege(reply, stamp, account))
                    initHeaderView();
            });
        return reply;
    };
    refresh.replied = [this](bool replied) {
        if (!showMBHud)
            return;
        if (replied)
            QHProgressHUD::shareInstance().hideProgress();
        else
            QHProgressHUD::shareInstance().showFailWithMessage("数据加载失败，请检查网络");
    };
    refresh.stored = [this] { refreshTableView(); };
    refresh.start(m_alive);
}

// Called once from viewDidLoad for the stored record and again whenever getRivilege writes a new
// one. The views are created the first time and only refilled later. With fewer than three items
// in the record the header is left alone.
void VIPGoodsListViewController::initHeaderView()
{
    auto record = categoryRecord();
    if (record.size() < 3)
        return;
    const double width = view()->bounds().width();
    if (!_View) {
        _View = make<View>(Rect(0, 0, width, 100));
        _View->setBackgroundColor(Color::whiteColor());
        _imageView = make<ImageView>(Rect(10, 10, 50, 50));
        _imageView->setCornerRadius(3);
        _imageView->setClipsToBounds(true);
        _textView = make<Label>(Rect(66, 5, 252, 90));
        _textView->setNumberOfLines(0);
        _textView->setBackgroundColor(Color::whiteColor());
        _View->addSubview(_imageView);
        _View->addSubview(_textView);
    }
    _textView->setText(record[1]);
    _textView->setTextColor(Color::rgb(158, 106, 3));
    _textView->setFont(Font::systemFont(14));
    // The icon is looked for in the local cache first. If it is not there, the built-in icon for
    // the category, if one exists, stands in while the address is downloaded.
    Image cached = PaymentResourceManager::getImageFromLocalCacheWithUrl(record[0]);
    if (!cached.isNull()) {
        _imageView->setImage(cached);
    } else {
        std::string builtIn = builtInCategoryIcon(_proID);
        if (!builtIn.empty())
            _imageView->setImage(Image::named(builtIn));
        if (!record[0].empty()) {
            std::weak_ptr<bool> alive = m_alive;
            std::string url = record[0];
            platform::DispatchQueue::global().async([this, alive, url, account = platform::UserHandle::current()] {
                auto bytes = PaymentResourceManager::downLoadImagesElement(url);
                if (!bytes)
                    return;
                Image image = Image::fromData(*bytes);
                // Bytes that do not decode to an image are dropped before the store, so they never
                // enter the cache through this path.
                if (image.isNull())
                    return;
                // Stored through the account handle taken when the download began, not whichever
                // account is current when it ends.
                PaymentResourceManager::storeImageForUrl(url, *bytes, account);
                platform::runOnMain([this, alive, image] {
                    if (auto living = alive.lock(); living && *living && _imageView)
                        _imageView->setImage(image);
                });
            });
        }
    }
    // The text width leaves 66 on the left and 10 on the right, so 244 on a 320 wide view. A
    // fitted height of 30 gives a header of 60 + 10 = 70, and one of 100 gives 110. An empty
    // explanation keeps the frames as they are.
    if (!record[1].empty()) {
        Size fit = _textView->sizeThatFits({ width - 76, 2000 });
        _textView->setFrame(Rect(66, 5, width - 76, fit.height));
        _View->setFrame(Rect(0, 0, width, std::max(60.0, fit.height) + 10));
    }
    // Handed over after the frame is final, and again on each redraw, so the table takes up the
    // new height.
    _tableView->setTableHeaderView(_View);
}

void VIPGoodsListViewController::refreshTableView()
{
    _storeArray = PaymentResourceManager::readArrayFile("VIPGoodsListViewXMLArray" + _proID);
    if (_tableView)
        _tableView->reloadData();
}

// Returns empty text for an index outside the list, a record that is not a dictionary, a missing
// key or a value that is not a string. Callers test for empty instead of checking the index
// themselves.
std::string VIPGoodsListViewController::textAt(int index, const char* key) const
{
    if (index < 0 || size_t(index) >= _storeArray.size() || !_storeArray[size_t(index)].dictionary())
        return {};
    const auto& d = *_storeArray[size_t(index)].dictionary();
    auto it = d.find(key);
    return it != d.end() && it->second.string() ? *it->second.string() : std::string();
}

Ref<TableViewCell> VIPGoodsListViewController::cellForRow(TableView& table, IndexPath indexPath)
{
    auto cell = std::static_pointer_cast<VIPGoodListCell>(table.dequeueReusableCell(VIPGoodListCell::kReuseIdentifier));
    auto selected = make<ImageView>(cell->contentView()->bounds());
    selected->setImage(Image::named("cell_bg.png").stretchable(5, 50));
    cell->setSelectedBackgroundView(selected);
    cell->setBackgroundColor(Color::whiteColor());
    cell->_pageVal = _pageVal;
    cell->setCustomElementWithSection(indexPath.row, _storeArray);
    cell->row = indexPath.row;
    cell->mainProID = _proID;
    cell->_lableName->setText(textAt(indexPath.row, "title"));
    // The handler reads the cell's row at tap time, so a reused cell acts for the row it was last
    // filled with.
    cell->buyButtonDidClick = [this](VIPGoodListCell& tapped) { buyButton(tapped.row); };
    return cell;
}

void VIPGoodsListViewController::didSelectRow(TableView& table, IndexPath indexPath)
{
    table.deselectRow(indexPath, true);
    selectRow(indexPath.row);
}

void VIPGoodsListViewController::selectRow(int index)
{
    // A product lacking payment modes or an id cannot be bought, so a tap on it does nothing.
    if (textAt(index, "paymodes").empty() || textAt(index, "proid").empty())
        return;
    if (_proID == "13") {
        // Remembered because the verification answers arrive later, when the tapped cell is no
        // longer at hand.
        currentSelectCellPath = index;
        if (m_actions.showWaiting)
            m_actions.showWaiting("正在获取商品信息");
        getAuthCodeFromPhone();
        return;
    }
    transformData2PurchaseEntityBySection(index);
}

void VIPGoodsListViewController::buyButton(int index)
{
    // The price button joins the same verification path as a row tap, so neither way to buy skips
    // the status query.
    if (_proID == "13") {
        selectRow(index);
        return;
    }
    if (m_actions.showPerchaseSelect)
        m_actions.showPerchaseSelect(textAt(index, "paymodes"), textAt(index, "proid"), _pageVal, textAt(index, "tips"));
}

void VIPGoodsListViewController::transformData2PurchaseEntityBySection(int index)
{
    PurchaseEntity entity;
    entity.productId = textAt(index, "proid");
    entity.title = textAt(index, "title");
    entity.activit = textAt(index, "activit");
    entity.activitColor = textAt(index, "activitcolor");
    // The product records hold no icon for the entity; it comes from the category record and stays
    // unset when that record is incomplete.
    auto record = categoryRecord();
    if (record.size() >= 3)
        entity.icon = record[0];
    entity.describe = textAt(index, "describe");
    entity.price = textAt(index, "price");
    entity.payModes = textAt(index, "paymodes");
    entity.appId = textAt(index, "appid");
    if (m_actions.showPaymentWay)
        m_actions.showPaymentWay(entity);
}

// Takes the waiting display down at once and shows the message one second later. Callers therefore
// need not hide it themselves. m_delay is the single slot shared by all delayed steps of the
// verification.
void VIPGoodsListViewController::failLater(const std::string& text)
{
    if (m_actions.hideWaiting)
        m_actions.hideWaiting();
    m_delay = platform::RunLoop::main().runAfter(1s, [this, text] {
        if (m_actions.showMessage)
            m_actions.showMessage(text);
    });
}

void VIPGoodsListViewController::getAuthCodeFromPhone()
{
    std::weak_ptr<bool> alive = m_alive;
    auto query = m_actions.queryStatus;
    // Credentials are captured before the hop to the worker, so the request goes out with those in
    // force at the tap. The controller is used only back on the main thread, after the alive
    // check.
    platform::DispatchQueue::global().async([this, alive, query, credentials = currentCredentials()] {
        CarriedCredentials carried(credentials);
        return_val reply;
        if (query)
            reply = query();
        platform::runOnMain([this, alive, reply] {
            if (auto living = alive.lock(); !living || !*living)
                return;
            // In this reply 1 means verified and 0 means not yet, whereas for the voice and code
            // requests 0 is success.
            if (reply.ret == 1) {
                if (m_actions.hideWaiting)
                    m_actions.hideWaiting();
                transformData2PurchaseEntityBySection(currentSelectCellPath);
            } else if (reply.ret == 0) {
                showTipSysWillGetAudioAuth();
            } else {
                failLater(reply.msg);
            }
        });
    });
}

void VIPGoodsListViewController::showTipSysWillGetAudioAuth()
{
    if (m_actions.hideWaiting)
        m_actions.hideWaiting();
    m_delay = platform::RunLoop::main().runAfter(1s, [this] {
        if (!m_actions.showAlert)
            return;
        m_actions.showAlert(kTagVerify, "Murrex提示", "您的设备尚未经过验证，点击“去验证”之后将发起语音验证", false,
            [this](int button, const std::string&) {
                // Only button 1 goes on. Any other answer ends the flow, and the waiting display
                // is already down.
                if (button != 1)
                    return;
                if (m_actions.showWaiting)
                    m_actions.showWaiting("正在请求语音验证码");
                lauchAudioAuth();
            });
    });
}

void VIPGoodsListViewController::lauchAudioAuth()
{
    std::weak_ptr<bool> alive = m_alive;
    auto request = m_actions.requestVoiceCode;
    platform::DispatchQueue::global().async([this, alive, request, credentials = currentCredentials()] {
        CarriedCredentials carried(credentials);
        return_val reply;
        if (request)
            reply = request();
        platform::runOnMain([this, alive, reply] {
            if (auto living = alive.lock(); !living || !*living)
                return;
            if (m_actions.hideWaiting)
                m_actions.hideWaiting();
            if (reply.ret != 0) {
                if (m_actions.showMessage)
                    m_actions.showMessage("请求失败");
                return;
            }
            // The code alert follows half a second after the waiting display is hidden, and only
            // when the call was accepted.
            m_delay = platform::RunLoop::main().runAfter(500ms, [this] { getAuthCodeFromPhonedid(); });
        });
    });
}

void VIPGoodsListViewController::getAuthCodeFromPhonedid()
{
    if (!m_actions.showAlert)
        return;
    m_actions.showAlert(kTagCode, "请不要关闭此页面，稍后接听电话验证码", "", true, [this](int button, const std::string& code) {
        // Confirming with no code typed ends the flow just as cancelling does; no request is sent.
        if (button != 1 || code.empty())
            return;
        if (m_actions.showWaiting)
            m_actions.showWaiting("正在检查验证码有效性");
        threadCheckAuthCode(code);
    });
}

void VIPGoodsListViewController::threadCheckAuthCode(const std::string& code)
{
    std::weak_ptr<bool> alive = m_alive;
    auto verify = m_actions.verifyCode;
    platform::DispatchQueue::global().async([this, alive, verify, code, credentials = currentCredentials()] {
        CarriedCredentials carried(credentials);
        return_val reply;
        if (verify)
            reply = verify(code);
        platform::runOnMain([this, alive, reply] {
            if (auto living = alive.lock(); !living || !*living)
                return;
            // This branch returns before the hide below because failLater hides the waiting
            // display itself.
            if (reply.ret != 0) {
                failLater("检查验证码失败");
                return;
            }
            if (m_actions.hideWaiting)
                m_actions.hideWaiting();
            int index = currentSelectCellPath;
            // Checked again because refreshTableView may have replaced the list while the user was
            // typing the code.
            if (textAt(index, "paymodes").empty() || textAt(index, "proid").empty())
                return;
            if (m_actions.showPerchaseSelect)
                m_actions.showPerchaseSelect(textAt(index, "paymodes"), textAt(index, "proid"), _pageVal, textAt(index, "tips"));
        });
    });
}

void VIPGoodsListViewController::onGoBack()
{
    if (m_actions.goBack)
        m_actions.goBack();
}

}
