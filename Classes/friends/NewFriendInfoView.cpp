// The friend request page.
#include "Classes/friends/NewFriendInfoView.h"

#include "Classes/friends/FriendChanges.h"
#include "Classes/friends/FriendActions.h"
#include "Classes/friends/FriendList.h"
#include "Classes/friends/FriendsScreenBar.h"
#include "Classes/friends/FriendsHooks.h"
#include "Classes/friends/FriendsNotificationNames.h"
#include "Classes/friends/FriendsView.h"
#include "Classes/friends/FriendsWebApi.h"
#include "Classes/friends/NewFriendView.h"
#include "Classes/friends/SignatureRow.h"
#include "Classes/common/ReviewAccounts.h"
#include "Classes/shell/GlobalSettings.h"
#include "Classes/storage/HeadImageFiles.h"
#include "Classes/storage/DB.h"
#include "Classes/storage/HeadImages.h"
#include "Classes/webapi/AccountChange.h"
#include "Classes/webapi/AccountCredentials.h"
#include "Classes/webapi/WebApiSocial.h"
#include "Classes/widgets/MurrexBaseCell.h"
#include "Classes/widgets/NavigationActionGenerate.h"
#include "Classes/widgets/TWAppUtils.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Thread.h"
#include "platform/ui/Text.h"

#include <atomic>

