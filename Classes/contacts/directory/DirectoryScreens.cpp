// The business numbers directory's screens and their registration.
#include "Classes/contacts/directory/DirectoryScreens.h"

#include "Classes/contacts/CallNumHome.h"
#include "Classes/contacts/ContactsLayout.h"
#include "Classes/contacts/Utf16.h"
#include "Classes/contacts/directory/CitySearchEngine.h"
#include "Classes/shell/Artwork.h"
#include "Classes/shell/GlobalSettings.h"
#include "Classes/shell/Preferences.h"
#include "Classes/shell/ScreenArgs.h"
#include "Classes/shell/ScreenContext.h"
#include "Classes/shell/ScreenRegistry.h"
#include "Classes/webapi/TextHelpers.h"
#include "Classes/webapi/WebApiSocial.h"
#include "Classes/widgets/NavigationActionGenerate.h"
#include "Classes/widgets/QHProgressHUD.h"
#include "Classes/widgets/TWAppUtils.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/HttpClient.h"
#include "Classes/storage/HeadImageFiles.h"
#include "Classes/storage/HeadImages.h"

#include "platform/ui/Animator.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/Text.h"
#include "platform/ui/TextField.h"

#include <algorithm>
#include <cmath>

namespace murrex {

using namespace platform::ui;

namespace {

constexpr double kBar = 64;
constexpr const char* kNetworkFailed = "网络异常，请稍后再试！";

CategoryListViewController* g_categoryList = nullptr;

Ref<NavigationBar2> placeBar(ViewController& screen, std::function<void()> back)
{
    auto bar = make<NavigationBar2>(Rect { 0, 0, kContactsScreenWidth, kBar });
    TWAppUtils::customizeNavigationBar(*bar);
    bar->setTopInset(20);
    screen.navigationItem().setTitle(screen.title());
    bar->setItems({ &screen.navigationItem() });
    NavigationActionGenerate::setBackButtonForNavagationItem(screen.navigationItem(), std::move(back));
    screen.view()->addSubview(bar);
    return bar;
}

Ref<Label> makeLabel(Rect frame, Font font, Color color)
{
    auto label = make<Label>(frame);
    label->setFont(font);
    label->setTextColor(color);
    label->setBackgroundColor(Color::clear());
    return label;
}

void dropKeyboard(SearchBar* bar)
{
    if (bar && bar->textField())
        bar->textField()->resignFirstResponder();
}

// The bar of a directory screen; back drops the keyboard of its field first.
Ref<NavigationBar2> placeBar(ViewController& screen, const Ref<SearchBar>& field, std::function<void()> back)
{
    SearchBar* bar = field.get();
    return placeBar(screen, [bar, back = std::move(back)] {
        dropKeyboard(bar);
        if (back)
            back();
    });
}

// The screen's table under its bar, clear on the application grey.
Ref<TableView> placeTable(ViewController& screen, TableViewDataSource* source, TableViewDelegate* delegate, bool separators)
{
    TWAppUtils::setViewBackgroundColor(*screen.view());
    auto table = make<TableView>(Rect { 0, kBar, kContactsScreenWidth, kContactsScreenHeight - kBar });
    if (!separators)
        table->setSeparatorStyle(TableViewSeparatorStyle::None);
    table->setBackgroundColor(Color::clear());
    table->setDataSource(source);
    table->setDelegate(delegate);
    screen.view()->addSubview(table);
    return table;
}

Ref<SearchBar> makeSearchField(double width, const char* placeholder, SearchBarDelegate* delegate)
{
    auto field = make<SearchBar>(Rect { 0, 0, width, 44 });
    field->setBackgroundImage(Image::filled({ width, 44 }, Color::rgb(235, 236, 237)));
    field->setPlaceholder(placeholder);
    field->setDelegate(delegate);
    return field;
}

Ref<TableViewCell> makeRow(double height, Color background)
{
    auto cell = make<TableViewCell>();
    cell->setFrame({ 0, 0, kContactsScreenWidth, height });
    cell->contentView()->setFrame({ 0, 0, kContactsScreenWidth, height });
    cell->setBackgroundColor(background);
    return cell;
}

// Five stars for a rating, as severStarPictures gives them.
void addStars(View& into, double x, double y, double size, double step, const std::string& rating)
{
    auto pictures = severStarPictures(rating);
    for (int s = 0; s < 5; ++s) {
        auto star = make<ImageView>(Rect { x + s * step, y, size, size });
        star->setImage(Image::named(pictures[static_cast<size_t>(s)]));
        into.addSubview(star);
    }
}

// Picture addresses come from replies: only web addresses are fetched.
bool isWebAddress(const std::string& url)
{
    return url.starts_with("http://") || url.starts_with("https://");
}

// A picture from the cache, or the default when it reads as none.
Image cachedPicture(const std::string& url, const std::string& key, const char* fallback)
{
    Image picture = loadCachedImageFile(url, key);
    return picture.isNull() ? Image::named(fallback) : picture;
}

constexpr int kPictureTag = 700; // + the half
constexpr const char* kDefaultIcon = "numboxing_default_icon.png";
constexpr const char* kCategoryIcon = "numboxing_category_icon.png";

}

std::array<const char*, 5> severStarPictures(const std::string& rating)
{
    std::array<const char*, 5> stars { "severStar_gray.png", "severStar_gray.png", "severStar_gray.png", "severStar_gray.png",
        "severStar_gray.png" };
    float value = rating.empty() ? 0.0F : std::strtof(rating.c_str(), nullptr);
    if (!std::isfinite(value))
        return stars;
    float whole = std::floor(value);
    bool half = value != whole;
    if (whole < 0 || whole > (half ? 4 : 5))
        return stars;
    int lit = static_cast<int>(whole);
    for (int s = 0; s < lit; ++s)
        stars[static_cast<size_t>(s)] = "severStar_yellow.png";
    if (half)
        stars[static_cast<size_t>(lit)] = "severStar_half.png";
    return stars;
}

// --- the directory home

CategoryListViewController::CategoryListViewController(DirectoryActions actions)
    : m_actions(std::move(actions))
{
    setTitle("号码百事通");
    g_categoryList = this;
}

CategoryListViewController::~CategoryListViewController()
{
    if (g_categoryList == this)
        g_categoryList = nullptr;
}

CategoryListViewController* CategoryListViewController::shared()
{
    return g_categoryList;
}

std::weak_ptr<CategoryListViewController> CategoryListViewController::weakSelf()
{
    return std::static_pointer_cast<CategoryListViewController>(ref());
}

std::string CategoryListViewController::city() const
{
    return directoryCityOf(hotCity().value_or(""), m_actions.ownRegion ? m_actions.ownRegion() : std::string());
}

void CategoryListViewController::loadView()
{
    setView(make<View>(Rect { 0, 0, kContactsScreenWidth, kContactsScreenHeight }));
}

void CategoryListViewController::viewDidLoad()
{
    View& root = *view();
    m_downloads = std::make_unique<HttpDownLoadClass>(this);
    _uiTableView = placeTable(*this, this, this, false);
    auto header = make<View>(Rect { 0, 0, kContactsScreenWidth, 44 });
    header->setBackgroundColor(Color::rgb(235, 236, 237));
    _searchBar = makeSearchField(kContactsScreenWidth - 80, "输入商户名或电话号码搜索", this);
    header->addSubview(_searchBar);
    _cityButton = make<Button>(Rect { kContactsScreenWidth - 78, 7, 70, 30 });
    _cityButton->setBackgroundImage(Image::named("city_button.png").stretchable(10, 15));
    _cityButton->setBackgroundImage(Image::named("city_button_press.png").stretchable(10, 15), ControlState::Highlighted);
    _cityButton->setTitleColor(Color::rgb(0, 132, 207));
    _cityButton->titleLabel()->setFont(Font::systemFont(15));
    _cityButton->addTarget(this, ControlEvent::TouchUpInside, [this](Control&) {
        setMaskViewHide(true);
        dropKeyboard(_searchBar.get());
        if (m_actions.pickCity)
            m_actions.pickCity();
    });
    header->addSubview(_cityButton);
    _uiTableView->setTableHeaderView(header);

    // The dimming mask over the lists while the keyword is being typed.
    _maskView = make<View>(Rect { 0, kBar + 44, kContactsScreenWidth, kContactsScreenHeight - kBar - 44 });
    _maskView->setBackgroundColor(Color::black());
    _maskView->setAlpha(0);
    _maskView->setHidden(true);
    auto maskButton = make<Button>(_maskView->bounds());
    maskButton->addTarget(this, ControlEvent::TouchUpInside, [this](Control&) {
        setMaskViewHide(true);
        dropKeyboard(_searchBar.get());
    });
    _maskView->addSubview(maskButton);
    root.addSubview(_maskView);

    nav2 = placeBar(*this, _searchBar, [this] {
        if (m_actions.back)
            m_actions.back();
    });
    setButtonTitle();
    QHProgressHUD::shareInstance().showWating(root, "正在加载，请稍后...");
    load();
}

void CategoryListViewController::setMaskViewHide(bool hide)
{
    if (!_maskView)
        return;
    _uiTableView->setScrollEnabled(hide);
    Ref<View> mask = _maskView;
    if (!hide) {
        mask->setFrame({ 0, kBar + 44, kContactsScreenWidth, kContactsScreenHeight - kBar - 44 });
        if (!mask->isHidden())
            return;
        mask->setHidden(false);
        Animator::animate(0.25, [mask] { mask->setAlpha(0.8); });
    } else if (!mask->isHidden()) {
        Animator::animate(0.25, [mask] { mask->setAlpha(0); }, [mask](bool) {
            if (mask->alpha() == 0)
                mask->setHidden(true);
        });
    }
}

bool CategoryListViewController::maskShown() const
{
    return _maskView && !_maskView->isHidden();
}

void CategoryListViewController::searchBarTextDidBeginEditing(SearchBar&)
{
    setMaskViewHide(false);
}

void CategoryListViewController::setButtonTitle()
{
    std::string name = city();
    if (!hotCity())
        saveHotCity(name);
    if (_cityButton) {
        _cityButton->setTitle(name);
        _cityButton->setTitle(name, ControlState::Highlighted);
    }
}

void CategoryListViewController::load()
{
    // The request runs on a worker thread, also after a city change.
    auto weak = weakSelf();
    std::string name = city();
    platform::DispatchQueue::global().async([weak, name] {
        auto reply = fetchBusinesses(escapeUrlComponent(name));
        platform::runOnMain([weak, reply] {
            auto self = weak.lock();
            if (!self)
                return;
            QHProgressHUD::shareInstance().hideProgress();
            if (!reply) {
                QHProgressHUD::shareInstance().showFailWithMessage(kNetworkFailed);
                self->getDataSucess({});
            } else {
                self->getDataSucess(*reply);
            }
        });
    });
}

void CategoryListViewController::searchByCity()
{
    setButtonTitle();
    load();
}

void CategoryListViewController::getDataSucess(const std::string& reply)
{
    std::string text = reply;
    if (text.empty())
        text = numBoxingString();
    else
        saveNumBoxingString(text);
    CategoryListXmlParser parser;
    parser.BSInitParser(text);
    _bussServerArray = parser.getAllServerArray();
    _categorysServerArray = parser.getAllCategoryArray();
    m_loaded = true;
    if (_uiTableView)
        _uiTableView->reloadData();
}

int CategoryListViewController::numberOfRows(TableView&, int section)
{
    size_t n = section == 0 ? _bussServerArray.size() : _categorysServerArray.size();
    return static_cast<int>((n + 1) / 2);
}

Ref<TableViewCell> CategoryListViewController::cellForRow(TableView&, IndexPath indexPath)
{
    auto cell = makeRow(62, Color::clear());
    cell->setSelectionStyle(TableViewCellSelectionStyle::None);
    const bool business = indexPath.section == 0;
    for (int half = 0; half < 2; ++half) {
        size_t i = static_cast<size_t>(indexPath.row * 2 + half);
        if (i >= (business ? _bussServerArray.size() : _categorysServerArray.size()))
            continue;
        auto button = make<Button>(Rect { 10 + half * 152.0, 6, 148, 54 });
        button->setBackgroundColor(Color::rgb(245, 245, 245));
        button->setCornerRadius(4);
        auto icon = make<ImageView>(Rect { 6, 11, 32, 32 });
        icon->setTag(kPictureTag + half);
        button->addSubview(icon);
        if (business) {
            const Bussiness& b = _bussServerArray[i];
            int64_t id = b._bussId;
            button->addTarget(this, ControlEvent::TouchUpInside, [this, id](Control&) { bussinessButtonClick(id); });
            showPicture(*icon, b._img_url, std::to_string(id), kBusinessPictures, kDefaultIcon);
            auto name = makeLabel({ 44, 8, 100, 20 }, Font::systemFont(14), Color::black());
            name->setText(b._bussName);
            button->addSubview(name);
            auto number = makeLabel({ 44, 28, 100, 18 }, Font::systemFont(12), kContactsGreen);
            number->setText(b._phonesMutableArray.empty() ? "" : b._phonesMutableArray.front()._phoneNum);
            button->addSubview(number);
        } else {
            const Category& c = _categorysServerArray[i];
            int64_t id = c._cid;
            button->addTarget(this, ControlEvent::TouchUpInside, [this, id](Control&) { categoryButtonClick(id); });
            showPicture(*icon, c._icon, std::to_string(id), kCategoryPictures, kCategoryIcon);
            auto name = makeLabel({ 44, 17, 84, 20 }, Font::systemFont(15), Color::black());
            name->setText(c._cname);
            button->addSubview(name);
            auto arrow = make<ImageView>(Rect { 128, 20, 14, 14 });
            arrow->setImage(Image::named("numboxing_arrow.png"));
            button->addSubview(arrow);
        }
        for (auto& sub : button->subviews())
            sub->setUserInteractionEnabled(false);
        cell->contentView()->addSubview(button);
    }
    return cell;
}

void CategoryListViewController::showPicture(ImageView& view, const std::string& url, const std::string& key, const char* type,
    const char* fallback)
{
    if (!isWebAddress(url)) {
        view.setImage(Image::named(fallback));
        return;
    }
    if (hasCachedImageFile(url, key)) {
        view.setImage(cachedPicture(url, key, fallback));
        return;
    }
    view.setImage(Image::named(fallback));
    if (m_downloads)
        m_downloads->addRequestDownLoadAndSavePath(url, type, key, cachedImageFilePath(url, key));
}

void CategoryListViewController::requestFinished(const DownloadResult& result)
{
    if (result.downLoadKey.empty())
        return;
    const bool business = result.downLoadType == kBusinessPictures;
    if (!business && result.downLoadType != kCategoryPictures)
        return;
    int64_t id = std::strtoll(result.downLoadKey.c_str(), nullptr, 10);
    size_t index = 0;
    std::string url;
    if (business) {
        auto it = std::find_if(_bussServerArray.begin(), _bussServerArray.end(), [id](const Bussiness& b) { return b._bussId == id; });
        if (it == _bussServerArray.end())
            return;
        index = static_cast<size_t>(it - _bussServerArray.begin());
        url = it->_img_url;
    } else {
        auto it = std::find_if(_categorysServerArray.begin(), _categorysServerArray.end(), [id](const Category& c) { return c._cid == id; });
        if (it == _categorysServerArray.end())
            return;
        index = static_cast<size_t>(it - _categorysServerArray.begin());
        url = it->_icon;
    }
    // Only a row on screen changes; another gets the picture from the cache
    // when it is next filled.
    IndexPath path { business ? 0 : 1, static_cast<int>(index / 2) };
    auto visible = _uiTableView->indexPathsForVisibleRows();
    auto cells = _uiTableView->visibleCells();
    for (size_t k = 0; k < visible.size() && k < cells.size(); ++k) {
        if (visible[k].section != path.section || visible[k].row != path.row)
            continue;
        if (auto* picture = dynamic_cast<ImageView*>(cells[k]->viewWithTag(kPictureTag + static_cast<int>(index % 2))))
            picture->setImage(cachedPicture(url, result.downLoadKey, business ? kDefaultIcon : kCategoryIcon));
    }
}

void CategoryListViewController::bussinessButtonClick(int64_t id)
{
    if (id == 0)
        return;
    for (const auto& b : _bussServerArray) {
        if (b._bussId == id && !b._phonesMutableArray.empty()) {
            if (m_actions.call)
                m_actions.call(b._phonesMutableArray.front()._phoneNum);
            return;
        }
    }
}

void CategoryListViewController::categoryButtonClick(int64_t id)
{
    if (id == 0)
        return;
    for (const auto& c : _categorysServerArray) {
        if (c._cid == id) {
            if (m_actions.search)
                m_actions.search(city(), c._cname);
            return;
        }
    }
}

void CategoryListViewController::searchBarSearchButtonClicked(SearchBar& bar)
{
    setMaskViewHide(true);
    dropKeyboard(&bar);
    if (m_actions.search && !bar.text().empty())
        m_actions.search(city(), bar.text());
}

// --- the keyword search

NumbersViewController::NumbersViewController(DirectoryActions actions, std::string city, std::string key)
    : m_actions(std::move(actions))
    , _searchCity(std::move(city))
    , _searchWord(std::move(key))
{
    setTitle("搜索结果");
    fetchPage = [](const std::string& city, const std::string& key, int limit, int64_t offset) {
        return searchBusinesses(city, key, limit, static_cast<int>(offset));
    };
    showFailure = [](const std::string& text) { QHProgressHUD::shareInstance().showFailWithMessage(text); };
}

std::weak_ptr<NumbersViewController> NumbersViewController::weakSelf()
{
    return std::static_pointer_cast<NumbersViewController>(ref());
}

void NumbersViewController::loadView()
{
    setView(make<View>(Rect { 0, 0, kContactsScreenWidth, kContactsScreenHeight }));
}

void NumbersViewController::viewDidLoad()
{
    _tableView = placeTable(*this, this, this, false);
    // The field starts empty: the keyword it was opened with is not shown.
    _searchBar = makeSearchField(kContactsScreenWidth, "快速搜索", this);
    _tableView->setTableHeaderView(_searchBar);
    m_footer = makeLabel({ 0, 0, kContactsScreenWidth, 44 }, Font::systemFont(14), Color::white(0.5));
    m_footer->setTextAlignment(TextAlignment::Center);
    _tableView->setTableFooterView(m_footer);
    nav2 = placeBar(*this, _searchBar, m_actions.back);
    getSearchResult(true, 0);
}

void NumbersViewController::getSearchResult(bool alert, int64_t offset)
{
    if (m_refreshing)
        return;
    if (alert && isViewLoaded())
        QHProgressHUD::shareInstance().showWating(*view(), "正在加载，请稍候...");
    m_refreshing = true;
    uint64_t search = m_search;
    auto weak = weakSelf();
    auto fetch = fetchPage;
    std::string city = _searchCity, key = _searchWord;
    platform::DispatchQueue::global().async([weak, fetch, city, key, offset, search] {
        std::optional<std::string> reply = fetch ? fetch(city, key, kPageSize, offset) : std::nullopt;
        platform::runOnMain([weak, reply, search] {
            auto self = weak.lock();
            // A page of an earlier search never lands under a new one.
            if (!self || search != self->m_search)
                return;
            self->pageArrived(reply);
        });
    });
}

void NumbersViewController::pageArrived(const std::optional<std::string>& reply)
{
    m_refreshing = false;
    m_loadDone = true;
    if (!reply || reply->empty()) {
        if (showFailure)
            showFailure(kNetworkFailed);
        updateFooter();
        return;
    }
    if (isViewLoaded())
        QHProgressHUD::shareInstance().hideProgress();
    auto page = readBusinessSearch(*reply, kPageSize);
    m_offset += kPageSize;
    m_end = page.size() < static_cast<size_t>(kPageSize);
    _arrayStoreInfo.insert(_arrayStoreInfo.end(), page.begin(), page.end());
    if (_arrayStoreInfo.empty() && showFailure)
        showFailure("没有搜索到数据");
    updateFooter();
    if (_tableView)
        _tableView->reloadData();
}

void NumbersViewController::updateFooter()
{
    if (!m_footer)
        return;
    if (_arrayStoreInfo.empty())
        m_footer->setText("");
    else
        m_footer->setText(m_end ? "没有更多了" : "上拉加载更多");
}

void NumbersViewController::loadMore()
{
    if (!m_end)
        getSearchResult(false, m_offset);
}

void NumbersViewController::startSearchWithSearchString(const std::string& text)
{
    dropKeyboard(_searchBar.get());
    if (_searchBar)
        _searchBar->setShowsCancelButton(false, true);
    if (text.empty())
        return;
    ++m_search;
    m_refreshing = false;
    _searchWord = text;
    _arrayStoreInfo.clear();
    m_offset = 0;
    m_end = false;
    if (_tableView)
        _tableView->reloadData();
    getSearchResult(true, 0);
}

int NumbersViewController::numberOfRows(TableView&, int)
{
    return static_cast<int>(_arrayStoreInfo.size());
}

Ref<TableViewCell> NumbersViewController::cellForRow(TableView&, IndexPath indexPath)
{
    auto cell = makeRow(62, Color::whiteColor());
    const NumbersViewObject& r = _arrayStoreInfo[static_cast<size_t>(indexPath.row)];
    auto name = makeLabel({ 12, 6, 190, 20 }, Font::boldSystemFont(15), Color::black());
    name->setText(r.nameStr);
    auto address = makeLabel({ 12, 40, 190, 18 }, Font::systemFont(12), Color::white(0.5));
    address->setText(r.addressStr);
    auto price = makeLabel({ 210, 6, 100, 18 }, Font::systemFont(12), Color::rgb(240, 120, 0));
    price->setTextAlignment(TextAlignment::Right);
    price->setText("¥" + r.priceStr);
    for (auto& v : { Ref<View>(name), Ref<View>(address), Ref<View>(price) })
        cell->contentView()->addSubview(v);
    addStars(*cell->contentView(), 12, 27, 12, 14, r.starNumStr);
    if (!r.callNumberStr.empty()) {
        std::string first = firstNumberOf(r.callNumberStr);
        auto call = make<Button>(Rect { 200, 28, 110, 28 });
        Image background = Image::named("make_call_bt.png");
        call->setBackgroundImage(background.stretchable(static_cast<int>(background.size().width / 2), static_cast<int>(background.size().height / 2)));
        call->setTitle(first);
        call->setTitle(first, ControlState::Highlighted);
        call->titleLabel()->setFont(Font::systemFont(13));
        call->setTitleColor(Color::whiteColor());
        call->addTarget(this, ControlEvent::TouchUpInside, [this, first](Control&) {
            std::string number = dialableNumber(first);
            if (!number.empty() && m_actions.call)
                m_actions.call(number);
        });
        cell->contentView()->addSubview(call);
    }
    return cell;
}

void NumbersViewController::didSelectRow(TableView& table, IndexPath indexPath)
{
    table.deselectRow(indexPath, true);
    if (indexPath.row >= 0 && static_cast<size_t>(indexPath.row) < _arrayStoreInfo.size() && m_actions.showBusiness)
        m_actions.showBusiness(_arrayStoreInfo[static_cast<size_t>(indexPath.row)]);
}

void NumbersViewController::scrollViewDidEndDragging(ScrollView& scroll, bool)
{
    // Pulled past the end of the list: the next page.
    double bottom = scroll.contentOffset().y + scroll.bounds().height();
    if (bottom >= scroll.contentSize().height - 1)
        loadMore();
}

void NumbersViewController::searchBarTextDidBeginEditing(SearchBar& bar)
{
    bar.setShowsCancelButton(true, true);
    TWAppUtils::customizeSearchCancelButton(bar);
}

void NumbersViewController::searchBarSearchButtonClicked(SearchBar& bar)
{
    startSearchWithSearchString(bar.text());
}

void NumbersViewController::searchBarCancelButtonClicked(SearchBar& bar)
{
    dropKeyboard(&bar);
    bar.setText("");
    bar.setShowsCancelButton(false, true);
}

// --- the city picker

selectCityViewController::selectCityViewController(DirectoryActions actions)
    : m_actions(std::move(actions))
{
    setTitle("选择城市");
    fetchCities = [] { return fetchHotCities(); };
}

void selectCityViewController::loadView()
{
    setView(make<View>(Rect { 0, 0, kContactsScreenWidth, kContactsScreenHeight }));
}

void selectCityViewController::viewDidLoad()
{
    View& root = *view();
    _tableView = placeTable(*this, this, this, true);
    _searchBar = makeSearchField(kContactsScreenWidth, "输入中文或拼音搜索城市", this);
    _tableView->setTableHeaderView(_searchBar);
    _tableView->setTableFooterView(make<View>(Rect { 0, 0, kContactsScreenWidth, 0 }));
    // The dimming mask in the list just below the search bar; a tap on it
    // drops the keyboard.
    _maskView = make<View>(Rect { 0, 44, kContactsScreenWidth, kContactsScreenHeight });
    _maskView->setBackgroundColor(Color::black());
    _maskView->setAlpha(0);
    _maskView->setHidden(true);
    auto maskButton = make<Button>(_maskView->bounds());
    maskButton->addTarget(this, ControlEvent::TouchUpInside, [this](Control&) { processSearchBarResignFristResponder(); });
    _maskView->addSubview(maskButton);
    _tableView->addSubview(_maskView);
    nav2 = placeBar(*this, [this] {
        processSearchBarResignFristResponder();
        if (m_actions.back)
            m_actions.back();
    });
    QHProgressHUD::shareInstance().showWating(root, "正在加载...");
    auto weak = std::weak_ptr<selectCityViewController>(std::static_pointer_cast<selectCityViewController>(ref()));
    auto fetch = fetchCities;
    platform::DispatchQueue::global().async([weak, fetch] {
        auto reply = fetch ? fetch() : std::nullopt;
        HotCities cities = reply ? readHotCities(*reply) : HotCities {};
        platform::runOnMain([weak, reply, cities] {
            auto self = weak.lock();
            if (!self)
                return;
            if (!reply || reply->empty()) {
                QHProgressHUD::shareInstance().showFailWithMessage(kNetworkFailed);
                return;
            }
            QHProgressHUD::shareInstance().hideProgress();
            if (!cities.names.empty() && cities.names.size() == cities.ids.size())
                self->loadElement(cities);
        });
    });
}

void selectCityViewController::loadElement(HotCities cities)
{
    m_hot = std::move(cities);
    if (_tableView)
        _tableView->reloadData();
}

void selectCityViewController::selectedCity(const std::string& city)
{
    processSearchBarResignFristResponder();
    if (!city.empty()) {
        saveHotCity(city);
        if (CategoryListViewController* home = CategoryListViewController::shared())
            home->searchByCity();
    }
    // An empty choice stores nothing, but the picker closes all the same.
    if (m_actions.back)
        m_actions.back();
}

void selectCityViewController::maskViewSetHiden(bool hide)
{
    if (!_maskView)
        return;
    Ref<View> mask = _maskView;
    if (hide) {
        if (mask->isHidden())
            return;
        Animator::animate(0.25, [mask] { mask->setAlpha(0); }, [mask](bool) {
            if (mask->alpha() == 0)
                mask->setHidden(true);
        });
        return;
    }
    // Above the rows a reload put back, also when it shows already.
    if (View* parent = mask->superview())
        parent->bringSubviewToFront(mask.get());
    if (!mask->isHidden())
        return;
    mask->setHidden(false);
    Animator::animate(0.25, [mask] { mask->setAlpha(0.8); });
}

void selectCityViewController::processSearchBarResignFristResponder()
{
    maskViewSetHiden(true);
    dropKeyboard(_searchBar.get());
    if (_searchBar)
        _searchBar->setShowsCancelButton(false, true);
}

void selectCityViewController::mySearchAction(const std::string& key)
{
    _searchResults.clear();
    CitySearchEngine::sharedInstance().searchCityByKey(key, &_searchResults);
}

int selectCityViewController::numberOfRows(TableView&, int)
{
    if (_bShowSearch)
        return static_cast<int>(_searchResults.size());
    return static_cast<int>((m_hot.names.size() + 3) / 4) + 1;
}

double selectCityViewController::heightForRow(TableView&, IndexPath indexPath)
{
    return _bShowSearch ? 44 : (indexPath.row == 0 ? 44 : 50);
}

Ref<TableViewCell> selectCityViewController::cellForRow(TableView&, IndexPath indexPath)
{
    auto cell = makeRow(50, Color::whiteColor());
    if (_bShowSearch) {
        auto label = makeLabel({ 15, 0, 280, 44 }, Font::systemFont(16), Color::black());
        label->setText(_searchResults[static_cast<size_t>(indexPath.row)]);
        cell->contentView()->addSubview(label);
        return cell;
    }
    cell->setSelectionStyle(TableViewCellSelectionStyle::None);
    cell->setBackgroundColor(Color::clear());
    if (indexPath.row == 0) {
        auto label = makeLabel({ 10, 15, 80, 20 }, Font::systemFont(15), Color::white(0.4));
        label->setText("热门城市");
        cell->contentView()->addSubview(label);
        return cell;
    }
    // Four cities a row, in list order from left to right.
    for (int k = 0; k < 4; ++k) {
        size_t index = static_cast<size_t>(4 * (indexPath.row - 1) + k);
        if (index >= m_hot.names.size())
            break;
        std::string name = m_hot.names[index];
        auto button = make<Button>(Rect { 10 + k * 76.0, 6, 70, 38 });
        button->setBackgroundColor(Color::whiteColor());
        button->setCornerRadius(4);
        button->setTitle(name);
        button->setTitleColor(Color::black());
        button->titleLabel()->setFont(Font::systemFont(15));
        button->addTarget(this, ControlEvent::TouchUpInside, [this, name](Control&) { selectedCity(name); });
        cell->contentView()->addSubview(button);
    }
    return cell;
}

void selectCityViewController::didSelectRow(TableView& table, IndexPath indexPath)
{
    table.deselectRow(indexPath, true);
    if (_bShowSearch && static_cast<size_t>(indexPath.row) < _searchResults.size())
        selectedCity(_searchResults[static_cast<size_t>(indexPath.row)]);
}

void selectCityViewController::scrollViewDidEndDragging(ScrollView&, bool)
{
    processSearchBarResignFristResponder();
}

void selectCityViewController::searchBarTextDidBeginEditing(SearchBar& bar)
{
    bar.setShowsCancelButton(true, true);
    TWAppUtils::customizeSearchCancelButton(bar);
    _searchResults.clear();
    _bShowSearch = false;
    _tableView->reloadData();
    maskViewSetHiden(false);
}

void selectCityViewController::searchBarTextDidChange(SearchBar& bar, const std::string& text)
{
    if (text.empty()) {
        _bShowSearch = false;
        _tableView->reloadData();
        maskViewSetHiden(false);
        return;
    }
    maskViewSetHiden(true);
    bar.setShowsCancelButton(true, true);
    TWAppUtils::customizeSearchCancelButton(bar);
    mySearchAction(text);
    _bShowSearch = true;
    _tableView->reloadData();
}

void selectCityViewController::searchBarSearchButtonClicked(SearchBar& bar)
{
    processSearchBarResignFristResponder();
    mySearchAction(bar.text());
    _bShowSearch = true;
    _tableView->reloadData();
}

void selectCityViewController::searchBarCancelButtonClicked(SearchBar&)
{
    // The hot cities again; what was typed stays in the bar.
    processSearchBarResignFristResponder();
    _searchResults.clear();
    _bShowSearch = false;
    _tableView->reloadData();
}

// --- the business page

namespace {

// The size of a text in the system font of that size, wrapped at words
// within the width and at most 2000 points high.
Size makeTextFitCellHight(const std::string& shown, double fontSize, double width)
{
    Size size = text::measure(shown, TextStyle { Font::systemFont(fontSize) }, { width, 0 });
    return { std::min(std::ceil(size.width), width), std::min(std::ceil(size.height), 2000.0) };
}

constexpr double kHeadHeight = 100;

}

BusinessInfoView::BusinessInfoView(DirectoryActions actions, NumbersViewObject business)
    : m_actions(std::move(actions))
    , m_business(std::move(business))
{
    setTitle("商户详情");
    fetchPicture = [](const std::string& url) -> std::optional<std::string> {
        platform::HttpRequest request;
        request.url = url;
        request.timeout = std::chrono::seconds(30);
        request.maxBodyBytes = kMostPictureBytes;
        static const platform::HttpClient client;
        platform::HttpReply reply = client.perform(request);
        if (!reply.ok())
            return std::nullopt;
        return std::move(reply.body);
    };
    // Every non-empty run between two "&" is a number, dashes and all.
    const std::string& all = m_business.callNumberStr;
    m_showTelCell = !all.empty();
    size_t start = 0;
    while (start < all.size()) {
        size_t amp = all.find('&', start);
        std::string number = all.substr(start, amp == std::string::npos ? std::string::npos : amp - start);
        if (!number.empty())
            m_numbers.push_back(number);
        if (amp == std::string::npos)
            break;
        start = amp + 1;
    }
}

void BusinessInfoView::loadView()
{
    setView(make<View>(Rect { 0, 0, kContactsScreenWidth, kContactsScreenHeight }));
}

void BusinessInfoView::viewDidLoad()
{
    _tableView = placeTable(*this, this, this, false);
    auto header = make<View>(Rect { 0, 0, kContactsScreenWidth, kHeadHeight });
    header->setBackgroundColor(Color::whiteColor());
    _picture = make<ImageView>(Rect { 12, 17, 66, 66 });
    _picture->setImage(Image::named(kDefaultIcon));
    header->addSubview(_picture);
    // The name's fitted height, centred in the band and 5 points down.
    double nameHeight = makeTextFitCellHight(m_business.nameStr, 17, 200).height;
    auto name = makeLabel({ 90, (kHeadHeight - nameHeight) / 2 + 5, 200, nameHeight }, Font::systemFont(17), Color::black());
    name->setNumberOfLines(0);
    name->setLineBreakMode(LineBreakMode::WordWrap);
    name->setText(m_business.nameStr);
    header->addSubview(name);
    _tableView->setTableHeaderView(header);
    _tableView->setTableFooterView(make<View>(Rect { 0, 0, kContactsScreenWidth, 0 }));
    _button = make<Button>(Rect { 250, 0, 60, 22 });
    _button->setBackgroundColor(Color::clear());
    _button->setTitleColor(Color::rgb(0, 132, 207));
    _button->titleLabel()->setFont(Font::systemFont(13));
    _button->addTarget(this, ControlEvent::TouchUpInside, [this](Control&) { businessInfoButtonClick(); });
    m_expanded = false;
    setButtonLook();
    nav2 = placeBar(*this, nullptr, m_actions.back);
    loadPicture();
}

void BusinessInfoView::setButtonLook()
{
    if (!_button)
        return;
    _button->setTitle(m_expanded ? "简介" : "详情");
    _button->setImage(Image::named(m_expanded ? "callRecord_upArrow.png" : "callRecord_downArrow.png"));
    // The arrow, then the word.
    _button->setTitleEdgeInsets({ 0, 4, 0, -4 });
}

void BusinessInfoView::loadPicture()
{
    // Fetched off the main thread; a reply that is no picture leaves the
    // default one.
    const std::string url = m_business.imageStr;
    if (!isWebAddress(url))
        return;
    auto weak = std::weak_ptr<BusinessInfoView>(std::static_pointer_cast<BusinessInfoView>(ref()));
    auto fetch = fetchPicture;
    platform::DispatchQueue::global().async([weak, url, fetch] {
        std::optional<std::string> bytes = fetch ? fetch(url) : std::nullopt;
        if (!bytes || bytes->empty() || bytes->size() > kMostPictureBytes)
            return;
        platform::runOnMain([weak, bytes] {
            Image picture = Image::fromData(*bytes);
            auto self = weak.lock();
            if (self && self->_picture && !picture.isNull())
                self->_picture->setImage(picture);
        });
    });
}

int BusinessInfoView::numberOfRows(TableView&, int section)
{
    if (section == phoneSection())
        return static_cast<int>(m_numbers.size());
    if (section == levelSection())
        return 2;
    return section == descriptionSection() ? 1 : 0;
}

std::string BusinessInfoView::descriptionText() const
{
    // Collapsed: the whole text up to 60 characters, else its first 55;
    // "..." follows in both cases.
    if (m_expanded)
        return m_business.introduceStr;
    std::u16string units = contacts::utf16FromUtf8(m_business.introduceStr);
    if (units.size() <= 60)
        return m_business.introduceStr + "...";
    return contacts::utf8FromUtf16(units.substr(0, 55)) + "...";
}

void BusinessInfoView::businessInfoButtonClick()
{
    m_expanded = !m_expanded;
    setButtonLook();
    if (!_tableView)
        return;
    IndexPath row { descriptionSection(), 0 };
    _tableView->reloadRows({ row }, TableViewRowAnimation::Fade);
    _tableView->scrollToRow(row, TableViewScrollPosition::Top, true);
}

double BusinessInfoView::heightForRow(TableView&, IndexPath indexPath)
{
    if (indexPath.section == levelSection() && indexPath.row == 1)
        return std::max(44.0, makeTextFitCellHight(m_business.addressStr, 13, 210).height);
    if (indexPath.section == descriptionSection())
        return makeTextFitCellHight(descriptionText(), 14, 300).height + 12;
    return 44;
}

Ref<View> BusinessInfoView::viewForHeader(TableView&, int section)
{
    if (section != descriptionSection())
        return nullptr;
    auto header = make<View>(Rect { 0, 0, kContactsScreenWidth, 33 });
    header->setBackgroundColor(Color::clear());
    auto line = make<ImageView>(Rect { 12, 31, 296, 1.5 });
    Image separator = Image::named("contactCellSepater.png");
    line->setImage(separator.stretchable(static_cast<int>(separator.size().width / 2), static_cast<int>(separator.size().height / 2)));
    header->addSubview(line);
    auto title = makeLabel({ 10, 0, 80, 20 }, Font::boldSystemFont(15), Color::black());
    title->setText("商户介绍");
    header->addSubview(title);
    if (_button) {
        Rect frame = _button->frame();
        _button->setFrame({ 250, 0, frame.width(), frame.height() });
        header->addSubview(_button);
    }
    return header;
}

Ref<ImageView> BusinessInfoView::phoneRowSelectedBackground(int row, Rect frame) const
{
    // One number: a rounded single row; several: the group's top and
    // bottom pieces with plain rows between.
    auto selected = make<ImageView>(frame);
    const int count = static_cast<int>(m_numbers.size());
    if (count <= 1) {
        selected->setImage(Image::named("cell_bg.png").stretchable(5, 50));
        selected->setCornerRadius(8);
        selected->setClipsToBounds(true);
    } else if (row == 0) {
        selected->setImage(Image::named("g_cell_up.png").stretchable(25, 25));
    } else if (row == count - 1) {
        selected->setImage(Image::named("g_cell_dn.png").stretchable(25, 25));
    } else {
        selected->setImage(Image::named("cell_bg.png").stretchable(5, 50));
    }
    return selected;
}

Ref<TableViewCell> BusinessInfoView::cellForRow(TableView& table, IndexPath indexPath)
{
    double height = heightForRow(table, indexPath);
    if (indexPath.section == phoneSection()) {
        auto cell = makeRow(height, Color::whiteColor());
        const std::string& number = m_numbers[static_cast<size_t>(indexPath.row)];
        auto kind = makeLabel({ 15, 0, 44, 44 }, Font::systemFont(14), Color::white(0.55));
        kind->setText("电话");
        auto label = makeLabel({ 60, 0, 130, 44 }, Font::systemFont(16), Color::black());
        label->setText(number);
        auto region = makeLabel({ 190, 0, 112, 44 }, Font::systemFont(12), Color::white(0.55));
        region->setTextAlignment(TextAlignment::Right);
        if (CallNumHome* home = CallNumHome::shared())
            region->setText(home->phoneNumberAttributionTo(dialableNumber(number)));
        for (auto& v : { Ref<View>(kind), Ref<View>(label), Ref<View>(region) })
            cell->contentView()->addSubview(v);
        cell->setSelectionStyle(TableViewCellSelectionStyle::Blue);
        cell->setSelectedBackgroundView(phoneRowSelectedBackground(indexPath.row, cell->contentView()->frame()));
        return cell;
    }
    if (indexPath.section == levelSection()) {
        auto cell = makeRow(height, Color::whiteColor());
        cell->setSelectionStyle(TableViewCellSelectionStyle::None);
        auto name = makeLabel({ 15, 0, 60, 44 }, Font::systemFont(14), Color::white(0.55));
        cell->contentView()->addSubview(name);
        if (indexPath.row == 0) {
            name->setText("服务等级");
            addStars(*cell->contentView(), 76, 14, 16, 20, m_business.starNumStr);
            return cell;
        }
        // The address stands centred in its row.
        name->setText("地址");
        name->setFrame({ 15, (height - 44) / 2, 60, 44 });
        double textHeight = makeTextFitCellHight(m_business.addressStr, 13, 210).height;
        auto value = makeLabel({ 76, (height - textHeight) / 2, 210, textHeight }, Font::systemFont(13), Color::darkGray());
        value->setNumberOfLines(0);
        value->setLineBreakMode(LineBreakMode::WordWrap);
        value->setText(m_business.addressStr);
        cell->contentView()->addSubview(value);
        return cell;
    }
    auto cell = makeRow(height, Color::clear());
    cell->setSelectionStyle(TableViewCellSelectionStyle::None);
    cell->contentView()->setBackgroundColor(Color::clear());
    // The row's height is the text's fitted height and 12 points.
    auto label = makeLabel({ 10, 4, 300, height - 12 }, Font::systemFont(14), Color::darkGray());
    label->setNumberOfLines(0);
    label->setLineBreakMode(LineBreakMode::WordWrap);
    label->setText(descriptionText());
    cell->contentView()->addSubview(label);
    return cell;
}

void BusinessInfoView::didSelectRow(TableView& table, IndexPath indexPath)
{
    table.deselectRow(indexPath, true);
    if (indexPath.section != phoneSection() || static_cast<size_t>(indexPath.row) >= m_numbers.size())
        return;
    std::string number = dialableNumber(m_numbers[static_cast<size_t>(indexPath.row)]);
    if (!number.empty() && m_actions.call)
        m_actions.call(number);
}

// --- registration

namespace {

DirectoryActions actionsFor(ScreenContext& context, const char* hide)
{
    ScreenRouter* router = context.router;
    DirectoryActions actions;
    actions.call = [router](const std::string& number) {
        if (router)
            router->show("VOIPMakeCall::", { number, false });
    };
    actions.search = [router](const std::string& city, const std::string& key) {
        if (router)
            router->show("ShowNumbersSearchViewWithCity:withKey:", { city, key });
    };
    actions.showBusiness = [router](const NumbersViewObject& business) {
        if (router)
            router->show("ShowBusinessInfoView:", { business });
    };
    actions.pickCity = [router] {
        if (router)
            router->show("ShowSelectCityViewController", {});
    };
    std::string hideName = hide;
    actions.back = [router, hideName] {
        if (router)
            router->hide(hideName);
    };
    actions.ownRegion = [] {
        std::string account;
        {
            std::lock_guard lock(globalSettingsMutex());
            account = fixedString(g_settings.account);
        }
        CallNumHome* home = CallNumHome::shared();
        return home ? home->GetAddressOfChinaMobileNumber(account) : std::string();
    };
    return actions;
}

ScreenRules rulesOf(std::string hide, ScreenCreation creation, bool releaseOnPop)
{
    ScreenRules rules;
    rules.hide = std::move(hide);
    rules.creation = creation;
    rules.releaseOnPop = releaseOnPop;
    return rules;
}

void registerDirectoryArtwork(ArtworkTable& art)
{
    art.icon("numboxing_default_icon.png", "call-start-symbolic", { 32, 32 }, Color::rgb(0, 132, 207));
    art.icon("numboxing_category_icon.png", "view-grid-symbolic", { 32, 32 }, Color::rgb(240, 120, 0));
    art.icon("numboxing_arrow.png", "go-next-symbolic", { 14, 14 }, Color::white(0.6));
    art.shape("city_button.png", [] { return ArtworkTable::roundedFill({ 30, 30 }, Color::whiteColor(), 5); });
    art.shape("city_button_press.png", [] { return ArtworkTable::roundedFill({ 30, 30 }, Color::rgb(229, 230, 231), 5); });
    art.icon("severStar_yellow.png", "starred-symbolic", { 12, 12 }, Color::rgb(250, 180, 0));
    art.icon("severStar_half.png", "semi-starred-symbolic", { 12, 12 }, Color::rgb(250, 180, 0));
    art.icon("severStar_gray.png", "starred-symbolic", { 12, 12 }, Color::white(0.8));
    if (!art.knowsImage("contactCellSepater.png"))
        art.shape("contactCellSepater.png", [] { return ArtworkTable::roundedFill({ 20, 2 }, Color::rgb(214, 215, 216)); });
    if (!art.knowsImage("callRecord_upArrow.png")) {
        art.icon("callRecord_downArrow.png", "symbolic/actions/go-down-symbolic", { 14, 14 }, Color::gray());
        art.icon("callRecord_upArrow.png", "symbolic/actions/go-up-symbolic", { 14, 14 }, Color::gray());
    }
    // The selected pieces of a group of rows: rounded at the top or at the
    // bottom only.
    auto groupEnd = [](bool top) {
        return [top] {
            const Size size { 60, 60 };
            const double radius = 8;
            return Image::drawn(size, [&](GraphicsContext& g) {
                // The far corners fall outside the picture.
                g.fillRoundedRect(Rect(0, top ? 0 : -radius, size.width, size.height + radius), radius, Color::rgb(217, 217, 217));
            });
        };
    };
    if (!art.knowsImage("g_cell_up.png")) {
        art.shape("g_cell_up.png", groupEnd(true));
        art.shape("g_cell_dn.png", groupEnd(false));
    }
    if (!art.knowsImage("cancel_button.png")) {
        art.shape("cancel_button.png", [] { return ArtworkTable::roundedFill({ 52, 30 }, Color::rgb(248, 248, 248), 4); });
        art.shape("cancel_button_press.png", [] { return ArtworkTable::roundedFill({ 52, 30 }, Color::rgb(214, 215, 216), 4); });
    }
    art.shape("make_call_bt.png", [] { return ArtworkTable::roundedFill({ 30, 28 }, Color::rgb(38, 180, 0), 5); });
}

}

void registerDirectoryScreens(ScreenRegistry& registry)
{
    registerDirectoryArtwork(ArtworkTable::shared());
    registry.add("ShowCategoryListViewController", {
        .create = [](ScreenContext& context, const ScreenArgs&) -> Ref<ViewController> {
            return make<CategoryListViewController>(actionsFor(context, "HideCategoryListViewController"));
        },
        .rules = rulesOf("HideCategoryListViewController", ScreenCreation::OnEmptySlot, true),
    });
    registry.add("ShowNumbersSearchViewWithCity:withKey:", {
        .create = [](ScreenContext& context, const ScreenArgs& args) -> Ref<ViewController> {
            return make<NumbersViewController>(actionsFor(context, "HideNumbersSearchView"), args.text(0), args.text(1));
        },
        .rules = rulesOf("HideNumbersSearchView", ScreenCreation::OnEmptySlot, true),
    });
    registry.add("ShowSelectCityViewController", {
        .create = [](ScreenContext& context, const ScreenArgs&) -> Ref<ViewController> {
            return make<selectCityViewController>(actionsFor(context, "hideSelectCityViewController"));
        },
        .rules = rulesOf("hideSelectCityViewController", ScreenCreation::OnEmptySlot, false),
    });
    registry.add("ShowBusinessInfoView:", {
        .create = [](ScreenContext& context, const ScreenArgs& args) -> Ref<ViewController> {
            NumbersViewObject business;
            if (const auto* given = args.get<NumbersViewObject>(0))
                business = *given;
            else
                business.nameStr = args.text(0);
            return make<BusinessInfoView>(actionsFor(context, "HideBusinessInfoView"), business);
        },
        .rules = rulesOf("HideBusinessInfoView", ScreenCreation::OnEmptySlot, true),
    });
}

}
