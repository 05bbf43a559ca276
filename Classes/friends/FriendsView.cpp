// The friend list screen.
#include "Classes/friends/FriendsView.h"

#include "Classes/friends/FriendChanges.h"
#include "Classes/webapi/AccountChange.h"
#include "Classes/webapi/AccountCredentials.h"
#include "Classes/friends/FriendActions.h"
#include "Classes/friends/FriendList.h"
#include "Classes/friends/FriendsHooks.h"
#include "Classes/friends/FriendsScreenBar.h"
#include "Classes/friends/FriendsNotificationNames.h"
#include "Classes/friends/FriendsWebApi.h"
#include "Classes/friends/RosterDownload.h"
#include "Classes/im/IMProtocol.h"
#include "Classes/shell/GlobalSettings.h"
#include "Classes/storage/DB.h"
#include "Classes/widgets/AlertPanel.h"
#include "Classes/widgets/WidgetHooks.h"

#include "platform/foundation/RunLoop.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"

#include <atomic>
#include <set>

namespace murrex {

using namespace platform::ui;

namespace {

// Runs the friend list in two modes, browsing and picking, over a roster it does not own. Rows
// come from one of two sources chosen by _bShowSearch: m_sections, grouped by key, or
// _searchResults, matched against the roster. viewDidLoad builds the sections at once; later
// rebuilds run on friendsForQueue and are swapped in on the main thread. Both sources hold
// pointers to roster records, so a deletion also takes its record out of the results. The search
// handlers keep the flags, mask, placeholder and host bar in step, and deletions are counted until
// one shared notice can be told.
std::atomic<FriendsView*> g_currentFriendsView { nullptr };

constexpr double kSearchBarHeight = 44;
// One point less than the search bar's height of 44, so the mask overlaps the bar's lower edge and
// leaves no gap above it.
constexpr double kMaskTop = 43;
constexpr double kHintHeight = 50;

}

// The newest list takes over both current() and the block-state listener from any list built
// before it.
FriendsView::FriendsView(FriendList& roster, DB* store)
    : m_roster(roster)
    , m_store(store)
    , friendsForQueue(std::make_unique<platform::CancellableQueue>("com.murrex.queueForFriend"))
{
    g_currentFriendsView = this;
    setBlockStateListener(this);
}

FriendsView::~FriendsView()
{
    // A local copy is needed because a failed exchange writes the pointer it found into its first
    // argument. The slot is emptied when it still names this list: if list B was built after A,
    // destroying A leaves current() at B.
    FriendsView* self = this;
    g_currentFriendsView.compare_exchange_strong(self, nullptr);
    clearBlockStateListener(this);
    // Let the queue finish before the members its tasks may name go away.
    friendsForQueue.reset();
}

FriendsView* FriendsView::current()
{
    return g_currentFriendsView;
}

// Queued work and dialog callbacks hold this instead of a strong reference, so they do not keep a
// closed list alive; each locks it first and does nothing to a list that is gone.
std::weak_ptr<FriendsView> FriendsView::weakSelf()
{
    return std::static_pointer_cast<FriendsView>(ref());
}

// Stores the filter without rebuilding. The sections take it up at their next build, in
// viewDidLoad or onShowNameCompleteReload.
void FriendsView::setInviteClusterId(uint32_t id, std::function<bool(const std::string&)> isMember)
{
    inviteClusterId = id;
    m_isClusterMember = std::move(isMember);
}

void FriendsView::loadView()
{
    // The screen is 568 high with its own bar, and 568 - 64 - 49 = 455 inside a host.
    auto root = make<View>(Rect { 0, 0, 320, m_ownBar ? 568.0 : 568.0 - 64 - 49 });
    root->setBackgroundColor(Color::whiteColor());
    setView(root);
}

void FriendsView::viewDidLoad()
{
    View& root = *view();
    Rect bounds = root.bounds();
    double top = 0;
    if (m_ownBar) {
        top = kScreenBarHeight;
        // The table starts below the bar and loses the same height, so its bottom edge stays at
        // the bottom of the root view.
        bounds = { 0, top, bounds.width(), bounds.height() - top };
    }
    _tableView = make<TableView>(bounds);
    _tableView->setAutoresizingMask(Autoresizing::FlexibleSize);
    _tableView->setSeparatorStyle(TableViewSeparatorStyle::SingleLine);
    _tableView->setSectionIndexColor(Color::rgb(18, 96, 230));
    // cellForRow casts what it dequeues under this identifier to FriendCell without a check, so
    // the factory must go on making that type.
    _tableView->registerCell(FriendCell::kReuseIdentifier, [] { return make<FriendCell>(); });
    _searchBar = make<SearchBar>(Rect { 0, 0, bounds.width(), kSearchBarHeight });
    _searchBar->setBackgroundImage(Image::filled({ bounds.width(), kSearchBarHeight }, Color::rgb(235, 236, 237)));
    _searchBar->setDelegate(this);
    _tableView->setTableHeaderView(_searchBar);
    _tableView->setDataSource(this);
    _tableView->setDelegate(this);
    root.addSubview(_tableView);

    // Added after the table so that it lies over the rows, while starting low enough to leave the
    // search bar within reach.
    _maskView = make<View>(Rect { 0, top + kMaskTop, bounds.width(), bounds.height() });
    _maskView->setBackgroundColor(Color::black());
    _maskView->setAlpha(0.8);
    // The button fills the mask, so a tap on the dark area ends the search entry through
    // hideMaskView.
    auto maskButton = make<Button>(Rect { 0, 0, bounds.width(), bounds.height() });
    maskButton->addTarget(this, ControlEvent::TouchUpInside, [this](Control&) { hideMaskView(); });
    _maskView->addSubview(maskButton);
    root.addSubview(_maskView);
    _uiLabel = make<Label>(Rect { (bounds.width() - 60) / 2, 70, 60, 50 });
    _uiLabel->setFont(Font::systemFont(16));
    _uiLabel->setTextColor(Color::whiteColor());
    _uiLabel->setTextAlignment(TextAlignment::Center);
    _maskView->addSubview(_uiLabel);
    // Needs both the mask and the table to exist, since it also turns the table's scrolling back
    // on.
    setMaskViewHide(true);
    if (m_ownBar)
        placeScreenBar(*this);

    m_observers.observe(FriendsNotificationNames::UserRefreshUpdate, [this](const platform::Notification&) { onShowNameCompleteReload(); });
    m_observers.observe(FriendsNotificationNames::EnableCancelButton, [this](const platform::Notification&) { enableCancelButton(); });

    // Has to come before showOnlineInfo, which in picking mode counts the friends found in
    // m_sections, and before the first reloadData.
    buildTableContents();
    // Acting on Began alone starts one delete flow per press, not another for each later state of
    // the same gesture.
    auto press = make<LongPressGestureRecognizer>([this](GestureRecognizer& recognizer) {
        if (recognizer.state() == GestureState::Began)
            onLongPress(recognizer.locationIn(_tableView.get()));
    });
    press->setMinimumPressDuration(0.5);
    _tableView->addGestureRecognizer(press);

    int32_t loginCount = 0;
    {
        // The lock covers just the copy of the count, so it is not held while the store and the IM
        // client are asked.
        std::lock_guard lock(globalSettingsMutex());
        loginCount = g_settings.loginCount;
    }
    IMProtocol* im = IMProtocol::shared();
    // Only a first sign-in with nothing stored yet waits for the roster; a
    // stored roster (an offline start among them) shows its count at once.
    bool nothingStored = !m_store || m_store->GetFriendsCount() == 0;
    // With loginCount 1, an incomplete roster and an empty store the bar says it is loading; with
    // 12 friends stored it shows 12 instead. The loading text is replaced once a rebuild reaches
    // showOnlineInfo.
    if (loginCount == 1 && !(im && im->IsRosterComplete()) && nothingStored)
        setPlaceholder("正在加载...");
    else
        showOnlineInfo();
    _tableView->reloadData();

    if (const auto& makeAd = widgetHooks().makeAdBanner) {
        std::weak_ptr<FriendsView> weak = std::static_pointer_cast<FriendsView>(ref());
        double top = m_ownBar ? kScreenBarHeight : 0;
        // The callback holds the list weakly, because the banner's content can arrive after the
        // screen has closed.
        _customBanner = makeAd({ .slot = "1012", .callType = 6, .origin = Point { 0, top }, .didLoad = [weak] {
            if (auto self = weak.lock())
                self->CustomBannerDidLoad();
        } });
    }
}

void FriendsView::viewWillAppear(bool animated)
{
    ViewController::viewWillAppear(animated);
    if (rosterDownloadFailed())
        startRosterDownload(m_roster, m_store);
}

void FriendsView::CustomBannerDidLoad()
{
    // A repeated report finds the banner already in a view and stops here, so it is not inserted
    // twice. A report without a banner or before the view is loaded is ignored too.
    if (!banner() || banner()->superview() || !isViewLoaded())
        return;
    // Only the first friend list of the run slides its banner in.
    static bool s_bannerShown = false;
    // The flag is static, so it is shared by later lists as well: the first banner slides in and
    // the following ones appear without animation.
    bool animated = !s_bannerShown;
    s_bannerShown = true;
    _customBanner->CustomBannerShowInView(view(), _tableView.get(), AdBanner::AboveTable, animated);
}

void FriendsView::ShowTipClick()
{
    if (!isViewLoaded() || hasHintPanel())
        return;
    double top = m_ownBar ? kScreenBarHeight : 0;
    auto panel = make<HintPanel>(Rect { 0, top, 320, kHintHeight });
    panel->SetHintText("朋友们的头像都很酷,赶紧上传一张吧.", HintPanel::kFriendsView);
    view()->addSubview(panel);
}

// Looks through the subviews instead of keeping a flag, so a panel that has been removed from the
// view stops counting without anyone telling the list.
bool FriendsView::hasHintPanel() const
{
    if (!isViewLoaded())
        return false;
    for (const auto& child : const_cast<FriendsView*>(this)->view()->subviews())
        if (dynamic_cast<HintPanel*>(child.get()))
            return true;
    return false;
}

// The options are copies of the list's settings, because a rebuild uses them on friendsForQueue
// while the setters may change the originals. The membership function is therefore called on that
// queue too and must work off the main thread.
FriendsSectionOptions FriendsView::sectionOptions() const
{
    FriendsSectionOptions options;
    options.showWaiter = _showWaiter;
    uint32_t cluster = inviteClusterId;
    auto isMember = m_isClusterMember;
    std::string buddy = inviteBuddyName;
    options.leaveOut = [cluster, isMember, buddy](const FriendInfo& info) {
        std::string name = fixedString(info.username);
        // Cluster id 0 or a missing membership function switches the group filter off. The buddy
        // filter likewise needs a non-empty name, or a record without a name would match it.
        if (cluster != 0 && isMember && isMember(name))
            return true;
        return !buddy.empty() && name == buddy;
    };
    return options;
}

void FriendsView::buildTableContents()
{
    m_sections = buildFriendsSections(m_roster, sectionOptions());
    // The cached cell objects were made from earlier record contents; clearing them makes
    // cellForRow create new ones.
    _friendCellObjects.clear();
}

void FriendsView::onShowNameCompleteReload()
{
    // Built on the queue into a value of its own, swapped in on the main
    // thread; a newer rebuild wins over an older one that ends later.
    uint64_t generation = ++m_buildGeneration;
    auto weak = weakSelf();
    // The queue reads the roster through this plain pointer, so the roster must outlive the list,
    // whose destructor gives up the queue.
    FriendList* roster = &m_roster;
    FriendsSectionOptions options = sectionOptions();
    friendsForQueue->async([weak, roster, options, generation] {
        auto built = std::make_shared<FriendsSections>(buildFriendsSections(*roster, options));
        platform::runOnMain([weak, built, generation] {
            auto self = weak.lock();
            // Example: rebuilds 5 and 6 are both queued. When 5 arrives the counter already stands
            // at 6, so its result is dropped and 6 is the one shown.
            if (!self || generation != self->m_buildGeneration)
                return;
            self->m_sections = std::move(*built);
            self->_friendCellObjects.clear();
            // A rebuild may finish before the view is loaded; the sections are then kept and there
            // is nothing to redraw.
            if (self->_tableView) {
                self->_tableView->reloadData();
                self->showOnlineInfo();
            }
        });
    });
}

// Browsing shows the store's count, or 0 without a store. Picking collects record pointers in a
// set, so three rows of which two point to the same friend count as 2; rows under kIndexSearchKey
// are not counted.
void FriendsView::showOnlineInfo()
{
    int count = m_store ? m_store->GetFriendsCount() : 0;
    if (m_mode == Picking) {
        // A pick leaves some friends out (a group's members, the friend
        // the group starts from): the count is of the friends it offers,
        // each once (a friend who joined in this run is listed twice).
        std::set<const FriendInfo*> offered;
        for (const auto& [key, rows] : m_sections.contents)
            if (key != kIndexSearchKey)
                offered.insert(rows.begin(), rows.end());
        count = static_cast<int>(offered.size());
    }
    setPlaceholder("共有" + std::to_string(count) + "个Murrex好友");
}

void FriendsView::setPlaceholder(std::string text)
{
    m_placeholder = std::move(text);
    if (_searchBar)
        _searchBar->setPlaceholder(m_placeholder);
}

void FriendsView::tellHost(bool showBar)
{
    if (_delegate)
        _delegate->friendViewIsShowSupeViewNavigationBar(showBar);
}

void FriendsView::showCancelButton(bool show)
{
    _searchBar->setShowsCancelButton(show, true);
    // Showing the button also enables it, so the user can leave the search after the text field
    // has given up the focus.
    if (show && _searchBar->cancelButton())
        _searchBar->cancelButton()->setEnabled(true);
}

// Matches against a snapshot of the roster, not against m_sections, so the results do not depend
// on a rebuild that is still under way.
void FriendsView::mySearchAction(const std::string& text)
{
    _searchResults = searchFriends(m_roster.snapshot(), text);
}

void FriendsView::searchWithSearchString(const std::string& text)
{
    if (text.empty()) {
        _bShowSearch = false;
    } else {
        mySearchAction(text);
        _bShowSearch = true;
    }
    _tableView->reloadData();
}

// The one place that turns a table position into a record, so the handlers agree on the current
// source. While searching the section is ignored and a row outside the results gives null, which
// callers must expect.
FriendInfo* FriendsView::recordAt(IndexPath indexPath) const
{
    if (_bShowSearch) {
        if (indexPath.row < 0 || indexPath.row >= static_cast<int>(_searchResults.size()))
            return nullptr;
        return _searchResults[static_cast<size_t>(indexPath.row)];
    }
    return m_sections.row(indexPath.section, indexPath.row);
}

int FriendsView::numberOfSections(TableView&)
{
    return _bShowSearch ? 1 : static_cast<int>(m_sections.keys.size());
}

int FriendsView::numberOfRows(TableView&, int section)
{
    return _bShowSearch ? static_cast<int>(_searchResults.size()) : m_sections.rowCount(section);
}

Ref<TableViewCell> FriendsView::cellForRow(TableView& table, IndexPath indexPath)
{
    auto cell = std::static_pointer_cast<FriendCell>(table.dequeueReusableCell(FriendCell::kReuseIdentifier));
    FriendInfo* info = recordAt(indexPath);
    // A position without a record gets the dequeued cell as it is, since the table needs some cell
    // in return.
    if (!info)
        return cell;
    cell->showRecord(*info);
    std::string name = fixedString(info->username);
    // The cell object is kept per user name and reused while scrolling, until a rebuild or
    // onSingleUserUpdate drops it.
    auto kept = _friendCellObjects.find(name);
    if (kept == _friendCellObjects.end())
        kept = _friendCellObjects.emplace(name, FriendCellObject::friendCellobjectWithFriendInfo(info, "")).first;
    cell->setExternalFriendCellData(kept->second);
    cell->setPickMark(m_mode == Picking, info->selectedMark == 1);
    return cell;
}

// The titles match the section keys one to one, which sectionForSectionIndexTitle relies on. The
// index is hidden during a search, when the table may have a single section.
std::vector<std::string> FriendsView::sectionIndexTitles(TableView&)
{
    if (_bSearchBarFocused || _bShowSearch)
        return {};
    std::vector<std::string> titles = m_sections.keys;
    if (!titles.empty() && titles.front() == kIndexSearchKey)
        titles.front() = "🔍";
    return titles;
}

int FriendsView::sectionForSectionIndexTitle(TableView& table, const std::string&, int index)
{
    // The first title scrolls to the very top, where the search bar sits as the table's header,
    // and -1 names no section to jump to. Other titles map straight through: index 3 gives section
    // 3.
    if (index == 0) {
        table.setContentOffset({ 0, 0 });
        return -1;
    }
    return index;
}

double FriendsView::heightForHeader(TableView&, int section)
{
    // The first section and empty ones get no header, so a key without friends leaves no bare bar
    // in the list.
    if (_bShowSearch || section == 0 || m_sections.rowCount(section) == 0)
        return 0;
    return 24;
}

Ref<View> FriendsView::viewForHeader(TableView& table, int section)
{
    // This also protects the lookup below: during a search the height is 0, so the table's single
    // section is not used as an index into m_sections.keys.
    if (heightForHeader(table, section) == 0)
        return make<View>(Rect { 0, 0, 0, 0 });
    const std::string& key = m_sections.keys[static_cast<size_t>(section)];
    auto bar = make<View>(Rect { 0, 0, table.bounds().width(), 24 });
    bar->setBackgroundColor(Color::white(235 / 255.0));
    auto label = make<Label>(Rect { 0, 0, table.bounds().width(), 24 });
    label->setFont(Font::systemFont(14));
    label->setTextColor(Color::white(105 / 255.0));
    // The label lies over the logo, so its background must be clear. The logo ends at 8 + 14 = 22,
    // and the spaces before the text move it past that point.
    label->setBackgroundColor(Color::clear());
    if (key == kNewJoinedKey) {
        auto logo = make<ImageView>(Rect { 8, 4, 14, 14 });
        logo->setImage(Image::named("new_friend_logo.png"));
        bar->addSubview(logo);
        label->setText("       新好友");
    } else {
        label->setText("   " + key);
    }
    bar->addSubview(label);
    return bar;
}

std::optional<IndexPath> FriendsView::willSelectRow(TableView&, IndexPath indexPath)
{
    // The reload brings the section index back when no search is shown. _bShowSearch is left
    // alone, so the returned position still names the same record in didSelectRow.
    if (_bSearchBarFocused) {
        _bSearchBarFocused = false;
        _tableView->reloadData();
        _searchBar->textField()->resignFirstResponder();
    }
    return indexPath;
}

void FriendsView::didSelectRow(TableView& table, IndexPath indexPath)
{
    // The record is looked up before any flag changes: once _bShowSearch is cleared, the same
    // position would be read from the sections instead of the results.
    FriendInfo* info = recordAt(indexPath);
    table.deselectRow(indexPath, true);
    if (!info)
        return;
    if (m_mode == Picking) {
        // A tap flips the tick, 1 to 0 and any other value to 1. The search rows then give way to
        // the sections, and the host is told after the mark has changed so that it reads the new
        // state.
        info->selectedMark = info->selectedMark == 1 ? 0 : 1;
        _bShowSearch = false;
        _tableView->reloadData();
        if (_delegate)
            _delegate->friendViewSelectedFriendInfo(*info);
        return;
    }
    // With text in the bar the search is left as it stands, so the results are still there when
    // the user comes back from the friend's page.
    if (_searchBar->text().empty()) {
        _bSearchBarFocused = false;
        _searchBar->textField()->resignFirstResponder();
        showCancelButton(false);
        tellHost(true);
    }
    std::string name = fixedString(info->username);
    platform::NotificationCenter::defaultCenter().post(FriendsNotificationNames::FriendRowTapped, name);
    if (onOpenFriend)
        onOpenFriend(name);
}

// Opens the friend's page in either mode and leaves the pick mark untouched, unlike a tap on the
// row.
void FriendsView::accessoryButtonTapped(TableView& table, IndexPath indexPath)
{
    _searchBar->textField()->resignFirstResponder();
    if (FriendInfo* info = recordAt(indexPath)) {
        std::string name = fixedString(info->username);
        platform::NotificationCenter::defaultCenter().post(FriendsNotificationNames::FriendRowTapped, name);
        if (onOpenFriend)
            onOpenFriend(name);
    }
    table.deselectRow(indexPath, false);
}

// A drag closes the keyboard. In picking mode the host is just informed; otherwise the text
// decides whether the search goes on, with fresh results, or ends and the host's bar returns.
void FriendsView::scrollViewDidEndDragging(ScrollView&, bool)
{
    _searchBar->textField()->resignFirstResponder();
    if (m_mode == Picking) {
        if (_delegate)
            _delegate->friendViewCurrentTableViewIsDrag(true);
        return;
    }
    std::string text = _searchBar->text();
    if (!text.empty()) {
        _bShowSearch = true;
        _bSearchBarFocused = true;
        showCancelButton(true);
        mySearchAction(text);
    } else {
        _bShowSearch = false;
        _bSearchBarFocused = false;
        showCancelButton(false);
        tellHost(true);
    }
}

// An empty field puts the mask over the list and hides the host's bar. Text left from before is
// searched again, because the old results have just been cleared and the reload below needs
// current rows.
void FriendsView::searchBarTextDidBeginEditing(SearchBar&)
{
    _bSearchBarFocused = true;
    _searchResults.clear();
    showCancelButton(true);
    setPlaceholder("查找联系人");
    std::string text = _searchBar->text();
    if (text.empty()) {
        setMaskViewHide(false);
        tellHost(false);
    } else {
        mySearchAction(text);
    }
    _tableView->reloadData();
}

void FriendsView::searchBarTextDidChange(SearchBar&, const std::string& text)
{
    if (text.empty()) {
        setPlaceholder("查找联系人");
        // The label sits on the mask, so it must be hidden before the mask is shown for an empty
        // field.
        _uiLabel->setHidden(true);
        _bShowSearch = false;
        _tableView->reloadData();
        setMaskViewHide(false);
        return;
    }
    showCancelButton(true);
    _bShowSearch = true;
    setMaskViewHide(true);
    mySearchAction(text);
    _tableView->reloadData();
    if (_searchResults.empty()) {
        _uiLabel->setText("无结果");
        _uiLabel->setHidden(false);
        // The mask was hidden above for the usual case of having matches; it comes back here
        // because it carries the no-result label.
        setMaskViewHide(false);
    }
}

// Existing results stay as they are and just the keyboard closes. With none, the search runs once
// more, and showMessage, if set, reports that nothing was found.
void FriendsView::searchBarSearchButtonClicked(SearchBar&)
{
    _searchBar->textField()->resignFirstResponder();
    std::string text = _searchBar->text();
    if (!_searchResults.empty()) {
        showCancelButton(true);
    } else {
        setMaskViewHide(true);
        mySearchAction(text);
        if (!_searchResults.empty()) {
            _bShowSearch = true;
            _tableView->reloadData();
        } else if (showMessage) {
            showMessage("未找到于\"" + text + "\"相关的记录");
        }
        showCancelButton(true);
    }
    if (_searchBar->cancelButton())
        _searchBar->cancelButton()->setEnabled(true);
}

void FriendsView::searchBarCancelButtonClicked(SearchBar&)
{
    _searchBar->textField()->resignFirstResponder();
    showCancelButton(false);
    _searchBar->setText("");
    // Both flags are cleared before the reload at the end, so that the table asks for sections,
    // headers and index titles again.
    _bShowSearch = false;
    _bSearchBarFocused = false;
    setMaskViewHide(true);
    tellHost(true);
    _uiLabel->setText("");
    _uiLabel->setHidden(true);
    showOnlineInfo();
    _tableView->reloadData();
}

// Mask and scrolling are opposites: the table cannot scroll while the mask is up. The top is
// worked out at each showing because the hint panel may have come or gone: without an own bar it
// is 43, or 43 + 50 = 93 with the panel.
void FriendsView::setMaskViewHide(bool hide)
{
    if (!hide) {
        Rect frame = _maskView->frame();
        double top = (m_ownBar ? kScreenBarHeight : 0) + kMaskTop + (hasHintPanel() ? kHintHeight : 0);
        _maskView->setFrame({ frame.x(), top, frame.width(), frame.height() });
    }
    _maskView->setHidden(hide);
    _tableView->setScrollEnabled(hide);
}

void FriendsView::hideMaskView()
{
    setMaskViewHide(true);
    _searchBar->textField()->resignFirstResponder();
    // With text in the field the mask goes but the search stays on; with an empty field the list
    // returns to browsing and the placeholder to the friend count.
    if (!_searchBar->text().empty()) {
        _bSearchBarFocused = true;
        _bShowSearch = true;
        if (_searchBar->cancelButton())
            _searchBar->cancelButton()->setEnabled(true);
    } else {
        _bSearchBarFocused = false;
        _bShowSearch = false;
        showCancelButton(false);
        tellHost(true);
        showOnlineInfo();
    }
    _tableView->reloadData();
}

void FriendsView::enableCancelButton()
{
    if (_bShowSearch && _searchBar && _searchBar->cancelButton())
        _searchBar->cancelButton()->setEnabled(true);
}

void FriendsView::onSingleUserUpdate(const FriendInfo& info)
{
    std::string name = fixedString(info.username);
    // Dropped even when the view is not loaded or the row is off screen, so the next cellForRow
    // makes the object from the current record.
    _friendCellObjects.erase(name);
    if (!_tableView)
        return;
    for (TableViewCell* cell : _tableView->visibleCells()) {
        auto* row = dynamic_cast<FriendCell*>(cell);
        if (row && row->getUserName() == name) {
            auto object = FriendCellObject::friendCellobjectWithFriendInfo(&info, "");
            _friendCellObjects.emplace(name, object);
            row->setExternalFriendCellData(object);
            return;
        }
    }
}

// Reloads once at the first match and skips the redraw for a user who is not in the sections.
void FriendsView::onRefreshFriendForbidden(const FriendInfo& info)
{
    std::string_view name = fixedText(info.username);
    for (const auto& [key, rows] : m_sections.contents) {
        for (const FriendInfo* row : rows) {
            if (fixedText(row->username) == name) {
                _tableView->reloadData();
                return;
            }
        }
    }
}

void FriendsView::onLongPress(Point point)
{
    auto indexPath = _tableView->indexPathForRowAtPoint(point);
    if (!indexPath)
        return;
    if (FriendInfo* info = recordAt(*indexPath))
        beginDelete(info);
}

void FriendsView::beginDelete(FriendInfo* info)
{
    _friendInfo = info;
    // While the list asks (its sheet, then its confirmation), the outcome of
    // an earlier deletion waits: one notice at a time.
    m_asking = true;
    auto sheet = make<ActionSheet>("请选择", nullptr, "取消", "删除");
    auto weak = weakSelf();
    // The callback keeps the sheet as a plain pointer: a strong one stored inside the sheet itself
    // would form a cycle and keep it from being released. The alert below does the same.
    sheet->onClick = [weak, sheet = sheet.get()](int index) {
        auto self = weak.lock();
        if (!self)
            return;
        if (sheet->buttonTitleAtIndex(index) != "删除") {
            // Cancelling ends the question, so an outcome held back in the meantime can be told
            // now.
            self->m_asking = false;
            self->tellDeleteOutcome();
            return;
        }
        auto alert = make<AlertView>("", "是否确定删除?", nullptr, "取消", std::vector<std::string> { "确定" });
        alert->onClick = [weak, alert = alert.get()](int button) {
            auto self = weak.lock();
            if (!self)
                return;
            // Cleared before the request so that its outcome is not held back. If the user
            // confirmed, the new deletion keeps tellDeleteOutcome waiting; if not, an earlier
            // outcome is told at once.
            self->m_asking = false;
            if (alert->buttonTitleAtIndex(button) == "确定" && self->_friendInfo)
                self->deleteFriendRequest(self->_friendInfo);
            self->tellDeleteOutcome();
        };
        alert->show();
    };
    sheet->showInView(view());
}

void FriendsView::deleteFriendRequest(FriendInfo* info)
{
    // One spinner however many deletions wait, dark on the white list.
    if (!m_spinner) {
        auto spinner = make<ActivityIndicatorView>(ActivityIndicatorView::Style::Gray);
        spinner->setFrame({ 140, 220, 40, 40 });
        view()->addSubview(spinner);
        spinner->startAnimating();
        m_spinner = spinner;
    }
    // Counted before the request goes out, so that finishDelete has something to take off even if
    // the answer comes during the call.
    ++m_deletesWaiting;
    auto weak = weakSelf();
    FriendList* roster = &m_roster;
    DB* store = m_store;
    // The deletion is kept for the asking account whether or not the list
    // is still there when the service answers (in its log until then, the
    // friend off the list meanwhile); the list only redraws.
    runFriendDeletion({ info }, *roster, store,
        [weak, info](const DeletionAnswer& answer, ChangeOutcome outcome, const platform::UserHandle& account) {
            // Every outcome other than Refused counts as success here.
            const bool ok = outcome != ChangeOutcome::Refused;
            auto self = weak.lock();
            // The list outlives a change of account: the record (gone with
            // that account's roster) is read only while the account that
            // asked is in use.
            const bool deleted = !answer.gone.empty() && account.write("a deleted friend", [&] {
                if (self) {
                    // The results hold plain pointers, so the record must leave them before the
                    // table asks for rows again.
                    std::erase(self->_searchResults, info);
                    if (info->selectedMark == 1 && self->_delegate) {
                        // The mark is taken off before the host is told, so that a ticked friend
                        // who is deleted also drops out of the host's picks.
                        info->selectedMark = 0;
                        self->_delegate->friendViewSelectedFriendInfo(*info);
                    }
                }
                return true;
            });
            if (self)
                self->finishDelete(ok, deleted, answer.reply.msg);
        });
}

void FriendsView::finishDelete(bool ok, bool deleted, const std::string& message)
{
    // The first failure is the one kept, with a general text when the service sent no message. For
    // three answers of success, failure \"X\" and success, the single notice is \"X\".
    if (!ok && !m_deleteFailure)
        m_deleteFailure = message.empty() ? "删除失败" : message;
    m_deletedSome = m_deletedSome || (ok && deleted);
    if (m_deletesWaiting > 0)
        --m_deletesWaiting;
    tellDeleteOutcome();
}

// Deletions that overlap are told once, when the last has its answer: a
// failure by its message, else "删除成功".
void FriendsView::tellDeleteOutcome()
{
    if (m_deletesWaiting > 0)
        return;
    // The spinner goes as soon as nothing is waiting, even while a question is open.
    if (m_spinner) {
        m_spinner->removeFromSuperview();
        m_spinner = nullptr;
    }
    // Returns before the stored outcome is reset, so it survives until the sheet or the
    // confirmation closes and calls this again.
    if (m_asking)
        return;
    std::optional<std::string> notice = m_deleteFailure;
    if (!notice && m_deletedSome)
        notice = "删除成功";
    // Reset before the alert is made, so each outcome is told once. With neither a failure nor a
    // deletion recorded, as after a cancelled sheet with nothing pending, no alert appears.
    m_deleteFailure.reset();
    m_deletedSome = false;
    if (!notice)
        return;
    auto alert = make<AlertView>("", *notice, nullptr, "确定", std::vector<std::string> {});
    alert->show();
}

}
