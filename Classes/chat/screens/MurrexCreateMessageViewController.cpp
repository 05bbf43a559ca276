// The new-message composer.
#include "Classes/chat/screens/MurrexCreateMessageViewController.h"

#include "Classes/chat/messages/MurrexMessageViewController.h"
#include "Classes/chat/screens/ComposeScreenBar.h"
#include "Classes/chat/screens/MurrexSystemSmsOperate.h"
#include "Classes/chat/screens/SMSScreensHooks.h"
#include "Classes/shell/ScreenArgs.h"
#include "Classes/storage/HeadImages.h"
#include "Classes/widgets/NavigationActionGenerate.h"
#include "Classes/widgets/TWAppUtils.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Label.h"
#include "platform/ui/Responder.h"
#include "platform/ui/Screen.h"

#include <algorithm>

namespace murrex {

using namespace platform::ui;

namespace {

// The composer built last. It isn't owned here; the constructor sets it and the destructor clears
// it.
MurrexCreateMessageViewController* g_sharedCreateMessage = nullptr;

// Takes the keyboard away from whichever field has it.
void endEditing()
{
    if (auto* responder = Responder::firstResponder())
        responder->resignFirstResponder();
}

// Every element below the 64-point bar.
constexpr double kListTop = 149;
// The rows fit together by number: the segments end at 64 + 5 + 33 = 102, the tokens start 3
// points below, and the 85-point background ends at 64 + 85 = 149, where the lists begin. Changing
// one means changing the others, also in tokenFieldViewLineCount.
constexpr double kTokenTop = 105;
// Friends' heads of the friend list's size, in its rows' height (see the
// header): a head filling its row would touch the next one's.
constexpr double kHeadSide = 50;

}

MurrexCreateMessageViewController::MurrexCreateMessageViewController(ScreenContext& context)
    : m_context(context)
{
    g_sharedCreateMessage = this;
    MurrexSystemSmsOperate::sharedInstance().setRouter(context.router);
}

MurrexCreateMessageViewController::~MurrexCreateMessageViewController()
{
    // A newer composer may have taken the place already; it must not be wiped by the older one's
    // end.
    if (g_sharedCreateMessage == this)
        g_sharedCreateMessage = nullptr;
}

MurrexCreateMessageViewController* MurrexCreateMessageViewController::shared()
{
    return g_sharedCreateMessage;
}

// Static, so a caller needs no composer at hand; without one, or with an empty name, nothing
// happens.
void MurrexCreateMessageViewController::deleteOneFriendWithFriendInfo(const std::string& userName)
{
    auto* self = shared();
    if (!self || userName.empty())
        return;
    for (FriendInfo* info : self->_selectedFriendArray) {
        if (fixedString(info->username) == userName) {
            // The mark has to be cleared first, because friendViewSelectedFriendInfo reads it to
            // decide that the friend leaves the selection.
            info->selectedMark = 0;
            self->friendViewSelectedFriendInfo(*info);
            // Leaves the loop at once: the call above has erased from the array being walked, so
            // its iterators are no longer valid.
            return;
        }
    }
}

void MurrexCreateMessageViewController::loadView()
{
    setView(make<View>(Screen::main().bounds()));
}

// Lists go in first, then the background, tokens, segments and bar, so that the later ones lie on
// top. loadFriends runs before any view exists, which is why it and filterFriends test their views
// for null.
void MurrexCreateMessageViewController::viewDidLoad()
{
    View& root = *view();
    TWAppUtils::setViewBackgroundColor(root);
    Rect b = root.bounds();
    setTitle("新消息");

    // The two lists.
    loadFriends();
    m_friendsTable = make<TableView>(Rect(0, kListTop, b.width(), b.height() - kListTop));
    m_friendsTable->setBackgroundColor(Color::clear());
    m_friendsTable->registerCell("ComposeFriendCell", [] { return make<TableViewCell>(TableViewCellStyle::Subtitle, "ComposeFriendCell"); });
    m_friendsTable->setDataSource(this);
    m_friendsTable->setDelegate(this);
    root.addSubview(m_friendsTable);
    _messageContactViewController = make<MurrexMessageContactViewController>();
    _messageContactViewController->setDelegate(this);
    View* picker = _messageContactViewController->view();
    picker->setFrame(Rect(0, kListTop, b.width(), b.height() - kListTop));
    // The friends' list is the one shown at first, matching _currentType 0;
    // CustomSegmentControl_clickButtonTag swaps the two.
    picker->setHidden(true);
    addChildViewController(_messageContactViewController);
    root.addSubview(picker->ref());
    _currentType = 0;
    m_observers.observe("onUserRefreshUpdate", [this](const platform::Notification&) { loadFriends(); });

    NavigationActionGenerate::setBackButtonForNavagationItem(navigationItem(), [this] { onGoBack(); });
    NavigationActionGenerate::setRightButtonForNavagationItem(navigationItem(), "确定", [this] { onDone(); });

    _imageView = make<ImageView>(Rect(0, kComposeBarHeight, b.width(), 85));
    _imageView->setImage(Image::named("CreateMessageBg.png"));
    root.addSubview(_imageView);
    _selectedContactView = make<ShowSelectedContactView>(Rect(0, kTokenTop, b.width(), 66), this);
    _selectedContactView->setDefaultType(_currentType);
    root.addSubview(_selectedContactView);

    _segmentUI_custom = make<CustomSegmentControl>(Rect((b.width() - 310) / 2, kComposeBarHeight + 5, 310, 33),
        std::vector<std::string> { "Murrex消息", "免费短信(需Zorbit)" }, CustomSegmentMessage);
    _segmentUI_custom->setDelegate(this);
    root.addSubview(_segmentUI_custom);
    // The friends' segment is drawn chosen from the start.
    platform::NotificationCenter::defaultCenter().post(CustomSegmentControl::kMessageNotification, _currentType);
    placeComposeBar(*this);
}

// The roster's friends, read again whenever the roster changes; the picked
// ones stay picked while they are still friends.
void MurrexCreateMessageViewController::loadFriends()
{
    // m_friends owns the records, while _selectedFriendArray and m_shownFriends only point into
    // it. The picked user names are therefore saved first, and both pointer lists are emptied
    // before the records are destroyed.
    std::vector<std::string> picked;
    for (FriendInfo* info : _selectedFriendArray)
        picked.push_back(fixedString(info->username));
    _selectedFriendArray.clear();
    m_shownFriends.clear();
    m_friends.clear();
    const auto& hooks = smsScreensHooks();
    if (hooks.friends) {
        // Each record gets its own allocation, so pointers to it stay valid while the vector
        // grows.
        for (const FriendInfo& info : hooks.friends())
            m_friends.push_back(std::make_unique<FriendInfo>(info));
    }
    for (auto& info : m_friends) {
        info->selectedMark = 0;
        if (std::find(picked.begin(), picked.end(), fixedString(info->username)) != picked.end()) {
            info->selectedMark = 1;
            // The selection comes back in roster order, not in the order of picking, and a friend
            // no longer in the roster drops out.
            _selectedFriendArray.push_back(info.get());
        }
    }
    // The tokens were built from pointers to the old records, so they are rebuilt whenever
    // something had been picked, even if nobody of it is left.
    if (_selectedContactView && !picked.empty())
        _selectedContactView->addArrayList(friendEntries(), 0);
    // Applies the last search again, which also refills m_shownFriends and reloads the table.
    filterFriends(m_friendFilter);
}

// Keeps friends whose shown name or user name contains the text, compared byte by byte and so
// case-sensitive: "13" finds user name "10134". An empty text keeps everyone. m_shownFriends and
// the table must change together, since rows are indexes into it.
void MurrexCreateMessageViewController::filterFriends(const std::string& text)
{
    m_friendFilter = text;
    m_shownFriends.clear();
    for (auto& info : m_friends) {
        std::string name = fixedString(info->showName), number = fixedString(info->username);
        if (text.empty() || name.find(text) != std::string::npos || number.find(text) != std::string::npos)
            m_shownFriends.push_back(info.get());
    }
    if (m_friendsTable)
        m_friendsTable->reloadData();
}

Ref<TableViewCell> MurrexCreateMessageViewController::cellForRow(TableView& table, IndexPath indexPath)
{
    auto cell = table.dequeueReusableCell("ComposeFriendCell");
    // Not range-checked: the row is valid because filterFriends reloads the table right after
    // changing the list.
    FriendInfo* info = m_shownFriends[static_cast<size_t>(indexPath.row)];
    std::string name = fixedString(info->showName);
    cell->textLabel()->setText(name.empty() ? fixedString(info->username) : name);
    if (cell->detailTextLabel())
        cell->detailTextLabel()->setText(fixedString(info->username));
    Image head = loadHeadImage(info);
    // At the screen's pixels: a head file's pixels are taken as points.
    cell->imageView()->setImage(head ? head.withScale(Screen::main().scale()).scaledTo({ kHeadSide, kHeadSide }) : head);
    cell->imageView()->setCornerRadius(4);
    cell->imageView()->setClipsToBounds(true);
    // Made anew for each use of a cell, so a reused cell can't keep the tick of the friend it
    // showed before.
    auto tick = make<ImageView>(Rect(0, 0, 40, 40));
    tick->setImage(Image::named(info->selectedMark == 1 ? "select_me.png" : "select_me_no.png"));
    tick->setContentMode(ContentMode::Center);
    cell->setAccessoryView(tick);
    return cell;
}

void MurrexCreateMessageViewController::didSelectRow(TableView& table, IndexPath indexPath)
{
    table.deselectRow(indexPath, false);
    tapFriendRow(static_cast<size_t>(indexPath.row));
}

// Flips the mark, then lets friendViewSelectedFriendInfo bring the selection and the tokens into
// line with it. A row past the end is ignored.
void MurrexCreateMessageViewController::tapFriendRow(size_t row)
{
    if (row >= m_shownFriends.size())
        return;
    FriendInfo& info = *m_shownFriends[row];
    info.selectedMark = info.selectedMark == 1 ? 0 : 1;
    friendViewSelectedFriendInfo(info);
    m_friendsTable->reloadData();
}

void MurrexCreateMessageViewController::scrollViewDidEndDragging(ScrollView&, bool)
{
    endEditing();
}

// Keeps the order of the selection, because tokenFieldViewDeleteContact takes a token's position
// as an index into the same array.
std::vector<TokenEntry> MurrexCreateMessageViewController::friendEntries() const
{
    std::vector<TokenEntry> out;
    for (FriendInfo* info : _selectedFriendArray)
        out.push_back(TokenEntry { info, nullptr, nullptr });
    return out;
}

std::vector<TokenEntry> MurrexCreateMessageViewController::contactEntries() const
{
    std::vector<TokenEntry> out;
    for (ShareAndNewSmsInfo* info : _selectedContactArray)
        out.push_back(TokenEntry { nullptr, info, nullptr });
    return out;
}

// The mark leads and the array follows: a marked friend not yet in it is appended, an unmarked one
// is erased, and in the other cases it stays as it is. Records are compared by address, so info
// must be one of m_friends and not a copy.
void MurrexCreateMessageViewController::friendViewSelectedFriendInfo(FriendInfo& info)
{
    auto it = std::find(_selectedFriendArray.begin(), _selectedFriendArray.end(), &info);
    if (it != _selectedFriendArray.end()) {
        if (info.selectedMark == 0)
            _selectedFriendArray.erase(it);
    } else if (info.selectedMark == 1) {
        _selectedFriendArray.push_back(&info);
    }
    _selectedContactView->addArrayList(friendEntries(), 0);
    if (m_friendsTable)
        m_friendsTable->reloadData();
}

// ---- segments ----------------------------------------------------------

bool MurrexCreateMessageViewController::cliclButtonCanClick(CustomSegmentControl&, int tag)
{
    // Friends and phone contacts can't be mixed in one message. The contacts' segment (1) opens
    // only while no friend is picked; the friends' segment (0) only while no contact is picked and
    // no number typed. With one friend picked, tapping 1 shows the message and stays.
    bool allowed = true;
    if (tag == 1)
        allowed = _selectedFriendArray.empty();
    else if (tag == 0)
        allowed = _selectedContactArray.empty() && _selectedContactView->_murrexTokenFieldView()->inputPhoneNumberCount() == 0;
    if (!allowed && m_context.router)
        m_context.router->showMessage("Murrex消息和免费短信不能同时发送");
    return allowed;
}

// Asks the same question as a real tap before passing the click on, so the rule against mixing
// holds here too.
void MurrexCreateMessageViewController::tapSegment(int tag)
{
    if (cliclButtonCanClick(*_segmentUI_custom, tag))
        _segmentUI_custom->buttonClick(tag);
}

void MurrexCreateMessageViewController::CustomSegmentControl_clickButtonTag(CustomSegmentControl&, int tag)
{
    // Sets _currentType before anything else, since the steps after the branches all read it. The
    // newly shown list starts without a search.
    if (tag == 1) {
        _currentType = 1;
        _messageContactViewController->view()->setHidden(false);
        m_friendsTable->setHidden(true);
        _messageContactViewController->searchWithSearchString("");
    } else if (tag == 0) {
        _currentType = 0;
        m_friendsTable->setHidden(false);
        _messageContactViewController->view()->setHidden(true);
        filterFriends("");
    }
    // The field's leftover search text is cleared and the tokens are rebuilt from the selection
    // belonging to the new segment.
    _selectedContactView->clearTextFieldText(_currentType);
    _selectedContactView->addArrayList(_currentType == 1 ? contactEntries() : friendEntries(), _currentType);
    platform::NotificationCenter::defaultCenter().post(CustomSegmentControl::kMessageNotification, _currentType);
    // The two lists sit at different heights below a multi-line field, and only the visible one is
    // kept up to date, so the new one is placed now.
    tokenFieldViewLineCount(_selectedContactView->_murrexTokenFieldView()->tokenField()->numberOfLines());
}

// ---- token field -------------------------------------------------------

void MurrexCreateMessageViewController::tokenFieldViewLineCount(int32_t lines)
{
    // The token field may report before the lists have been built.
    if (!m_friendsTable)
        return;
    Rect b = view()->bounds();
    double top = kListTop;
    // With two lines or more the contacts' list starts at 149 + 32 = 181, exactly where the taller
    // background ends (64 + 117). The friends' list starts at 171. Further lines change nothing
    // more.
    if (lines > 1)
        top = _currentType == 1 ? kListTop + 32 : kListTop + 22;
    if (_currentType == 0 || _currentType == 1) {
        View* list = _currentType == 1 ? _messageContactViewController->view() : static_cast<View*>(m_friendsTable.get());
        list->setFrame(Rect(0, top, b.width(), b.height() - top));
    }
    _imageView->setFrame(Rect(0, kComposeBarHeight, b.width(), lines > 1 ? 117 : 85));
}

// index is the token's position, which equals the position in the selection; one past the end
// leaves the selection alone.
void MurrexCreateMessageViewController::tokenFieldViewDeleteContact(int32_t kind, size_t index)
{
    if (kind == 0) {
        if (index < _selectedFriendArray.size())
            _selectedFriendArray.erase(_selectedFriendArray.begin() + static_cast<std::ptrdiff_t>(index));
        m_friendsTable->reloadData();
    } else if (kind == 1) {
        if (index < _selectedContactArray.size())
            _selectedContactArray.erase(_selectedContactArray.begin() + static_cast<std::ptrdiff_t>(index));
        // The picker keeps a list of its own, so the same position is removed there as well;
        // otherwise its next result would bring the contact back.
        _messageContactViewController->removeListSMSObjectAtIndex(index);
        if (_messageContactViewController->tableView())
            _messageContactViewController->tableView()->reloadData();
    }
}

// Text typed in the token field also serves as the search in the list of that kind.
void MurrexCreateMessageViewController::tokenFieldViewSearch(int32_t kind, const std::string& text)
{
    if (kind == 1)
        _messageContactViewController->searchWithSearchString(text);
    else if (kind == 0)
        filterFriends(text);
}

// ---- picker ------------------------------------------------------------

void MurrexCreateMessageViewController::MurrexMessageContactViewControllerSelectResult(MurrexMessageContactViewController&,
    const std::vector<ShareAndNewSmsInfo*>& chosen)
{
    // The picker hands over its whole selection each time, so it replaces the old one instead of
    // being added to it. The records are only pointed to here, not owned.
    _selectedContactArray = chosen;
    _selectedContactView->addArrayList(contactEntries(), 1);
}

void MurrexCreateMessageViewController::MurrexMessageContactViewControllerTableViewIsDraging(MurrexMessageContactViewController&, bool dragging)
{
    if (dragging)
        endEditing();
}

// ---- done --------------------------------------------------------------

void MurrexCreateMessageViewController::onGoBack()
{
    endEditing();
    if (m_context.router)
        m_context.router->hide("HideMurrexCreateMessageView");
    // Back on a list that shows search results: its cancel button again.
    MurrexMessageViewController::highlightCancelButton();
}

// Clears the selection and the tokens but not the friends' marks. Callers set selectedMark to 0
// beforehand, because once the array is empty the picked friends can't be found through it, and
// the reloaded table would still draw their ticks.
void MurrexCreateMessageViewController::resetFriendSelection()
{
    _selectedFriendArray.clear();
    // The typed numbers went with the recipients they stood for: none stays
    // behind as a hidden recipient of the next Done.
    _selectedContactView->clearTextFieldText(0);
    _selectedContactView->addArrayList({}, 0);
    m_friendsTable->reloadData();
}

// On the contacts' segment it sends an SMS to all numbers. On the friends' segment one recipient
// opens a chat and two or more create a group; picked friends and typed numbers count alike. With
// no recipient it only shows a message.
void MurrexCreateMessageViewController::onDone()
{
    endEditing();
    MurrexTokenFieldView& field = *_selectedContactView->_murrexTokenFieldView();
    auto message = [this](const std::string& text) {
        if (m_context.router)
            m_context.router->showMessage(text);
    };
    if (_currentType == 1) {
        // Joins picked and typed numbers with commas and no leading one: contacts 111 and 222 plus
        // a typed 333 give "111,222,333".
        std::string numbers;
        for (ShareAndNewSmsInfo* info : _selectedContactArray)
            numbers += (numbers.empty() ? "" : ",") + fixedString(info->number);
        std::string typed = field.inputPhoneNumberString();
        if (!typed.empty())
            numbers += (numbers.empty() ? "" : ",") + typed;
        if (numbers.empty()) {
            message("请先选择联系人");
            return;
        }
        MurrexSendMessageOperate::sendSMSWithContactPhoneNumberString(numbers);
        return;
    }
    size_t f = _selectedFriendArray.size(), t = field.inputPhoneNumberCount();
    if (f == 0 && t == 0) {
        message("请先选择好友");
        return;
    }
    const auto& hooks = smsScreensHooks();
    // One picked friend, or one typed number with no friend picked. One of each makes 2 and goes
    // on to createGroup.
    if (f + t == 1) {
        std::optional<FriendInfo> chosen;
        if (f == 1) {
            // Copied before the selection is reset, so what the chat receives doesn't depend on
            // the composer's records.
            chosen = *_selectedFriendArray.front();
            _selectedFriendArray.front()->selectedMark = 0;
        } else if (hooks.findFriendByPhoneNumber) {
            chosen = hooks.findFriendByPhoneNumber(field.typedNumbers().front()->phoneNumber);
        }
        if (chosen && m_context.router) {
            // The copy was taken while the friend was still marked, so its own mark has to be
            // cleared too.
            chosen->selectedMark = 0;
            m_context.router->show("ShowTalkView::", { *chosen, false });
        }
        resetFriendSelection();
        return;
    }
    createGroup(_selectedFriendArray);
}

void MurrexCreateMessageViewController::createGroup(const std::vector<FriendInfo*>& chosen)
{
    const auto& hooks = smsScreensHooks();
    // Copies of the records, so a roster reload while the group is being created can't pull them
    // away.
    std::vector<FriendInfo> members;
    for (FriendInfo* info : chosen)
        members.push_back(*info);
    // Typed numbers join when the roster knows their friend.
    for (const auto& typed : _selectedContactView->_murrexTokenFieldView()->typedNumbers()) {
        if (auto info = hooks.findFriendByPhoneNumber ? hooks.findFriendByPhoneNumber(typed->phoneNumber) : std::nullopt)
            members.push_back(*info);
    }
    // Checked before the waiting sign goes up, since nothing would take it down again.
    if (!hooks.createGroupChat) {
        if (m_context.router)
            m_context.router->showMessage("创建群失败");
        return;
    }
    if (m_context.router)
        m_context.router->showWaiting("正在创建多人对话");
    hooks.createGroupChat(members, [this](bool created, const std::string& text) {
        // Comes first, so that success and failure both end the waiting sign before a message
        // shows.
        if (m_context.router)
            m_context.router->hideWaiting();
        // A failure leaves friends and typed numbers in place, so Done can be pressed again.
        if (!created) {
            if (m_context.router)
                m_context.router->showMessage(text.empty() ? std::string("创建群失败") : text);
            return;
        }
        // Walks the current selection rather than the list passed in: a reload in the meantime
        // replaces the records, and loadFriends refills this array with the new ones.
        for (FriendInfo* info : _selectedFriendArray)
            info->selectedMark = 0;
        // On success the text is optional and shown only when there is one.
        if (!text.empty() && m_context.router)
            m_context.router->showMessage(text);
        resetFriendSelection();
    });
}

}
