// The new-friend list.
#include "Classes/friends/NewFriendView.h"

#include "Classes/friends/FriendList.h"
#include "Classes/friends/FriendsScreenBar.h"
#include "Classes/friends/FriendsNotificationNames.h"
#include "Classes/storage/DB.h"
#include "Classes/widgets/NavigationActionGenerate.h"

#include "platform/ui/ImageView.h"

#include <algorithm>
#include <atomic>
#include <chrono>

namespace murrex {

using namespace platform::ui;

namespace {

// The page created last, without owning it; empty again once that page is destroyed.
std::atomic<NewFriendView*> g_currentNewFriendView { nullptr };

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return std::tolower(x) == std::tolower(y); });
}

}

NewFriendView::NewFriendView(FriendList& roster, DB& store)
    : m_roster(roster)
    , m_store(store)
{
    g_currentNewFriendView = this;
}

NewFriendView::~NewFriendView()
{
    // The pending timer callback captures this, so it is stopped before the members go.
    m_timer.invalidate();
    NewFriendView* self = this;
    // Clears the pointer just when it still names this page: if page B was created before page A
    // is destroyed, B stays current.
    g_currentNewFriendView.compare_exchange_strong(self, nullptr);
}

NewFriendView* NewFriendView::current()
{
    return g_currentNewFriendView;
}

void NewFriendView::loadView()
{
    auto root = make<View>(Rect { 0, 0, 320, 568 });
    setView(root);
}

void NewFriendView::viewDidLoad()
{
    setTitle("新的朋友");
    NavigationActionGenerate::setBackButtonForNavagationItem(navigationItem(), [this] { onGoBack(); });
    View& root = *view();
    auto background = make<ImageView>(root.bounds());
    background->setImage(Image::named("MurrexChatBg_907@2x.jpg"));
    background->setBackgroundColor(Color::rgb(226, 230, 235));
    background->setAutoresizingMask(Autoresizing::FlexibleSize);
    root.addSubview(background);
    _tableView = make<TableView>(Rect { 0, kScreenBarHeight, root.bounds().width(), root.bounds().height() - kScreenBarHeight });
    _tableView->setAutoresizingMask(Autoresizing::FlexibleSize);
    _tableView->setBackgroundColor(Color::clear());
    _tableView->setSeparatorStyle(TableViewSeparatorStyle::None);
    _tableView->setAllowsSelection(false);
    FriendList* roster = &m_roster;
    _tableView->registerCell(NewFriendCell::kReuseIdentifier, [roster] { return make<NewFriendCell>(*roster); });
    _tableView->setDataSource(this);
    _tableView->setDelegate(this);
    root.addSubview(_tableView);
    placeScreenBar(*this);

    _newfriendList = m_store.GetNewFriends();
    m_timer = platform::RunLoop::main().runAfter(std::chrono::milliseconds(100), [this] { scrollToNewest(); });
    // This page's own posts of the same name carry no object, so they do not lead back into
    // reloadRows.
    m_observers.observe(FriendsNotificationNames::ConversationsChanged, [this](const platform::Notification& note) {
        if (equalsIgnoringCase(note.text(), FriendsNotificationNames::NewFriendObject))
            reloadRows();
    });
    // The root's profile downloads post this from their worker threads;
    // the row is redrawn on the main thread.
    std::weak_ptr<NewFriendView> weak = std::static_pointer_cast<NewFriendView>(ref());
    // The callback holds a weak reference and locks it on the main thread, so a download that ends
    // after the page is gone does nothing. The name is taken out of the note first, since the note
    // is a reference that need not outlive the hop.
    m_observers.observe(FriendsNotificationNames::ProfileRefreshEnded, [weak](const platform::Notification& note) {
        platform::runOnMain([weak, name = note.text()] {
            if (auto self = weak.lock())
                self->onUserInfoUpdate(name);
        });
    });
    _bOnFront = true;
    m_store.ReadNewFriend();
    platform::NotificationCenter::defaultCenter().post(FriendsNotificationNames::ConversationsChanged);
}

// Looks through the cells on screen alone; a row scrolled out of view is filled by ShowFriend when
// cellForRow next builds it.
void NewFriendView::onUserInfoUpdate(const std::string& userName)
{
    if (!_tableView)
        return;
    for (TableViewCell* cell : _tableView->visibleCells()) {
        auto* row = dynamic_cast<NewFriendCell*>(cell);
        if (row && fixedText(row->GetFriendInfo().userName) == userName) {
            row->UpdateFriendHead();
            return;
        }
    }
}

