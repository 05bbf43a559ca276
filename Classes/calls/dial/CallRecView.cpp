// The call-record page: loading a line, the header, the history and the
// number rows.
#include "Classes/calls/dial/CallRecView.h"
#include "Classes/webapi/PhoneNumber.h"
#include "Classes/shell/ShellEvents.h"

#include "Classes/calls/dial/CallRecTexts.h"
#include "Classes/calls/dial/DialCfgCell.h"
#include "Classes/calls/dial/DialHooks.h"
#include "Classes/common/ContactInfo.h"
#include "Classes/common/FixedText.h"
#include "Classes/contacts/ContactInfoView.h"
#include "Classes/friends/FriendInfoHeadView.h"
#include "Classes/shell/ScreenArgs.h"
#include "Classes/storage/DB.h"
#include "Classes/storage/HeadImages.h"
#include "Classes/widgets/ImageAlpha.h"
#include "Classes/widgets/MurrexBaseCell.h"
#include "Classes/widgets/NavigationActionGenerate.h"
#include "Classes/widgets/TWAppUtils.h"
#include "Classes/widgets/WidgetHooks.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/PlistValue.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Image.h"
#include "platform/ui/MenuController.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScrollView.h"

namespace murrex {

using namespace platform::ui;

namespace {

// The page loaded last, as set by viewDidLoad. It owns nothing and is null before the first page
// loads.
CallRecView* g_page = nullptr;
constexpr const char* kAssistant = "80000";
constexpr const char* kNoNumber = "该联系人的手机号码为空.";
constexpr int kBigHeadTag = 909090;
constexpr const char* kAddContactRow = "添加到通讯录";
const Color kGreyText = Color::rgb(82, 82, 82);

// Used for the title and as a friend's shown name. It is empty when neither a remark nor a name is
// stored, so setCallRectHeadView tests for that.
std::string friendTitle(const FriendInfo& info)
{
    std::string remark = fixedString(info.remarkName);
    return remark.empty() ? fixedString(info.showName) : remark;
}

}

CallRecView::CallRecView(ScreenContext context)
    : m_context(context)
{
}

// Clears the shared pointer only if it still names this page. A newer page may have taken it over,
// and its entry must survive the old one's end.
CallRecView::~CallRecView()
{
    if (g_page == this)
        g_page = nullptr;
}

// May return null, so callers have to test it.
CallRecView* CallRecView::shared()
{
    return g_page;
}

std::string CallRecView::separatephoneNumber(const std::string& number)
{
    return separatedMobileNumber(number);
}

// The table stops 56 short of the bottom to leave room for the button bar. The navigation bar is
// added after the table and so lies over its top, which lets the header show through while the bar
// is faded.
void CallRecView::loadView()
{
    Rect screen = Screen::main().bounds();
    setView(make<View>(screen));
    _tableView = make<TableView>(Rect(0, 0, screen.width(), screen.height() - 56), TableViewStyle::Grouped);
    view()->addSubview(_tableView);
    nav2 = make<NavigationBar2>(Rect(0, 0, screen.width(), 64));
    nav2->setItems({ &_navItem });
    view()->addSubview(nav2);
}

// Wires the page up. Each step relies on views made by loadView, and the buttons come into being
// here, so a record shown earlier is caught up with by initBottomButton and by the table's first
// load.
void CallRecView::viewDidLoad()
{
    g_page = this;
    _tableView->setBackgroundView(nullptr);
    _tableView->setBackgroundColor(Color::clear());
    TWAppUtils::setViewBackgroundColor(*view());
    // Callbacks that may fire after the page is gone take this weak pointer along and test it
    // before they touch any member.
    std::weak_ptr<bool> alive = m_alive;
    NavigationActionGenerate::setBackButtonForNavagationItem(_navItem, [this, alive] {
        if (alive.lock())
            onGoBack();
    });
    TWAppUtils::customizeNavigationBar(*nav2);
    const double width = Screen::main().bounds().width();
    _friendInfoHeadView = make<FriendInfoHeadView>(Rect(0, 0, width, 184));
    // Over the head image: a tap shows it full size.
    auto headButton = make<Button>(Rect((width - 70) / 2, 72, 70, 70));
    headButton->setBackgroundColor(Color::clear());
    headButton->setAlpha(0.5);
    headButton->addTarget(this, ControlEvent::TouchUpInside, [this, alive](Control&) {
        if (alive.lock())
            onTouchUsrHead();
    });
    _friendInfoHeadView->addSubview(headButton);
    _tableView->setTableHeaderView(_friendInfoHeadView);
    _tableView->setTableFooterView(make<View>(Rect(0, 0, 0, 0)));
    _tableView->setDataSource(this);
    _tableView->setDelegate(this);
    // Creates _btnInvite, so it has to run before the target is added on the next line.
    initBottomButton();
    _btnInvite->addTarget(this, ControlEvent::TouchUpInside, [this](Control&) { onInvite(); });
    auto press = make<LongPressGestureRecognizer>([this, alive](GestureRecognizer& gesture) {
        if (!alive.lock() || gesture.state() != GestureState::Began)
            return;
        // Acting only on Began makes one press count once, not again for each later change of
        // state. Section 1 holds the number rows; a press on the history or between rows is
        // ignored.
        if (auto path = _tableView->indexPathForRowAtPoint(gesture.locationIn(_tableView.get())); path && path->section == 1)
            contactCellLongPress(path->row);
    });
    press->setMinimumPressDuration(0.5);
    _tableView->addGestureRecognizer(press);
    // A contact added or changed for this number: the page shows it.
    m_observers.observe("reloadFirendInfo", [this, alive](const platform::Notification&) {
        if (alive.lock() && !_showNumber.empty())
            loadCallRec();
    });
    // The bar is all but clear over the header and fades in as the list
    // scrolls up.
    nav2->setShadowImage(Image());
    applyBarAlpha(navigationBarAlpha(0));
}

// Maps the list's offset to the bar's opacity: 16 gives 16 / 64 = 0.25, and from 64 on the bar is
// solid. At rest, or pulled down to a negative offset, it stays at 0.01.
double CallRecView::navigationBarAlpha(double offset)
{
    if (offset <= 0)
        return 0.01;
    return offset <= 64 ? offset / 64 : 1.0;
}

// The value is remembered even when there is no bar yet. Near 1 the stock image is used as it is,
// which saves making a faded copy.
void CallRecView::applyBarAlpha(double alpha)
{
    m_barAlpha = alpha;
    if (!nav2)
        return;
    Image bar = Image::named(TWAppUtils::navigationBarBackgroundName());
    nav2->setBackgroundImage(alpha < 0.999999 ? imageByApplyingAlpha(bar, alpha) : bar);
}

// Other scroll views may report here too; only the page's table moves the header and the bar.
void CallRecView::scrollViewDidScroll(ScrollView& scroll)
{
    if (&scroll != _tableView.get())
        return;
    if (_friendInfoHeadView)
        _friendInfoHeadView->didScrollTableView(scroll);
    applyBarAlpha(navigationBarAlpha(scroll.contentOffset().y));
}

// Looks the number up again each time the page comes back, so that a name, remark or contact
// changed elsewhere shows, and so that _friendInfo is a fresh pointer. The rows are not reloaded
// here; loadCallRec does that.
void CallRecView::viewWillAppear(bool animated)
{
    if (!_showNumber.empty()) {
        setCallRectHeadView(_showNumber);
        // Has to follow setCallRectHeadView, which sets the _friendInfo this reads.
        setNumberHidden();
    }
    ViewController::viewWillAppear(animated);
}

// Builds the bar in the 56 points that loadView left free under the table.
void CallRecView::initBottomButton()
{
    const double width = Screen::main().bounds().width();
    auto bar = make<View>(Rect(0, view()->bounds().height() - 56, width, 56));
    bar->setBackgroundColor(Color::rgb(250, 250, 250));
    auto style = [](Button& button, const char* title, const char* image) {
        button.setTitle(title, ControlState::Normal);
        button.setImage(Image::named(image), ControlState::Normal);
        button.titleLabel()->setFont(Font::systemFont(17));
        button.setTitleColor(Color::rgb(0, 115, 157), ControlState::Normal);
        button.setTitleColor(Color::rgb(0, 115, 157), ControlState::Highlighted);
        // Equal and opposite insets move the title 8 to the right of the image without narrowing
        // it.
        button.setTitleEdgeInsets(EdgeInsets { 0, 8, 0, -8 });
        button.setBackgroundImage(Image::filled({ 4, 4 }, Color::whiteColor()).stretchable(1, 1), ControlState::Normal);
        button.setBackgroundImage(Image::filled({ 4, 4 }, Color::rgb(229, 230, 231)).stretchable(1, 1), ControlState::Highlighted);
        button.setClipsToBounds(true);
        button.setCornerRadius(4);
        button.setBorderWidth(0.5);
        button.setBorderColor(Color::rgb(214, 214, 214, 214 / 255.0));
    };
    _btnSMS = make<Button>(Rect(10, 6, 145, 44));
    style(*_btnSMS, "发消息", "D_3_h.png");
    _btnSMS->setAdjustsImageWhenHighlighted(false);
    _btnSMS->addTarget(this, ControlEvent::TouchUpInside, [this](Control&) { onSendMessage(); });
    _btnInvite = make<Button>(Rect(167, 6, 145, 44));
    style(*_btnInvite, "跟TA分享", "Dial_shared_contact.png");
    bar->addSubview(_btnSMS);
    bar->addSubview(_btnInvite);
    view()->addSubview(bar);
    // Takes over the state worked out by setCallRectHeadView, which may have run while there was
    // no button to apply it to.
    _btnInvite->setEnabled(!_disableInviteButton);
    _btnInvite->setAlpha(_disableInviteButton ? 0.5 : 1.0);
}

// Entry point for a line of the dial list. The record is copied, so the caller's may go away. It
// may be called before the view is loaded, because loadCallRec tests the views it touches.
void CallRecView::showCallRec(const CallRec& record)
{
    m_preventDoubleClick = 0;
    _callRec = record;
    loadCallRec();
    showRightButton();
}

// Derives everything on the page from _callRec: the number, the group's calls, then the header,
// then whether the number is hidden. It also runs again when a contact changes, and folds the
// history each time.
void CallRecView::loadCallRec()
{
    // Emptied before it is filled, because setCallRectHeadView sets only what it finds. Otherwise
    // the last person's head or birthday would stay on a page for a bare number.
    if (_friendInfoHeadView)
        _friendInfoHeadView->resetAllInfo();
    _expandCallRecord = false;
    _showNumber = fixedString(_callRec.calledInfo);
    // A copy of the group's records. Without a store it is empty, and callRecordListView then
    // falls back on _callRec alone.
    _groupList = m_context.store ? m_context.store->GetCallRecordsByGroupID(_callRec.groupID) : std::vector<CallRec> {};
    setCallRectHeadView(_showNumber);
    setNumberHidden();
    if (_tableView)
        _tableView->reloadData();
}

// Looks the number up both as a contact and as a friend; either, both or neither may be found. The
// contact supplies the number rows and the photo, the friend supplies the name, head image and
// profile. It also decides the title and whether sharing is offered.
void CallRecView::setCallRectHeadView(const std::string& number)
{
    // The directory's hooks may be unset and are tested before each use. With none of them the
    // page simply shows the number.
    auto& directory = dialDirectory();
    ContactInfo* contact = directory.contactByNumber ? directory.contactByNumber(number) : nullptr;
    FriendInfo* user = directory.findFriendByPhoneNumber ? directory.findFriendByPhoneNumber(number) : nullptr;
    // A borrowed pointer into the directory's data, replaced on each run of this method. Much of
    // the page depends on it: hiding, renaming, the large head image.
    _friendInfo = user;
    _isMurrexSecretary = number == kAssistant;

    // Emptied before the lookup result is used, so a number without a contact does not inherit the
    // rows of the one before.
    m_numbers.clear();
    m_labels.clear();
    _inContactFlag = contact != nullptr;
    // The page's own copy of the contact: every number with its label, and
    // the photo (the list's rows carry neither).
    m_contactPhoto.reset();
    if (contact) {
        ContactInfo details {};
        details.recordId = contact->recordId;
        if (directory.fillContactInfo)
            directory.fillContactInfo(details);
        // The choice rests on whether the filled record has numbers, and labels and photo then
        // come from that same source. Taking them from different records could pair a label with
        // the wrong number, since the two lists are matched by position.
        const ContactInfo& source = details.numbers ? details : *contact;
        if (source.numbers)
            m_numbers = *source.numbers;
        if (source.labels)
            m_labels = *source.labels;
        if (source.photo)
            m_contactPhoto = *source.photo;
    }
    std::string name;
    if (user) {
        // A stranger goes by their own name only, and by their uid if that is empty. A friend's
        // remark comes first.
        name = user->stranger ? fixedString(user->showName) : friendTitle(*user);
        if (name.empty() && user->stranger)
            name = std::to_string(user->uid);
    } else if (contact) {
        name = number == kAssistant ? "Murrex小秘书" : fixedString(contact->name);
    }
    // Never empty unless the number is: a contact or friend without a name is shown by number.
    _showName = name.empty() ? number : name;
    std::string title = _showName == kAssistant ? "Murrex小秘书" : _showName;
    // The title may differ from _showName. For a stranger with the remark "A" and the name "B",
    // _showName is "B" but the title is "A".
    if (user)
        title = friendTitle(*user).empty() ? title : friendTitle(*user);
    _navItem.setTitle(title);
    setTitle(title);
    if (_friendInfoHeadView) {
        if (user) {
            std::string sex = fixedString(user->sex);
            // An empty field is passed as -1, which keeps "not given" apart from "0".
            _friendInfoHeadView->setUserInfoSex(sex.empty() ? -1 : std::atoi(sex.c_str()), fixedString(user->birthday), fixedString(user->markText1));
            // If no head image can be loaded, the header keeps what resetAllInfo left there.
            if (Image head = loadHeadImage(user))
                _friendInfoHeadView->setHeadImage(head);
        } else if (m_contactPhoto) {
            _friendInfoHeadView->setHeadImage(Image::fromData(*m_contactPhoto));
        }
    }
    // Somebody who already is a user, and the assistant, need no invitation. The flag is kept in a
    // member because the button may not exist yet.
    _disableInviteButton = user != nullptr || number == kAssistant;
    if (_btnInvite) {
        _btnInvite->setEnabled(!_disableInviteButton);
        _btnInvite->setAlpha(_disableInviteButton ? 0.5 : 1.0);
    }
}

// Decides whether the page may act on the number. A stranger's is always hidden. That of a friend
// with markInteger1 set is hidden unless their username is found among the contacts, and stays
// hidden if contacts cannot be looked up. For other friends, and with no friend at all, it is
// visible.
void CallRecView::setNumberHidden()
{
    _isHiddenNumber = false;
    if (!_friendInfo)
        return;
    if (_friendInfo->stranger) {
        _isHiddenNumber = true;
    } else if (_friendInfo->markInteger1) {
        auto& directory = dialDirectory();
        _isHiddenNumber = !directory.contactByNumber || !directory.contactByNumber(fixedString(_friendInfo->username));
    }
}

// Gives section 1 its second row. Without a contact, row 1 exists only when this holds, and
// cellForRow and didSelectRow count on that when they treat row 1 as the add row.
bool CallRecView::offersAddContact() const
{
    return !_inContactFlag && !_isHiddenNumber && !_showNumber.empty() && _showNumber != kAssistant;
}

int CallRecView::numberOfRows(TableView&, int section)
{
    if (section == 0)
        return 1;
    // A contact has one row per number: three numbers, three rows, and none if it has none.
    // Otherwise there is the number itself and perhaps the add row.
    return _inContactFlag ? int(m_numbers.size()) : (offersAddContact() ? 2 : 1);
}

double CallRecView::heightForRow(TableView&, IndexPath indexPath)
{
    if (indexPath.section != 0)
        return 44;
    // Worked out from the records here and not read from the flag alone, since the height may be
    // asked for before callRecordListView has set it. The rule has to match the one there, or the
    // row would not fit its content. One call without counted minutes gives 80 - 29 = 51.
    bool compact = _isMurrexSecretary || callrec::totalCallMinutes(_groupList) == 0;
    return callrec::historyHeight(_groupList.size(), _expandCallRecord, compact);
}

// Lays out one call: type with direction, hour, then duration. The time comes from a record of its
// own; the expanded list passes the same record twice.
Ref<View> CallRecView::historyLine(const CallRec& record, const CallRec& timeOf, double y, bool collapsed)
{
    auto line = make<View>(Rect(0, y, 300, 20));
    const std::string dir = callrec::getCallDir(record);
    const std::string duration = callrec::ConvertSecondsAndDirToStr(record.seconds, record.dir);
    // Compares the text, so it holds for a direction other than 0, 1 and 2. Such a call is drawn
    // in black and shows no duration.
    const bool missed = dir == "未接";
    auto label = [&](Rect frame, const std::string& text, TextAlignment alignment, bool shadow) {
        auto l = make<Label>(frame);
        l->setFont(Font::systemFont(12));
        l->setBackgroundColor(Color::clear());
        l->setText(text);
        l->setTextAlignment(alignment);
        if (shadow) {
            l->setShadowColor(Color::whiteColor());
            l->setShadowOffset({ 0, 0.5 });
        }
        l->setTextColor(missed ? Color::black() : kGreyText);
        line->addSubview(l);
        return l;
    };
    label(Rect(12, 0, 120, 20), callrec::getCallType(record, _showNumber == kAssistant, _isHiddenNumber) + "(" + dir + ")", TextAlignment::Left, true);
    label(Rect(120, 0, 60, 20), callrec::ConvertDateToHour(timeOf.tick), TextAlignment::Left, true);
    // Blank when there is no duration to show. "未接通" then goes into the last label, which has a
    // column of its own.
    std::string shown = missed || duration == "未接通" ? std::string() : duration;
    double x = collapsed ? 180 : 181;
    // A text in seconds such as "45秒    " starts its box at 163; one in minutes such as "2分钟"
    // keeps 180, or 181 in the expanded list.
    if (shown.find("秒") != std::string::npos)
        x = 163;
    label(Rect(x, 0, 75, 20), shown, TextAlignment::Right, true);
    label(Rect(203, 0, 75, 20), !missed && duration == "未接通" ? "未接通" : "", TextAlignment::Left, false);
    return line;
}

// Builds the history row in two layers. The returned container, with savings and date, becomes the
// cell's background, while the toggle and the list of calls go straight into the cell's content
// view. Call it once per new cell, since it adds to the cell passed in.
Ref<View> CallRecView::callRecordListView(TableViewCell& cell)
{
    const int minutes = callrec::totalCallMinutes(_groupList);
    if (minutes == 0)
        _isMurrexSecretary = true;
    const bool compact = _isMurrexSecretary;
    const size_t calls = _groupList.size();
    const double height = callrec::historyHeight(calls, _expandCallRecord, compact);
    auto container = make<View>(Rect(0, 0, 300, height));
    container->setBackgroundColor(Color::clear());
    // The first record of the group becomes the page's record. The date below uses it, and so do
    // the later tests of callType for rows, calls and messages.
    if (!_groupList.empty())
        _callRec = _groupList.front();

    auto top = make<View>(Rect(0, 0, 300, compact ? 30 : 50));
    if (!compact && minutes > 0) {
        auto savings = make<Label>(Rect(12, 8, 250, 20));
        savings->setFont(Font::systemFont(12));
        savings->setTextColor(kGreyText);
        savings->setShadowColor(Color::whiteColor());
        savings->setShadowOffset({ 0, 0.5 });
        savings->setText(callrec::savingsText(minutes));
        top->addSubview(savings);
    }
    auto date = make<Label>(compact ? Rect(12, 3, 300, 20) : Rect(12, 33, 300, 20));
    date->setFont(Font::systemFont(14));
    date->setText(callrec::ConvertDateToDay(_callRec.tick));
    top->addSubview(date);
    container->addSubview(top);

    // A single call has nothing to unfold, so it gets no toggle and the row stays at its base
    // height.
    if (calls > 1) {
        auto toggle = make<Button>(compact ? Rect(238, 2, 60, 20) : Rect(238, 31, 60, 20));
        toggle->setTitle(_expandCallRecord ? "收起" : "更多", ControlState::Normal);
        toggle->setImage(Image::named(_expandCallRecord ? "callRecord_upArrow.png" : "callRecord_downArrow.png"), ControlState::Normal);
        toggle->titleLabel()->setFont(Font::systemFont(14));
        toggle->setTitleColor(Color::black(), ControlState::Normal);
        toggle->setContentHorizontalAlignment(ContentHorizontalAlignment::Right);
        std::weak_ptr<bool> alive = m_alive;
        toggle->addTarget(this, ControlEvent::TouchUpInside, [this, alive](Control&) {
            if (alive.lock())
                expandCallRecordClick();
        });
        cell.contentView()->addSubview(toggle);
    }

    const double y = compact ? 23 : 52;
    if (!_expandCallRecord) {
        // Folded, one line is shown and scrolling is off, so the taller content size has no effect
        // on the user.
        auto list = make<ScrollView>(Rect(0, y, 300, 20));
        list->setContentSize({ 300, 200 });
        list->setScrollEnabled(false);
        list->addSubview(historyLine(_groupList.empty() ? _callRec : _groupList.front(), _callRec, 0, true));
        cell.contentView()->addSubview(list);
    } else {
        // Shows at most four lines: three calls give a list 60 high, five or more give 80. The
        // content is as tall as the calls together, so the rest is reached by scrolling. The
        // limits match those in historyHeight.
        auto list = make<ScrollView>(Rect(0, y, 300, calls < 5 ? double(calls) * 20 : 80));
        list->setContentSize({ 300, double(calls) * 20 });
        list->setTag(836913);
        for (size_t i = 0; i < calls; ++i)
            list->addSubview(historyLine(_groupList[i], _groupList[i], double(i) * 20, false));
        cell.contentView()->addSubview(list);
    }
    return container;
}

// Makes a new cell on each call and reuses none, so nothing has to be cleared from an earlier row.
Ref<TableViewCell> CallRecView::cellForRow(TableView& table, IndexPath indexPath)
{
    if (indexPath.section == 0) {
        auto cell = make<CallRecordSectionOneCell>(TableViewCellStyle::Value1, "callCellIdentifier");
        cell->setSelectionStyle(TableViewCellSelectionStyle::None);
        cell->setBackgroundView(callRecordListView(*cell));
        return cell;
    }
    (void)table;
    const int row = indexPath.row;
    // Only reached when numberOfRows gave two rows, that is when offersAddContact() held.
    if (!_inContactFlag && row == 1) {
        auto cell = make<TableViewCell>(TableViewCellStyle::Default, "_AddContactCell_");
        auto title = make<Label>(Rect(15, 0, 200, 44));
        title->setFont(Font::systemFont(16));
        title->setTextColor(Color::rgb(0, 115, 157));
        title->setText(kAddContactRow);
        cell->contentView()->addSubview(title);
        customCellBgColorWhite(*cell);
        return cell;
    }
    auto cell = make<TableViewCell>(TableViewCellStyle::Default, "_FriendTelCell_");
    std::string value, label;
    // The index is tested against both lists because the labels may be fewer than the numbers; a
    // number without one is labelled "电话".
    if (_inContactFlag && size_t(row) < m_numbers.size()) {
        value = m_numbers[size_t(row)];
        label = size_t(row) < m_labels.size() ? m_labels[size_t(row)] : std::string("电话");
    } else {
        label = "号码";
        value = _showNumber;
        // Types 0 and 3 may have recorded a user id instead of a phone number. If it leads to a
        // user, their username is shown, and didSelectRow makes the same change so that the call
        // goes to the number on the row.
        if (_callRec.callType == 0 || _callRec.callType == 3)
            if (FriendInfo* user = dialFindUser(_showNumber))
                value = fixedString(user->username);
    }
    auto& directory = dialDirectory();
    const bool assistant = value == kAssistant;
    // Asked for the row's own value, so one contact may have free and paid numbers side by side.
    const bool user = directory.findFriendByPhoneNumber && directory.findFriendByPhoneNumber(value);
    std::string region = assistant ? "免费电话" : directory.attribution ? directory.attribution(value) : std::string();

    auto name = make<Label>(Rect(15, 2, 80, 20));
    name->setFont(Font::systemFont(13));
    name->setTextColor(Color::hex(0x6a6a6a));
    name->setText(label);
    auto shown = make<Label>(Rect(15, 20, 170, 22));
    shown->setFont(Font::systemFont(16));
    shown->setText(separatephoneNumber(value));
    // The number that was called stands out in blue among a contact's numbers. If the value was
    // replaced by a username that differs from the record, the row stays black.
    shown->setTextColor(value == fixedString(_callRec.calledInfo) ? Color::rgb(0, 111, 174) : Color::black());
    auto home = make<Label>(Rect(150, 2, 100, 20));
    home->setFont(Font::systemFont(12));
    home->setTextColor(Color::hex(0x6a6a6a));
    home->setText(region);
    auto call = make<Button>(Rect(226, 8, 80, 28));
    call->setTitle(user || assistant ? "免费电话" : "网络电话", ControlState::Normal);
    call->titleLabel()->setFont(Font::systemFont(13));
    call->setTitleColor(Color::rgb(0, 115, 157), ControlState::Normal);
    // The button is there to be read. It takes no touches, so a tap on it selects the row and
    // didSelectRow places the call.
    call->setUserInteractionEnabled(false);
    for (auto& v : std::vector<Ref<View>> { name, shown, home, call })
        cell->contentView()->addSubview(v);
    cell->contentView()->setBackgroundColor(Color::clear());
    customCellBgColorWhite(*cell);
    cell->setTag(row);
    return cell;
}

// A hidden number stops here, before both the add row and the call. The number is worked out by
// the same steps as in cellForRow; keep the two alike, or a row would show one number and call
// another.
void CallRecView::didSelectRow(TableView& table, IndexPath indexPath)
{
    table.deselectRow(indexPath, true);
    if (indexPath.section != 1 || _isHiddenNumber)
        return;
    if (!_inContactFlag && indexPath.row == 1) {
        addContactButtonClick();
        return;
    }
    std::string value = _inContactFlag && size_t(indexPath.row) < m_numbers.size() ? m_numbers[size_t(indexPath.row)] : _showNumber;
    if (!_inContactFlag && (_callRec.callType == 0 || _callRec.callType == 3))
        if (FriendInfo* user = dialFindUser(_showNumber))
            value = fixedString(user->username);
    placeCall(value);
}

// The hook takes precedence when it is set; otherwise the call is started directly with the
// automatic mode.
void CallRecView::placeCall(const std::string& number)
{
    if (dialHooks().VOIPMakeCall)
        dialHooks().VOIPMakeCall(number, false);
    else
        startDialCall(DialCallAuto, number);
}

void CallRecView::expandCallRecordClick()
{
    // Flipped before the reload, because both the row's height and its content are worked out from
    // this flag.
    _expandCallRecord = !_expandCallRecord;
    if (_tableView)
        _tableView->reloadRows({ IndexPath::forRow(0, 0) }, TableViewRowAnimation::Automatic);
}

void CallRecView::onGoBack()
{
    if (m_context.router)
        m_context.router->hide("HideCallRecView");
}

void CallRecView::openChat(FriendInfo& user)
{
    if (m_context.router)
        m_context.router->show("ShowTalkView::", { user, false });
}

// Chooses between a chat and an SMS. A number that leads to a user ends in a chat, others in an
// SMS; where several numbers qualify, the picker is shown and GiveSelectedNum finishes the job.
void CallRecView::onSendMessage()
{
    ScreenRouter* router = m_context.router;
    if (!router)
        return;
    // The number is looked up as a phone number; only a free or video
    // call's number may be a user id. A landline whose digits happen to
    // equal some user's id stays an SMS to that landline.
    auto& directory = dialDirectory();
    FriendInfo* user = directory.findFriendByPhoneNumber ? directory.findFriendByPhoneNumber(_showNumber) : nullptr;
    if (!user && (_callRec.callType == 0 || _callRec.callType == 3))
        user = dialFindUser(_showNumber);
    if (user) {
        std::vector<std::string> numbers = getFriendNumFromContact();
        // Also true for an empty list, which happens when the user was found by id but none of the
        // contact's numbers belongs to a friend. There is nothing to choose then, and the user
        // already found is taken.
        if (numbers.size() <= 1) {
            openChat(*user);
            return;
        }
        // Set before the picker opens, since GiveSelectedNum reads it to know what the choice was
        // for: 3 for a chat, 1 for an SMS.
        _ModeFlag = 3;
        MultiSelectNumView::sharedInstance().setDelegate(this);
        MultiSelectNumView::sharedInstance().showSelectView(numbers, view());
        return;
    }
    if (_inContactFlag && m_numbers.size() > 1) {
        _ModeFlag = 1;
        MultiSelectNumView::sharedInstance().setDelegate(this);
        MultiSelectNumView::sharedInstance().showSelectView(m_numbers, view());
        return;
    }
    std::string number = _inContactFlag && !m_numbers.empty() ? m_numbers.front() : _showNumber;
    if (number.empty())
        router->showMessage(kNoNumber);
    else
        router->show("sendSmsMsg:", { number });
}

// Keeps the contact's numbers that belong to a friend. Without a contact it returns the page's
// number unchecked.
std::vector<std::string> CallRecView::getFriendNumFromContact() const
{
    if (!_inContactFlag)
        return { _showNumber };
    auto& directory = dialDirectory();
    std::vector<std::string> numbers;
    for (const std::string& number : m_numbers)
        if (directory.findFriendByPhoneNumber && directory.findFriendByPhoneNumber(number))
            numbers.insert(numbers.begin(), number);
    return numbers;
}

// The picker's answer, for both uses of it. The picker is closed first, so it goes away even when
// the number is empty or there is no router.
void CallRecView::GiveSelectedNum(const std::string& number)
{
    MultiSelectNumView::sharedInstance().hideActionSheet();
    ScreenRouter* router = m_context.router;
    if (!router)
        return;
    if (number.empty()) {
        router->showMessage(kNoNumber);
        return;
    }
    if (_ModeFlag == 1) {
        router->show("sendSmsMsg:", { number });
    } else if (_ModeFlag == 3) {
        auto& directory = dialDirectory();
        // Looked up again, because each of the contact's numbers may belong to a different user.
        // If the number no longer leads to one, nothing opens.
        if (FriendInfo* user = directory.findFriendByPhoneNumber ? directory.findFriendByPhoneNumber(number) : nullptr)
            openChat(*user);
    }
}

// A user is added at once by a notification and no sheet is shown. For one with markInteger1 set,
// the name is posted in place of the username. A bare number gets the choice between a new contact
// and an existing one.
void CallRecView::addContactButtonClick()
{
    auto& directory = dialDirectory();
    FriendInfo* user = directory.findFriendByPhoneNumber ? directory.findFriendByPhoneNumber(_showNumber) : nullptr;
    auto& center = platform::NotificationCenter::defaultCenter();
    if (user) {
        if (user->markInteger1)
            center.post("addcontact0038WithName", fixedString(user->showName));
        else
            center.post("addcontact0038", fixedString(user->username));
        return;
    }
    auto sheet = make<ActionSheet>("选择添加方式", nullptr, "取消", "", std::vector<std::string> { "添加新联系人", "添加到现有联系人" });
    std::weak_ptr<bool> alive = m_alive;
    // A plain pointer, because a Ref captured in the sheet's own callback would keep the sheet
    // alive for good. m_sheet holds it meanwhile.
    ActionSheet* raw = sheet.get();
    // Copied now, so the choice applies to the number the sheet was opened for, even if the page
    // has moved on to another.
    const std::string number = _showNumber;
    sheet->onClick = [this, alive, raw, number](int index) {
        if (!alive.lock())
            return;
        // Decided by the button's title, not its index, so the order of the buttons does not
        // matter and cancelling matches neither case.
        const std::string choice = raw->buttonTitleAtIndex(index);
        if (choice == "添加新联系人")
            platform::NotificationCenter::defaultCenter().post("addcontact0038", number);
        else if (choice == "添加到现有联系人" && m_context.router)
            m_context.router->show("ShowContactsListViewController:", { number });
    };
    m_sheet = sheet;
    sheet->showInView(view());
}

// An empty name matches nobody, even a user whose own username is empty.
bool CallRecView::hasUser(const std::string& userName) const
{
    return _friendInfo && !userName.empty() && fixedString(_friendInfo->username) == userName;
}

// Saves a friend's new remark and shows it in the title. An empty remark is allowed; friendTitle
// then falls back on the friend's own name.
void CallRecView::refreshCallRecView(const std::string& remark, const platform::UserHandle& account)
{
    // Without a user on the page there is nobody to rename.
    if (!_friendInfo)
        return;
    // The record and the store are those of the account in use: changed
    // only while the account that saved the remark still is.
    const bool kept = account.write("a friend's remark", [&] {
        setFixedText(_friendInfo->remarkName, remark);
        if (DB* store = m_context.store) {
            // Read back from the store first, because AddFriendRecord is handed the whole record
            // and with it this field.
            _friendInfo->destroy = store->findFriendIsTraceless(fixedString(_friendInfo->username));
            store->AddFriendRecord(*_friendInfo);
        }
        return true;
    });
    // If the write was not carried out, the title keeps the old name, in step with the record. A
    // missing store does not count as a failure.
    if (!kept)
        return;
    const std::string title = friendTitle(*_friendInfo);
    _navItem.setTitle(title);
    setTitle(title);
}

void CallRecView::onTouchUsrHead()
{
    View& root = *view();
    // A second tap replaces the large view instead of stacking another one on top.
    if (View* old = root.viewWithTag(kBigHeadTag))
        old->removeFromSuperview();
    // A user of the roster: the profiles' viewer with their head and the
    // large one it fetches (swiped or touched away as everywhere). Else
    // the contact's photo; the default head is not worth a full screen.
    const Rect head((root.bounds().width() - 70) / 2, 72, 70, 70);
    const WidgetHooks& widgets = widgetHooks();
    Ref<View> big;
    if (_friendInfo && widgets.makeBigHeadByUser)
        big = widgets.makeBigHeadByUser(root.bounds(), head, fixedString(_friendInfo->username));
    // Reached as well when there is a user but their viewer could not be made. With neither a
    // viewer nor a photo the tap does nothing.
    if (!big && m_contactPhoto && widgets.makeBigHeadByImage)
        big = widgets.makeBigHeadByImage(root.bounds(), head, Image::fromData(*m_contactPhoto));
    if (!big)
        return;
    big->setTag(kBigHeadTag);
    root.addSubview(big);
}

// Repeats the test behind the button's disabled state, so a direct call is held to the same rule.
void CallRecView::onInvite()
{
    if (_disableInviteButton)
        return;
    if (_showNumber.empty()) {
        if (m_context.router)
            m_context.router->showMessage("该联系人的手机号码为空.");
        return;
    }
    ShellEvents::postInviteBySms(_showNumber);
}

// Opens the copy menu over a number row. The menu sends only the name of its action, so the number
// is put into phoneNum for performAction to find.
void CallRecView::contactCellLongPress(int row)
{
    if (_isHiddenNumber || !_tableView)
        return;
    phoneNum = _inContactFlag && size_t(row) < m_numbers.size() ? m_numbers[size_t(row)] : _showNumber;
    // The menu's action is delivered to the first responder, so the page has to become it before
    // the menu is shown.
    becomeFirstResponder();
    Rect cell = _tableView->rectForRow(IndexPath::forRow(row, 1));
    auto& menu = MenuController::shared();
    menu.setMenuItems({ { "拷贝", "copyWith:" } });
    // A strip 1 wide at the middle of the row, so the menu points at its centre. A row spanning 0
    // to 320 gives x = 160.
    menu.setTargetRect(Rect(cell.midX(), cell.y(), 1, 50), _tableView.get());
    menu.setMenuVisible(true, true);
}

// Answers the menu item set up in contactCellLongPress, matched by the same "copyWith:" text.
// Other actions, and an empty number, leave the pasteboard as it is.
void CallRecView::performAction(const std::string& action)
{
    if (action == "copyWith:" && !phoneNum.empty())
        Pasteboard::general().setString(phoneNum);
}

}
