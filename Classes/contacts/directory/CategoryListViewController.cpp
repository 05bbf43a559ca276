// The directory home of a city: featured businesses and categories with
// their pictures, the keyword field with its mask, the city button.
#include "Classes/contacts/directory/DirectoryScreens.h"
#include "Classes/contacts/directory/DirectoryScreenParts.h"

#include "Classes/contacts/ContactsLayout.h"
#include "Classes/shell/Preferences.h"
#include "Classes/storage/HeadImageFiles.h"
#include "Classes/webapi/AccountCredentials.h"
#include "Classes/webapi/TextHelpers.h"
#include "Classes/webapi/WebApiSocial.h"
#include "Classes/widgets/QHProgressHUD.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/ui/TextField.h"

namespace murrex {

using namespace platform::ui;
using namespace directory;

namespace {

// The screen built last, not owned. The constructor sets it and the destructor clears it, so
// shared() gives null when that screen is gone.
CategoryListViewController* g_categoryList = nullptr;
// cellForRow tags the left picture 700 and the right one 701; requestFinished finds the image view
// again by the same sum.
constexpr int kPictureTag = 700; // + the half
constexpr const char* kCategoryIcon = "numboxing_category_icon.png";

}
CategoryListViewController::CategoryListViewController(DirectoryActions actions)
    : m_actions(std::move(actions))
{
    setTitle("号码百事通");
    g_categoryList = this;
}

CategoryListViewController::~CategoryListViewController()
{
    // A newer screen may have taken the place before this one is destroyed; its entry must then
    // stay.
    if (g_categoryList == this)
        g_categoryList = nullptr;
}

CategoryListViewController* CategoryListViewController::shared()
{
    return g_categoryList;
}

// For work that can finish after the screen is closed: the holder locks it and gives up when that
// fails.
std::weak_ptr<CategoryListViewController> CategoryListViewController::weakSelf()
{
    return std::static_pointer_cast<CategoryListViewController>(ref());
}

// Worked out afresh on each call from the saved city and the user's own region, so a newly saved
// city counts at once. A missing value of either is passed as an empty string.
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
    // Made before the table, whose cells ask for pictures through it in showPicture.
    m_downloads = std::make_unique<HttpDownLoadClass>(this);
    _uiTableView = placeTable(*this, this, this, false);
    auto header = make<View>(Rect { 0, 0, kContactsScreenWidth, 44 });
    header->setBackgroundColor(Color::rgb(235, 236, 237));
    _searchBar = makeSearchField(kContactsScreenWidth - 80, "输入商户名或电话号码搜索", this);
    header->addSubview(_searchBar);
    _cityButton = make<Button>(Rect { kContactsScreenWidth - 78, 7, 70, 30 });
    _cityButton->setBackgroundImage(Image::named("city_button.png").stretchable(10, 15));
    _cityButton->setBackgroundImage(Image::named("city_button_press.png").stretchable(10, 15), ControlState::Highlighted);
    _cityButton->setTitleColor(Color::rgb(0, 112, 176));
    _cityButton->titleLabel()->setFont(Font::systemFont(15));
    // The mask and the keyboard go first, so the screen is not left in its typing state when the
    // city list is opened.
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
    // Starts clear as well as hidden, so the first showing fades in from nothing.
    _maskView->setAlpha(0);
    _maskView->setHidden(true);
    auto maskButton = make<Button>(_maskView->bounds());
    // This button fills the whole mask: a tap anywhere beside the field ends the typing and does
    // not reach the lists.
    maskButton->addTarget(this, ControlEvent::TouchUpInside, [this](Control&) {
        setMaskViewHide(true);
        dropKeyboard(_searchBar.get());
    });
    _maskView->addSubview(maskButton);
    // Added after the table, so it lies over the lists.
    root.addSubview(_maskView);

    nav2 = placeBar(*this, _searchBar, [this] {
        if (m_actions.back)
            m_actions.back();
    });
    // Comes before load: it saves a city if none is stored yet.
    setButtonTitle();
    // Taken down in load when the reply reaches the main thread, whether the request succeeded or
    // failed.
    QHProgressHUD::shareInstance().showWating(root, "正在加载，请稍后...");
    load();
}

// Shows or hides the mask with a fade of a quarter second, and locks the table's scrolling for as
// long as the mask is wanted. Before viewDidLoad has made the mask it does nothing. Repeated calls
// for the same state start no second fade once that state is reached.
void CategoryListViewController::setMaskViewHide(bool hide)
{
    if (!_maskView)
        return;
    _uiTableView->setScrollEnabled(hide);
    // The animation blocks hold their own reference to the mask and not the screen, so they can
    // finish after the screen is gone.
    Ref<View> mask = _maskView;
    if (!hide) {
        mask->setFrame({ 0, kBar + 44, kContactsScreenWidth, kContactsScreenHeight - kBar - 44 });
        if (!mask->isHidden())
            return;
        mask->setHidden(false);
        Animator::animate(0.25, [mask] { mask->setAlpha(0.8); });
    } else if (!mask->isHidden()) {
        // Hidden only when the fade has ended, since hiding at once would cut it short, and only
        // if the mask is still clear by then.
        Animator::animate(0.25, [mask] { mask->setAlpha(0); }, [mask](bool) {
            if (mask->alpha() == 0)
                mask->setHidden(true);
        });
    }
}

