// The chat screen: its views, opening a chat, the bubbles, the day
// sections, the pages of earlier messages, the table, and leaving.
#include "Classes/chat/screens/TalkView.h"

#include "Classes/chat/messages/MurrexMessageViewController.h"
#include "Classes/chat/messages/TracelessMessages.h"

#include "Classes/chat/input/ChatBodyFormats.h"
#include "Classes/chat/messages/KXBubbleSystemTipTableViewCell.h"
#include "Classes/chat/messages/KXBubbleTableViewCell.h"
#include "Classes/chat/messages/TraceLessObject.h"
#include "Classes/im/IMProtocol.h"
#include "Classes/shell/GlobalSettings.h"
#include "Classes/shell/ScreenArgs.h"
#include "Classes/shell/ScreenContext.h"
#include "Classes/storage/DB.h"
#include "Classes/storage/HeadImages.h"
#include "Classes/webapi/PhoneNumber.h"
#include "Classes/widgets/TWAppUtils.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Image.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Screen.h"

#include "Classes/widgets/NavigationActionGenerate.h"

#include <algorithm>
#include <filesystem>

namespace murrex {

using namespace platform::ui;

namespace {
TalkView* g_talkView = nullptr;
constexpr double kBarHeight = 44;  // the input bar at rest
constexpr const char* kHeaderCell = "tblBubbleHeaderCell";
constexpr const char* kBubbleCell = "tblBubbleCell";
constexpr const char* kGiftCell = "tblGiftCell";

bool usesTipCell(const KXBubbleData& b)
{
    const std::string& t = b._mediaType;
    return t == BubbleMediaType::Gift || t == BubbleMediaType::Warning || t == BubbleMediaType::SceneTip || t == BubbleMediaType::GroupTip;
}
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
    if (DB* db = m_context.store)
        _msgList = db->GetTalkMsg(peer, TalkMsgTypeTalk);
    removeAllInviladeMessages();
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
    if (talkViewHooks().groupMessages)
        _msgList = talkViewHooks().groupMessages(group.clusterId);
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
    if (_talkMode == ChatScreenModeCluster) {
        if (talkViewHooks().groupMessages)
            _msgList = talkViewHooks().groupMessages(_clusterInfo.clusterId);
    } else if (DB* db = m_context.store) {
        _msgList = db->GetTalkMsg(fixedString(_buddyInfo.username), TalkMsgTypeTalk);
        removeAllInviladeMessages();
    }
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
    TalkPager::Range page = m_pager.open(int(_msgList.size()));
    for (int i = page.end - 1; i >= page.first; --i) {
        insertTalkMsg(_msgList[size_t(i)], false);
        if (receipts)
            sendReceiptFor(_msgList[size_t(i)]);
    }
    reloadData();
    if (_msgList.size() >= 2)
        scrollToBottom();
}

// A record of the open peer that is not read yet (and not traceless: the
// traceless viewer sends its receipt) becomes read, and the peer learns it.
void TalkView::sendReceiptFor(TalkMsg& record)
{
    if (_talkMode != ChatScreenModeSingle)
        return;
    std::string peer = fixedString(_buddyInfo.username);
    if (fixedText(record.from) != peer || record.status == ChatMessageStatusRead || record.status == ChatMessageStatusVoicePlayed
        || record.totalTime >= 1)
        return;
    record.status = ChatMessageStatusRead;
    if (KXBubbleData* b = bubbleById(record.msgId))
        b->_status = ChatMessageStatusRead;
    std::string receipt = "CMD[[Read:" + std::to_string(record.msgId) + "]]";
    if (imSendTalkMsg)
        imSendTalkMsg(peer, TalkMsgTypeTalk, receipt, nextMsgId(), 1, record.sceneId, 0, 0);
    if (ChatBodyFormats::mediaTypeByMessage(fixedText(record.body)) == MessageMediaTypeGift) {
        // A gift counts as read once its picture is here to be shown; one
        // still to fetch is shown when it arrives, and stays unread in the
        // store when it cannot be fetched (the next opening tries again).
        auto gift = ChatBodyFormats::getGiftByTalkMsgMessage(fixedText(record.body));
        TalkViewHooks& hooks = talkViewHooks();
        if (!gift || !hooks.giftImageCached || !hooks.giftImageCached(*gift)) {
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
            return;
        }
    }
    if (m_context.store)
        m_context.store->SetTalkMsgStatus(peer, record.msgId, ChatMessageStatusRead);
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
        auto gift = ChatBodyFormats::getGiftByTalkMsgMessage(body);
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
}

void TalkView::removeAllInviladeMessages()
{
    std::vector<TalkMsg> invalid;
    std::string own = ownAccount();
    std::erase_if(_msgList, [&](const TalkMsg& m) {
        std::string_view body = fixedText(m.body);
        // Only this device's own gift copies: a peer's message is never
        // dropped (its text may merely read like a gift form).
        // Every gift body is a "Media:" form; the prefix spares the reader
        // the thousands of texts of a long chat.
        bool bad = fixedText(m.from) == own && body.starts_with("Media:")
            && ChatBodyFormats::mediaTypeByMessage(body) == MessageMediaTypeGift && !ChatBodyFormats::getGiftByTalkMsgMessage(body);
        if (bad)
            invalid.push_back(m);
        return bad;
    });
    if (!invalid.empty() && m_context.store)
        m_context.store->DeleteTalkMsgWithArray(invalid);
}

KXBubbleData::Ref TalkView::bubbleDataWithTalkMsg(const TalkMsg& msg) const
{
    auto recipe = bubbleRecipeForTalkMsg(msg, ownAccount());
    if (!recipe)
        return nullptr;
    const ChatBubbleRecipe& r = *recipe;
    KXBubbleData::Ref b;
    switch (r.kind) {
    case ChatBubbleRecipe::Kind::Text:
        b = KXBubbleData::dataWithText(r.text, r.date, r.side, msg);
        break;
    case ChatBubbleRecipe::Kind::Traceless:
        b = KXBubbleData::dataWithWuHenMediaType(r.mediaType == MessageMediaTypePicture ? 2 : r.mediaType == MessageMediaTypeVoice ? 3 : 1,
            r.date, r.side, msg);
        break;
    case ChatBubbleRecipe::Kind::Picture: {
        // The bubble needs only the picture's size now: the first frame of
        // the chat does not wait for pictures, and the default picture
        // stands in for one broken past its header.
        Image image = r.thumbnail.file.empty() ? Image() : Image::fromFileWhenDrawn(r.thumbnail.file, Image::named("pictureDefault.png"));
        image.decodeInBackground();
        if (image.isNull())
            image = Image::named("pictureDefault.png");
        if (r.thumbnail.download)
            m_media->reloadBubbleDataWithMsgID(msg.msgId);
        b = KXBubbleData::dataWithImage(image, r.date, r.side, msg);
        break;
    }
    case ChatBubbleRecipe::Kind::Voice:
        if (r.voiceDownload)
            m_media->loadAudioFileWhileReceiveAudio(fixedString(msg.body), msg.msgId);
        b = KXBubbleData::DataWithAudioFileLength(r.audioLength, r.date, r.side, msg);
        break;
    case ChatBubbleRecipe::Kind::Gift:
        b = KXBubbleData::DataWithGift(r.gift, r.date, r.side, msg);
        break;
    case ChatBubbleRecipe::Kind::WarnType:
        b = KXBubbleData::DataWithWarnType(r.warnType, r.date, r.side, msg);
        break;
    case ChatBubbleRecipe::Kind::SceneStart:
        b = KXBubbleData::DataWithSceneID(r.sceneId, r.date, r.side, msg);
        break;
    case ChatBubbleRecipe::Kind::ClusterTip:
        b = KXBubbleData::DataWithClusterTip(r.date, r.side, msg);
        break;
    }
    // A one-to-one peer's bubbles carry the peer's head (or the default head).
    if (b && r.side == kBubbleSidePeer && _talkMode == ChatScreenModeSingle && b->_avatar.isNull())
        b->_avatar = loadHeadImage(&_buddyInfo);
    // A group member's bubbles carry that member's head.
    if (b && r.side == kBubbleSidePeer && _talkMode != ChatScreenModeSingle && b->_avatar.isNull() && talkViewHooks().memberHeadImage)
        b->_avatar = talkViewHooks().memberHeadImage(_clusterInfo.clusterId, fixedString(msg.from));
    return b;
}

void TalkView::insertTalkMsg(const TalkMsg& msg, bool append)
{
    KXBubbleData::Ref bubble = bubbleDataWithTalkMsg(msg);
    if (!bubble)
        return;
    if (!append) {
        _chatArray.insert(_chatArray.begin(), bubble);
        return;
    }
    _chatArray.push_back(bubble);
    reloadData();
    scrollToBottom();
}

void TalkView::insertEarlierTalkMsg(const TalkMsg& msg, size_t at)
{
    TalkMsg next = _msgList[at];
    _msgList.insert(_msgList.begin() + ptrdiff_t(at), msg);
    if (!m_pager.inserted(int(at)))
        return;
    KXBubbleData::Ref bubble = bubbleDataWithTalkMsg(msg);
    if (!bubble)
        return;
    auto before = std::find_if(_chatArray.begin(), _chatArray.end(),
        [&](const KXBubbleData::Ref& b) { return b->_msgID == next.msgId && b->_fromName == fixedText(next.from); });
    _chatArray.insert(before, bubble);
    reloadData();
    scrollToBottom();
}

void TalkView::reloadData()
{
    std::vector<int64_t> dates;
    dates.reserve(_chatArray.size());
    for (auto& b : _chatArray)
        dates.push_back(b->_date);
    _bubbleSection.clear();
    for (auto& run : daySections(dates)) {
        auto& section = _bubbleSection.emplace_back();
        for (size_t i : run)
            section.push_back(_chatArray[i]);
    }
    if (m_tableView && m_tableView->dataSource())
        m_tableView->reloadData();
}

void TalkView::scrollToBottom()
{
    if (!m_tableView || _bubbleSection.empty() || !m_tableView->dataSource())
        return;
    int last = int(_bubbleSection.size()) - 1;
    m_tableView->scrollToRow(IndexPath::forRow(int(_bubbleSection[size_t(last)].size()), last), TableViewScrollPosition::Bottom, false);
}

void TalkView::ThreadMore()
{
    auto page = m_pager.more();
    if (!page)
        return;
    for (int i = page->end - 1; i >= page->first; --i) {
        insertTalkMsg(_msgList[size_t(i)], false);
        TalkMsg& record = _msgList[size_t(i)];
        if (_talkMode == ChatScreenModeSingle && fixedText(record.from) == fixedText(_buddyInfo.username)
            && record.status != ChatMessageStatusRead && record.status != ChatMessageStatusVoicePlayed && record.totalTime < 1) {
            record.status = ChatMessageStatusRead;
            _chatArray.front()->_status = ChatMessageStatusRead;
            std::string receipt = "CMD[[Read:" + std::to_string(record.msgId) + "]]";
            std::string peer = fixedString(_buddyInfo.username);
            if (imSendTalkMsg)
                imSendTalkMsg(peer, TalkMsgTypeTalk, receipt, nextMsgId(), 1, record.sceneId, 0, 0);
            if (m_context.store)
                m_context.store->SetTalkMsgStatus(peer, record.msgId, ChatMessageStatusRead);
        }
    }
    reloadMoreData();
}

void TalkView::reloadMoreData()
{
    std::vector<uint64_t> before;
    for (auto& section : _bubbleSection)
        for (auto& b : section)
            before.push_back(b->_msgID);
    reloadData();
    std::optional<std::pair<int, int>> lastNew; // (j, i)
    for (size_t i = 0; i < _bubbleSection.size(); ++i)
        for (size_t j = 0; j < _bubbleSection[i].size(); ++j)
            if (std::find(before.begin(), before.end(), _bubbleSection[i][j]->_msgID) == before.end())
                lastNew = { int(j), int(i) };
    if (!m_tableView || !m_tableView->dataSource())
        return;
    if (lastNew) {
        auto [j, i] = *lastNew;
        int rows = int(_bubbleSection[size_t(i)].size()) + 1;
        int nextRows = size_t(i + 1) < _bubbleSection.size() ? int(_bubbleSection[size_t(i + 1)].size()) + 1 : 0;
        TableRow target = keepPlaceTarget(j, i, rows, nextRows);
        m_tableView->scrollToRow(IndexPath::forRow(target.row, target.section), TableViewScrollPosition::Top, false);
    }
    _reloading = false;
    m_refreshHeaderView->murrexRefreshScrollViewDataSourceDidFinishedLoading(*m_tableView);
}

void TalkView::murrexRefreshTableHeaderDidTriggerRefresh(MurrexRefreshTableHeaderView&)
{
    _reloading = true;
    std::weak_ptr<bool> alive = m_alive;
    platform::RunLoop::main().post([this, alive] {
        if (!alive.expired())
            ThreadMore();
    });
}

void TalkView::scrollViewDidScroll(ScrollView& scrollView)
{
    if (_chatArray.size() != _msgList.size() && m_pager._clickSumCount != 0) {
        m_refreshHeaderView->murrexRefreshScrollViewDidScroll(scrollView);
    } else if (!_reloading) {
        scrollView.setContentInset(EdgeInsets(0, 0, 0, 0));
    }
    for (TableViewCell* cell : m_tableView->visibleCells())
        if (auto* bubble = dynamic_cast<KXBubbleTableViewCell*>(cell))
            bubble->setBubbleImageNormal();
    reloadDownloadFailedResource();
}

void TalkView::scrollViewDidEndDecelerating(ScrollView& scrollView)
{
    if (_chatArray.size() != _msgList.size() && m_pager._clickSumCount != 0)
        m_refreshHeaderView->murrexRefreshScrollViewDidEndDragging(scrollView);
    else if (!_reloading)
        scrollView.setContentInset(EdgeInsets(0, 0, 0, 0));
}

void TalkView::scrollViewDidEndDragging(ScrollView& scrollView, bool willDecelerate)
{
    if (!willDecelerate)
        scrollViewDidEndDecelerating(scrollView);
    m_containView->textView()->resignFirstResponder();
    m_containView->removeViewsFromSuperViewWithNoAnimation();
}

int TalkView::numberOfSections(TableView&)
{
    return int(_bubbleSection.size());
}

int TalkView::numberOfRows(TableView&, int section)
{
    return section < int(_bubbleSection.size()) ? int(_bubbleSection[size_t(section)].size()) + 1 : 0;
}

Ref<TableViewCell> TalkView::cellForRow(TableView& table, IndexPath path)
{
    auto& section = _bubbleSection[size_t(path.section)];
    if (path.row == 0) {
        auto cell = std::static_pointer_cast<KXBubbleHeaderTableViewCell>(table.dequeueReusableCell(kHeaderCell));
        cell->setDate(section.front()->_date, uint64_t(path.section));
        return cell;
    }
    KXBubbleData::Ref bubble = section[size_t(path.row - 1)];
    if (usesTipCell(*bubble)) {
        auto cell = std::static_pointer_cast<KXBubbleSystemTipTableViewCell>(table.dequeueReusableCell(kGiftCell));
        cell->setBackgroundColor(Color::clear());
        cell->setDataInternal(bubble);
        cell->setSectionAndRow(path);
        return cell;
    }
    auto cell = std::static_pointer_cast<KXBubbleTableViewCell>(table.dequeueReusableCell(kBubbleCell));
    cell->setBackgroundColor(Color::clear());
    cell->_showAvatar = true;
    cell->setDataInternal(bubble);
    cell->setSectionAndRow(path);
    return cell;
}

double TalkView::heightForRow(TableView&, IndexPath path)
{
    if (path.row == 0)
        return KXBubbleHeaderTableViewCell::height();
    const KXBubbleData& b = *_bubbleSection[size_t(path.section)][size_t(path.row - 1)];
    if (usesTipCell(b))
        return KXBubbleSystemTipTableViewCell::heightForBubble(b);
    double content = b._view ? b._view->frame().height() : 0;
    return std::max(40.0, content + b._insets.top + b._insets.bottom + 18);
}

void TalkView::reloadTalkViewHtmlBubbleWithMsgID(uint64_t msgID, Size newSize)
{
    auto resize = [&](const KXBubbleData::Ref& b) {
        Rect f = b->_view->frame();
        b->_view->setFrame({ f.x(), f.y(), newSize.width, newSize.height });
    };
    auto matches = [msgID](const KXBubbleData::Ref& b) { return b && b->_msgID == msgID && b->_view; };
    if (auto it = std::find_if(_chatArray.begin(), _chatArray.end(), matches); it != _chatArray.end())
        resize(*it);
    for (auto& section : _bubbleSection)
        if (auto it = std::find_if(section.begin(), section.end(), matches); it != section.end())
            resize(*it);
    if (m_tableView && m_tableView->dataSource())
        m_tableView->reloadData();
}

std::optional<IndexPath> TalkView::indexPathOfBubble(uint64_t msgId) const
{
    for (size_t s = 0; s < _bubbleSection.size(); ++s)
        for (size_t j = 0; j < _bubbleSection[s].size(); ++j)
            if (_bubbleSection[s][j]->_msgID == msgId)
                return IndexPath::forRow(int(j + 1), int(s));
    return std::nullopt;
}

std::optional<IndexPath> TalkView::indexPathOfBubble(const KXBubbleData* bubble) const
{
    for (size_t s = 0; s < _bubbleSection.size(); ++s)
        for (size_t j = 0; j < _bubbleSection[s].size(); ++j)
            if (_bubbleSection[s][j].get() == bubble)
                return IndexPath::forRow(int(j + 1), int(s));
    return std::nullopt;
}

KXBubbleData* TalkView::ownBubbleById(uint64_t msgId) const
{
    for (auto& b : _chatArray)
        if (b->_msgID == msgId && b->_type == BubbleSideOwn)
            return b.get();
    return nullptr;
}

bool TalkView::isOwnRecord(const TalkMsg& record, uint64_t msgId) const
{
    return record.msgId == msgId && fixedText(record.from) == ownAccount();
}

bool TalkView::isRecordOf(const TalkMsg& record, const KXBubbleData& bubble)
{
    return record.msgId == bubble._msgID && fixedText(record.from) == bubble._fromName;
}

KXBubbleData* TalkView::bubbleById(uint64_t msgId) const
{
    for (auto& b : _chatArray)
        if (b->_msgID == msgId)
            return b.get();
    return nullptr;
}

TableViewCell* TalkView::GetTableViewCellByMsgID(uint64_t msgID)
{
    auto path = indexPathOfBubble(msgID);
    if (!path || !m_tableView)
        return nullptr;
    return m_tableView->cellForRow(*path);
}

void TalkView::setTableScrollEnabled(bool enabled)
{
    if (m_tableView)
        m_tableView->setScrollEnabled(enabled);
}

void TalkView::endEditing()
{
    if (m_containView)
        m_containView->textView()->resignFirstResponder();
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
