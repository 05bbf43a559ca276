// The page of one address-book contact.
#include "Classes/contacts/ContactInfoView.h"
#include "Classes/shell/ShellEvents.h"

#include "Classes/contacts/ContactsLayout.h"
#include "Classes/contacts/ContactsList.h"
#include "Classes/contacts/ContactsView.h"
#include "Classes/webapi/PhoneNumber.h"
#include "Classes/widgets/ImageAlpha.h"
#include "Classes/widgets/NavigationActionGenerate.h"
#include "Classes/widgets/TWAppUtils.h"
#include "Classes/widgets/WidgetHooks.h"

#include "platform/ui/AlertView.h"
#include "platform/ui/Animator.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Label.h"
#include "platform/ui/MenuController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/Screen.h"

#include <any>
#include <map>

namespace murrex {

using namespace platform::ui;

namespace {

constexpr double kBarHeight = 64;
constexpr double kBottomBar = 56;
constexpr double kHeaderHeight = 184;
constexpr const char* kNoNumber = "该联系人的手机号码为空.";
constexpr int kRowLabel = 1, kRowNumber = 2, kRowRegion = 3, kRowCall = 4;

// A 4x4 fill with stretch caps of 1 covers a button of any size without a separate image asset.
Image filledStretchable(const Color& color)
{
    return Image::filled({ 4, 4 }, color).stretchable(1, 1);
}

// The y origin works out at 56 - 6 - 44 = 6, which leaves 6 points free above and below the
// 44-point button. Change kBottomBar and the button stays 6 points from the bar's bottom edge.
Ref<Button> bottomButton(const std::string& title, const char* icon, double x)
{
    auto button = make<Button>(Rect { x, kBottomBar - 6 - 44, 145, 44 });
    button->setTitle(title);
    button->titleLabel()->setFont(Font::systemFont(17));
    button->setTitleColor(Color::rgb(0, 115, 157));
    button->setTitleColor(Color::rgb(0, 115, 157), ControlState::Highlighted);
    button->setImage(Image::named(icon));
    // Equal and opposite insets move the title 8 points away from the icon without narrowing the
    // space it has.
    button->setTitleEdgeInsets({ 0, 8, 0, -8 });
    button->setBackgroundImage(filledStretchable(Color::whiteColor()));
    button->setBackgroundImage(filledStretchable(Color::rgb(229, 230, 231)), ControlState::Highlighted);
    button->setCornerRadius(4);
    button->setBorderWidth(0.5);
    button->setBorderColor(Color::rgb(214, 214, 214, 214 / 255.0));
    return button;
}

}

// The length test runs first and also keeps the three substr calls in range, the last of which
// reads positions 7 to 10. The result is for display only; calls, messages and the pasteboard use
// the unformatted number.
std::string separatePhoneNumber(const std::string& number)
{
    if (number.size() == 11 && isMobileNumber(number))
        return number.substr(0, 3) + "-" + number.substr(3, 4) + "-" + number.substr(7, 4);
    return number;
}

// The three lists must exist from the start, because setContactInfo clears them through their
// pointers without a null check and showContact can run before the view is loaded.
ContactInfoView::ContactInfoView(ContactsList* list)
    : m_list(list)
{
    m_info.numbers = std::make_unique<TextList>();
    m_info.labels = std::make_unique<TextList>();
    m_info.attributions = std::make_unique<TextList>();
}

// The number picker is shared and holds a plain pointer to its delegate, so a page that goes away
// has to withdraw itself. It does so only while it is still the delegate, so that another page's
// registration survives.
ContactInfoView::~ContactInfoView()
{
    m_observers.stopObserving();
    if (MultiSelectNumView::sharedInstance().delegate() == this)
        MultiSelectNumView::sharedInstance().setDelegate(nullptr);
}

// Gives callbacks that can outlive the page a handle that doesn't keep it alive; they lock it and
// give up if the page is gone.
std::weak_ptr<ContactInfoView> ContactInfoView::weakSelf()
{
    return std::static_pointer_cast<ContactInfoView>(ref());
}

void ContactInfoView::loadView()
{
    setView(make<View>(Rect { 0, 0, kContactsScreenWidth, kContactsScreenHeight }));
}

void ContactInfoView::viewDidLoad()
{
    View& root = *view();
    TWAppUtils::setViewBackgroundColor(root);
    // Reads the record again after an edit in the system, so name, picture and rows follow it. The
    // observer is registered before the table is made, hence the null check.
    m_observers.observe(kEditContactIntoSystem, [this](const platform::Notification&) {
        setContactInfo();
        applyHeader();
        if (_tableView)
            _tableView->reloadData();
    });

    _tableView = make<TableView>(Rect { 0, 0, kContactsScreenWidth, kContactsScreenHeight - kBottomBar });
    _tableView->setBackgroundColor(Color::clear());
    _tableView->setDataSource(this);
    _tableView->setDelegate(this);
    _tableView->setTableFooterView(make<View>(Rect { 0, 0, kContactsScreenWidth, 0 }));

    m_header = make<View>(Rect { 0, 0, kContactsScreenWidth, kHeaderHeight });
    m_headerBg = make<ImageView>(m_header->bounds());
    m_headerBg->setImage(Image::named("zk_profile_top_bg.png"));
    m_header->addSubview(m_headerBg);
    m_head = make<ImageView>(Rect { (kContactsScreenWidth - 70) / 2, 72, 70, 70 });
    m_head->setCornerRadius(35);
    m_head->setClipsToBounds(true);
    m_header->addSubview(m_head);
    // An invisible button with the picture's exact frame, added after it and so lying on top,
    // takes the taps for the big head viewer.
    auto headButton = make<Button>(Rect { (kContactsScreenWidth - 70) / 2, 72, 70, 70 });
    headButton->setAlpha(0.5);
    headButton->addTarget(this, ControlEvent::TouchUpInside, [this](Control&) { onTouchUsrHead(); });
    m_header->addSubview(headButton);
    _tableView->setTableHeaderView(m_header);
    root.addSubview(_tableView);

    // The recognizer reports several states during one press; reacting to Began alone opens the
    // menu once. Section 1 is the delete row and has no number to copy.
    auto press = make<LongPressGestureRecognizer>([this](GestureRecognizer& recognizer) {
        if (recognizer.state() != GestureState::Began)
            return;
        auto indexPath = _tableView->indexPathForRowAtPoint(recognizer.locationIn(_tableView.get()));
        if (indexPath && indexPath->section == 0)
            longPressRow(indexPath->row);
    });
    press->setMinimumPressDuration(0.5);
    _tableView->addGestureRecognizer(press);

    // The page's own bar: transparent over the header, fading in as the
    // list scrolls up.
    nav2 = make<NavigationBar2>(Rect { 0, 0, kContactsScreenWidth, kBarHeight });
    TWAppUtils::customizeNavigationBar(*nav2);
    nav2->setTopInset(20);
    nav2->setBackgroundColor(Color::clear());
    nav2->setBackgroundImage(Image::filled({ kContactsScreenWidth * 2, 128 }, Color::clear()));
    nav2->setShadowImage(Image());
    // The bar shows this controller's own navigation item, so the title and buttons set later by
    // applyHeader and applyBarButtons appear in it.
    nav2->setItems({ &navigationItem() });
    root.addSubview(nav2);
    NavigationActionGenerate::setBackButtonForNavagationItem(navigationItem(), [this] { onGoBack(); });

    auto bottom = make<View>(Rect { 0, kContactsScreenHeight - kBottomBar, kContactsScreenWidth, kBottomBar });
    bottom->setBackgroundColor(Color::rgb(250, 250, 250));
    _btnSms = bottomButton("免费短信", "zk_btn_free_message_icon.png", 10);
    _btnSms->addTarget(this, ControlEvent::TouchUpInside, [this](Control&) { selectNum(); });
    _btnInvite = bottomButton("添加好友", "zk_btn_add_friends_icon.png", 10 + 145 + 12);
    _btnInvite->addTarget(this, ControlEvent::TouchUpInside, [this](Control&) { gotoSMSUI(); });
    bottom->addSubview(_btnSms);
    bottom->addSubview(_btnInvite);
    root.addSubview(bottom);

    // This comes last because these calls write to the header, the bar and the bottom buttons. It
    // also catches up when showContact ran before the view existed, since that call stops after
    // reading the data.
    setContactInfo();
    applyHeader();
    applyBarButtons();
}

// Reuses the page for another contact. _recordId has to be set before setContactInfo, which reads
// it. Without a loaded view only the data is fetched and viewDidLoad applies it later; with one,
// the list also goes back to the top so the new contact doesn't open at the old scroll position.
void ContactInfoView::showContact(int64_t recordId, bool returnMark)
{
    _showSMSDetailView = returnMark;
    _recordId = recordId;
    setContactInfo();
    if (!isViewLoaded())
        return;
    applyHeader();
    applyBarButtons();
    _tableView->setContentOffset({ 0, 0 });
    _tableView->reloadData();
}

// Depends on setContactInfo having run just before. An empty name gives the general title, and
// both a missing photo and one that produces a null image give the default head.
void ContactInfoView::applyHeader()
{
    std::string name = fixedString(m_info.name);
    setTitle(name.empty() ? "联系人详情" : name);
    navigationItem().setTitle(title());
    Image photo = m_info.photo ? Image::fromData(*m_info.photo) : Image();
    m_head->setImage(photo.isNull() ? Image::named("contact_default_head.png") : photo);
}

// The edit button is left out while the contacts list is in search; otherwise it is set up again
// on each call, as the page may have been opened from search the time before.
void ContactInfoView::applyBarButtons()
{
    bool searching = ContactsView::shareInstance() && ContactsView::shareInstance()->getBShowSearch();
    if (searching)
        navigationItem().setRightBarButtonItems({});
    else
        NavigationActionGenerate::setRightButtonForNavagationItem(navigationItem(), "修改", [this] { onEditContact(); });
}

// Refills m_info from the address book for _recordId, where 0 stands for no contact. The lists are
// emptied first so that rows of the previous contact can't remain.
void ContactInfoView::setContactInfo()
{
    m_info.numbers->clear();
    m_info.labels->clear();
    m_info.attributions->clear();
    // GetContactInfo is given nothing but m_info, so the id has to be in place before the call.
    m_info.recordId = _recordId;
    bool found = false;
    if (m_list && _recordId != 0) {
        // A non-empty name is the sign that the record was found. Without blanking it first, the
        // previous contact's name would pass that test.
        setFixedText(m_info.name, "");
        m_list->GetContactInfo(m_info);
        found = !fixedString(m_info.name).empty();
    }
    if (!found) {
        // A contact the address book no longer holds shows nobody's name or
        // picture, never the previous contact's.
        setFixedText(m_info.name, "");
        m_info.photo.reset();
    }
    // The count comes from the labels but is used to index the numbers, in selectNum, gotoSMSUI
    // and longPressRow, so both lists must have the same length.
    _numCount = static_cast<int>(m_info.labels->size());
    showShareSmsbutton();
}

// One mobile number among the contact's numbers is enough to enable the invite button; a contact
// with landlines only, or with no numbers, gets it disabled and half transparent. The early return
// covers calls made before viewDidLoad has created the button.
void ContactInfoView::showShareSmsbutton()
{
    if (!_btnInvite)
        return;
    bool usable = false;
    for (const auto& number : *m_info.numbers) {
        if (!number.empty() && isMobileNumber(number)) {
            usable = true;
            break;
        }
    }
    _btnInvite->setEnabled(usable);
    _btnInvite->setAlpha(usable ? 1 : 0.5);
}

// Handles the free-SMS button. A page opened from the conversation beneath it only hides itself,
// and sets the flag so that a later tap takes the normal path. Otherwise a single number is used
// at once, while any other count goes through the picker, whose answer arrives in GiveSelectedNum.
void ContactInfoView::selectNum()
{
    if (!_showSMSDetailView) {
        if (onHide)
            onHide();
        _showSMSDetailView = true;
        return;
    }
    if (_numCount == 1) {
        const std::string& number = (*m_info.numbers)[0];
        if (number.empty()) {
            if (showMessage)
                showMessage(kNoNumber);
        } else if (onSendSms) {
            onSendSms(number);
        }
        return;
    }
    // The picker returns just a number, so the mode remembers what it was asked for: 1 to send a
    // message, 2 to add a friend.
    _ModeFlag = 1;
    MultiSelectNumView::sharedInstance().setDelegate(this);
    MultiSelectNumView::sharedInstance().showSelectView(*m_info.numbers, view());
}

// Handles the add-friend button: despite its name it leads to addFriend, not to a conversation.
// The choice between direct use and the picker is the same as in selectNum, with mode 2.
void ContactInfoView::gotoSMSUI()
{
    if (_numCount == 1) {
        const std::string& number = (*m_info.numbers)[0];
        if (number.empty()) {
            if (showMessage)
                showMessage(kNoNumber);
        } else {
            addFriend(number);
        }
        return;
    }
    _ModeFlag = 2;
    MultiSelectNumView::sharedInstance().setDelegate(this);
    MultiSelectNumView::sharedInstance().showSelectView(*m_info.numbers, view());
}

void ContactInfoView::addFriend(const std::string& number)
{
    _addNumber = number;
    auto alert = make<AlertView>("", "对方尚未注册Murrex,系统将发短信邀请TA加入", nullptr, "确定");
    alert->setTag(2);
    // The handler needs its own copy: the parameter may refer to an entry of m_info.numbers, which
    // setContactInfo can clear while the alert is still open. Nothing of the page is captured, so
    // the alert may outlive it.
    std::string invited = number;
    alert->onClick = [invited](int) {
        ShellEvents::postInviteBySms(invited);
    };
    alert->show();
}

// The picker's answer, for the request recorded in _ModeFlag. The sheet is closed before anything
// else, so that a message or alert doesn't appear together with it.
void ContactInfoView::GiveSelectedNum(const std::string& number)
{
    MultiSelectNumView::sharedInstance().hideActionSheet();
    if (number.empty()) {
        if (showMessage)
            showMessage(kNoNumber);
        return;
    }
    if (_ModeFlag == 1 && onSendSms)
        onSendSms(number);
    else if (_ModeFlag == 2)
        addFriend(number);
}

// Asks first, then leaves the deletion to whoever observes kDeleteContact; the id travels as
// decimal text, 42 as "42". The page closes itself right after posting.
void ContactInfoView::deleteContactInfo()
{
    auto alert = make<AlertView>("", "是否确定删除?", nullptr, "取消", std::vector<std::string> { "确定" });
    alert->setTag(1);
    auto weak = weakSelf();
    // The alert owns this handler, so it is captured as a plain pointer; a counted reference would
    // make the alert keep itself alive. The button is recognised by its title, which must match
    // the one passed to the constructor.
    alert->onClick = [weak, alert = alert.get()](int index) {
        auto self = weak.lock();
        if (!self || alert->buttonTitleAtIndex(index) != "确定")
            return;
        platform::NotificationCenter::defaultCenter().post(kDeleteContact, std::to_string(self->m_info.recordId));
        self->onGoBack();
    };
    alert->show();
}

// Only posts the request. The page isn't refreshed here but when kEditContactIntoSystem arrives,
// in the observer set by viewDidLoad.
void ContactInfoView::onEditContact()
{
    if (_recordId != 0)
        platform::NotificationCenter::defaultCenter().post(kEditContact, std::to_string(_recordId));
}

// The page doesn't remove itself: onHide does that, so whoever shows the page must set it.
void ContactInfoView::onGoBack()
{
    platform::NotificationCenter::defaultCenter().post(kEnableCancelButton);
    if (onHide)
        onHide();
}

void ContactInfoView::onTouchUsrHead()
{
    // Removing the earlier viewer by its tag keeps at most one on the page, however often the head
    // is tapped.
    if (View* old = view()->viewWithTag(kBigHeadTag))
        old->removeFromSuperview();
    // The contact's photo in the profiles' big head viewer.
    const auto& makeBig = widgetHooks().makeBigHeadByImage;
    if (!m_info.photo || !makeBig)
        return;
    // The rect repeats the frame given to m_head in viewDidLoad, so the two must change together.
    // The hook may return nothing, in which case no viewer is added.
    if (auto big = makeBig(view()->bounds(), { (kContactsScreenWidth - 70) / 2, 72, 70, 70 }, Image::fromData(*m_info.photo))) {
        big->setTag(kBigHeadTag);
        view()->addSubview(big);
    }
}

void ContactInfoView::longPressRow(int row)
{
    if (row < 0 || row >= _numCount)
        return;
    // The menu action arrives later and without a row, so the number is kept here for copyWith.
    phoneNum = (*m_info.numbers)[static_cast<size_t>(row)];
    // The menu asks the first responder which actions it supports, so the page must take that role
    // before the menu is shown. The action string has to agree with canPerformAction and
    // performAction.
    becomeFirstResponder();
    Rect rect = _tableView->rectForRow({ 0, row });
    auto& menu = MenuController::shared();
    menu.setMenuItems({ { "拷贝", "copyWith:" } });
    // A target one point wide at the row's middle centres the menu over the row.
    menu.setTargetRect({ rect.midX(), rect.minY(), 1, 50 }, _tableView.get());
    menu.setMenuVisible(true, true);
}

void ContactInfoView::copyWith()
{
    if (!phoneNum.empty())
        Pasteboard::general().setString(phoneNum);
}

void ContactInfoView::performAction(const std::string& action)
{
    if (action == "copyWith:")
        copyWith();
}

int ContactInfoView::numberOfRows(TableView&, int section)
{
    return section == 0 ? _numCount : 1;
}

// Builds each kind of cell once and afterwards only refills it. Whatever differs between contacts
// must be set after the creation block, since a reused cell still carries the texts of its
// previous row.
Ref<TableViewCell> ContactInfoView::cellForRow(TableView& table, IndexPath indexPath)
{
    if (indexPath.section == 1) {
        // In spite of its identifier this is the delete row. Its text never changes, so a reused
        // cell needs no refill.
        auto cell = table.dequeueReusableCell("_ContactInfoSmsCell_");
        if (!cell) {
            cell = make<TableViewCell>(TableViewCellStyle::Default, "_ContactInfoSmsCell_");
            cell->textLabel()->setText("删除联系人");
            cell->textLabel()->setTextAlignment(TextAlignment::Center);
            cell->textLabel()->setTextColor(Color::rgb(216, 56, 47));
            cell->setBackgroundColor(Color::whiteColor());
        }
        return cell;
    }
    auto cell = table.dequeueReusableCell("_FriendTelCell_");
    if (!cell) {
        cell = make<TableViewCell>(TableViewCellStyle::Default, "_FriendTelCell_");
        cell->setFrame({ 0, 0, kContactsScreenWidth, 44 });
        cell->contentView()->setFrame({ 0, 0, kContactsScreenWidth, 44 });
        auto label = make<Label>(Rect { 15, 3, 150, 16 });
        label->setTag(kRowLabel);
        label->setFont(Font::systemFont(12));
        label->setTextColor(Color::white(0.41));
        auto number = make<Label>(Rect { 15, 19, 150, 22 });
        number->setTag(kRowNumber);
        number->setFont(Font::systemFont(17));
        auto region = make<Label>(Rect { 150, 12, 80, 20 });
        region->setTag(kRowRegion);
        region->setFont(Font::systemFont(12));
        region->setTextColor(Color::white(0.41));
        region->setTextAlignment(TextAlignment::Right);
        auto call = make<Button>(Rect { 238, 7, 72, 30 });
        call->setTag(kRowCall);
        call->setTitle("网络电话");
        call->titleLabel()->setFont(Font::systemFont(14));
        call->setTitleColor(Color::rgb(0, 115, 157));
        call->setCornerRadius(4);
        call->setBorderWidth(0.5);
        call->setBorderColor(Color::rgb(0, 165, 224));
        // The button is only a picture of one: with interaction off, a tap on it reaches the row
        // and didSelectRow makes the call.
        call->setUserInteractionEnabled(false);
        for (auto& v : { Ref<View>(label), Ref<View>(number), Ref<View>(region), Ref<View>(call) })
            cell->contentView()->addSubview(v);
        cell->setBackgroundColor(Color::whiteColor());
        cell->contentView()->setBackgroundColor(Color::clear());
        auto selected = make<ImageView>(cell->contentView()->frame());
        selected->setImage(Image::named("cell_bg.png").stretchable(5, 50));
        cell->setSelectedBackgroundView(selected);
    }
    size_t i = static_cast<size_t>(indexPath.row);
    // A row beyond the end of a list shows an empty text, so a list that is shorter than the
    // labels does no harm here.
    auto text = [&](const TextList& list) { return i < list.size() ? list[i] : std::string(); };
    static_cast<Label*>(cell->contentView()->viewWithTag(kRowLabel))->setText(text(*m_info.labels));
    static_cast<Label*>(cell->contentView()->viewWithTag(kRowNumber))->setText(separatePhoneNumber(text(*m_info.numbers)));
    static_cast<Label*>(cell->contentView()->viewWithTag(kRowRegion))->setText(text(*m_info.attributions));
    return cell;
}

// A clear spacer whose heights, 0 and 15, must agree with those heightForHeader returns.
Ref<View> ContactInfoView::viewForHeader(TableView& table, int section)
{
    auto header = make<View>(Rect { 0, 0, table.bounds().width(), section == 0 ? 0.0 : 15.0 });
    header->setBackgroundColor(Color::clear());
    return header;
}

// Deselecting first keeps the highlight from staying on the row behind the call or the delete
// question.
void ContactInfoView::didSelectRow(TableView& table, IndexPath indexPath)
{
    table.deselectRow(indexPath, true);
    if (indexPath.section == 1) {
        deleteContactInfo();
        return;
    }
    size_t i = static_cast<size_t>(indexPath.row);
    if (i < m_info.numbers->size() && onCall)
        onCall((*m_info.numbers)[i]);
}

void ContactInfoView::scrollViewDidScroll(ScrollView& scroll)
{
    double y = scroll.contentOffset().y;
    // The header's picture grows when the list is pulled down.
    if (m_headerBg)
        m_headerBg->setFrame(y < 0 ? Rect { 0, y, kContactsScreenWidth, kHeaderHeight - y } : Rect { 0, 0, kContactsScreenWidth, kHeaderHeight });
    // The bar fades in over its own 64 points: y = 32 gives 0.5, and from 64 on it is opaque. At
    // rest 0.01 remains.
    double alpha = y <= 0 ? 0.01 : (y <= 64 ? y / 64 : 1);
    // The table gets its delegate before the bar is created, so a scroll callback can come while
    // nav2 is still null.
    if (!nav2)
        return;
    Image bar = Image::named(TWAppUtils::navigationBarBackgroundName());
    nav2->setBackgroundImage(alpha < 0.999999 ? imageByApplyingAlpha(bar, alpha) : bar);
}

}
