/*
 * Shows stored SMS, one-to-one, group and new-friend conversations in one table, and opens,
 * searches and deletes them. Rows live in m_model, and shownRows() picks the full list or the
 * search results for counting, drawing and opening. Change notifications go through
 * getMessageFromDB(), which folds requests into one rebuild() on the main thread. Search bar and
 * mask events first change the model's search state, then applySearchState() pushes it to the
 * widgets. Deletions work on the full list, read the store back and remove a table row only when
 * the conversation is gone. Peer records are cached in m_peers between rebuilds, so naming,
 * drawing and opening a row agree on the peer.
 */
#include "Classes/chat/messages/MurrexMessageViewController.h"

#include "Classes/chat/messages/ConversationHooks.h"
#include "Classes/chat/messages/CustomStatueBar.h"
#include "Classes/widgets/KeywordHighlight.h"
#include "Classes/chat/messages/MessageCell.h"
#include "Classes/chat/messages/MessageMediaFiles.h"
#include "Classes/chat/messages/SMSCell.h"
#include "Classes/common/FixedText.h"
#include "Classes/common/TalkMsg.h"
#include "Classes/shell/ScreenArgs.h"
#include "Classes/storage/DB.h"
#include "Classes/storage/HeadImages.h"
#include "Classes/storage/ImageCache.h"
#include "Classes/widgets/TWAppUtils.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Text.h"
#include "platform/ui/TextField.h"

#include <algorithm>
#include <cmath>

