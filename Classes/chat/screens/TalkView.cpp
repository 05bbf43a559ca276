// The chat screen: its views, opening a chat, receipts, the quick switcher,
// leaving, the friend page and call buttons, and the gift hand-overs. The
// bubbles, day sections, pages and table are in TalkViewTable.
#include "Classes/chat/screens/TalkView.h"

#include "Classes/chat/input/ChatBubbleBuilder.h"
#include "Classes/chat/messages/KXBubbleSystemTipTableViewCell.h"
#include "Classes/chat/messages/KXBubbleTableViewCell.h"
#include "Classes/chat/messages/MurrexMessageViewController.h"
#include "Classes/chat/messages/TracelessMessages.h"
#include "Classes/im/IMProtocol.h"
#include "Classes/shell/GlobalSettings.h"
#include "Classes/shell/ScreenArgs.h"
#include "Classes/storage/HeadImages.h"
#include "Classes/webapi/PhoneNumber.h"
#include "Classes/widgets/NavigationActionGenerate.h"
#include "Classes/widgets/TWAppUtils.h"

#include "platform/ui/Screen.h"

namespace murrex {

using namespace platform::ui;

namespace {
TalkView* g_talkView = nullptr;
constexpr double kBarHeight = 44;  // the input bar at rest
// A one-to-one chat as the store keeps it: each page read by its rows from
// whichever store the context holds at the time.
class StoredChat final : public TalkPager::Source {
public:
    StoredChat(const ScreenContext& context, std::string peer)
        : m_context(context)
        , m_peer(std::move(peer))
    {
    }
    std::vector<TalkPager::Stored> before(int64_t row, int limit) override
    {
        std::vector<TalkPager::Stored> out;
        if (DB* db = m_context.store)
            for (auto& stored : db->GetTalkMsgBefore(m_peer, TalkMsgTypeTalk, row, limit))
                out.push_back({ stored.row, stored.msg });
        return out;
    }
    int64_t rowOf(const TalkMsg& record, int64_t atLeast) override
    {
        DB* db = m_context.store;
        return db ? db->TalkMsgRow(record, atLeast) : 0;
    }

private:
    const ScreenContext& m_context;
    std::string m_peer;
};

}

TalkViewHooks& talkViewHooks()
{
    static TalkViewHooks hooks;
    return hooks;
}

TalkView::TalkView(ScreenContext& context)
    : m_context(context)
{
    g_talkView = this;
    if (IMProtocol* im = context.im) {
        imSendTalkMsg = [im](const std::string& to, int64_t type, const std::string& body, uint64_t msgId, int64_t form, int32_t sceneId,
                            int32_t traceless, int32_t seconds) { im->SendTalkMsg(to, type, body, msgId, form, sceneId, traceless, seconds); };
        imSendClientTransfer = [im](const std::string& to, const std::string& command) { im->SendClientTransfer(to, command); };
    }
    m_media = std::make_unique<ChatMediaMessages>(*this, ChatMediaMessages::Screen::Talk);
    m_picker = std::make_unique<ChatPicturePicker>(
        *this, [this](const std::string& text) { showMessage(text); },
        [this](const platform::ui::Image& image, bool, int32_t seconds) { m_media->sendPictureProcess(image, false, seconds); });
    m_picker->setTracelessQuery([this] { return peerIsTraceless(); });
}

TalkView::~TalkView()
{
    *m_alive = false;
    TracelessMessages::shared().onDestroyed = {};
    if (m_tracelessView)
        m_tracelessView->setDelegate(nullptr);
    m_media.reset();
    stopMonitorTimer();
    m_sendTimer.invalidate();
    if (g_talkView == this)
        g_talkView = nullptr;
    if (m_containView) {
        // The bar and its text view may outlive the screen in a running
        // animation: they report to nobody from now on.
        m_containView->setRootViewController(nullptr);
        m_containView->textView()->setDelegate(nullptr);
    }
    if (m_refreshHeaderView)
        m_refreshHeaderView->set_delegate(nullptr);
    if (m_tableView) {
        m_tableView->setDataSource(nullptr);
        m_tableView->setDelegate(nullptr);
    }
}

TalkView* TalkView::shared()
{
    return g_talkView;
}

std::string TalkView::ownAccount() const
{
    return fixedString(g_settings.account);
}

uint64_t TalkView::nextMsgId()
{
    static uint64_t local = 1;
    return m_context.router ? m_context.router->getMsgID() : local++;
}

bool TalkView::netUp() const
{
    return !m_context.router || m_context.router->getNetStatus();
}

bool TalkView::IsOnFront() const
{
    return m_context.router && m_context.router->topScreen() == this;
}

double TalkView::viewHeight()
{
    return isViewLoaded() ? view()->bounds().height() : Screen::main().bounds().height();
}

double TalkView::barHeight() const
{
    return m_containView ? m_containView->frame().height() : kBarHeight;
}

void TalkView::loadView()
{
    auto root = make<View>(Screen::main().bounds());
    TWAppUtils::setViewBackgroundColor(*root);
    setView(root);
}

void TalkView::viewDidLoad()
{
    View& root = *view();
    Rect b = root.bounds();
    double V = b.height(), W = b.width();

    m_background = make<ImageView>(Rect(0, kTop, 320, Screen::main().bounds().height() - 64));
    m_background->setImage(Image::named("MurrexChatBg_907@2x.jpg"));
    m_background->setContentMode(ContentMode::AspectFill);
    m_background->setClipsToBounds(true);
    root.addSubview(m_background);

    m_tableView = make<TableView>(Rect(0, kTop, W, std::floor(V - kTop - kBarHeight)));
    m_tableView->setBackgroundColor(Color::clear());
    m_tableView->setSeparatorStyle(TableViewSeparatorStyle::None);
    m_tableView->setAllowsSelection(false);
    m_tableView->registerCell(kHeaderCell, [] { return make<KXBubbleHeaderTableViewCell>(kHeaderCell); });
    m_tableView->registerCell(kBubbleCell, [] { return make<KXBubbleTableViewCell>(kBubbleCell); });
    m_tableView->registerCell(kGiftCell, [] { return make<KXBubbleSystemTipTableViewCell>(kGiftCell); });
    root.addSubview(m_tableView);

    m_refreshHeaderView = make<MurrexRefreshTableHeaderView>(Rect(0, -m_tableView->frame().height(), W, m_tableView->frame().height()));
    m_refreshHeaderView->set_delegate(this);
    m_tableView->addSubview(m_refreshHeaderView);

    m_containView = make<MurrexContainView>(Rect(0, V - kBarHeight, W, kBarHeight), this);
    root.addSubview(m_containView);

    m_entryAnimation = make<EntryAnimation>();
    m_entryAnimation->findName = [](const std::string& userName) -> std::optional<std::string> {
        std::optional<FriendInfo> info;
        if (talkViewHooks().findFriend)
            info = talkViewHooks().findFriend(userName);
        else if (DB* db = DB::shared()) {
            FriendInfo probe {};
            setFixedText(probe.username, userName);
            if (db->FindFriendInfo(probe))
                info = probe;
        }
        if (!info)
            return std::nullopt;
        std::string remark = fixedString(info->remarkName);
        return remark.empty() ? fixedString(info->showName) : remark;
    };
    std::weak_ptr<bool> alive = m_alive;
    m_entryAnimation->onModeSelect = [this, alive] {
        if (!alive.expired())
            showModeSelectView();
    };
    m_entryAnimation->onFriendInfo = [this, alive] {
        if (!alive.expired())
            onShowFriendInfo(fixedString(_buddyInfo.username));
    };
    m_entryAnimation->onClusterInfo = [this, alive] {
        if (!alive.expired() && m_context.router && _talkMode == ChatScreenModeCluster)
            m_context.router->show("ShowClusterInfo:", { int64_t(_clusterInfo.clusterId) });
    };
    navigationItem().setTitleView(m_entryAnimation);
    NavigationActionGenerate::setBackButtonForNavagationItem(navigationItem(), [this, alive] {
        if (!alive.expired())
            onGoBack();
    });

    m_navBar = make<NavigationBar2>(Rect(0, 0, W, kTop));
    TWAppUtils::customizeNavigationBar(*m_navBar);
    m_navBar->setTopInset(20);
    m_navBar->setItems({ &navigationItem() });
    root.addSubview(m_navBar);
    root.bringSubviewToFront(m_containView.get());

    m_quickSwitchPanel = make<TalkQuickSwitchPanel>();
    m_quickSwitchPanel->headImage = [this, alive](const QuickSwitchEntry& e) -> Image {
        if (alive.expired())
            return {};
        if (e.type != "SingleTalk") {
            FriendInfo group {};
            setFixedText(group.username, "c" + e.id);
            return loadHeadImage(&group);
        }
        if (std::atoi(e.id.c_str()) == 1001 && !isServiceShortNumber(e.id))
            return Image::named("head_murrex_newfriend");
        FriendInfo probe {};
        setFixedText(probe.username, e.id);
        std::optional<FriendInfo> info;
        if (talkViewHooks().findFriend)
            info = talkViewHooks().findFriend(e.id);
        else if (m_context.store && m_context.store->FindFriendInfo(probe))
            info = probe;
        if (!info)
            return isServiceShortNumber(e.id) ? Image::named("head_murrex_normal") : Image();
        Image head = loadHeadImageOrContactPhoto(*info);
        return head.isNull() ? Image::named("head_murrex_normal") : head;
    };
    m_quickSwitchPanel->onOpen = [this, alive](const TalkQuitObject& r) {
        if (alive.expired() || !m_context.router)
            return;
        std::string id = fixedString(r.peerId);
        if (r.type == 4) {
            if (talkViewHooks().findGroup && talkViewHooks().findGroup(uint32_t(std::atoi(id.c_str()))))
                m_context.router->show("ShowClusterTalkView:", { int64_t(std::atoi(id.c_str())) });
        } else if (std::atoi(id.c_str()) == 1001) {
            m_context.router->show("ShowNewFriendView", {});
        } else {
            FriendInfo probe {};
            setFixedText(probe.username, id);
            std::optional<FriendInfo> info = talkViewHooks().findFriend ? talkViewHooks().findFriend(id) : std::nullopt;
            if (!info && m_context.store && m_context.store->FindFriendInfo(probe))
                info = probe;
            if (info)
                m_context.router->show("ShowTalkView::", { *info, false });
        }
    };
    m_quickSwitchPanel->setHidden(true);
    root.addSubview(m_quickSwitchPanel);

    Rect modeFrame = root.bounds();
    m_modeChangeView = make<WuhenModeChangeView>(Rect(modeFrame.x(), modeFrame.y() + 20, modeFrame.width(), modeFrame.height() - 20));
    m_modeChangeView->setDelegate(this);
    m_modeChangeView->setAlpha(0);
    root.addSubview(m_modeChangeView);
    observe();
}

void TalkView::InitView()
{
    (void)view();
    Rect b = view()->bounds();
    m_navBar->setFrame(Rect(0, 0, b.width(), kTop));
    m_tableView->setFrame(Rect(0, kTop, std::floor(b.width()), std::floor(b.height() - kTop - barHeight())));
    m_background->setHidden(false);
    TWAppUtils::customizeNavigationBar(*m_navBar);
    m_tableView->setDataSource(this);
    m_tableView->setDelegate(this);
    _bOnFront = true;
    _reloading = false; // a page left unfinished when the chat was left
}

void TalkView::placeTitle()
{
    m_navBar->setItems({ &navigationItem() });
}

void TalkView::showMore(bool on)
{
    std::weak_ptr<bool> alive = m_alive;
    if (!on) {
        navigationItem().setRightBarButtonItems({});
        return;
    }
    NavigationActionGenerate::setRightButtonForNavagationItem(navigationItem(), Image::named("btn_more.png"), [this, alive] {
        if (!alive.expired())
            showSceneOptions();
    });
}

void TalkView::InitUIByFriendInfo(const FriendInfo& info)
{
    InitView();
    // Set at each opening: a sign-out forgets the traceless state of the run.
    TracelessMessages::shared().onDestroyed = [alive = std::weak_ptr<bool>(m_alive)](const std::string& sender, uint64_t msgId) {
        if (!alive.expired())
            if (TalkView* talk = shared())
                talk->tracelessMessageDestroyed(sender, msgId);
    };
    _buddyInfo = info;
    m_containView->setBuddyInfo(&_buddyInfo);
    std::string peer = fixedString(info.username);
    _bIsMiShu = isServiceShortNumber(peer);
    m_sceneId = initSceneIDWithUserName(peer);
    std::weak_ptr<bool> alive = m_alive;
    if (_bIsMiShu) {
        NavigationActionGenerate::setRightButtonForNavagationItem(navigationItem(), Image::named("bt_i_5.png"), [this, alive] {
            if (!alive.expired() && m_context.router)
                m_context.router->show("VOIPMakeCall::", { std::string("80000"), false });
        });
        m_containView->textView()->hidePlaceholderLabel();
        m_containView->setPageControlHide(true);
        m_entryAnimation->setWuhenModeselectButtonHide(true);
    } else {
        showMore(true);
        m_containView->textView()->setPlaceholderText(info.destroy ? "无痕模式(滑动切换模式)" : "");
        m_containView->setPageControlHide(false);
        m_containView->setPageControlPage(info.destroy ? 1 : 0);
        m_entryAnimation->setWuhenModeselectButtonHide(false);
        if (TraceLessObjectContainer::shareInstance().currenFriendIsSupportWuhen(peer) == -1)
            threadToRequestSupportWuhen(peer);
    }
    if (!_bIsMiShu && m_sceneId != 0)
        showSceneStartTipMessageWithFriendInfo(info, m_sceneId);
    m_background->setImage(getImageByNormalScene());
    setBKGImageView(m_sceneId);
    showPendingGift(peer);
    m_entryAnimation->setLabelName(peer, 1);
    placeTitle();
}

void TalkView::InitUIByClusterInfo(const TalkGroup& group)
{
    InitView();
    std::weak_ptr<bool> alive = m_alive;
    NavigationActionGenerate::setRightButtonForNavagationItem(navigationItem(), Image::named("cluster_btn.png"), [this, alive] {
        if (!alive.expired() && m_context.router && _talkMode == ChatScreenModeCluster) {
            endEditing();
            m_context.router->show("ShowClusterInfo:", { int64_t(_clusterInfo.clusterId) });
        }
    });
    m_containView->textView()->hidePlaceholderLabel();
    m_containView->setPageControlHide(true);
    m_entryAnimation->setWuhenModeselectButtonHide(true);
    m_entryAnimation->setLabelName(groupChatTitle(group.name, group.members), 2);
    placeTitle();
}

void TalkView::clearAll()
{
    _msgList.clear();
    _chatArray.clear();
    _bubbleSection.clear();
}

void TalkView::SetBuddyInfo(const FriendInfo& info)
{
    bool modeChanged = _talkMode != ChatScreenModeSingle;
    _talkMode = ChatScreenModeSingle;
    _buddyInfo = info;
    m_containView->setBuddyInfo(&_buddyInfo);
    m_containView->textView()->resignFirstResponder();
    if (modeChanged)
        m_containView->removeViewsFromSuperViewWithNoAnimation();
    clearAll();
    std::string peer = fixedString(info.username);
    m_source = std::make_unique<StoredChat>(m_context, peer);
    loadFirstPage(true);
    if (DB* db = m_context.store)
        db->ClearRecentTalk(peer);
    updateTalkQuickSwitchPanel();
    if (m_containView->textView()->isTextFirstResponder() && m_containView->textView()->hasText())
        sendMyInputStatus(1, true);
    m_containView->showQQEmojiView();
}

void TalkView::refreshTalkViewBKGImageView()
{
    if (_talkMode == ChatScreenModeSingle) {
        m_background->setImage(getImageByNormalScene());
        setBKGImageView(initSceneIDWithUserName(fixedString(_buddyInfo.username)));
        return;
    }
    if (_talkMode != ChatScreenModeCluster)
        return;
    // A group shows the picture chosen for "c<id>", else its default.
    Image image;
    if (talkViewHooks().customBackgroundPath) {
        std::string path = talkViewHooks().customBackgroundPath("c" + std::to_string(_clusterInfo.clusterId));
        if (!path.empty())
            image = Image::fromFile(path);
    }
    m_background->setImage(image.isNull() ? Image::named("MurrexChatBg_907@2x.jpg") : image);
}

void TalkView::SetClusterInfo(const TalkGroup& group)
{
    bool modeChanged = _talkMode != ChatScreenModeCluster;
    _talkMode = ChatScreenModeCluster;
    _clusterInfo = group;
    _buddyInfo = {};
    m_containView->setBuddyInfo(nullptr);
    refreshTalkViewBKGImageView();
    m_containView->textView()->resignFirstResponder();
    if (modeChanged)
        m_containView->removeViewsFromSuperViewWithNoAnimation();
    clearAll();
    m_source = std::make_unique<TalkRecordsSource>(
        talkViewHooks().groupMessages ? talkViewHooks().groupMessages(group.clusterId) : std::vector<TalkMsg> {});
    loadFirstPage(false);
    if (talkViewHooks().clearGroupUnread)
        talkViewHooks().clearGroupUnread(group.clusterId);
    updateTalkQuickSwitchPanel();
    m_containView->showQQEmojiView();
}

void TalkView::refreshTalkMsg()
{
    m_containView->textView()->resignFirstResponder();
    clearAll();
    if (_talkMode == ChatScreenModeCluster)
        m_source = std::make_unique<TalkRecordsSource>(
            talkViewHooks().groupMessages ? talkViewHooks().groupMessages(_clusterInfo.clusterId) : std::vector<TalkMsg> {});
    else
        m_source = std::make_unique<StoredChat>(m_context, fixedString(_buddyInfo.username));
    loadFirstPage(false);
    if (_talkMode == ChatScreenModeCluster) {
        if (talkViewHooks().clearGroupUnread)
            talkViewHooks().clearGroupUnread(_clusterInfo.clusterId);
    } else if (DB* db = m_context.store) {
        db->ClearRecentTalk(fixedString(_buddyInfo.username));
    }
}

// The newest page: bubbles newest first to the front, so the list ends
// oldest first; with receipts, the peer's unread records become read.
void TalkView::loadFirstPage(bool receipts)
{
    TalkPager::Page page = m_pager.open(*m_source, pageFilter());
    removeAllInviladeMessages(page.dropped);
    _msgList = std::move(page.records);
    std::vector<size_t> due;
    for (size_t i = _msgList.size(); i-- > 0;) {
        insertTalkMsg(_msgList[i], false);
        if (receipts && markReadOnOpen(_msgList[i]))
            due.push_back(i);
    }
    sendReceipts(due);
    reloadData();
    if (_msgList.size() >= 2)
        scrollToBottom();
}

// A record of the open peer that is not read yet (and not traceless: the
// traceless viewer sends its receipt) becomes read on screen; true when the
// peer is to learn it.
bool TalkView::markReadOnOpen(TalkMsg& record)
{
    if (_talkMode != ChatScreenModeSingle)
        return false;
    if (fixedText(record.from) != fixedString(_buddyInfo.username) || record.status == ChatMessageStatusRead
        || record.status == ChatMessageStatusVoicePlayed || record.totalTime >= 1)
        return false;
    record.status = ChatMessageStatusRead;
    if (KXBubbleData* b = bubbleById(record.msgId))
        b->_status = ChatMessageStatusRead;
    return true;
}

// A gift counts as read once its picture is here to be shown; one still to
// fetch is shown when it arrives, and stays unread in the store when it
// cannot be fetched (the next opening tries again).
bool TalkView::giftStillToFetch(const TalkMsg& record) const
{
    if (ChatBodyFormats::mediaTypeByMessage(fixedText(record.body)) != MessageMediaTypeGift)
        return false;
    auto gift = ChatBodyFormats::catalogueGiftByMessage(fixedText(record.body));
    TalkViewHooks& hooks = talkViewHooks();
    return !gift || !hooks.giftImageCached || !hooks.giftImageCached(*gift);
}

// The records just marked read (indexes into the list, in the order they
// were shown) are stored read in one commit, and only then do their receipts
// go out, one each in the same order; a gift still to fetch is fetched after
// its receipt and stored read once it is here.
void TalkView::sendReceipts(const std::vector<size_t>& due)
{
    if (due.empty())
        return;
    std::string peer = fixedString(_buddyInfo.username);
    std::vector<bool> fetch(due.size());
    for (size_t k = 0; k < due.size(); ++k)
        fetch[k] = giftStillToFetch(_msgList[due[k]]);
    if (DB* store = m_context.store) {
        DB::Burst burst(*store);
        for (size_t k = 0; k < due.size(); ++k)
            if (!fetch[k])
                store->SetTalkMsgStatus(peer, _msgList[due[k]].msgId, ChatMessageStatusRead);
        // A failed commit leaves the records unread in the store, as a
        // failed single write did; the next opening marks them again.
        (void)burst.commit();
    }
    for (size_t k = 0; k < due.size(); ++k) {
        const TalkMsg& record = _msgList[due[k]];
        std::string receipt = "CMD[[Read:" + std::to_string(record.msgId) + "]]";
        if (imSendTalkMsg)
            imSendTalkMsg(peer, TalkMsgTypeTalk, receipt, nextMsgId(), 1, record.sceneId, 0, 0);
        if (!fetch[k])
            continue;
        auto gift = ChatBodyFormats::catalogueGiftByMessage(fixedText(record.body));
        TalkViewHooks& hooks = talkViewHooks();
        if (gift && hooks.downloadGiftImage) {
            DB* store = m_context.store;
            std::weak_ptr<bool> alive = m_alive;
            uint64_t id = record.msgId;
            hooks.downloadGiftImage(*gift, [alive, store, peer, id, g = *gift](bool downloaded) {
                if (!downloaded || alive.expired())
                    return;
                if (talkViewHooks().acceptGift)
                    talkViewHooks().acceptGift(g);
                if (store)
                    store->SetTalkMsgStatus(peer, id, ChatMessageStatusRead);
            });
        }
    }
}

// Opening a chat shows the peer's newest unread gift as received when its
// picture is already here; older gifts are not shown again.
void TalkView::showPendingGift(const std::string& peer)
{
    if (!m_context.store)
        return;
    for (const std::string& body : m_context.store->getTalkMsgMessageByFromName(peer)) {
        if (ChatBodyFormats::mediaTypeByMessage(body) != MessageMediaTypeGift)
            continue;
        auto gift = ChatBodyFormats::catalogueGiftByMessage(body);
        TalkViewHooks& hooks = talkViewHooks();
        if (gift && hooks.giftImageCached && hooks.giftImageCached(*gift) && hooks.acceptGift)
            hooks.acceptGift(*gift);
        return;
    }
}

// The switcher shows while some other conversation or friend request is
// unread.
void TalkView::updateTalkQuickSwitchPanel()
{
    if (!m_quickSwitchPanel)
        return;
    DB* db = m_context.store;
    TalkViewHooks& hooks = talkViewHooks();
    bool unread = (db && (db->isHaveUnReadPeopleCount() || db->GetUnReadNewFriends() > 0))
        || (hooks.unreadGroupCount && hooks.unreadGroupCount() > 0);
    if (!unread) {
        m_quickSwitchPanel->hideBubbleList();
        m_quickSwitchPanel->setHidden(true);
        keepFirstBubbleClearOf(0);
        return;
    }
    std::vector<QuickSwitchEntry> groups;
    if (hooks.unreadGroups)
        for (auto& g : hooks.unreadGroups())
            groups.push_back({ "MultiTalk", g.id, g.tick });
    m_quickSwitchPanel->setHidden(false);
    m_quickSwitchPanel->updateQuickSwitchList(quickSwitchEntries(db ? db->GetUnReadPeopleList() : std::vector<UnreadPeopleEntry> {}, groups,
        db ? db->GetUnReadNewFriendsList() : std::vector<UnreadPeopleEntry> {}));
    view()->bringSubviewToFront(m_quickSwitchPanel.get());
    keepFirstBubbleClearOf(m_quickSwitchPanel->foldedBottom());
}

// The switcher floats over the list's top right corner: the list starts
// its first bubble (under the day's row) a few points below it, so that
// the switcher never covers a message or a tip at the list's top.
void TalkView::keepFirstBubbleClearOf(double bottom)
{
    if (!m_tableView)
        return;
    double room = std::max(0.0, std::ceil(bottom + 4 - m_tableView->frame().minY() - KXBubbleHeaderTableViewCell::height()));
    double now = m_tableView->tableHeaderView() ? m_tableView->tableHeaderView()->frame().height() : 0;
    if (room == now)
        return;
    bool atEnd = m_tableView->contentOffset().y >= m_tableView->maximumOffset().y - 0.5;
    m_tableView->setTableHeaderView(room > 0 ? make<View>(Rect(0, 0, m_tableView->frame().width(), room)) : nullptr);
    m_tableView->layoutIfNeeded();
    if (atEnd)
        scrollToBottom();
}

bool TalkView::isValidMessage(const TalkMsg& m) const
{
    // Only this device's own gift copies: a peer's message is never
    // dropped (its text may merely read like a gift form).
    // Every gift body is a "Media:" form; the prefix spares the reader
    // the texts of a page.
    std::string_view body = fixedText(m.body);
    return !(fixedText(m.from) == ownAccount() && body.starts_with("Media:")
        && ChatBodyFormats::mediaTypeByMessage(body) == MessageMediaTypeGift && !ChatBodyFormats::getGiftByTalkMsgMessage(body));
}

TalkPager::Shows TalkView::pageFilter() const
{
    // A group's records are shown as the group keeps them.
    if (_talkMode != ChatScreenModeSingle)
        return {};
    return [this](const TalkMsg& m) { return isValidMessage(m); };
}

void TalkView::removeAllInviladeMessages(const std::vector<TalkMsg>& invalid)
{
    if (!invalid.empty() && m_context.store)
        m_context.store->DeleteTalkMsgWithArray(invalid);
}

void TalkView::onGoBack()
{
    _bOnFront = false;
    // Leaving the chat ends its voice message; the next is not fetched.
    m_media->stopAudioPlay();
    m_typing.reset();
    stopMonitorTimer();
    m_containView->resetContainView();
    m_refreshHeaderView->murrexRefreshScrollViewDataSourceDidFinishedLoading(*m_tableView);
    if (m_context.router)
        m_context.router->hide("HideTalkView");
    // Back on a list that shows search results: its cancel button again.
    MurrexMessageViewController::highlightCancelButton();
    platform::NotificationCenter::defaultCenter().post("fjkek5746nnmmm");
    m_tableView->setDataSource(nullptr);
    m_tableView->setDelegate(nullptr);
}

void TalkView::onShowFriendInfo(const std::string& userName)
{
    endEditing();
    if (!m_context.router)
        return;
    if (userName == ownAccount()) {
        m_context.router->show("ShowNameCardView", {});
        return;
    }
    if (_talkMode == ChatScreenModeSingle) {
        if (userName == fixedString(_buddyInfo.username))
            m_context.router->show("ShowFriendInfo:::", { userName, false, std::string("talkView") });
        return;
    }
    if (_talkMode == ChatScreenModeCluster)
        m_context.router->show("ShowFriendInfo:::", { userName, true, std::string("talkView") });
}

void TalkView::onAvatarLongPress(const std::string& nickName)
{
    if (_talkMode != ChatScreenModeCluster || nickName.empty())
        return;
    KVGrowingTextView* text = m_containView->textView();
    const std::string& now = text->text();
    bool mention = now.size() >= 2 && now.front() == '@' && now.back() == ' ';
    if (!now.empty() && !mention)
        return;
    text->setText("@" + nickName + " ");
    text->becomeFirstResponder();
    m_containView->quickReplyButtonHidden(true);
}

void TalkView::phoneAction()
{
    if (_talkMode == ChatScreenModeSingle && m_context.router)
        m_context.router->show("VOIPMakeCall::", { fixedString(_buddyInfo.username), false });
}

void TalkView::videoAction()
{
    if (_talkMode == ChatScreenModeSingle && m_context.router) {
        if (bubbleHooks().setForceVideoOrAudioCalling)
            bubbleHooks().setForceVideoOrAudioCalling(true);
        m_context.router->show("VOIPMakeCall::", { fixedString(_buddyInfo.username), false });
    }
}

// ---- gifts: the gift operations themselves belong to the games, which
// install them in the hooks.

void TalkView::presentAction()
{
    if (_talkMode == ChatScreenModeSingle && m_context.router)
        m_context.router->show("showGiftNewListWithUserName:", { fixedString(_buddyInfo.username) });
}

void TalkView::transferPresentWithGift(const Gift& gift)
{
    if (talkViewHooks().transferPresent)
        talkViewHooks().transferPresent(gift);
}

bool TalkView::giftAnimationIsDoing() const
{
    return isViewLoaded() && talkViewHooks().giftAnimationRunning && talkViewHooks().giftAnimationRunning(*const_cast<TalkView*>(this)->view());
}

void TalkView::showGiftAnimation(const Gift& gift, int direction)
{
    if (isViewLoaded() && talkViewHooks().showGiftAnimation)
        talkViewHooks().showGiftAnimation(*view(), gift, direction);
}

void TalkView::onGiftJob(const TalkWebApiJob& job, const char* what, const std::string& value)
{
    if (talkViewHooks().giftJob)
        talkViewHooks().giftJob(job, what, value);
}

void TalkView::quickReplyButtonAction(Control*)
{
    endEditing();
    if (m_context.router)
        m_context.router->show("ShowQuickReplyViewController", {});
}

}
