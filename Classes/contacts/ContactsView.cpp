// The address-book list of the contacts tab.
#include "Classes/contacts/ContactsView.h"

#include "Classes/contacts/ContactsList.h"
#include "Classes/widgets/TWAppUtils.h"
#include "Classes/widgets/WidgetHooks.h"
#include "Classes/webapi/PhoneNumber.h"

#include "platform/device/AddressBook.h"
#include "platform/device/Application.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/TextField.h"

#include <atomic>
#include <chrono>

namespace murrex {

using namespace platform::ui;

namespace {

// Set at the end of viewDidLoad and cleared in the destructor, so shareInstance() gives null until
// a list's view has loaded. With several lists, the one loaded last wins.
std::atomic<ContactsView*> g_sharedContactsView { nullptr };

constexpr double kSearchBarHeight = 44;
// One point less than the bar's height, so the mask overlaps the bar's lower edge and leaves no
// gap.
constexpr double kMaskTop = 43;
constexpr int kSearchSection = 0;
// Index of the last of the 28 sections, which also holds the invite-contacts row after its
// contacts.
constexpr int kHashSection = 27;

std::string countText(size_t count)
{
    return "共有" + std::to_string(count) + "个联系人";
}

// Strips blanks at both ends, and gives an empty string for text that is all blanks. For " 138 " a
// is 1 and b is 3, so three characters are kept from index 1.
std::string trimmed(std::string text)
{
    size_t a = text.find_first_not_of(" \t\r\n");
    if (a == std::string::npos)
        return {};
    size_t b = text.find_last_not_of(" \t\r\n");
    return text.substr(a, b - a + 1);
}

}

ContactsView::ContactsView(ContactsList* list)
    : m_list(list)
    , contactsForQueue(std::make_unique<platform::DispatchQueue>(kContactsQueueLabel))
{
}

ContactsView::~ContactsView()
{
    // A failed compare_exchange_strong overwrites its first argument, hence the local copy of
    // this. The exchange leaves the pointer alone when another list has taken it over since.
    ContactsView* self = this;
    g_sharedContactsView.compare_exchange_strong(self, nullptr);
    // The observers go before the queue, because their handlers call requestRebuild, which uses
    // contactsForQueue.
    m_observers.stopObserving();
    contactsForQueue.reset();
}

ContactsView* ContactsView::shareInstance()
{
    return g_sharedContactsView;
}

// For callbacks that may outlive the view: they lock the pointer when they run and do nothing once
// the view is gone.
std::weak_ptr<ContactsView> ContactsView::weakSelf()
{
    return std::static_pointer_cast<ContactsView>(ref());
}

void ContactsView::loadView()
{
    // The starting size is 320 by 455 points (568 - 64 - 49); the table's autoresizing mask lets
    // it follow later changes.
    auto root = make<View>(Rect { 0, 0, 320, 568.0 - 64 - 49 });
    setView(root);
}

void ContactsView::viewDidLoad()
{
    View& root = *view();
    TWAppUtils::setViewBackgroundColor(root);
    Rect bounds = root.bounds();

    _tableView = make<TableView>(bounds);
    _tableView->setAutoresizingMask(Autoresizing::FlexibleSize);
    _tableView->setSeparatorStyle(TableViewSeparatorStyle::SingleLine);
    _tableView->setSectionIndexColor(Color::rgb(18, 96, 230));
    _tableView->setBackgroundColor(Color::clear());
    _tableView->registerCell(ContactCell1::kReuseIdentifier, [] { return make<ContactCell1>(); });
    _searchBar = make<SearchBar>(Rect { 0, 0, bounds.width(), kSearchBarHeight });
    _searchBar->setBackgroundImage(Image::filled({ bounds.width(), kSearchBarHeight }, Color::rgb(235, 236, 237)));
    _searchBar->setDelegate(this);
    _tableView->setTableHeaderView(_searchBar);
    _tableView->setTableFooterView(make<View>(Rect { 0, 0, bounds.width(), 0 }));
    _tableView->setDataSource(this);
    _tableView->setDelegate(this);
    root.addSubview(_tableView);

    // The mask over the list while the search field is empty or finds nothing.
    _maskView = make<View>(Rect { 0, kMaskTop, bounds.width(), bounds.height() });
    _maskView->setBackgroundColor(Color::black());
    _maskView->setAlpha(0.8);
    // The button spans the mask, so a tap on the darkened area ends up in hideMaskView.
    auto maskButton = make<Button>(Rect { 0, 20, bounds.width(), bounds.height() });
    maskButton->addTarget(this, ControlEvent::TouchUpInside, [this](Control&) { hideMaskView(); });
    _maskView->addSubview(maskButton);
    // The label is a child of the mask, so "no result" can be seen only while the mask is up as
    // well. At a width of 320 it starts at x = 130.
    _uiLabel = make<Label>(Rect { (bounds.width() - 60) / 2, 70, 60, 50 });
    _uiLabel->setFont(Font::systemFont(16));
    _uiLabel->setTextColor(Color::whiteColor());
    _uiLabel->setBackgroundColor(Color::clear());
    _uiLabel->setTextAlignment(TextAlignment::Center);
    _uiLabel->setHidden(true);
    _maskView->addSubview(_uiLabel);
    root.addSubview(_maskView);
    // Comes after both the table and the mask are made, since the call changes the two together.
    setMaskViewHide(true);

    // The hint while the application may not read the address book.
    _uiView = make<View>(Rect { 0, kSearchBarHeight, bounds.width(), bounds.height() - kSearchBarHeight });
    _uiView->setBackgroundColor(Color::white(0.96));
    auto hint = make<Label>(Rect { 20, 60, bounds.width() - 40, 60 });
    hint->setNumberOfLines(0);
    hint->setTextAlignment(TextAlignment::Center);
    hint->setFont(Font::systemFont(15));
    hint->setTextColor(Color::white(0.4));
    hint->setText("Murrex没有读取通讯录的权限，请在系统设置中允许Murrex访问通讯录");
    _uiView->addSubview(hint);
    auto settings = make<Button>(Rect { (bounds.width() - 160) / 2, 140, 160, 40 });
    settings->setTitle("去设置");
    settings->setTitleColor(Color::rgb(0, 115, 157));
    settings->addTarget(this, ControlEvent::TouchUpInside, [this](Control&) { gotoSetting(); });
    _uiView->addSubview(settings);
    root.addSubview(_uiView);
    refreshHintPanel();

    m_observers.observe(kUpContactFromList, [this](const platform::Notification&) { onUpContact(); });
    // The login count is read once, while the view loads. A list loaded at a count of 2 or more
    // does not listen for roster refreshes, but still follows the other notifications.
    if (!loginCount || loginCount() < 2)
        m_observers.observe(kRosterRefreshed, [this](const platform::Notification&) { onRosterComplete(); });
    m_observers.observe(kRosterGainedUsers, [this](const platform::Notification&) { onShowNameCompleteReload(); });
    m_observers.observe(kEnableCancelButton, [this](const platform::Notification&) { enableCancelButton(); });

    // Built on the spot rather than on the queue, so there are rows to show at once. Friend
    // matching is left for later unless matchesEveryBuild() asks for it.
    buildTableContents(false);
    showCount();

    auto press = make<LongPressGestureRecognizer>([this](GestureRecognizer& recognizer) {
        if (recognizer.state() == GestureState::Began)
            onLongPress(recognizer.locationIn(_tableView.get()));
    });
    press->setMinimumPressDuration(0.5);
    _tableView->addGestureRecognizer(press);

    if (const auto& makeAd = widgetHooks().makeAdBanner) {
        auto weak = weakSelf();
        _customBanner = makeAd({ .slot = "1012", .callType = 6, .origin = Point { 0, 0 }, .didLoad = [weak] {
            if (auto self = weak.lock())
                self->CustomBannerDidLoad();
        } });
    }

    addkeyboardNotificationCount = 0;
    // Called by hand, now that the search bar exists, to give its field the number pad.
    viewWillAppear(false);
    g_sharedContactsView = this;

    // The first rebuild with friend matching follows the end of the address
    // book's first load, a second after it.
    if (m_list) {
        // Polls every half second. The pass that finds the load finished stores the one-second
        // delay in the same member, in place of the poll.
        m_loadPoll = platform::RunLoop::main().scheduleTimer(std::chrono::milliseconds(500), true, [this] {
            if (!m_list->getLoadDoneFlag())
                return;
            m_loadPoll = platform::RunLoop::main().runAfter(std::chrono::seconds(1), [this] { onShowNameCompleteReload(); });
        });
    }
}

// The number pad set here lasts until editing begins, when searchBarTextDidBeginEditing switches
// the field to the default keyboard.
void ContactsView::viewWillAppear(bool animated)
{
    ViewController::viewWillAppear(animated);
    if (_searchBar && _searchBar->textField())
        _searchBar->textField()->setKeyboardType(KeyboardType::NumberPad);
}

void ContactsView::viewWillDisappear(bool animated)
{
    ViewController::viewWillDisappear(animated);
    removeKeyboardNoitification();
}

// True at a login count of exactly 1. Builds then match friends even where the caller passed
// false, as viewDidLoad does. Without a loginCount callback the caller's flag decides alone.
bool ContactsView::matchesEveryBuild() const
{
    return loginCount && loginCount() == 1;
}

// Static, with its input passed as arguments, so that it can run on the queue without reading the
// view's members.
ContactsView::Built ContactsView::build(ContactsList* list, bool matchFriends, const std::function<FriendInfo*(const std::string&)>& findFriend)
{
    Built built;
    // Without an address book the sections still come from buildContactsSections, given no rows,
    // so the table code needs no case of its own for a null list.
    if (!list) {
        built.sections = buildContactsSections({});
        return built;
    }
    // Matching must come first: contactRowsOf receives nothing but the list, so friend links reach
    // the rows through it.
    if (matchFriends)
        matchContactFriends(*list, findFriend);
    built.records = contactRowsOf(*list);
    built.sections = buildContactsSections(built.records);
    return built;
}

// Runs on the calling thread and leaves m_generation alone, so a rebuild already queued still
// replaces this result when it arrives. Reloading the table is up to the caller.
void ContactsView::buildTableContents(bool matchFriends)
{
    apply(build(m_list, matchFriends || matchesEveryBuild(), findFriend));
}

void ContactsView::apply(Built built)
{
    m_sections = std::move(built.sections);
    m_records = std::move(built.records);
}

// Numbers the request so that the newest one wins. If requests 4 and 5 are both queued, the result
// of 4 reaches the main thread when m_generation is already 5 and is dropped; 5 is then applied.
void ContactsView::requestRebuild(bool matchFriends, bool updatePlaceholder)
{
    // Built on the queue into a value of its own and swapped in on the main
    // thread, so the table never reads rows a rebuild is writing.
    uint64_t generation = ++m_generation;
    auto weak = weakSelf();
    // What the build needs is copied here, so the queued block does not go through the view, which
    // may be gone by then.
    ContactsList* list = m_list;
    auto findFriend = this->findFriend;
    bool match = matchFriends || matchesEveryBuild();
    contactsForQueue->async([weak, list, findFriend, match, generation, updatePlaceholder] {
        // The shared pointer carries one result through copies of the lambda, and apply() then
        // moves the rows out of it without copying them.
        auto built = std::make_shared<Built>(build(list, match, findFriend));
        platform::runOnMain([weak, built, generation, updatePlaceholder] {
            auto self = weak.lock();
            if (!self || generation != self->m_generation)
                return;
            self->m_applied = generation;
            self->apply(std::move(*built));
            if (self->_tableView)
                self->_tableView->reloadData();
            // While the search bar has the focus its placeholder is the search prompt, which the
            // contact count must not overwrite.
            if (updatePlaceholder && !self->_bSearchBarFocused)
                self->showCount();
        });
    });
}

// The empty block waits behind the queued builds; running the main loop then delivers their
// results. Dropped generations do not matter, as the newest one raises m_applied to m_generation.
// The wait for the main loop ends after five seconds even if that has not happened.
void ContactsView::waitForRebuilds()
{
    contactsForQueue->sync([] { });
    platform::RunLoop::main().runUntil([this] { return m_applied >= m_generation; }, std::chrono::seconds(5));
}

void ContactsView::onUpContact()
{
    requestRebuild(true, true);
}

void ContactsView::onShowNameCompleteReload()
{
    requestRebuild(true, true);
}

void ContactsView::onRosterComplete()
{
    // A new roster (another account's, or the server's answer) replaces
    // the friends the contacts were linked to.
    requestRebuild(true, false);
}

// Counts the list itself, not the sections on screen, and shows 0 when there is no list.
void ContactsView::showCount()
{
    setPlaceholder(countText(m_list ? m_list->Count() : 0));
}

void ContactsView::setPlaceholder(std::string text)
{
    m_placeholder = std::move(text);
    if (_searchBar)
        _searchBar->setPlaceholder(m_placeholder);
}

void ContactsView::tellDelegate(bool searching)
{
    if (m_delegate)
        m_delegate->ContactsViewIsShowSupeViewNavigationBar(searching);
}

void ContactsView::showCancelButton(bool show)
{
    _searchBar->setShowsCancelButton(show, true);
    // Showing the button also enables it, so a button left disabled earlier can be tapped again.
    if (show)
        enableCancelButton();
}

void ContactsView::dropKeyboard()
{
    if (_searchBar && _searchBar->textField())
        _searchBar->textField()->resignFirstResponder();
}

// Reads the access right afresh on each call. Besides viewDidLoad, cellForRow calls it for the
// invite-contacts row, so reaching the end of the list brings the panel up to date.
void ContactsView::refreshHintPanel()
{
    if (!_uiView)
        return;
    bool authorised = platform::AddressBook::shared().access() == platform::AddressBookAccess::Authorized;
    _uiView->setHidden(authorised);
}

void ContactsView::gotoSetting()
{
    platform::Application::shared().openExternalURL("prefs:root=Phone");
}

// --- table

const ContactRow* ContactsView::rowAt(IndexPath indexPath) const
{
    // Search results form one flat list, so the section is ignored. The pointer returned points
    // into the current rows and is good only until a search or rebuild replaces them; code that
    // keeps the row must copy it.
    if (_bShowSearch) {
        if (indexPath.row < 0 || indexPath.row >= static_cast<int>(_searchResults.size()))
            return nullptr;
        return &_searchResults[static_cast<size_t>(indexPath.row)];
    }
    if (indexPath.section == kSearchSection)
        return nullptr;
    return m_sections.row(indexPath.section, indexPath.row);
}

// The invite row sits one past the last contact of the section: with 5 contacts there, rows 0 to 4
// are contacts and row 5 is the invite. This test has to agree with the extra row added in
// numberOfRows.
bool ContactsView::isInviteContactsRow(IndexPath indexPath) const
{
    return !_bShowSearch && indexPath.section == kHashSection && indexPath.row == m_sections.rowCount(kHashSection);
}

int ContactsView::numberOfSections(TableView&)
{
    return _bShowSearch ? 1 : static_cast<int>(m_sections.keys.size());
}

int ContactsView::numberOfRows(TableView&, int section)
{
    if (_bShowSearch)
        return static_cast<int>(_searchResults.size());
    // The last section has a row even without contacts: 0 contacts give 1 row, 5 give 6.
    return m_sections.rowCount(section) + (section == kHashSection ? 1 : 0);
}

Ref<TableViewCell> ContactsView::cellForRow(TableView& table, IndexPath indexPath)
{
    if (isInviteContactsRow(indexPath)) {
        refreshHintPanel();
        auto cell = std::static_pointer_cast<ContactCell1>(table.dequeueReusableCell(ContactCell1::kReuseIdentifier));
        // Set again for each use, because a cell taken from the reuse pool may still hold an
        // earlier handler.
        cell->onInvite = [this] {
            removeKeyboardNoitification();
            if (onInviteContacts)
                onInviteContacts();
        };
        return cell;
    }
    // Contact cells are made new instead of being taken from the pool, so no state of an earlier
    // row can show up in them.
    auto cell = make<ContactCell>();
    if (!_bShowSearch && indexPath.section == kSearchSection) {
        cell->showInviteFriends();
        return cell;
    }
    const ContactRow* row = rowAt(indexPath);
    if (!row)
        return cell;
    // The callback keeps its own copy of the name, since row may dangle after the next rebuild.
    std::string friendUser = row->friendUser;
    cell->customContactCell(*row, _bShowSearch, m_searchKey, [this, friendUser] {
        if (onP2PCall)
            onP2PCall(friendUser);
    });
    return cell;
}

std::vector<std::string> ContactsView::sectionIndexTitles(TableView&)
{
    // The index is hidden during a search. Code that changes either flag therefore reloads the
    // table, or the old index would stay on screen.
    if (_bSearchBarFocused || _bShowSearch)
        return {};
    // A copy, so the magnifier replaces the first title in the index but not the key in
    // m_sections.
    std::vector<std::string> titles = m_sections.keys;
    if (!titles.empty())
        titles.front() = "🔍";
    return titles;
}

int ContactsView::sectionForSectionIndexTitle(TableView& table, const std::string&, int index)
{
    // The first title stands for the search bar, which is the table's header above section 0. The
    // list is scrolled to its top, and -1 names no section to jump to. Other titles were made from
    // the keys in order, so their index is the section number.
    if (index == 0) {
        table.setContentOffset({ 0, 0 });
        return -1;
    }
    return index;
}

double ContactsView::heightForRow(TableView&, IndexPath indexPath)
{
    return isInviteContactsRow(indexPath) ? ContactCell1::kHeight : ContactCell::kHeight;
}

double ContactsView::heightForHeader(TableView&, int section)
{
    // Sections without contacts get no bar. rowCount leaves out the invite row, so the last
    // section has no bar either when that row is all it holds.
    if (_bShowSearch || section == kSearchSection || m_sections.rowCount(section) == 0)
        return 0;
    return 24;
}

Ref<View> ContactsView::viewForHeader(TableView& table, int section)
{
    // Asks heightForHeader, so the view and the height follow the same rule.
    if (heightForHeader(table, section) == 0)
        return make<View>(Rect { 0, 0, 0, 0 });
    auto bar = make<View>(Rect { 0, 0, table.bounds().width(), 24 });
    bar->setBackgroundColor(Color::white(235 / 255.0, 0.96));
    auto label = make<Label>(Rect { 0, 0, table.bounds().width(), 24 });
    label->setFont(Font::systemFont(14));
    label->setBackgroundColor(Color::clear());
    label->setTextColor(Color::white(104 / 255.0));
    label->setText("  " + m_sections.keys[static_cast<size_t>(section)]);
    bar->addSubview(label);
    return bar;
}

std::optional<IndexPath> ContactsView::willSelectRow(TableView&, IndexPath indexPath)
{
    // Leaves the focused state before the selection goes through, and the reload brings the side
    // index back. The index path is still valid, because _bShowSearch and the rows are unchanged.
    if (_bSearchBarFocused) {
        _bSearchBarFocused = false;
        _tableView->reloadData();
        dropKeyboard();
    }
    return indexPath;
}

void ContactsView::didSelectRow(TableView& table, IndexPath indexPath)
{
    // This row answers through the button in its cell, not through selection.
    if (isInviteContactsRow(indexPath))
        return;
    removeKeyboardNoitification();
    _bSearchBarFocused = false;
    dropKeyboard();
    if (!_bShowSearch && indexPath.section == kSearchSection) {
        if (onShareApp)
            onShareApp();
    } else if (const ContactRow* row = rowAt(indexPath)) {
        // Copied because the page opened by the callback could lead to a rebuild that frees the
        // row.
        ContactRow chosen = *row;
        onContactInfoShow(chosen);
    }
    table.deselectRow(indexPath, true);
}

// A friend is opened by matchedNumber, or by friendUser when that is empty. If trimming leaves
// nothing, no page opens; the contact page is for rows that are not friends.
void ContactsView::onContactInfoShow(const ContactRow& row)
{
    if (row.isFriend()) {
        // The friend page of the user the contact matched.
        std::string user = trimmed(row.matchedNumber.empty() ? row.friendUser : row.matchedNumber);
        if (!user.empty() && onOpenFriend)
            onOpenFriend(user);
        return;
    }
    if (onOpenContact)
        onOpenContact(row);
}

// Dragging puts the keyboard away. With text in the field the search stays, and the cancel button
// is enabled again if the mask is hidden. With an empty field the search ends: the index returns,
// the cancel button goes and the delegate is told.
void ContactsView::scrollViewDidEndDragging(ScrollView&, bool)
{
    dropKeyboard();
    if (!_searchBar->text().empty()) {
        if (_maskView->isHidden())
            enableCancelButton();
        return;
    }
    if (_bSearchBarFocused) {
        _bSearchBarFocused = false;
        _tableView->reloadData();
    }
    _searchBar->setShowsCancelButton(false, true);
    tellDelegate(false);
}

// --- deleting

void ContactsView::onLongPress(Point point)
{
    // There is no path when the press misses the rows. The invite-friends row has a path but no
    // contact, so rowAt gives null and no question appears.
    auto indexPath = _tableView->indexPathForRowAtPoint(point);
    if (!indexPath || isInviteContactsRow(*indexPath))
        return;
    if (const ContactRow* row = rowAt(*indexPath))
        beginDelete(*row);
}

void ContactsView::beginDelete(const ContactRow& row)
{
    // Kept as a copy, because the list may be rebuilt while the two questions are open; the final
    // step takes the record id from here.
    m_pressed = row;
    auto sheet = make<ActionSheet>("请选择", nullptr, "取消", "", std::vector<std::string> { "删除联系人" });
    auto weak = weakSelf();
    bool inSearch = _bShowSearch;
    // The sheet is captured as a raw pointer. A shared one inside its own onClick would keep the
    // sheet alive for good. The alert below does the same.
    sheet->onClick = [weak, sheet = sheet.get(), inSearch](int index) {
        auto self = weak.lock();
        if (!self)
            return;
        self->dropKeyboard();
        self->removeKeyboardNoitification();
        if (sheet->buttonTitleAtIndex(index) != "删除联系人")
            return;
        auto alert = make<AlertView>("", "是否确定删除?", nullptr, "取消", std::vector<std::string> { "确定" });
        // The tag remembers where the press happened: 1 for search results, 3 for the full list.
        // The answer then does not depend on whether the search is still open.
        alert->setTag(inSearch ? 1 : 3);
        alert->onClick = [weak, alert = alert.get()](int button) {
            auto self = weak.lock();
            if (!self || alert->buttonTitleAtIndex(button) != "确定")
                return;
            int64_t id = self->m_pressed.recordId;
            // The view does not delete the contact itself. It posts the record id as text, 42 as
            // "42", for the observers of kDeleteContact to act on.
            platform::NotificationCenter::defaultCenter().post(kDeleteContact, std::to_string(id));
            if (alert->tag() == 1) {
                // Search results are separate copies that a rebuild does not refresh, so the
                // deleted row is taken out by hand. The full list changes with its next rebuild.
                auto it = std::find_if(self->_searchResults.begin(), self->_searchResults.end(),
                    [id](const ContactRow& r) { return r.recordId == id; });
                if (it != self->_searchResults.end())
                    self->_searchResults.erase(it);
                self->_tableView->reloadData();
            }
        };
        alert->show();
    };
    // Over the whole window, the tab bar too.
    sheet->showInView(nullptr);
}

// --- search

void ContactsView::mySearchAction(const std::string& text)
{
    // The key is kept for cellForRow, which hands it to the result cells. The search reads the
    // list directly, not the rows of the last rebuild, and runs on the calling thread.
    m_searchKey = text;
    _searchResults = searchContacts(m_list ? contactRowsOf(*m_list) : std::vector<ContactRow> {}, text);
}

void ContactsView::searchBarTextDidBeginEditing(SearchBar&)
{
    addKeyboardNoitification();
    setPlaceholder("查找联系人");
    _searchBar->textField()->setKeyboardType(KeyboardType::Default);
    // When editing resumes with text still in the field, the results stay usable: the mask is not
    // raised and the delegate is not told again.
    if (_searchBar->text().empty()) {
        setMaskViewHide(false);
        tellDelegate(true);
    }
    showCancelButton(true);
    _bSearchBarFocused = true;
    _tableView->reloadData();
}

void ContactsView::searchBarTextDidChange(SearchBar&, const std::string& text)
{
    // Clearing the text returns to the state at the start of editing, with the full list under the
    // mask. The cancel button stays.
    if (text.empty()) {
        setPlaceholder("查找联系人");
        _bShowSearch = false;
        _uiLabel->setText("");
        _uiLabel->setHidden(true);
        setMaskViewHide(false);
        _tableView->reloadData();
        return;
    }
    showCancelButton(true);
    // Hidden first and raised again below when nothing matches, so a "no result" mask left by the
    // previous text goes away once there are hits.
    setMaskViewHide(true);
    mySearchAction(text);
    if (_searchResults.empty()) {
        _uiLabel->setText("无结果");
        _uiLabel->setHidden(false);
        setMaskViewHide(false);
    }
    // Set even without hits: the table then has one section with no rows, not the full list,
    // behind the mask.
    _bShowSearch = true;
    _tableView->reloadData();
}

void ContactsView::searchBarSearchButtonClicked(SearchBar&)
{
    dropKeyboard();
    showCount();
    setMaskViewHide(true);
    std::string text = _searchBar->text();
    mySearchAction(text);
    // Unlike typing, an empty outcome here is reported through showMessage and does not raise the
    // mask.
    if (!_searchResults.empty()) {
        _bShowSearch = true;
        _tableView->reloadData();
    } else if (showMessage) {
        showMessage("未找到于\"" + text + "\"相关的记录");
    }
    enableCancelButton();
}

void ContactsView::searchBarCancelButtonClicked(SearchBar&)
{
    // Both flags must be cleared before reloadData, since the data source reads them to choose
    // between results and sections.
    _bSearchBarFocused = false;
    _searchBar->setText("");
    _bShowSearch = false;
    _tableView->reloadData();
    dropKeyboard();
    _searchBar->setShowsCancelButton(false, true);
    setMaskViewHide(true);
    tellDelegate(false);
    _uiLabel->setText("");
    _uiLabel->setHidden(true);
    showCount();
}

// Mask and scrolling go together: passing true hides the mask and lets the table scroll, false
// does the reverse.
void ContactsView::setMaskViewHide(bool hide)
{
    _maskView->setHidden(hide);
    _tableView->setScrollEnabled(hide);
}

void ContactsView::hideMaskView()
{
    setMaskViewHide(true);
    dropKeyboard();
    std::string text = _searchBar->text();
    // With text in the field the search goes on and its results are worked out again; with none
    // the search mode ends. The flags are set before the shared reload at the end.
    if (!text.empty()) {
        enableCancelButton();
        mySearchAction(text);
        _bSearchBarFocused = true;
        _bShowSearch = true;
    } else {
        _searchBar->setShowsCancelButton(false, true);
        tellDelegate(false);
        showCount();
        _bSearchBarFocused = false;
        _bShowSearch = false;
    }
    _tableView->reloadData();
}

// Follows dropKeyboard where a search stays on screen, so that it can still be cancelled. Does
// nothing while the bar has no cancel button.
void ContactsView::enableCancelButton()
{
    if (_searchBar && _searchBar->cancelButton()) {
        _searchBar->cancelButton()->setEnabled(true);
        _searchBar->cancelButton()->setUserInteractionEnabled(true);
    }
}

void ContactsView::CustomBannerDidLoad()
{
    // A banner that already has a superview is in place, so a repeated load notice changes
    // nothing.
    if (!banner() || banner()->superview() || !isViewLoaded())
        return;
    // Only the first contacts list of the run slides its banner in.
    static bool s_bannerShown = false;
    bool animated = !s_bannerShown;
    s_bannerShown = true;
    _customBanner->CustomBannerShowInView(view(), _tableView.get(), AdBanner::AboveTable, animated);
}

}