// Still true during the fade-out, because the mask is marked hidden only at its end.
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
    // Only a missing city is stored; one already chosen is never overwritten here.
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
    // The city is read on the calling thread and captured by value, so the worker does not touch
    // the screen's members.
    std::string name = city();
    platform::DispatchQueue::global().async([weak, name, credentials = currentCredentials()] {
        // A named object, so that the credentials taken on the calling thread stay in place until
        // the request below has returned.
        CarriedCredentials carried(credentials);
        auto reply = fetchBusinesses(escapeUrlComponent(name));
        platform::runOnMain([weak, reply] {
            auto self = weak.lock();
            if (!self)
                return;
            QHProgressHUD::shareInstance().hideProgress();
            if (!reply) {
                QHProgressHUD::shareInstance().showFailWithMessage(kNetworkFailed);
                // The empty reply makes getDataSucess fall back to the last saved answer, so the
                // lists can still be filled without a network.
                self->getDataSucess({});
            } else {
                self->getDataSucess(*reply);
            }
        });
    });
}

// To be called after the new city is saved, because both steps read it through city().
void CategoryListViewController::searchByCity()
{
    setButtonTitle();
    load();
}

// Takes the service's answer, or an empty text for none. A non-empty answer is saved before it is
// parsed and serves as the fallback for a later failure. Both arrays are replaced before
// reloadData, since the row callbacks read them.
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
    // Two items share a row and an odd one gets a row of its own: 5 items make (5 + 1) / 2 = 3
    // rows, none make 0.
    return static_cast<int>((n + 1) / 2);
}

Ref<TableViewCell> CategoryListViewController::cellForRow(TableView&, IndexPath indexPath)
{
    auto cell = makeRow(62, Color::clear());
    cell->setSelectionStyle(TableViewCellSelectionStyle::None);
    const bool business = indexPath.section == 0;
    for (int half = 0; half < 2; ++half) {
        // Row 2 holds items 4 and 5. With 5 items the right half is past the end and stays empty.
        size_t i = static_cast<size_t>(indexPath.row * 2 + half);
        if (i >= (business ? _bussServerArray.size() : _categorysServerArray.size()))
            continue;
        // The left button starts at 10 and the right one at 162, which leaves 4 points between
        // them.
        auto button = make<Button>(Rect { 10 + half * 152.0, 6, 148, 54 });
        button->setBackgroundColor(Color::rgb(245, 245, 245));
        button->setCornerRadius(4);
        auto icon = make<ImageView>(Rect { 6, 11, 32, 32 });
        icon->setTag(kPictureTag + half);
        button->addSubview(icon);
        if (business) {
            const Bussiness& b = _bussServerArray[i];
            int64_t id = b._bussId;
            // The button keeps the id and not the position, as the arrays may be replaced before
            // the tap; the click handler looks the item up again.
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
        // The picture and labels must not take the touches, or a tap on them would miss the button
        // beneath.
        for (auto& sub : button->subviews())
            sub->setUserInteractionEnabled(false);
        cell->contentView()->addSubview(button);
    }
    return cell;
}

// Fills the image view in one of three ways: the fallback alone for an address that is not a web
// one, the cached file if there is one, or else the fallback for now and a download. The type and
// key handed to the download come back in requestFinished, which uses them to find the item.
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

// Puts a finished download on its button. Results without a key, of another type or for an item no
// longer in the lists are dropped.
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
        // Searched by id, because the lists may have been replaced since the download was asked
        // for and the old position could belong to another item.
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
    // The two lists are walked side by side, and the shorter one sets the end in case their
    // lengths differ.
    for (size_t k = 0; k < visible.size() && k < cells.size(); ++k) {
        if (visible[k].section != path.section || visible[k].row != path.row)
            continue;
        // Item 5 is in row 2 on the right, so its picture has tag 701. If no image view with that
        // tag is found, the cast gives null and nothing changes.
        if (auto* picture = dynamic_cast<ImageView*>(cells[k]->viewWithTag(kPictureTag + static_cast<int>(index % 2))))
            picture->setImage(cachedPicture(url, result.downLoadKey, business ? kDefaultIcon : kCategoryIcon));
    }
}

void CategoryListViewController::bussinessButtonClick(int64_t id)
{
    if (id == 0)
        return;
    for (const auto& b : _bussServerArray) {
        // An entry without numbers is passed over and the search goes on; otherwise its first
        // number, the one shown on the button, is called.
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
            // The search gets the category's name as its keyword, within the city valid at the
            // time of the tap.
            if (m_actions.search)
                m_actions.search(city(), c._cname);
            return;
        }
    }
}

void CategoryListViewController::searchBarSearchButtonClicked(SearchBar& bar)
{
    // The typing ends in any case; an empty keyword only starts no search.
    setMaskViewHide(true);
    dropKeyboard(&bar);
    if (m_actions.search && !bar.text().empty())
        m_actions.search(city(), bar.text());
}

}