namespace murrex {

using namespace platform::ui;

namespace {

// Shows one requester's profile and lets the user accept, message, or block them.
// setNewFriendInfo1 picks or creates the roster record and has to run before the view loads,
// because viewDidLoad sets the buttons from it. Profile and head arrive later: a notification
// redraws the page, and the downloader finds the page through this pointer. Accepting and blocking
// run through account-bound changes whose answers may outlive the page, so their callbacks hold it
// weakly and do the lasting work without it.
std::atomic<NewFriendInfoView*> g_currentRequestPage { nullptr };
// The big head picture's tag, as every screen that opens one gives it.
constexpr int kRequestBigHeadTag = 909090;
// Where the head block's head stands on the page (under the bar).
constexpr double kRequestHeadX = 13;
constexpr double kRequestHeadSide = 80;

}

// The single instance is built at the first call; the language makes that initialisation safe
// between threads.
NewFriendRefreshFaceUrl& NewFriendRefreshFaceUrl::shareInstance()
{
    static NewFriendRefreshFaceUrl downloader;
    return downloader;
}

// Downloads a head off the page's path and delivers it on the main thread. An empty name or
// address does nothing, and a failed download leaves the picture already shown.
void NewFriendRefreshFaceUrl::Refresh(const std::string& userName, const std::string& faceUrl)
{
    if (userName.empty() || faceUrl.empty())
        return;
    auto download = [userName, faceUrl] {
        platform::HttpReply reply = downloadImage(faceUrl);
        Image image;
        // Only a completed transfer with status 200 and a body is decoded. Anything else, or data
        // that gives no picture, leaves the image null and ends the job.
        if (reply.transportOk() && reply.status == 200 && !reply.body.empty())
            image = Image::fromData(reply.body);
        if (image.isNull())
            return;
        // Only the page that still shows that user takes the picture.
        platform::runOnMain([userName, image] {
            // The page is looked up at delivery instead of being captured at the start: by then it
            // may be closed or replaced by the page of another user.
            NewFriendInfoView* page = NewFriendInfoView::current();
            if (page && fixedText(page->request().userName) == userName)
                page->RefreshSmallHead(image);
        });
    };
    // When the hook is set it takes over the job and decides where it runs; otherwise the global
    // queue does.
    if (friendsHooks().runHeadDownload)
        friendsHooks().runHeadDownload(std::move(download));
    else
        platform::DispatchQueue::global().async(std::move(download));
}

NewFriendInfoView::NewFriendInfoView(FriendList& roster, DB* store)
    : m_roster(roster)
    , m_store(store)
    , m_queue(std::make_unique<platform::CancellableQueue>("com.murrex.queueForNewFriend"))
{
    // The page built last becomes the current one, replacing an earlier page that may still be
    // alive.
    g_currentRequestPage = this;
}

NewFriendInfoView::~NewFriendInfoView()
{
    // The pointer is cleared only if it still names this page. If page B was opened before page A
    // is destroyed, A's destructor leaves B in place. A local copy is needed because a failed
    // exchange writes the found value into it.
    NewFriendInfoView* self = this;
    g_currentRequestPage.compare_exchange_strong(self, nullptr);
    m_queue.reset();
}

NewFriendInfoView* NewFriendInfoView::current()
{
    return g_currentRequestPage;
}

// Callbacks that wait for the service or a notification take this weak pointer, so a pending
// answer does not keep a closed page alive.
std::weak_ptr<NewFriendInfoView> NewFriendInfoView::weakSelf()
{
    return std::static_pointer_cast<NewFriendInfoView>(ref());
}

// Binds the page to a row without drawing anything. The record it finds or creates stays owned by
// the roster; the page keeps a plain pointer to it.
void NewFriendInfoView::setNewFriendInfo1(int type, const NewFriend& row, bool repeat)
{
    Retype = type;
    friendInfo_ = row;
    _repeat = repeat;
    // A new row may fetch its head once again; setHeaderInfo sets the flag when it starts the
    // download.
    m_headRequested = false;
    FriendInfo* info = m_roster.FindFriendByPhoneNumber(row.userName);
    if (!info) {
        // A person the roster does not know gets a record filled from the request row. Creation
        // can still give null, and then the page falls back on the row's nickname and hides the
        // accept and block buttons.
        info = m_roster.CreateFriend(row.userName, true);
        if (info) {
            info->states = 3;
            info->uid = static_cast<uint32_t>(row.uid);
            setFixedText(info->showName, fixedText(row.nickName));
        }
    }
    _friendInfo = info;
    // The requester's profile, head and badges come from the service.
    if (info && friendsHooks().refreshProfile)
        friendsHooks().refreshProfile(*info);
}

void NewFriendInfoView::loadView()
{
    auto root = make<View>(Rect { 0, 0, 320, 568 });
    TWAppUtils::setViewBackgroundColor(*root);
    setView(root);
}

void NewFriendInfoView::viewDidLoad()
{
    setTitle("详细资料");
    NavigationActionGenerate::setBackButtonForNavagationItem(navigationItem(), [this] {
        if (onGoBack)
            onGoBack();
    });
    Rect bounds = view()->bounds();
    // The table starts under the bar and gives up the same height, so its bottom edge meets that
    // of the page.
    _tableView = make<TableView>(Rect { 0, kScreenBarHeight, bounds.width(), bounds.height() - kScreenBarHeight });
    _tableView->setBackgroundColor(Color::clear());
    _tableView->setAllowsSelection(false);

    _headView = make<FriendHeadView>(Rect { 0, 0, bounds.width(), FriendHeadView::kHeight });
    _headView->setBackgroundColor(Color::whiteColor());
    _headView->setHeadMode(2);
    _headView->diomandActions = [this] { diomandActions(); };
    _tableView->setTableHeaderView(_headView);
    // A clear button lies over the head picture to catch its taps. getSmallHeadImg switches it on
    // and off, so it has to exist before that call below.
    headBtn = make<Button>(Rect { kRequestHeadX, 15, kRequestHeadSide, kRequestHeadSide });
    headBtn->setBackgroundColor(Color::clear());
    headBtn->setAccessibilityLabel("头像");
    headBtn->addTarget(this, ControlEvent::TouchUpInside, [this](Control&) { onTouchUsrHead(); });
    _headView->addSubview(headBtn);

    m_footRow = make<View>(Rect { 0, 0, bounds.width(), 44 });
    m_footRow->setBackgroundColor(Color::clear());
    m_left = make<Button>(Rect { 15, 7, 140, 30 });
    m_left->setTitle("Murrex消息");
    m_left->setImage(Image::named("free_sms_n.png"));
    m_left->setTitleColor(Color::rgb(0, 111, 174));
    m_left->titleLabel()->setFont(Font::systemFont(14));
    m_left->addTarget(this, ControlEvent::TouchUpInside, [this](Control&) {
        // With _repeat set the button leads back instead of opening a chat; otherwise a chat needs
        // a roster record.
        if (_repeat) {
            if (onGoBack)
                onGoBack();
        } else if (_friendInfo && onOpenChat) {
            onOpenChat(*_friendInfo);
        }
    });
    m_footRow->addSubview(m_left);
    m_right = make<Button>(Rect { 165, 7, 140, 30 });
    m_right->setTitleColor(Color::rgb(0, 111, 174));
    m_right->titleLabel()->setFont(Font::systemFont(14));
    m_right->addTarget(this, ControlEvent::TouchUpInside, [this](Control&) { onBlack(); });
    m_right->setHidden(!_friendInfo);
    m_footRow->addSubview(m_right);
    // Each icon stands 5 points apart from its title: the image moves left
    // and the title right by half of that, as one-sided insets of 5 centre
    // them; moved whole, so that the title keeps its full width.
    for (Button* button : { m_left.get(), m_right.get() }) {
        button->setImageEdgeInsets({ 0, -2.5, 0, 2.5 });
        button->setTitleEdgeInsets({ 0, 2.5, 0, -2.5 });
    }

    // Only built here; viewForHeader places it in the header of section 0.
    m_accept = make<Button>(Rect { 8, 10, 303, 45 });
    m_accept->setTitle("通过验证");
    m_accept->setTitleColor(Color::whiteColor());
    m_accept->setBackgroundImage(Image::named("newfriend_accept_n.png"));
    m_accept->setBackgroundImage(Image::named("newfriend_accept_h.png"), ControlState::Highlighted);
    m_accept->setBackgroundColor(Color::rgb(35, 134, 67));
    m_accept->setCornerRadius(5);
    m_accept->addTarget(this, ControlEvent::TouchUpInside, [this](Control&) { onAccept(); });
    // Shown only with a roster record, type 1 and a request not yet accepted: type 1 with status 1
    // shows it, type 1 with status 0 hides it.
    m_accept->setHidden(!_friendInfo || Retype != 1 || friendInfo_.status == 0);

    // The table asks for rows and headers through these, so the foot row and accept button they
    // hand out are built beforehand.
    _tableView->setDataSource(this);
    _tableView->setDelegate(this);
    view()->addSubview(_tableView);
    placeScreenBar(*this);

    // The head block as the row and the roster know it; the service's
    // profile follows.
    getSmallHeadImg();
    _headView->_lblName()->setText(_friendInfo ? fixedString(_friendInfo->showName) : fixedString(friendInfo_.nickName));
    _headView->_tvSign()->setText(_friendInfo ? fixedString(_friendInfo->signature) : std::string());
    _headView->refreshDioamdImageView(_friendInfo);
    // Fills the name, sex and age, and may already start the head download when the record has a
    // face address.
    if (_friendInfo)
        setHeaderInfo();
    showBlockState();

    // The root's profile download posts from its worker threads; the
    // centre already hands such posts to the main thread, and the page
    // queues its redraw there all the same.
    std::weak_ptr<NewFriendInfoView> weak = weakSelf();
    // The name is copied into the queued block, and the page is locked only once that runs. Events
    // about other users are ignored by comparing the name with this record's.
    m_observers.observe(FriendsNotificationNames::ProfileRefreshEnded, [weak](const platform::Notification& note) {
        platform::runOnMain([weak, name = note.text()] {
            auto self = weak.lock();
            if (self && self->_friendInfo && fixedText(self->_friendInfo->username) == name)
                self->onUserInfoLoadSelector();
        });
    });
}

// The stored head, else the address-book photo; the default head leaves
// nothing to enlarge.
void NewFriendInfoView::getSmallHeadImg()
{
    Image image = _friendInfo ? loadHeadImageOrContactPhoto(*_friendInfo) : Image();
    // Remembers whether a real picture was found before the default one replaces the empty image;
    // the tap button follows this, not the picture shown.
    bool own = !image.isNull();
    if (!own)
        image = loadHeadImage(nullptr);
    _smallHeadImg = image;
    _headView->_ivHead()->setImage(image);
    headBtn->setUserInteractionEnabled(own);
}

// Takes a downloaded head. Before the view is loaded there is no head block or button to update,
// so the picture is dropped.
void NewFriendInfoView::RefreshSmallHead(const Image& image)
{
    if (image.isNull() || !isViewLoaded())
        return;
    _smallHeadImg = image;
    _headView->_ivHead()->setImage(image);
    headBtn->setUserInteractionEnabled(true);
}

void NewFriendInfoView::scrollViewDidEndDragging(ScrollView&, bool willDecelerate)
{
    if (willDecelerate && headBtn)
        headBtn->setUserInteractionEnabled(false);
}

void NewFriendInfoView::setHeaderInfo()
{
    if (!_friendInfo || !_headView)
        return;
    Label& name = *_headView->_lblName();
    name.setText(fixedString(_friendInfo->showName));
    // An empty sex field becomes -1, so that it differs from a stored \"0\"; a stored \"1\" gives
    // 1.
    int sex = _friendInfo->sex[0] ? std::atoi(_friendInfo->sex) : -1;
    _headView->setSexImageAndImageWidth(sex, text::measure(name.text(), name.font()).width);
    // The birthday field is shown as an age: \"25\" becomes \"25岁\", while an empty field or \"0\"
    // leaves the label blank and its width 0.
    std::string age = fixedString(_friendInfo->birthday);
    Label& ageLabel = *_headView->_lblAge();
    ageLabel.setText(age.empty() || age == "0" ? std::string() : age + "岁");
    _headView->_lblXingZuo()->setText(fixedString(_friendInfo->markText1));
    _headView->setAgeLabelAndXingZuoLabelWidth(ageLabel.text().empty() ? 0 : text::measure(ageLabel.text(), ageLabel.font()).width);
    _headView->refreshDioamdImageView(_friendInfo);
    // One head download per opening: the block is drawn again at every
    // profile event, the picture need not be fetched again.
    if (!m_headRequested && _friendInfo->faceUrl[0]) {
        // The flag is set only when there is an address to fetch. A record that opens without one
        // can still start its download at a later profile event.
        m_headRequested = true;
        NewFriendRefreshFaceUrl::shareInstance().Refresh(fixedString(_friendInfo->username), fixedString(_friendInfo->faceUrl));
    }
}

// Redraws all that a new profile can change. The reload also measures the signature row again,
// since its height depends on the text.
void NewFriendInfoView::onUserInfoLoadSelector()
{
    if (!isViewLoaded())
        return;
    getSmallHeadImg();
    setHeaderInfo();
    _headView->_tvSign()->setText(_friendInfo ? fixedString(_friendInfo->signature) : std::string());
    _tableView->reloadData();
}

// A badge offers the VIP screen, except while the store reviews the build.
void NewFriendInfoView::diomandActions()
{
    // A hook that answers 0 counts as review; a missing hook does not, and then the account alone
    // decides.
    bool review = isReviewAccount(storedAccount()) || (friendsHooks().showMe && friendsHooks().showMe() == 0);
    if (!review && onShowVip)
        onShowVip();
}

void NewFriendInfoView::onTouchUsrHead()
{
    if (!_friendInfo || !isViewLoaded() || !friendsHooks().makeBigHeadView)
        return;
    View& root = *view();
    // A big head still open is removed by its tag first, so repeated taps do not stack several.
    if (View* old = root.viewWithTag(kRequestBigHeadTag))
        old->removeFromSuperview();
    // The start rectangle follows the scrolling, so that it matches the head on screen: with the
    // content moved up by 20, it lies 15 - 20 = -5 points from the table's top edge.
    Rect head { kRequestHeadX, _tableView->frame().y() + 15 - _tableView->contentOffset().y, kRequestHeadSide, kRequestHeadSide };
    if (auto big = friendsHooks().makeBigHeadView(root.bounds(), head, fixedString(_friendInfo->username), {})) {
        big->setTag(kRequestBigHeadTag);
        root.addSubview(big);
    }
}

std::string NewFriendInfoView::blockTitle() const
{
    return _friendInfo ? blockActionFor(_friendInfo->states).label : std::string();
}

void NewFriendInfoView::showBlockState()
{
    if (!m_right || !_friendInfo)
        return;
    // The label itself decides the icon and the shield mark, so the text compared here must stay
    // equal to the one blockActionFor gives for a blocked friend.
    std::string title = blockTitle();
    m_right->setTitle(title);
    m_right->setImage(Image::named(title == "解除拉黑" ? "green_shieldContactIcon_n.png" : "white_shieldContactIcon_n.png"));
    if (_headView)
        _headView->_shiledImage()->setHidden(title != "解除拉黑");
}

Ref<View> NewFriendInfoView::viewForHeader(TableView& table, int section)
{
    auto header = make<View>(Rect { 0, 0, table.bounds().width(), heightForHeader(table, section) });
    // There is one accept button for the page, and a newly requested header takes it over. When
    // hidden it is still added, just not seen.
    if (section == 0 && m_accept)
        header->addSubview(m_accept);
    return header;
}

double NewFriendInfoView::heightForRow(TableView&, IndexPath indexPath)
{
    // Only the signature row varies in height. cellForRow asks this method too, so the layout
    // inside the cell agrees with the table's.
    if (indexPath.section == 1 && indexPath.row == 0)
        return signatureRowHeight(_friendInfo ? fixedString(_friendInfo->signature) : std::string());
    return 44;
}

Ref<TableViewCell> NewFriendInfoView::cellForRow(TableView& table, IndexPath indexPath)
{
    // Cells are made afresh at each request and not reused, so no content of another row has to be
    // cleared.
    auto cell = make<TableViewCell>(TableViewCellStyle::Default, "FriendInfoCell");
    cell->setSelectionStyle(TableViewCellSelectionStyle::None);
    if (indexPath.section == 0) {
        cell->setBackgroundColor(Color::clear());
        if (m_footRow) {
            // The foot row is a single view with its buttons' state; it is taken out of its former
            // cell and moved into the new one.
            m_footRow->removeFromSuperview();
            cell->contentView()->addSubview(m_footRow);
        }
        return cell;
    }
    double height = heightForRow(table, indexPath);
    if (indexPath.row == 0) {
        fillSignatureRow(*cell, _friendInfo ? fixedString(_friendInfo->signature) : std::string(), height);
        customCellBgColorWhite(*cell);
        return cell;
    }
    // Centred in the row: a height of 44 gives (44 - 24) / 2 = 10, level with the value label's
    // fixed 10.
    auto name = make<Label>(Rect { 15, (height - 24) / 2, 60, 24 });
    name->setText("所在地");
    name->setTextAlignment(TextAlignment::Right);
    name->setFont(Font::systemFont(15));
    name->setTextColor(Color::white(107 / 255.0));
    cell->contentView()->addSubview(name);
    auto value = make<Label>(Rect { 90, 10, 205, 24 });
    value->setFont(Font::systemFont(15));
    value->setTextAlignment(TextAlignment::Left);
    if (_friendInfo)
        value->setText(fixedString(_friendInfo->address));
    cell->contentView()->addSubview(value);
    customCellBgColorWhite(*cell);
    return cell;
}

// Acts only for the user on the page; other names are ignored.
void NewFriendInfoView::refreshNewFriendInfo(const std::string& userName)
{
    if (!_friendInfo || fixedString(_friendInfo->username) != userName)
        return;
    // The roster may hold another record for this user by now, so the pointer is looked up again
    // before anything is drawn from it. If nothing is found, the old one stays.
    if (FriendInfo* again = m_roster.FindFriendByPhoneNumber(userName.c_str()))
        _friendInfo = again;
    showBlockState();
    onUserInfoLoadSelector();
}

void NewFriendInfoView::onAccept()
{
    // _threadRun turns further taps away while an acceptance is under way.
    if (!_friendInfo || _threadRun)
        return;
    _threadRun = true;
    if (onHudWaiting)
        onHudWaiting("正在处理...");
    // The request works on a copy, so filling in a missing uid from the request row does not touch
    // the roster's record.
    FriendInfo requester = *_friendInfo;
    if (requester.uid == 0)
        requester.uid = static_cast<uint32_t>(friendInfo_.uid);
    // The page is held weakly and the row copied, but the record, roster and store travel as plain
    // pointers and must still exist when the answer comes.
    auto weak = weakSelf();
    NewFriend request = friendInfo_;
    FriendInfo* info = _friendInfo;
    FriendList* roster = &m_roster;
    DB* store = m_store;
    // The acceptance is kept for the asking account whether or not the page
    // is still there when the service answers; the page only closes.
    // It waits in the account's log until the service answers.
    runFriendAcceptance(requester,
        [weak, request, info, roster, store](const return_val& reply, ChangeOutcome outcome, const platform::UserHandle& account) {
            // Only Taken counts as accepted, and nothing is written otherwise, because the &&
            // skips keepAcceptance. An Unknown outcome reaches the page as not ok, with the
            // waiting text as its message.
            const bool ok = outcome == ChangeOutcome::Taken;
            const bool kept = ok && keepAcceptance(request, info, *roster, store, account);
            if (auto self = weak.lock())
                self->finishAccept(ok, kept, outcome == ChangeOutcome::Unknown ? std::string(kChangeWaitingText) : reply.msg);
        });
}

// The request was the asking account's: what its acceptance changes is
// kept for that account alone, never in the next one's store or roster.
bool NewFriendInfoView::keepAcceptance(const NewFriend& request, FriendInfo* info, FriendList& roster, DB* store,
    const platform::UserHandle& account)
{
    return account.write("an accepted friend request", [&] {
        std::string userName = fixedString(request.userName);
        // Accepted: the person goes into the address book under the name the
        // page showed the user.
        if (friendsHooks().addToAddressBook) {
            // The roster's name has priority; the request's nickname steps in when that is empty
            // or there is no record.
            std::string shown = info ? fixedString(info->showName) : std::string();
            friendsHooks().addToAddressBook(shown.empty() ? fixedString(request.nickName) : shown, userName);
        }
        // The stored row and the open list both go to status 0, the value a row draws as a friend.
        if (store)
            store->SetNewFriendStatus(userName, 0);
        if (NewFriendView* list = NewFriendView::current())
            list->SetFriendStatus(userName, 0);
        if (friendsHooks().chatTip)
            friendsHooks().chatTip(userName, kAcceptedTip);
        // Only a stranger has to be turned into a friend. The record is changed before it is
        // saved, so the store gets the new state, and the notices go out last, when listeners can
        // already find it.
        if (info && info->stranger) {
            roster.setExistInfoStanger(info, false);
            info->states = 0;
            if (store)
                store->AddFriendRecord(*info);
            auto& center = platform::NotificationCenter::defaultCenter();
            center.post(FriendsNotificationNames::ContactsFromList);
            center.post(FriendsNotificationNames::UserRefreshUpdate);
            center.post(FriendsNotificationNames::RosterLoaded);
        }
        return true;
    });
}

// Reports the result and leaves the page. An empty message is replaced by a stock text, for
// failure as for success.
void NewFriendInfoView::finishAccept(bool ok, bool kept, const std::string& message)
{
    if (!ok) {
        if (onHudResult)
            onHudResult(false, message.empty() ? "请求操作失败" : message);
        if (onGoBack)
            onGoBack();
        return;
    }
    if (!kept)
        return;
    // The page's own copy of the row is brought to the accepted state before the callbacks run, so
    // request() already gives it to them.
    friendInfo_.status = 0;
    if (onHudResult)
        onHudResult(true, message.empty() ? "请求操作成功" : message);
    if (onGoBack)
        onGoBack();
}

void NewFriendInfoView::onBlack()
{
    // Without a record there is nobody to block, and a running change turns a second tap away.
    if (!_friendInfo || m_blockRunning)
        return;
    m_blockRunning = true;
    m_right->setUserInteractionEnabled(false);
    // The action is taken from the state before the change, so it is the one the button offered
    // when tapped.
    BlockAction action = blockActionFor(_friendInfo->states);
    FriendInfo* info = _friendInfo;
    if (onHudWaiting)
        onHudWaiting("正在处理请求");
    auto weak = weakSelf();
    DB* store = m_store;
    // The new state is kept for the asking account first (in its log until
    // the service answers, shown meanwhile): the page may be gone, and only
    // its redraw goes with it.
    runFriendBlockChange(action, { info }, store,
        [weak](const BlockAnswer& answer, ChangeOutcome outcome, bool stored, const platform::UserHandle&) {
            const return_val& reply = answer.reply;
            auto self = weak.lock();
            if (!self)
                return;
            // The button is released before the outcome is examined, so none of the early returns
            // below can leave it locked.
            self->m_blockRunning = false;
            self->m_right->setUserInteractionEnabled(true);
            if (outcome == ChangeOutcome::Refused) {
                // The service says the state it already has.
                if (reply.ret == 204 || reply.ret == 206)
                    self->m_right->setTitle(reply.ret == 204 ? "解除拉黑" : "拉黑对方");
                if (self->onHudResult)
                    self->onHudResult(false, reply.msg.empty() ? "请求操作失败" : reply.msg);
                return;
            }
            if (!stored)
                return;
            // Redraws title, icon and shield mark from the record's state rather than from the
            // reply.
            self->showBlockState();
            // Success is reported only for Taken. Unknown shows the waiting text; otherwise the
            // service's words appear only when they exist and ret is 0, so ret 0 with an empty
            // message gives the stock success text.
            if (self->onHudResult)
                self->onHudResult(outcome == ChangeOutcome::Taken,
                    outcome == ChangeOutcome::Unknown ? kChangeWaitingText
                        : reply.msg.empty() || reply.ret != 0 ? "请求操作成功" : reply.msg);
        });
}

}
