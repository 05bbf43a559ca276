// The directory's city picker: hot cities, every city by its initial, the
// search over the built-in cities with its mask and cancel.
#include "Classes/contacts/directory/DirectoryScreens.h"
#include "Classes/contacts/directory/DirectoryScreenParts.h"

#include "Classes/contacts/ContactsLayout.h"
#include "Classes/contacts/directory/CitySearchEngine.h"
#include "Classes/shell/Preferences.h"
#include "Classes/webapi/AccountCredentials.h"
#include "Classes/webapi/WebApiSocial.h"
#include "Classes/widgets/QHProgressHUD.h"
#include "Classes/widgets/TWAppUtils.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/ui/TextField.h"

namespace murrex {

using namespace platform::ui;
using namespace directory;

// Lets the user pick a city, either from fetched hot cities shown as buttons or from the hits of a
// local search. One table serves both lists, and _bShowSearch decides which of them the row count,
// heights, cells and taps refer to, so a change of the flag or of the list behind it needs a
// reload. Both kinds of pick end in selectedCity(), which stores the city, notifies the category
// screen if there is one and closes the picker. The mask, keyboard and cancel button are put away
// together by processSearchBarResignFristResponder().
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
    // Hidden as well as transparent: maskViewSetHiden() takes isHidden() as the mask's state, and
    // the first fade-in starts from alpha 0.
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
    // The user may leave before the reply comes; the weak pointer lets the screen go, and the
    // result is then ignored.
    auto weak = std::weak_ptr<selectCityViewController>(std::static_pointer_cast<selectCityViewController>(ref()));
    auto fetch = fetchCities;
    platform::DispatchQueue::global().async([weak, fetch, credentials = currentCredentials()] {
        CarriedCredentials carried(credentials);
        auto reply = fetch ? fetch() : std::nullopt;
        // Parsing happens on the background queue, so the main thread receives a finished list. A
        // missing reply gives an empty list here and is told apart from a valid one by the reply
        // test below.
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
            // Names and ids must match in number. Otherwise the list is ignored and the table
            // keeps just its heading row.
            if (!cities.names.empty() && cities.names.size() == cities.ids.size())
                self->loadElement(cities);
        });
    });
}

// A list that arrives during a search does not replace the hits: the reload still reads
// _searchResults while _bShowSearch is set.
void selectCityViewController::loadElement(HotCities cities)
{
    m_hot = std::move(cities);
    if (_tableView)
        _tableView->reloadData();
}

void selectCityViewController::selectedCity(const std::string& city)
{
    // The city may be a reference into _searchResults, passed by didSelectRow(), so nothing called
    // here may clear that vector before the city has been saved.
    processSearchBarResignFristResponder();
    if (!city.empty()) {
        // Stored before searchByCity() runs, since that call is handed no city.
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
    // The animation blocks hold their own reference, so the mask outlives the screen if it closes
    // in the middle of a fade.
    Ref<View> mask = _maskView;
    if (hide) {
        if (mask->isHidden())
            return;
        // The hidden flag is set only when the fade has ended, because a hidden view is not drawn
        // and the fade would not be seen.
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
    // Shown before the animation starts, for the same reason.
    mask->setHidden(false);
    Animator::animate(0.25, [mask] { mask->setAlpha(0.8); });
}

// Leaves _bShowSearch and the results alone, so search hits stay on screen after a drag or a press
// of the search key. Callers that want the hot cities back switch the flag themselves.
void selectCityViewController::processSearchBarResignFristResponder()
{
    maskViewSetHiden(true);
    dropKeyboard(_searchBar.get());
    if (_searchBar)
        _searchBar->setShowsCancelButton(false, true);
}

// The old hits are removed before the engine fills the vector through the pointer. The table is
// not reloaded here; both callers do that after setting _bShowSearch.
void selectCityViewController::mySearchAction(const std::string& key)
{
    _searchResults.clear();
    CitySearchEngine::sharedInstance().searchCityByKey(key, &_searchResults);
}

int selectCityViewController::numberOfRows(TableView&, int)
{
    if (_bShowSearch)
        return static_cast<int>(_searchResults.size());
    // Rounds up to rows of four and adds the heading: 8 cities give 2 + 1 rows, 9 give 3 + 1. With
    // no cities only the heading is left.
    return static_cast<int>((m_hot.names.size() + 3) / 4) + 1;
}

double selectCityViewController::heightForRow(TableView&, IndexPath indexPath)
{
    // A button row is 50 high: 38 for the button and 6 above and below it.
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
        // Row 0 is the heading, so row 1 starts at city 0 and row 3 at city 8. With 9 cities, row
        // 3 places one button and stops at index 9.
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
        // The name is captured by value, so the button keeps its city even if loadElement()
        // replaces the list.
        button->addTarget(this, ControlEvent::TouchUpInside, [this, name](Control&) { selectedCity(name); });
        cell->contentView()->addSubview(button);
    }
    return cell;
}

void selectCityViewController::didSelectRow(TableView& table, IndexPath indexPath)
{
    table.deselectRow(indexPath, true);
    // In the hot list a tap on the row itself picks nothing; its buttons do that.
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
    // Editing starts over from the hot cities, even if the bar still holds text from before. The
    // reload comes before the mask is shown, so that the mask ends up above the new rows.
    _searchResults.clear();
    _bShowSearch = false;
    _tableView->reloadData();
    maskViewSetHiden(false);
}

void selectCityViewController::searchBarTextDidChange(SearchBar& bar, const std::string& text)
{
    // Old hits may stay in _searchResults here; they are not read while the flag is off.
    if (text.empty()) {
        _bShowSearch = false;
        _tableView->reloadData();
        maskViewSetHiden(false);
        return;
    }
    maskViewSetHiden(true);
    bar.setShowsCancelButton(true, true);
    TWAppUtils::customizeSearchCancelButton(bar);
    // The hits are replaced before the flag and the reload, so the table never counts rows of the
    // previous key.
    mySearchAction(text);
    _bShowSearch = true;
    _tableView->reloadData();
}

void selectCityViewController::searchBarSearchButtonClicked(SearchBar& bar)
{
    processSearchBarResignFristResponder();
    // Searches again instead of reusing the hits, because starting to edit clears them while the
    // text may remain. Pressing search without typing would otherwise show an empty list.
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

}