void NewFriendView::reloadRows()
{
    _newfriendList = m_store.GetNewFriends();
    // reloadData may reuse the touched cell for another row, so the pointer to it is dropped
    // first.
    _curCell = nullptr;
    _tableView->reloadData();
    scrollToNewest();
}

void NewFriendView::scrollToNewest()
{
    // With no rows the index below would be -1.
    if (_newfriendList.empty() || !_tableView)
        return;
    _tableView->scrollToRow(IndexPath::forRow(static_cast<int>(_newfriendList.size()) - 1, 0), TableViewScrollPosition::Bottom, false);
}

// A dequeued cell may have shown another row, so its content and callbacks are set anew each time.
// The callbacks read the row from the touched cell when they fire instead of capturing an index,
// which a reload could make stale.
Ref<TableViewCell> NewFriendView::cellForRow(TableView& table, IndexPath indexPath)
{
    auto cell = std::static_pointer_cast<NewFriendCell>(table.dequeueReusableCell(NewFriendCell::kReuseIdentifier));
    const NewFriend& row = _newfriendList[static_cast<size_t>(indexPath.row)];
    cell->ShowFriend(row, indexPath.row);
    cell->onTouchBegan = [this](NewFriendCell& touched) {
        _curCell = &touched;
        UnSelectCells();
        touched.setSelected(true);
    };
    cell->onTouchEnded = [this](NewFriendCell& touched) {
        // Copied, because the outward call in openRow may reload the table and give the cell
        // another row.
        NewFriend opened = touched.GetFriendInfo();
        m_timer = platform::RunLoop::main().runAfter(std::chrono::milliseconds(100), [this] { UnSelectCells(); });
        openRow(opened);
    };
    cell->onAdd = [this](NewFriendCell& touched) { openRow(touched.GetFriendInfo()); };
    cell->onMessage = [this](NewFriendCell& touched) {
        FriendInfo* info = m_roster.FindFriendByPhoneNumber(touched.GetFriendInfo().userName);
        if (info && onOpenChat)
            onOpenChat(*info);
    };
    cell->onCall = [this](NewFriendCell& touched) {
        if (onCall)
            onCall(fixedString(touched.GetFriendInfo().userName));
    };
    cell->onDelete = [this](NewFriendCell& touched) { DeleteNewFriend(fixedString(touched.GetFriendInfo().userName)); };
    return cell;
}

// Status 0 and 2 lead to the friend page by user name; another status, such as the 1 stored for
// notice types 1 and 4, hands over the whole row.
void NewFriendView::openRow(const NewFriend& row)
{
    if (row.status == 0 || row.status == 2) {
        if (onOpenFriend)
            onOpenFriend(fixedString(row.userName));
    } else if (onOpenRequest) {
        onOpenRequest(row);
    }
}

void NewFriendView::UnSelectCells()
{
    if (!_tableView)
        return;
    for (TableViewCell* cell : _tableView->visibleCells())
        cell->setSelected(false);
}

// Changes the first row with this user name in memory and, when it is on screen, redraws its cell.
// The store is not written here, so the next reloadRows brings back whatever status the store
// holds.
void NewFriendView::SetFriendStatus(const std::string& userName, int32_t status)
{
    for (size_t i = 0; i < _newfriendList.size(); ++i) {
        if (fixedText(_newfriendList[i].userName) != userName)
            continue;
        _newfriendList[i].status = status;
        if (_tableView) {
            if (auto* cell = dynamic_cast<NewFriendCell*>(_tableView->cellForRow(IndexPath::forRow(static_cast<int>(i), 0)))) {
                cell->ShowFriend(_newfriendList[i], static_cast<int>(i));
            }
        }
        return;
    }
}

void NewFriendView::DeleteNewFriend(const std::string& userName)
{
    m_store.DeleteNewFriend(userName);
    // The list is read again before reloadData, since numberOfRows and cellForRow answer from it.
    // Deleting the last remaining row closes the page instead of showing an empty table.
    _newfriendList = m_store.GetNewFriends();
    if (!_newfriendList.empty())
        _tableView->reloadData();
    else
        onGoBack();
    platform::NotificationCenter::defaultCenter().post(FriendsNotificationNames::ConversationsChanged);
}

void NewFriendView::onGoBack()
{
    // Lowered before onClose, so code run by the close already sees IsOnFront() as false.
    _bOnFront = false;
    if (onClose)
        onClose();
}

}