namespace murrex {

using namespace platform::ui;

namespace {

// Atomic because shared() may be read on another thread while the constructor or destructor
// changes it.
std::atomic<MurrexMessageViewController*> g_list { nullptr };

// The constructor watches these three names. The list also posts the first one itself after its
// own deletions, so it is both sender and receiver of it.
constexpr const char* kConversationsChanged = "fjkek5746nnmmm";
constexpr const char* kReceiveAck = "nfReceiveAck332";
constexpr const char* kNewFriendsChanged = "36qluyjd7&^";
constexpr double kSearchBarHeight = 44;

const Color kKeywordColor = keywordHighlightGreen();
const Color kUnreadMediaColor = Color::rgb(170, 0, 0);

// Talk-message kinds of the store: SMS and one-to-one chat.
constexpr int64_t kSmsType = 1;
constexpr int64_t kTalkType = 2;

// Empty pieces are dropped: "a,,b," gives "a" and "b", and an empty text gives an empty list.
// Callers must therefore check before taking front().
std::vector<std::string> splitAtComma(const std::string& text)
{
    std::vector<std::string> parts;
    size_t start = 0;
    // The bound is <= so that the round after a trailing comma still runs. It finds nothing, sets
    // comma to the size and moves start past the end, which stops the loop.
    while (start <= text.size()) {
        size_t comma = text.find(',', start);
        if (comma == std::string::npos)
            comma = text.size();
        if (comma > start)
            parts.push_back(text.substr(start, comma - start));
        start = comma + 1;
    }
    return parts;
}

// The kind of a body whose unread preview shows in the alarm colour:
// picture, voice or gift.
bool isMediaPreview(std::string_view body)
{
    return body.starts_with("Media:0:") || body.starts_with("Media:1:") || body.starts_with("Media:3:");
}

// Gives an empty string when no contact hook is set; rowName() then falls back to the number
// itself.
std::string contactNameOf(const std::string& number)
{
    auto& hooks = conversationHooks();
    return hooks.contactName ? hooks.contactName(number) : std::string {};
}

}

MurrexMessageViewController::MurrexMessageViewController(ScreenContext context)
    : m_context(context)
    , m_model(context.store)
{
    g_list = this;
    auto& hooks = conversationHooks();
    ConversationGroupSource groups;
    // These two hooks are taken as they stand now, so they must be set before the list is made for
    // the model to see groups. The delete hook must also exist by now, but its wrapper looks it up
    // again at each call.
    groups.GetRecentTalks = hooks.groupRecentTalks;
    groups.FindCluster = hooks.findCluster;
    if (hooks.deleteClusterRecentTalk)
        groups.DeleteRecentTalk = [](uint32_t id) { conversationHooks().deleteClusterRecentTalk(id); };
    m_model.setGroupSource(std::move(groups));
    m_model.setRowName([this](const ConversationEntry& row) { return rowName(row); });
    // The list starts observing when it is made, as other screens may ask
    // for a rebuild before the tab first shows it.
    for (const char* name : { kConversationsChanged, kReceiveAck, kNewFriendsChanged })
        m_observers.observe(name, [this](const platform::Notification&) { getMessageFromDB(); });
}

// Queued callbacks hold a weak pointer to m_alive and return when it no longer locks. m_alive is
// declared last and so is the first member destroyed; keep it there when adding members.
MurrexMessageViewController::~MurrexMessageViewController()
{
    *m_alive = false;
    MurrexMessageViewController* self = this;
    // Clears the pointer only if it still names this object, so a list made later stays registered
    // when an earlier one is destroyed.
    g_list.compare_exchange_strong(self, nullptr);
}

MurrexMessageViewController* MurrexMessageViewController::shared()
{
    return g_list;
}

// Row indexes from the table refer to this choice of rows. Outside a search it is the same list
// that the deletions index.
const std::vector<ConversationEntry>& MurrexMessageViewController::shownRows() const
{
    return m_model._bShowSearch() ? m_model._searchResult() : m_model._messageList();
}

void MurrexMessageViewController::loadView()
{
    Rect screen = Screen::main().bounds();
    auto root = make<View>(Rect { 0, 0, screen.width(), screen.height() - 20 });
    setView(root);
}

void MurrexMessageViewController::viewDidLoad()
{
    View& root = *view();
    TWAppUtils::setViewBackgroundColor(root);
    Rect bounds = root.bounds();
    _searchBar = make<SearchBar>(Rect { 0, 0, bounds.width(), kSearchBarHeight });
    _searchBar->setBackgroundImage(Image::filled({ bounds.width(), kSearchBarHeight }, Color::rgb(235, 236, 237)));
    _searchBar->setPlaceholder("快速搜索");
    _searchBar->setDelegate(this);
    _tableView = make<TableView>(bounds);
    _tableView->setAutoresizingMask(Autoresizing::FlexibleSize);
    _tableView->setSeparatorStyle(TableViewSeparatorStyle::SingleLine);
    _tableView->setBackgroundColor(Color::clear());
    _tableView->setRowHeight(kRowHeight);
    // cellForRow() casts dequeued cells statically to these classes, so each identifier must stay
    // registered with its own cell type.
    _tableView->registerCell(MessageCell::kReuseIdentifier, [] { return make<MessageCell>(); });
    _tableView->registerCell(SMSCell::kReuseIdentifier, [] { return make<SMSCell>(); });
    _tableView->setTableHeaderView(_searchBar);
    _tableView->setTableFooterView(make<View>(Rect { 0, 0, bounds.width(), 0 }));
    _tableView->setDataSource(this);
    _tableView->setDelegate(this);
    root.addSubview(_tableView);

    m_model.updateMessage();

    // The mask starts 44 points down, below the search bar, so the bar can still be used while the
    // mask covers the rows. It is added after the table and therefore lies above it.
    _maskView = make<View>(Rect { 0, kSearchBarHeight, bounds.width(), bounds.height() - kSearchBarHeight });
    _maskView->setBackgroundColor(Color::black());
    _maskView->setAlpha(0.8);
    _maskView->setAutoresizingMask(Autoresizing::FlexibleSize);
    auto maskButton = make<Button>(_maskView->bounds());
    maskButton->setAutoresizingMask(Autoresizing::FlexibleSize);
    // A tap on the mask goes through the model first, since applySearchState() only copies what
    // the model then says to the widgets.
    maskButton->addTarget(this, ControlEvent::TouchUpInside, [this](Control&) {
        m_model.maskViewClick();
        _searchBar->textField()->resignFirstResponder();
        applySearchState();
    });
    _maskView->addSubview(maskButton);
    _maskView->setHidden(true);
    root.addSubview(_maskView);

    auto press = make<LongPressGestureRecognizer>([this](GestureRecognizer& recognizer) {
        // Only Began opens the sheet, so one press opens it once. It is barred during a search
        // because the sheet deletes by index in the full list, while the table would be showing
        // the results.
        if (recognizer.state() == GestureState::Began && !m_model._bShowSearch())
            showLongPressSheet(recognizer.locationIn(_tableView.get()));
    });
    press->setMinimumPressDuration(0.5);
    _tableView->addGestureRecognizer(press);
    _tableView->reloadData();
}

// ---- rebuilds

void MurrexMessageViewController::getMessageFromDB()
{
    // Many requests before the main thread comes round give one rebuild.
    if (m_rebuildQueued->exchange(true))
        return;
    // The flag is held by shared pointer, so the queued block can lower it even when the
    // controller has gone. Only the rebuild itself needs the controller to be alive.
    std::weak_ptr<bool> alive = m_alive;
    auto queued = m_rebuildQueued;
    platform::runOnMain([this, alive, queued] {
        // Lowered before the rebuild, so a change announced while the store is being read queues
        // another run instead of being lost.
        queued->store(false);
        if (alive.lock())
            rebuild();
    });
}

void MurrexMessageViewController::rebuild()
{
    // During a search the rows and the peer cache stay as they are, so the results on screen do
    // not change under the user.
    if (m_model._bShowSearch())
        return;
    // Makes names and peer states be looked up afresh. Pointers returned by resolvePeer() die here
    // and must not be kept across a rebuild.
    m_peers.clear();
    m_model.updateMessage();
    // There is no table before viewDidLoad(). An early request then refreshes just the model, and
    // the table reads it when it is made.
    if (_tableView)
        _tableView->reloadData();
}

void MurrexMessageViewController::refreshMessageViewWhenReceiveStrangerMessage()
{
    // The rows stay as they are; dropping the cached peers makes the redraw resolve names again,
    // so a stranger shown by its id can get its real name.
    m_peers.clear();
    if (_tableView)
        _tableView->reloadData();
}

bool MurrexMessageViewController::checkIsNeedToRefreshMessageViewByUserName(const std::string& userName) const
{
    // Looks through the full list even during a search. SMS rows are passed over, as their sender
    // is a number and not a user name.
    for (const auto& row : m_model._messageList())
        if (!row.isSMS && fixedText(row.talk.fromUser) == userName)
            return true;
    return false;
}

void MurrexMessageViewController::onUserHeadUpdate()
{
    // Head updates can come in bursts; while one redraw is waiting, further calls return here.
    if (_nowIsUpdateUserImage.exchange(true))
        return;
    std::weak_ptr<bool> alive = m_alive;
    platform::runOnMain([this, alive] {
        // _nowIsUpdateUserImage is a plain member, unlike the shared rebuild flag, so nothing may
        // be touched before this test.
        if (!alive.lock())
            return;
        if (_tableView)
            _tableView->reloadData();
        _nowIsUpdateUserImage = false;
    });
}

void MurrexMessageViewController::highlightCancelButton()
{
    auto* list = shared();
    if (!list || !list->_searchBar || !list->m_model._bShowSearch())
        return;
    // The button must be showing before it can be given its picture, hence this order.
    list->_searchBar->setShowsCancelButton(true);
    list->findSearchBarCancelButton();
}

// The search's cancel button wears its own picture, and stays usable once
// the keyboard has gone.
void MurrexMessageViewController::findSearchBarCancelButton()
{
    if (_searchBar)
        TWAppUtils::customizeSearchCancelButton(*_searchBar);
}

// ---- peers and names

const FriendInfo* MurrexMessageViewController::resolvePeer(const ConversationEntry& row)
{
    if (row.isSMS || row.isGroupRow())
        return nullptr;
    std::string name(fixedText(row.talk.fromUser));
    if (name.empty())
        return nullptr;
    // The returned pointer aims into the map. Later insertions do not move map entries, so it
    // holds until m_peers is cleared.
    if (auto found = m_peers.find(name); found != m_peers.end())
        return &found->second;
    auto& hooks = conversationHooks();
    std::optional<FriendInfo> info;
    // The lookup order is the cache, the friend hook, the store, then a made-up stranger record.
    // Each step runs only if the one before found nothing.
    if (hooks.findFriend)
        info = hooks.findFriend(name);
    if (!info && m_context.store) {
        FriendInfo stored {};
        // The user name is the key that FindFriendInfo() searches by, and the same record receives
        // the result, so it must be filled in first.
        setFixedText(stored.username, name);
        if (m_context.store->FindFriendInfo(stored))
            info = stored;
    }
    if (!info) {
        // A stranger: named by its id until its profile arrives.
        FriendInfo stranger {};
        stranger.status = 1;
        setFixedText(stranger.username, name);
        stranger.uid = row.talk.uid;
        // With uid 1234 the row reads "1234".
        setFixedText(stranger.showName, std::to_string(row.talk.uid));
        stranger.states = 3;
        // The stranger record is cached below, so the hook is called once per name until m_peers
        // is next cleared, not at each redraw. New-friend rows do not trigger it.
        if (hooks.addStranger && !row.isNewFriendRow())
            hooks.addStranger(name);
        info = stranger;
    }
    return &m_peers.emplace(name, *info).first->second;
}

std::string MurrexMessageViewController::rowName(const ConversationEntry& row)
{
    if (row.isSMS) {
        // A name already in the row wins. customSMSCell() writes the resolved name there, so later
        // calls for the same row skip the contact lookup.
        std::string stored(fixedText(row.sms.name));
        if (!stored.empty())
            return stored;
        std::string number(fixedText(row.sms.fromUser));
        // Several recipients are stored as one comma-joined number. "111,222,333" with 111 known
        // as Ann gives "Ann,群发(3)"; if 111 is unknown, the number takes the name's place.
        if (number.find(',') != std::string::npos) {
            auto numbers = splitAtComma(number);
            std::string first = numbers.empty() ? std::string {} : numbers.front();
            std::string name = contactNameOf(first);
            return (name.empty() ? first : name) + ",群发(" + std::to_string(numbers.size()) + ")";
        }
        std::string name = contactNameOf(number);
        return name.empty() ? number : name;
    }
    if (row.isGroupRow()) {
        auto& hooks = conversationHooks();
        // A group that the hook does not know shows "--", and openRow() does not open it either.
        if (hooks.findCluster && hooks.findCluster(row.talk.uid))
            return hooks.clusterTitle ? hooks.clusterTitle(row.talk.uid) : std::to_string(row.talk.uid);
        return "--";
    }
    if (row.isNewFriendRow())
        return "好友推荐消息";
    const FriendInfo* info = resolvePeer(row);
    if (!info)
        return "未命名";
    // The user's own remark for a friend goes before the name the friend shows.
    std::string remark(fixedText(info->remarkName));
    return remark.empty() ? std::string(fixedText(info->showName)) : remark;
}

// ---- rows

int MurrexMessageViewController::numberOfRows(TableView&, int)
{
    return int(shownRows().size());
}

Ref<TableViewCell> MurrexMessageViewController::cellForRow(TableView& table, IndexPath indexPath)
{
    // Repeats the choice of shownRows() because the drawing methods need rows they can change:
    // customSMSCell() writes the name into the row.
    auto& rows = m_model._bShowSearch() ? m_model._searchResult() : m_model._messageList();
    // An index outside the rows gets a blank cell, so the table always receives a cell.
    if (indexPath.row < 0 || size_t(indexPath.row) >= rows.size()) {
        auto empty = make<TableViewCell>(TableViewCellStyle::Default, "tmpCellIdentifer");
        empty->setBackgroundColor(Color::whiteColor());
        return empty;
    }
    ConversationEntry& row = rows[size_t(indexPath.row)];
    if (row.isSMS) {
        auto cell = std::static_pointer_cast<SMSCell>(table.dequeueReusableCell(SMSCell::kReuseIdentifier));
        customSMSCell(*cell, row);
        // Must follow customSMSCell(), which stores the name in the row. rowName() then returns
        // that stored, length-bounded text, so the width measured is that of the stored name.
        cell->setPhoneIconWidth(int(text::measure(rowName(row), cell->labelName->font()).width));
        return cell;
    }
    auto cell = std::static_pointer_cast<MessageCell>(table.dequeueReusableCell(MessageCell::kReuseIdentifier));
    customMessageCell(*cell, row);
    return cell;
}

void MurrexMessageViewController::customMessageCell(MessageCell& cell, ConversationEntry& row)
{
    RecentTalk& talk = row.talk;
    auto& hooks = conversationHooks();
    DB* store = m_context.store;
    const FriendInfo* info = row.isGroupRow() ? nullptr : resolvePeer(row);
    std::string peer(fixedText(talk.fromUser));
    cell.set_bubbleName(peer);
    cell.setUserName(peer);

    // Head image.
    Image head;
    if (row.isGroupRow())
        head = hooks.clusterHeadImage ? hooks.clusterHeadImage(talk.uid) : Image::named("cluster_default_head");
    else if (row.isNewFriendRow()) {
        head = ImageCache::Load("head_murrex_newfriend");
        if (!head)
            head = Image::named("head_murrex_newfriend.png");
    } else {
        // The cached picture is tried first, then the peer's file, then the cached default, and
        // last loadHeadImage(), which may be given a null record here.
        head = ImageCache::Load(peer);
        if (!head && info)
            head = loadHeadImageFile(*info);
        if (!head)
            head = ImageCache::Load("head_murrex_normal");
        if (!head)
            head = loadHeadImage(info);
    }
    cell.imageHead->setImage(head);
    cell.refreshDiamondImageView(talk, info);

    // Name.
    if (row.isGroupRow()) {
        bool known = hooks.findCluster && hooks.findCluster(talk.uid);
        // Drawing a known group lifts the hidden mark that deleteClusterFromDBByClusterID() sets,
        // so a group that is listed again counts as visible.
        if (known && hooks.setClusterHidden)
            hooks.setClusterHidden(talk.uid, false);
        cell.setShielded(false);
    } else if (row.isNewFriendRow()) {
        cell.setShielded(false);
    } else {
        cell.setShielded(info && isBlockedFriendStatus(info->states));
    }
    cell.labelName->setText(rowName(row));
    cell.labelName->setHidden(false);
    cell.labelName->setTextColor(!row.isGroupRow() && info && info->vip == 1 ? Color::hex(0xeb0000) : Color::black());

    // Status of the last message: the row's own message id, for groups too
    // (through the group store's count of unread, not the chat table).
    int64_t status = 0;
    // Group rows, and rows without a store, keep status 0: no failure icon and the wider frame.
    if (!row.isGroupRow() && store)
        status = store->GetTalkMsgStatus(peer, talk.msgId);
    bool failed = status == 5;
    cell.sendFailedIcon->setHidden(!failed);
    // A failed message (status 5) starts at x 75 instead of 64, which leaves room for the icon.
    cell.labelMsg->setFrame(failed ? Rect { 75, 33, 250, 21 } : Rect { 64, 31, 260, 21 });
    std::string preview = ConversationListModel::previewText(row);
    cell.labelMsg->setText(preview);
    cell.labelDate->setText(ConversationListModel::timeText(row, platform::unixSeconds()));
    // This is the address of the model's own row, good only until the model's rows change. It is
    // set before AdjustUnread() so that the count is worked out for this row and not the cell's
    // previous one.
    cell.setRecentTalk(&talk);
    cell.AdjustUnread();

    // labelMsg is never seen but still supplies the frame, font and colour for the label drawn in
    // its place, which can highlight the keyword.
    cell.labelMsg->setHidden(true);
    CustomLabel* label = cell.previewLabel();
    Rect frame = cell.labelMsg->frame();
    // Clear of the time, also where a block mark moved it left.
    double dateShift = MessageCell::kDateX - cell.labelDate->frame().x();
    // A normal row has a 260-point frame, so the preview is 180 wide; if the time moved 20 points
    // to the left, it is 160.
    label->setFrame({ frame.x(), frame.y() + 6, frame.width() - 80 - dateShift, frame.height() + 2 });
    label->setHidden(false);
    bool unreadMedia = false;
    // A media preview turns red only while something from the peer or group is unread and
    // totalTime is not above 0. The unread count is not asked for otherwise.
    if (isMediaPreview(fixedText(talk.content)) && talk.totalTime <= 0) {
        int32_t unread = 0;
        if (row.isGroupRow())
            unread = hooks.clusterUnread ? hooks.clusterUnread(talk.uid) : talk.unread;
        else if (store)
            unread = store->GetUnReadOfTalkMsgByName(peer);
        unreadMedia = unread > 0;
    }
    Font font = Font::named("STHeitiSC-Light", cell.labelMsg->font().size());
    label->cnv_setUIlabelTextColor(unreadMedia ? kUnreadMediaColor : cell.labelMsg->textColor(), kKeywordColor, font);
    // An empty keyword is passed outside a search, so a reused cell does not keep the highlight of
    // an earlier one.
    label->cnv_setUILabelText(preview, m_model._bShowSearch() ? m_model.searchState().text : std::string {}, true);
}

void MurrexMessageViewController::customSMSCell(SMSCell& cell, ConversationEntry& row)
{
    RecentSMS& sms = row.sms;
    std::string number(fixedText(sms.fromUser));
    std::string name = rowName(row);
    setFixedText(sms.name, name); // bounded at a whole character
    cell.labelName->setText(name);
    std::string preview = ConversationListModel::previewText(row);
    int64_t status = m_context.store ? m_context.store->GetTalkMsgStatus(number, sms.msgId) : 0;
    cell.imageSendFail->setHidden(status != 5);
    // Status 0 gets the full 250 points, and other states get 190. Status 5 also starts at x 75 to
    // clear the failure icon.
    cell.labelMsg->setFrame(status == 0 ? Rect { 64, 32, 250, 21 } : status == 5 ? Rect { 75, 32, 190, 21 } : Rect { 64, 32, 190, 21 });
    std::optional<FriendInfo> friendInfo;
    if (conversationHooks().findFriendByPhoneNumber)
        friendInfo = conversationHooks().findFriendByPhoneNumber(number);
    // The picture comes from the friend who has this phone number, if there is one, and otherwise
    // from the address book or the default.
    cell.imageHead->setImage(friendInfo ? loadHeadImage(&*friendInfo) : contactPhotoOrDefaultHead(number));
    cell.labelMsg->setText(std::string(fixedText(sms.content)));
    cell.labelDate->setText(ConversationListModel::timeText(row, platform::unixSeconds()));
    cell.setRecentSMS(&sms);
    cell.AdjustUnread();

    std::string keyword = m_model._bShowSearch() ? m_model.searchState().text : std::string {};
    // As in message cells, the plain labels are hidden and serve as templates for the two
    // highlighting labels. Both get the keyword, as a match may lie in the name or in the text.
    cell.labelName->setHidden(true);
    CustomLabel* nameLabel = cell.nameLabel();
    nameLabel->setFrame(cell.labelName->frame());
    nameLabel->setHidden(false);
    nameLabel->cnv_setUIlabelTextColor(cell.labelName->textColor(), kKeywordColor, cell.labelName->font());
    nameLabel->cnv_setUILabelText(name, keyword);

    cell.labelMsg->setHidden(true);
    CustomLabel* previewLabel = cell.previewLabel();
    Rect frame = cell.labelMsg->frame();
    previewLabel->setFrame({ frame.x(), frame.y() + 3, frame.width() - 80, frame.height() + 2 });
    previewLabel->setHidden(false);
    previewLabel->cnv_setUIlabelTextColor(cell.labelMsg->textColor(), kKeywordColor, cell.labelMsg->font());
    previewLabel->cnv_setUILabelText(preview, keyword, true);
}

// ---- opening

void MurrexMessageViewController::didSelectRow(TableView& table, IndexPath indexPath)
{
    openRow(indexPath.row);
    table.deselectRow(indexPath, false);
}

void MurrexMessageViewController::openRow(int index)
{
    if (_searchBar)
        _searchBar->textField()->resignFirstResponder();
    const auto& rows = shownRows();
    if (index < 0 || size_t(index) >= rows.size())
        return;
    // A copy, so the row stays valid if opening the next screen makes the model change its list.
    ConversationEntry row = rows[size_t(index)];
    ScreenRouter* router = m_context.router;
    if (!router)
        return;
    if (row.isSMS) {
        router->show("ShowMurrexSMSView:", { std::string(fixedText(row.sms.fromUser)) });
    } else if (row.isNewFriendRow()) {
        router->show("ShowNewFriendView", {});
    } else if (row.isGroupRow()) {
        auto& hooks = conversationHooks();
        if (hooks.findCluster && hooks.findCluster(row.talk.uid))
            router->show("ShowClusterTalkView:", { row.talk.uid });
    } else if (const FriendInfo* info = resolvePeer(row)) {
        router->show("ShowTalkView::", { *info, false });
    }
}

// ---- deleting

bool MurrexMessageViewController::deleteFriendFromDBByUserName(DB& store, const std::string& userName)
{
    if (userName.empty())
        return false;
    // The message bodies name the media files, so the files must go before DelOneUserTalkMsg()
    // removes the bodies.
    deleteMediaFilesOfMessages(store.GetTalkMsg(userName, kTalkType), userName);
    store.DelOneUserRecentTalk(userName);
    store.DelOneUserTalkMsg(userName, kTalkType);
    store.ClearRecentTalk(userName);
    // Success is read back from the store: neither a recent-talk row nor a stored message of this
    // user may remain.
    for (const auto& talk : store.GetRecentTalks())
        if (fixedText(talk.fromUser) == userName)
            return false;
    return store.getTalkMsgCountByFromName(userName) == 0;
}

bool MurrexMessageViewController::deleteClusterFromDBByClusterID(DB&, uint32_t clusterId)
{
    auto& hooks = conversationHooks();
    if (hooks.setClusterHidden)
        hooks.setClusterHidden(clusterId, true);
    if (hooks.clusterMessageBodies) {
        // The bodies must be read before the conversation is removed below. They come without a
        // sender, so they are passed as not our own; by the rule in MessageMediaFiles.h a local
        // path in them is then not honoured.
        for (const auto& body : hooks.clusterMessageBodies(clusterId))
            deleteMediaFilesOfBody(body, false);
    }
    if (!hooks.removeClusterConversation)
        return false;
    hooks.removeClusterConversation(clusterId);
    // If the group's row is still listed, the answer is false and the caller keeps the row.
    if (hooks.groupRecentTalks)
        for (const auto& talk : hooks.groupRecentTalks())
            if (talk.uid == clusterId)
                return false;
    return true;
}

void MurrexMessageViewController::deleteSMSFromDBByUserName(DB& store, const std::string& number)
{
    // Deletes the media files only. The row and the messages are left to deleteRowConversation(),
    // which must call this first because the bodies name the files.
    deleteMediaFilesOfMessages(store.GetTalkMsg(number, kSmsType), number);
}

bool MurrexMessageViewController::deleteRowConversation(const ConversationEntry& row)
{
    DB* store = m_context.store;
    // Groups are settled here because their rows come from the hooks; conversationGone() looks
    // only in the store.
    if (row.isGroupRow())
        return store ? deleteClusterFromDBByClusterID(*store, row.talk.uid) : false;
    if (!store)
        return false;
    if (row.isSMS) {
        std::string number(fixedText(row.sms.fromUser));
        deleteSMSFromDBByUserName(*store, number);
        // Only this correspondent's row: another SMS conversation written in
        // the same second stays.
        store->DelOneUserRecentSMSByTick(row.sms.tick, number);
        store->DelOneUserTalkMsg(number, kSmsType);
    } else if (row.isNewFriendRow()) {
        store->ClearNewFriends();
    } else {
        deleteFriendFromDBByUserName(*store, std::string(fixedText(row.talk.fromUser)));
    }
    // The answer comes from reading the store again, whichever kind of row was deleted.
    return conversationGone(row);
}

bool MurrexMessageViewController::conversationGone(const ConversationEntry& row) const
{
    DB* store = m_context.store;
    if (!store)
        return false;
    if (row.isSMS) {
        // Number and tick must both match, the same pair the row was deleted by, so another SMS
        // row with the same tick does not count as this one.
        for (const auto& s : store->GetRecentSMSs())
            if (fixedText(s.fromUser) == fixedText(row.sms.fromUser) && s.tick == row.sms.tick)
                return false;
        return true;
    }
    if (row.isNewFriendRow())
        return store->GetNewFriends().empty();
    for (const auto& t : store->GetRecentTalks())
        if (fixedText(t.fromUser) == fixedText(row.talk.fromUser))
            return false;
    return true;
}

void MurrexMessageViewController::postChangeQuietly()
{
    // Other observers update; this list removes its row itself.
    bool queued = m_rebuildQueued->exchange(true);
    // With the flag up, getMessageFromDB() returns at once when this post reaches the list's own
    // observer, which relies on post() calling observers before it returns. If a rebuild was
    // already waiting, the flag stays up and that run lowers it.
    platform::NotificationCenter::defaultCenter().post(kConversationsChanged);
    if (!queued)
        m_rebuildQueued->store(false);
}

bool MurrexMessageViewController::deleteMessageCell(int index)
{
    const auto& rows = std::as_const(m_model)._messageList();
    if (index < 0 || size_t(index) >= rows.size())
        return false;
    // Copied because the model's row may be replaced or removed below while its values are still
    // in use.
    ConversationEntry row = rows[size_t(index)];
    bool gone = deleteRowConversation(row);
    postChangeQuietly();
    if (!gone) {
        // The store kept it: the list shows what the store holds.
        rebuild();
        return false;
    }
    // The model must lose the row before the table does: after deleting one of five rows,
    // numberOfRows() has to answer four when the table animates.
    m_model.removeRow(size_t(index));
    if (_tableView)
        _tableView->deleteRows({ IndexPath { 0, index } }, TableViewRowAnimation::Fade);
    return true;
}

void MurrexMessageViewController::clearMessageAllFriend()
{
    // A copy, so the loop does not depend on the model's list staying unchanged while
    // conversations are deleted.
    const std::vector<ConversationEntry> rows = m_model._messageList();
    for (const auto& row : rows)
        deleteRowConversation(row);
    // One post after the loop: this list's own observer queues a single rebuild, and any
    // conversation the store kept shows up again.
    platform::NotificationCenter::defaultCenter().post(kConversationsChanged);
}

void MurrexMessageViewController::deleteOneMessageByUserName(const std::string& names)
{
    DB* store = m_context.store;
    if (!store)
        return;
    auto parts = splitAtComma(names);
    const std::vector<ConversationEntry> rows = m_model._messageList();
    for (const auto& row : rows) {
        if (row.isSMS)
            continue;
        std::string peer(fixedText(row.talk.fromUser));
        // Whole names are compared, so "ann" does not delete "anna". Rows without a user name are
        // skipped.
        if (peer.empty() || std::find(parts.begin(), parts.end(), peer) == parts.end())
            continue;
        deleteFriendFromDBByUserName(*store, peer);
        platform::NotificationCenter::defaultCenter().post(kConversationsChanged);
    }
}

void MurrexMessageViewController::hideBannerForRow(const ConversationEntry& row)
{
    // The banner announces a group: the row of that group hides it.
    auto& banner = CustomStatueBar::sharedInstance();
    if (banner.isHidden())
        return;
    // Message type 4 stands for a group and is matched by group id; other types are matched by
    // peer name. An SMS row never hides the banner.
    bool same = row.isGroupRow() ? banner._messageType() == 4 && banner._clusterId() == row.talk.uid
                                 : !row.isSMS && banner._messageType() != 4 && banner._peerName() == fixedText(row.talk.fromUser);
    if (same)
        banner.hide();
}

bool MurrexMessageViewController::canEditRow(TableView&, IndexPath)
{
    return !m_model._bShowSearch();
}

void MurrexMessageViewController::commitEditingStyle(TableView&, TableViewCellEditingStyle style, IndexPath indexPath)
{
    // During a search the index would point into the results, while deleteMessageCell() counts in
    // the full list.
    if (style != TableViewCellEditingStyle::Delete || m_model._bShowSearch())
        return;
    const auto& rows = m_model._messageList();
    if (indexPath.row < 0 || size_t(indexPath.row) >= rows.size())
        return;
    // Must come before the deletion, as the reference into the model's rows does not outlive it.
    hideBannerForRow(rows[size_t(indexPath.row)]);
    deleteMessageCell(indexPath.row);
}

void MurrexMessageViewController::showLongPressSheet(Point point)
{
    auto indexPath = _tableView->indexPathForRowAtPoint(point);
    // A press outside the rows gives -1. The sheet still opens and can clear everything, but
    // deleting one conversation then does nothing.
    longPressRow = indexPath ? indexPath->row : -1;
    auto sheet = make<ActionSheet>("请选择", nullptr, "取消", "", std::vector<std::string> { "删除本条消息", "清空全部消息" });
    std::weak_ptr<bool> alive = m_alive;
    // The sheet owns this callback, so it is captured weakly; a strong pointer would make the
    // sheet keep itself alive.
    sheet->onClick = [this, alive, sheetRef = std::weak_ptr<ActionSheet>(sheet)](int index) {
        if (!alive.lock())
            return;
        auto s = sheetRef.lock();
        // The choice is made by button title and not by index. If the sheet is gone the title is
        // empty and neither action runs.
        std::string title = s ? s->buttonTitleAtIndex(index) : std::string {};
        if (title == "删除本条消息") {
            if (longPressRow >= 0)
                deleteMessageCell(longPressRow);
        } else if (title == "清空全部消息") {
            auto alert = make<AlertView>("", "本操作将删除所有历史消息", nullptr, "取消", std::vector<std::string> { "确定" });
            // The controller is tested again because it may have gone while the alert was open.
            // Everything is deleted only on button 1, the confirming one.
            alert->onClick = [this, alive](int button) {
                if (button == 1 && alive.lock())
                    clearMessageAllFriend();
            };
            alert->show();
        }
    };
    sheet->showInView(_tableView.get());
}

// ---- search

void MurrexMessageViewController::applySearchState()
{
    // Every search event ends here after changing the model. It copies the model's state to the
    // mask, cancel button and navigation bar, and reloads the table last, so the rows match the
    // new state.
    const auto& state = m_model.searchState();
    if (_maskView)
        _maskView->setHidden(!state.maskVisible);
    if (_searchBar) {
        _searchBar->setShowsCancelButton(state.cancelVisible, true);
        // The cancel button is given its picture only after the bar has been told to show it.
        if (state.cancelVisible)
            findSearchBarCancelButton();
    }
    if (_delegate)
        _delegate->MurrexMessageViewController_isShowNavigationBar(*this, state.navigationBarShown);
    if (_tableView)
        _tableView->reloadData();
}

void MurrexMessageViewController::searchBarTextDidBeginEditing(SearchBar&)
{
    m_model.searchBarBeganEditing();
    applySearchState();
}

void MurrexMessageViewController::searchBarTextDidChange(SearchBar&, const std::string& text)
{
    m_model.searchTextChanged(text);
    applySearchState();
}

void MurrexMessageViewController::searchBarSearchButtonClicked(SearchBar& bar)
{
    m_model.searchButtonClicked();
    bar.textField()->resignFirstResponder();
    applySearchState();
    // applySearchState() shows the cancel button only if the state asks for it; this brings it
    // back whenever results are still shown after the keyboard closes.
    highlightCancelButton();
}

void MurrexMessageViewController::searchBarCancelButtonClicked(SearchBar& bar)
{
    bar.setText("");
    bar.textField()->resignFirstResponder();
    // rebuild() leaves the cache alone during a search, so records that went stale meanwhile are
    // dropped here, before applySearchState() redraws the list.
    m_peers.clear();
    m_model.searchCancelClicked();
    applySearchState();
}

void MurrexMessageViewController::scrollViewDidEndDragging(ScrollView&, bool)
{
    if (!_searchBar)
        return;
    // Dragging the list closes the keyboard; the model then decides in dragEnded() what remains of
    // the search display.
    _searchBar->textField()->resignFirstResponder();
    m_model.dragEnded();
    applySearchState();
}

}
