// The directory's keyword search: results in pages of 15, more as the list
// is dragged past its end.
#include "Classes/contacts/directory/DirectoryScreens.h"
#include "Classes/contacts/directory/DirectoryScreenParts.h"

#include "Classes/contacts/ContactsLayout.h"
#include "Classes/webapi/AccountCredentials.h"
#include "Classes/webapi/WebApiSocial.h"
#include "Classes/widgets/QHProgressHUD.h"
#include "Classes/widgets/TWAppUtils.h"

#include "platform/foundation/DispatchQueue.h"

namespace murrex {

using namespace platform::ui;
using namespace directory;

// Searches the businesses of one city by keyword and lists them in a table that grows page by
// page. Opening the screen, submitting a new keyword and dragging past the last row all lead to
// getSearchResult(), which fetches on a background queue and passes the raw reply to pageArrived()
// on the main thread. m_refreshing lets one request of the current search run at a time, m_search
// marks which search a reply belongs to, and m_offset and m_end say where the next page starts and
// whether to ask for it. The table reads its rows straight from _arrayStoreInfo, so a change to
// that vector has to be followed by a reload.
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

// Weak, so that a slow fetch does not keep a closed screen alive. The cast is unchecked and relies
// on ref() handing out this very object.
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
    m_footer = makeLabel({ 0, 0, kContactsScreenWidth, 44 }, Font::systemFont(14), Color::white(0.42));
    m_footer->setTextAlignment(TextAlignment::Center);
    _tableView->setTableFooterView(m_footer);
    nav2 = placeBar(*this, _searchBar, m_actions.back);
    getSearchResult(true, 0);
}

void NumbersViewController::getSearchResult(bool alert, int64_t offset)
{
    // A call made while a page is on its way is dropped, not queued. The test comes before the
    // progress message, so a dropped call shows nothing.
    if (m_refreshing)
        return;
    if (alert && isViewLoaded())
        QHProgressHUD::shareInstance().showWating(*view(), "正在加载，请稍候...");
    m_refreshing = true;
    // The search number travels with the request. If search 0 is still loading when a new keyword
    // raises m_search to 1, the late reply carries 0 and is dropped before it can clear
    // m_refreshing, which by then belongs to the new request.
    uint64_t search = m_search;
    auto weak = weakSelf();
    // The background block works on copies of the callable, city and keyword, so it never touches
    // the screen's fields from another thread.
    auto fetch = fetchPage;
    std::string city = _searchCity, key = _searchWord;
    platform::DispatchQueue::global().async([weak, fetch, city, key, offset, search, credentials = currentCredentials()] {
        // The credentials were read on the calling thread, when the block was created; this object
        // holds them until the fetch has returned.
        CarriedCredentials carried(credentials);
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
    // Cleared before the reply is looked at, so a failed page does not block later requests.
    m_refreshing = false;
    m_loadDone = true;
    // On failure the rows, m_offset and m_end stay as they are, so the next drag past the end asks
    // for the same page again.
    if (!reply || reply->empty()) {
        if (showFailure)
            showFailure(kNetworkFailed);
        updateFooter();
        return;
    }
    if (isViewLoaded())
        QHProgressHUD::shareInstance().hideProgress();
    auto page = readBusinessSearch(*reply, kPageSize);
    // The offset moves by a full page even when fewer rows came, because a short page also sets
    // m_end and stops loadMore(). With pages of 15, 37 hits are fetched at offsets 0, 15 and 30,
    // and the last page of 7 ends the list. With exactly 30 hits, a third, empty page is what ends
    // it.
    m_offset += kPageSize;
    m_end = page.size() < static_cast<size_t>(kPageSize);
    _arrayStoreInfo.insert(_arrayStoreInfo.end(), page.begin(), page.end());
    // Tests the whole list, not the page: an empty page after earlier rows changes only the
    // footer.
    if (_arrayStoreInfo.empty() && showFailure)
        showFailure("没有搜索到数据");
    updateFooter();
    if (_tableView)
        _tableView->reloadData();
}

// Reads m_end and the rows, so it must run after both are up to date.
void NumbersViewController::updateFooter()
{
    if (!m_footer)
        return;
    if (_arrayStoreInfo.empty())
        m_footer->setText("");
    else
        m_footer->setText(m_end ? "没有更多了" : "上拉加载更多");
}

// Loads without the progress message; a failure is still reported by pageArrived().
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
    // An empty keyword closes the keyboard but leaves the current results and search in place.
    if (text.empty())
        return;
    // Raising the number makes a page still on its way stale, and clearing m_refreshing lets the
    // new request past the guard in getSearchResult(). Without the second step the new search
    // would be dropped while an old one was loading.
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
    // The row is not range-checked; it relies on the table having been reloaded since the vector
    // last changed. The reference is used only while the cell is built, because a later page may
    // move the elements.
    const NumbersViewObject& r = _arrayStoreInfo[static_cast<size_t>(indexPath.row)];
    auto name = makeLabel({ 12, 6, 190, 20 }, Font::boldSystemFont(15), Color::black());
    name->setText(r.nameStr);
    auto address = makeLabel({ 12, 40, 190, 18 }, Font::systemFont(12), Color::white(0.46));
    address->setText(r.addressStr);
    auto price = makeLabel({ 210, 6, 100, 18 }, Font::systemFont(12), Color::rgb(183, 92, 0));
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
        // The number is captured by value, so the button does not depend on the vector after this
        // call. A number that yields nothing dialable makes the tap do nothing.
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
    // One point of slack allows for fractional offsets: with 1000 points of content in a 460-point
    // view, an offset of 539 is enough. A list shorter than the view passes on a plain drag too,
    // and m_end then decides whether anything is fetched.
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
    // Resets the field only; the results and the keyword they came from remain.
    dropKeyboard(&bar);
    bar.setText("");
    bar.setShowsCancelButton(false, true);
}

}
