// The free-SMS conversation screen: its views, opening a conversation, the
// bubbles and day sections, the pages of earlier messages, incoming SMS, and
// the more sheet, title and signature. Sending and the bubble menu are in
// SMSDetailViewSending, the input bar and its panels in SMSDetailViewInput.
#include "Classes/chat/screens/SMSDetailView.h"

#include "Classes/chat/input/ChatBubbleBuilder.h"
#include "Classes/chat/messages/KXBubbleSystemTipTableViewCell.h"
#include "Classes/chat/messages/MurrexMessageViewController.h"
#include "Classes/chat/screens/ComposeScreenBar.h"
#include "Classes/chat/screens/SMSScreensHooks.h"
#include "Classes/shell/GlobalSettings.h"
#include "Classes/shell/ScreenArgs.h"
#include "Classes/root/RootHooks.h"
#include "Classes/storage/DB.h"
#include "Classes/widgets/NavigationActionGenerate.h"

#include "platform/ui/Screen.h"

#include <chrono>

namespace murrex {

using namespace platform::ui;

namespace {

// Shows one SMS conversation at a time, turning stored records into table rows. SetPeerInfo loads
// the peer's records into _msgList and puts the newest page of bubbles into _chatArray, which is
// regrouped by day into _bubbleSection, the list the table callbacks read. A pull on the refresh
// header leads to ThreadMore, which puts older pages in front, while a client message notification
// appends at the end. onGoBack detaches the table from the screen, so InitUI has to attach it
// again when the screen is reopened.
SMSDetailView* g_sharedSmsDetail = nullptr;

constexpr const char* kClientMessage = "nfClientMsgfrommain23";
// Used both for the table's height and for the bar's frame, so that the table ends exactly where
// the bar begins.
constexpr double kEntryHeight = 66;
}

// Makes this instance the one returned by shared() and the entry view's screen; a later instance
// would take over both. The picker's callback reaches m_media when a picture arrives, so m_media
// has to exist by then.
SMSDetailView::SMSDetailView(ScreenContext& context)
    : m_context(context)
    , _SMSWebApiWrapper(std::make_shared<TalkWebApiWrapper>())
{
    g_sharedSmsDetail = this;
    SMSDetailEntryView::setSMSScreen(this);
    _SMSWebApiWrapper->setDelegate(this);
    m_media = std::make_unique<ChatMediaMessages>(*this, ChatMediaMessages::Screen::SMS);
    m_picker = std::make_unique<ChatPicturePicker>(
        *this, [this](const std::string& text) { showMessage(text); },
        [this](const Image& image, bool fromCamera, int32_t) { m_media->sendPictureProcess(image, fromCamera, 0); });
    // A camera shot goes at once and is kept in the album.
    m_picker->setConfirmCameraShots(false);
}

SMSDetailView::~SMSDetailView()
{
    // The picker goes first because its picture callback uses m_media.
    m_picker.reset();
    m_media.reset();
    // The wrapper is held by a shared pointer and can outlive this screen if something else holds
    // it, so its pointer back here is cleared.
    _SMSWebApiWrapper->setDelegate(nullptr);
    // Both global pointers are cleared only while they still point here, so a newer screen that
    // has registered itself keeps its place.
    if (SMSDetailEntryView::smsScreen() == this)
        SMSDetailEntryView::setSMSScreen(nullptr);
    if (g_sharedSmsDetail == this)
        g_sharedSmsDetail = nullptr;
}

SMSDetailView* SMSDetailView::shared()
{
    return g_sharedSmsDetail;
}

void SMSDetailView::installHooks(RootHooks& root)
{
    // The screen is looked up on each call rather than captured, so the hook can be installed
    // before the screen exists. Without a screen the default state is returned.
    root.smsScreen = [] {
        SmsScreenState state;
        if (auto* screen = shared()) {
            state.exists = true;
            state.onFront = screen->IsOnFront();
            state.peer = screen->GetPeerName();
        }
        return state;
    };
    auto& bubbles = bubbleHooks();
    bubbles.smsDetailView = []() -> KXBubbleChatScreen* { return shared(); };
    bubbles.getReceiveNameByPeerName = [](const std::string& peer) { return SMSSending::getReceiveNameByPeerName(peer); };
}

std::string SMSDetailView::account() const
{
    return fixedString(g_settings.account);
}

void SMSDetailView::loadView()
{
    Rect screen = Screen::main().bounds();
    auto root = make<View>(screen);
    root->setBackgroundColor(Color::rgb(226, 230, 235));
    setView(root);
}

// Builds the widgets once, with the table above the entry bar, and then subscribes to the
// notifications. The other methods rely on these widgets, which are null until this has run.
void SMSDetailView::viewDidLoad()
{
    View& root = *view();
    Rect b = root.bounds();
    auto background = make<ImageView>(Rect(0, 20, b.width(), b.height() - 20));
    background->setImage(Image::named("MurrexChatBg_907@2x.jpg"));
    background->setAutoresizingMask(Autoresizing::FlexibleSize);
    root.addSubview(background);

    NavigationActionGenerate::setBackButtonForNavagationItem(navigationItem(), [this] { onGoBack(); });
    _nameClick = make<Button>(Rect(0, 0, 180, 44));
    _titleMain = make<Label>(Rect(0, 3, 180, 22));
    _titleMain->setFont(Font::boldSystemFont(17));
    _titleMain->setTextColor(Color::whiteColor());
    _titleMain->setTextAlignment(TextAlignment::Center);
    _titleMain->setBackgroundColor(Color::clear());
    _titleSub = make<Label>(Rect(0, 25, 180, 16));
    _titleSub->setFont(Font(12));
    _titleSub->setTextColor(Color::whiteColor());
    _titleSub->setTextAlignment(TextAlignment::Center);
    _titleSub->setBackgroundColor(Color::clear());
    _nameClick->addSubview(_titleMain);
    _nameClick->addSubview(_titleSub);
    _nameClick->addTarget(this, ControlEvent::TouchUpInside, [this](Control&) { onNameClick(); });
    navigationItem().setTitleView(_nameClick);

    _tableView = make<TableView>(Rect(0, kComposeBarHeight, b.width(), b.height() - kComposeBarHeight - kEntryHeight));
    _tableView->setBackgroundColor(Color::clear());
    _tableView->setSeparatorStyle(TableViewSeparatorStyle::None);
    // cellForRow casts dequeued cells without a check, so each identifier here must keep producing
    // the class that is expected there.
    _tableView->registerCell("tblBubbleHeaderCell", [] { return make<KXBubbleHeaderTableViewCell>("tblBubbleHeaderCell"); });
    _tableView->registerCell("tblBubbleCell", [] { return make<KXBubbleTableViewCell>("tblBubbleCell"); });
    _tableView->registerCell("tblGiftCell", [] { return make<KXBubbleSystemTipTableViewCell>("tblGiftCell"); });
    _tableView->setDataSource(this);
    _tableView->setDelegate(this);
    root.addSubview(_tableView);

    // The header is as tall as the table and sits directly above its content at a negative y, so
    // it comes into sight only when the list is pulled down.
    _refreshHeaderView = make<MurrexRefreshTableHeaderView>(Rect(0, -_tableView->bounds().height(), b.width(), _tableView->bounds().height()));
    _refreshHeaderView->set_delegate(this);
    _tableView->addSubview(_refreshHeaderView);

    _entryView = make<SMSDetailEntryView>(Rect(0, b.height() - kEntryHeight, b.width(), kEntryHeight));
    // The SMS screen's panel: the picture and the camera only.
    if (auto* panel = _entryView->multiMediaContentView()) {
        panel->presentImageView()->setHidden(true);
        panel->phoneImageView()->setHidden(true);
        panel->videoImageView()->setHidden(true);
        panel->pickPictureImageView()->setIndex(1);
        panel->takePictureImageView()->setIndex(2);
        panel->resetSubViewsframe();
    }
    root.addSubview(_entryView);
    m_barBottom = b.height();
    placeComposeBar(*this);

    // The keyboard takes the place of the emoji and media panels, so they are removed at once,
    // without animation. The bar's bottom then moves to the keyboard's top edge, converted to this
    // view's coordinates.
    m_observers.observe(kKeyboardDidShowNotification, [this](const platform::Notification& n) {
        removeEmojiViewFromSelfView(false);
        removeMultiMediaViewFromSelfView(false);
        if (auto* info = std::any_cast<KeyboardInfo>(&n.object))
            placeBar(view()->convertPointFrom(info->endFrame.origin, nullptr).y);
        scrollToBottom();
        // Scrolls again 100 ms later to catch layout that settles after the first scroll. The
        // timer is kept in a member so that its lifetime is tied to the screen, which the callback
        // uses.
        m_scrollTimer = platform::RunLoop::main().runAfter(std::chrono::milliseconds(100), [this] { scrollToBottom(); });
    });
    // The bar drops to the bottom of the view only when nothing replaces the keyboard. It stays
    // where it is during an emoji button click or while either panel is shown.
    m_observers.observe(kKeyboardWillHideNotification, [this](const platform::Notification&) {
        if (_emojiButtonClick)
            return;
        bool panel = _entryView->isEmojiPanelShown()
            || (_entryView->multiMediaContentView() && _entryView->multiMediaContentView()->superview());
        if (!panel)
            placeBar(view()->bounds().height());
    });
    m_observers.observe(kClientMessage, [this](const platform::Notification& n) {
        if (auto* m = n.objectAs<TalkMsg>())
            onClientMsg(*m);
    });
}

// ---- opening -----------------------------------------------------------

void SMSDetailView::InitUI()
{
    // The entry view and the table are created in viewDidLoad, so the view has to be loaded before
    // the lines below use them.
    view();
    refreshSignText();
    _entryView->textView()->setPlaceholderText("");
    _bOnFront = true;
    navigationItem().setTitle("返回");
    // onGoBack set both of these to null; without them the reopened table would have no rows.
    _tableView->setDataSource(this);
    _tableView->setDelegate(this);
}

// Switches the screen to another conversation and resets the bubbles and the paging state. An
// empty peer only shows a message and leaves the previous conversation in place.
void SMSDetailView::SetPeerInfo(const std::string& peer)
{
    view();
    if (peer.empty()) {
        m_context.router->showMessage(SMSSending::kEmptyNumber);
        return;
    }
    _peerName = peer;
    _isGroupMode = SMSSending::isGroupPeer(peer);
    _showName = SMSSending::getReceiveNameByPeerName(peer);
    _hasMoreButton = !_isGroupMode;
    if (_hasMoreButton)
        NavigationActionGenerate::setRightButtonForNavagationItem(navigationItem(), Image::named("btn_more.png"), [this] { showMoreSheet(); });
    else
        navigationItem().setRightBarButtonItem(nullptr);
    _titleMain->setText(_showName);
    // A group has no second line, so its title moves to y 10, near the middle of the 44-point
    // button. A single number keeps its title at y 3, which leaves room for the subtitle at 25.
    if (_isGroupMode) {
        _titleMain->setFrame(Rect(0, 10, 180, 22));
        _titleSub->setText("");
    } else {
        _titleMain->setFrame(Rect(0, 3, 180, 22));
        const auto& hooks = smsScreensHooks();
        _titleSub->setText(hooks.attribution ? hooks.attribution(peer) : std::string());
    }

    _entryView->textView()->resignFirstResponder();
    _chatArray.clear();
    _clickMoreCount = 0;
    _clickSumCount = 0;
    // A page that finished after the screen was left must not keep paging
    // blocked for the rest of the run.
    _reloading = false;
    _msgList = m_context.store ? m_context.store->GetTalkMsg(peer, TalkMsgTypeSMS) : std::vector<TalkMsg> {};
    // This count stays as it was at opening. Incoming messages lengthen _msgList but not
    // _msgCount, so the page positions worked out from it do not shift.
    _msgCount = static_cast<int64_t>(_msgList.size());
    SMSSending::Page page = SMSSending::openingPage(_msgCount);
    _clickSumCount = page.pagesLeft;
    // Each bubble goes in at the front, so the loop runs from newest to oldest to end up in time
    // order. With 40 records and a page starting at 25, it inserts 39 down to 25, and 25 ends up
    // first.
    for (int64_t i = _msgCount - 1; i >= page.first; --i)
        insertTalkMsg(_msgList[static_cast<size_t>(i)], false, 0);
    // Front inserts do not touch the table, so the whole page costs a single reload here.
    reloadData();
    scrollToBottom();
    if (m_context.store)
        m_context.store->ClearRecentSMS(peer);
    // Posted after the store has been updated, so that a listener reading the store finds the new
    // state.
    platform::NotificationCenter::defaultCenter().post(kConversationsChanged);
}

void SMSDetailView::onGoBack()
{
    _bOnFront = false;
    _entryView->resetSMSEntryView();
    // Besides stopping the table's callbacks, this marks the screen as left: reloadMoreData
    // compares the data source with this screen before it moves the table.
    _tableView->setDataSource(nullptr);
    _tableView->setDelegate(nullptr);
    if (m_context.router)
        m_context.router->hide("HideSMSView");
    // Back on a list that shows search results: its cancel button again.
    MurrexMessageViewController::highlightCancelButton();
}

// ---- bubbles and sections ----------------------------------------------

KXBubbleData::Ref SMSDetailView::bubbleDataWithTalkMsg(const TalkMsg& msg, int32_t side)
{
    // The kind is read from the body text, not from the record's type field, which is why plain
    // text can look like a tip.
    int32_t kind = ChatBodyFormats::mediaTypeByMessage(fixedText(msg.body));
    ChatBubbleSources sources;
    sources.account = account();
    sources.wrapper = &m_media->wrapper();
    // Side 0 means that the side is worked out from the message and the own account; any other
    // value is used as given, as onClientMsg does for incoming messages.
    side = side != 0 ? side : SMSSending::bubbleSide(msg, sources.account);
    // An SMS carries no tips: a text that merely reads like one ("Tips:...")
    // is shown, and can be resent, as the text it is.
    if (kind == MessageMediaTypeSystemTip || kind == MessageMediaTypeSceneStartTip || kind == MessageMediaTypeGroupTip
        || kind == MessageMediaTypeTips)
        return KXBubbleData::dataWithText(fixedString(msg.body), msg.tick, side, msg);
    // For other kinds the null result makes insertTalkMsg skip the record, so _chatArray can be
    // shorter than the records it was built from.
    if (kind != MessageMediaTypeText && kind != MessageMediaTypePicture && kind != MessageMediaTypeVoice)
        return nullptr;
    // The namespace is needed to reach the free function, since this method has the same name and
    // would hide it.
    return murrex::bubbleDataWithTalkMsg(msg, sources, side);
}

// With append false the bubble goes to the front and the caller must reload, which suits page
// loops. With append true it goes to the end, and the table is reloaded and scrolled at once.
void SMSDetailView::insertTalkMsg(const TalkMsg& msg, bool append, int32_t side)
{
    auto data = bubbleDataWithTalkMsg(msg, side);
    if (!data)
        return;
    if (!append) {
        _chatArray.insert(_chatArray.begin(), data);
        return;
    }
    _chatArray.push_back(data);
    reloadData();
    scrollToBottom();
}

// Rebuilds the day sections from scratch, starting a new one whenever a bubble's day differs from
// that of the bubble before it. Two bubbles from one day followed by one from the next give
// sections of 2 and 1. A section is created only to receive a bubble, so none is empty, and
// cellForRow relies on this when it reads the first one.
void SMSDetailView::reloadData()
{
    _bubbleSection.clear();
    int64_t last = 0;
    for (const auto& data : _chatArray) {
        if (_bubbleSection.empty() || !SMSSending::sameDay(last, data->_date))
            _bubbleSection.emplace_back();
        _bubbleSection.back().push_back(data);
        last = data->_date;
    }
    if (_tableView)
        _tableView->reloadData();
}

void SMSDetailView::scrollToBottom()
{
    if (!_tableView || _bubbleSection.empty())
        return;
    int section = static_cast<int>(_bubbleSection.size()) - 1;
    // Row 0 is the day header, so the last bubble's row equals the number of bubbles: with 3
    // bubbles the rows run from 0 to 3.
    _tableView->scrollToRow(IndexPath::forRow(static_cast<int>(_bubbleSection.back().size()), section), TableViewScrollPosition::Bottom, false);
}

int SMSDetailView::numberOfRows(TableView&, int section)
{
    if (section < 0 || section >= static_cast<int>(_bubbleSection.size()))
        return 0;
    return static_cast<int>(_bubbleSection[static_cast<size_t>(section)].size()) + 1;
}

Ref<TableViewCell> SMSDetailView::cellForRow(TableView& table, IndexPath indexPath)
{
    const auto& section = _bubbleSection[static_cast<size_t>(indexPath.section)];
    if (indexPath.row == 0) {
        auto cell = std::static_pointer_cast<KXBubbleHeaderTableViewCell>(table.dequeueReusableCell("tblBubbleHeaderCell"));
        cell->setDate(section.front()->_date, static_cast<uint64_t>(indexPath.section));
        return cell;
    }
    // The header takes row 0, so bubble j of a section is on row j + 1.
    const auto& data = section[static_cast<size_t>(indexPath.row - 1)];
    if (data->_mediaType == BubbleMediaType::Gift) {
        auto cell = std::static_pointer_cast<KXBubbleSystemTipTableViewCell>(table.dequeueReusableCell("tblGiftCell"));
        cell->set_data(data);
        cell->setSectionAndRow(indexPath);
        return cell;
    }
    auto cell = std::static_pointer_cast<KXBubbleTableViewCell>(table.dequeueReusableCell("tblBubbleCell"));
    cell->_showAvatar = false;
    cell->setDataInternal(data);
    cell->setSectionAndRow(indexPath);
    return cell;
}

// Has to choose between header, tip and ordinary bubble by the same tests as cellForRow, or a row
// would get the height of a different cell class.
double SMSDetailView::heightForRow(TableView&, IndexPath indexPath)
{
    if (indexPath.row == 0)
        return KXBubbleHeaderTableViewCell::height();
    const auto& data = _bubbleSection[static_cast<size_t>(indexPath.section)][static_cast<size_t>(indexPath.row - 1)];
    if (data->_mediaType == BubbleMediaType::Gift)
        return KXBubbleSystemTipTableViewCell::heightForBubble(*data);
    return KXBubbleTableViewCell::heightForBubble(*data, false);
}

// Tapping a row puts the keyboard away; returning the path unchanged lets the selection go on.
std::optional<IndexPath> SMSDetailView::willSelectRow(TableView&, IndexPath indexPath)
{
    _entryView->textView()->resignFirstResponder();
    return indexPath;
}

void SMSDetailView::scrollViewDidScroll(ScrollView& scrollView)
{
    // The refresh header reacts only while older pages remain. Skipped records can keep the two
    // sizes apart even when everything is loaded, so the page count is needed as well.
    if (_chatArray.size() != _msgList.size() && _clickSumCount != 0)
        _refreshHeaderView->murrexRefreshScrollViewDidScroll(scrollView);
    for (TableViewCell* cell : _tableView->visibleCells()) {
        // The cast passes over day headers and tip rows, which have no bubble state to reset.
        if (auto* bubble = dynamic_cast<KXBubbleTableViewCell*>(cell)) {
            bubble->setBubbleImageNormal();
            bubble->setBubbleAudioNormal();
        }
    }
}

void SMSDetailView::scrollViewDidEndDragging(ScrollView& scrollView, bool)
{
    if (_chatArray.size() != _msgList.size() && _clickSumCount != 0)
        _refreshHeaderView->murrexRefreshScrollViewDidEndDragging(scrollView);
    else
        scrollView.setContentInset(EdgeInsets {});
    _entryView->textView()->resignFirstResponder();
    removeEmojiViewFromSelfView(false);
    removeMultiMediaViewFromSelfView(false);
}

// ---- paging ------------------------------------------------------------

void SMSDetailView::murrexRefreshTableHeaderDidTriggerRefresh(MurrexRefreshTableHeaderView&)
{
    // Set before the load is scheduled, because the header asks for this flag to learn whether a
    // load is already running. The load itself runs from the run loop, after this callback has
    // returned.
    _reloading = true;
    m_pageTimer = platform::RunLoop::main().runAfter(std::chrono::milliseconds(0), [this] { ThreadMore(); });
}

void SMSDetailView::ThreadMore()
{
    // The flag is cleared on this early exit too; otherwise the screen would go on reporting a
    // load in progress.
    if (_clickSumCount < 1) {
        _reloading = false;
        return;
    }
    // Raised before the page is worked out, so the first page after the opening one is number 1.
    _clickMoreCount += 1;
    SMSSending::Page page = SMSSending::earlierPage(_msgCount, _clickMoreCount, _clickSumCount);
    _clickSumCount = page.pagesLeft;
    size_t before = _chatArray.size();
    // Runs backwards for the same reason as in SetPeerInfo: a page with first 10 and count 15
    // inserts 24 down to 10. A count of 0 inserts nothing.
    for (int64_t i = page.first + page.count - 1; i >= page.first; --i)
        insertTalkMsg(_msgList[static_cast<size_t>(i)], false, 0);
    // The difference in size is passed rather than page.count, since records of unsupported kinds
    // produce no bubble and would throw off the scroll target.
    reloadMoreData(_chatArray.size() - before);
    _reloading = false;
    // The header is told last, once the rows are in place and _reloading is false again.
    if (_tableView)
        _refreshHeaderView->murrexRefreshScrollViewDataSourceDidFinishedLoading(*_tableView);
}

void SMSDetailView::reloadMoreData(size_t added)
{
    _bubbleSection.clear();
    int64_t last = 0;
    for (const auto& data : _chatArray) {
        if (_bubbleSection.empty() || !SMSSending::sameDay(last, data->_date))
            _bubbleSection.emplace_back();
        _bubbleSection.back().push_back(data);
        last = data->_date;
    }
    // The screen was left: the table is no longer ours to move.
    if (!_tableView || _tableView->dataSource() != this || added == 0) {
        // If nothing was added there is no bubble to scroll to, and added - 1 would wrap around,
        // so a plain reload is enough as long as the table still belongs to this screen.
        if (_tableView && _tableView->dataSource() == this)
            _tableView->reloadData();
        return;
    }
    _tableView->reloadData();
    // Keep the reader's place: the newest bubble of the added page.
    const auto& target = _chatArray[added - 1];
    // Finds the target by comparing references, not contents, so two messages with the same text
    // cannot be confused.
    for (size_t s = 0; s < _bubbleSection.size(); ++s) {
        const auto& section = _bubbleSection[s];
        for (size_t j = 0; j < section.size(); ++j) {
            if (section[j] != target)
                continue;
            int rows = static_cast<int>(section.size()) + 1;
            int sj = static_cast<int>(j);
            IndexPath to = IndexPath::forRow(rows - 1, static_cast<int>(s));
            // Row sj + 2 is the one just after the target, and bringing it to the top leaves the
            // new page right above it. With 5 bubbles there are 6 rows: target 2 scrolls to row 4.
            // Target 4 is the last bubble, so the next day's header goes to the top or, if there
            // is no later section, the target's own row 5.
            if (sj + 2 < rows)
                to = IndexPath::forRow(sj + 2, static_cast<int>(s));
            else if (sj + 2 == rows)
                to = s + 1 < _bubbleSection.size() ? IndexPath::forRow(0, static_cast<int>(s + 1)) : IndexPath::forRow(sj + 1, static_cast<int>(s));
            _tableView->scrollToRow(to, TableViewScrollPosition::Top, false);
            return;
        }
    }
}

// ---- incoming ----------------------------------------------------------

void SMSDetailView::onClientMsg(const TalkMsg& msg)
{
    // Drops messages of other types or from other senders, and any that arrive before the table
    // exists.
    if (msg.type != TalkMsgTypeSMS || fixedString(msg.from) != _peerName || !_tableView)
        return;
    // The record is added to _msgList too, so that the size comparison in the scroll callbacks
    // still covers the new bubble.
    _msgList.push_back(msg);
    insertTalkMsg(msg, true, BubbleSidePeer);
}

// ---- sheet, title, signature ------------------------------------------

void SMSDetailView::showMoreSheet()
{
    m_sheet = make<ActionSheet>("", nullptr, "取消", "", std::vector<std::string> { "语音一下", "查看资料", "编辑签名" });
    ActionSheet* sheet = m_sheet.get();
    // The callback is stored in the sheet itself, so it captures a plain pointer; an owning
    // reference would make the sheet keep itself alive.
    m_sheet->onClick = [this, sheet](int index) {
        std::string title = sheet->buttonTitleAtIndex(index);
        // Choices are matched by button title, not by index, so the texts here must stay identical
        // to those given to the sheet above.
        if (title == "语音一下") {
            if (_isGroupMode) {
                m_context.router->showMessage(SMSSending::kGroupCall);
            } else if (smsScreensHooks().VOIPMakeCall) {
                // This hook is preferred; the bubbles' call hook is used only when it is not set.
                // With neither set, the choice does nothing.
                smsScreensHooks().VOIPMakeCall(_peerName);
            } else if (bubbleHooks().VOIPMakeCall) {
                bubbleHooks().VOIPMakeCall(_peerName);
            }
        } else if (title == "查看资料") {
            onNameClick();
        } else if (title == "编辑签名") {
            AddButtonAction();
        }
    };
    m_sheet->showInView(_tableView.get());
}

// Opens the profile behind the number: a matching friend first, otherwise a contact from the
// address book. If neither is found, or a lookup hook is not set, nothing opens. A group send has
// no single person to show, so it returns at once.
void SMSDetailView::onNameClick()
{
    if (_isGroupMode || !m_context.router)
        return;
    _entryView->textView()->resignFirstResponder();
    const auto& hooks = smsScreensHooks();
    if (auto friendInfo = hooks.findFriendByPhoneNumber ? hooks.findFriendByPhoneNumber(_peerName) : std::nullopt) {
        m_context.router->show("ShowFriendInfo:::", { fixedString(friendInfo->username), true, std::string("smsDetailView") });
        return;
    }
    if (auto contact = hooks.contactIdByNumber ? hooks.contactIdByNumber(_peerName) : std::nullopt)
        m_context.router->show("ShowContactInfo::", { *contact, 0 });
}

void SMSDetailView::AddButtonAction()
{
    if (m_context.router)
        m_context.router->show("ShowNewModifyAndAddQuickReplyMessageViewController:::",
            { fixedString(g_settings.smsSignature), std::string(), std::string("SMSDetailView") });
}

void SMSDetailView::changeSMSSignWithNewString(const std::string& sign)
{
    // The record holds 63 bytes: a longer signature is cut at a character
    // boundary rather than mid-character.
    updateGlobalSettings([&sign](GlobalSettingsRecord& record) { setFixedText(record.smsSignature, sign); });
    // Has to follow the settings update, because the text is read back from g_settings and so
    // shows the signature as stored, after any cut.
    refreshSignText();
}

void SMSDetailView::refreshSignText()
{
    // The entry view does not exist until the view is loaded; InitUI refreshes the text again
    // after that.
    if (!_entryView)
        return;
    std::string sign = fixedString(g_settings.smsSignature);
    // An empty signature shows the prompt to set one; the signature Hi is shown as 短信签名:[Hi] after
    // two leading spaces.
    _entryView->setSignText(sign.empty() ? std::string("  设置短信签名") : "  短信签名:[" + sign + "]");
}

}
