// The friend request page.
#include "Classes/friends/NewFriendInfoView.h"

#include "Classes/friends/FriendActions.h"
#include "Classes/friends/FriendList.h"
#include "Classes/friends/FriendsScreenBar.h"
#include "Classes/friends/FriendsHooks.h"
#include "Classes/friends/FriendsNotificationNames.h"
#include "Classes/friends/FriendsView.h"
#include "Classes/friends/FriendsWebApi.h"
#include "Classes/friends/NewFriendView.h"
#include "Classes/storage/DB.h"
#include "Classes/storage/HeadImages.h"
#include "Classes/webapi/WebApiSocial.h"
#include "Classes/widgets/MurrexBaseCell.h"
#include "Classes/widgets/NavigationActionGenerate.h"
#include "Classes/widgets/TWAppUtils.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Text.h"

namespace murrex {

using namespace platform::ui;

NewFriendInfoView::NewFriendInfoView(FriendList& roster, DB* store)
    : m_roster(roster)
    , m_store(store)
    , m_queue(std::make_unique<platform::DispatchQueue>("com.murrex.queueForNewFriend"))
{
}

NewFriendInfoView::~NewFriendInfoView()
{
    m_queue.reset();
}

std::weak_ptr<NewFriendInfoView> NewFriendInfoView::weakSelf()
{
    return std::static_pointer_cast<NewFriendInfoView>(ref());
}

void NewFriendInfoView::setNewFriendInfo1(int type, const NewFriend& row, bool repeat)
{
    Retype = type;
    friendInfo_ = row;
    _repeat = repeat;
    FriendInfo* info = m_roster.FindFriendByPhoneNumber(row.userName);
    if (!info) {
        info = m_roster.CreateFriend(row.userName, true);
        if (info) {
            info->states = 3;
            info->uid = static_cast<uint32_t>(row.uid);
            setFixedText(info->showName, fixedText(row.nickName));
        }
    }
    _friendInfo = info;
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
    _tableView = make<TableView>(Rect { 0, kScreenBarHeight, bounds.width(), bounds.height() - kScreenBarHeight });
    _tableView->setBackgroundColor(Color::clear());
    _tableView->setAllowsSelection(false);

    auto head = make<View>(Rect { 0, 0, bounds.width(), 100 });
    head->setBackgroundColor(Color::whiteColor());
    m_head = make<ImageView>(Rect { 13, 15, 70, 70 });
    m_head->setCornerRadius(4);
    m_head->setClipsToBounds(true);
    m_head->setImage(loadHeadImage(_friendInfo));
    head->addSubview(m_head);
    m_name = make<Label>(Rect { 96, 20, 210, 24 });
    m_name->setFont(Font::boldSystemFont(17));
    m_name->setText(_friendInfo ? fixedString(_friendInfo->showName) : fixedString(friendInfo_.nickName));
    head->addSubview(m_name);
    m_left = make<Button>(Rect { 96, 55, 100, 30 });
    m_left->setTitle("Murrex消息");
    m_left->setImage(Image::named("free_sms_n.png"));
    m_left->setTitleColor(Color::rgb(0, 141, 220));
    m_left->titleLabel()->setFont(Font::systemFont(14));
    m_left->addTarget(this, ControlEvent::TouchUpInside, [this](Control&) {
        if (_repeat) {
            if (onGoBack)
                onGoBack();
        } else if (_friendInfo && onOpenChat) {
            onOpenChat(*_friendInfo);
        }
    });
    head->addSubview(m_left);
    m_right = make<Button>(Rect { 206, 55, 100, 30 });
    m_right->setTitleColor(Color::rgb(0, 141, 220));
    m_right->titleLabel()->setFont(Font::systemFont(14));
    m_right->addTarget(this, ControlEvent::TouchUpInside, [this](Control&) { onBlack(); });
    m_right->setHidden(!_friendInfo);
    head->addSubview(m_right);
    _tableView->setTableHeaderView(head);

    m_accept = make<Button>(Rect { 8, 10, 303, 45 });
    m_accept->setTitle("通过验证");
    m_accept->setTitleColor(Color::whiteColor());
    m_accept->setBackgroundImage(Image::named("newfriend_accept_n.png"));
    m_accept->setBackgroundImage(Image::named("newfriend_accept_h.png"), ControlState::Highlighted);
    m_accept->setBackgroundColor(Color::rgb(47, 180, 90));
    m_accept->setCornerRadius(5);
    m_accept->addTarget(this, ControlEvent::TouchUpInside, [this](Control&) { onAccept(); });
    m_accept->setHidden(!_friendInfo || Retype != 1 || friendInfo_.status == 0);

    _tableView->setDataSource(this);
    _tableView->setDelegate(this);
    view()->addSubview(_tableView);
    placeScreenBar(*this);
    showBlockState();
}

std::string NewFriendInfoView::blockTitle() const
{
    return _friendInfo ? blockActionFor(_friendInfo->states).label : std::string();
}

void NewFriendInfoView::showBlockState()
{
    if (!m_right || !_friendInfo)
        return;
    std::string title = blockTitle();
    m_right->setTitle(title);
    m_right->setImage(Image::named(title == "解除拉黑" ? "green_shieldContactIcon_n.png" : "white_shieldContactIcon_n.png"));
}

Ref<View> NewFriendInfoView::viewForHeader(TableView& table, int section)
{
    auto header = make<View>(Rect { 0, 0, table.bounds().width(), heightForHeader(table, section) });
    if (section == 0 && m_accept)
        header->addSubview(m_accept);
    return header;
}

double NewFriendInfoView::heightForRow(TableView&, IndexPath indexPath)
{
    if (indexPath.section == 1 && indexPath.row == 0 && _friendInfo) {
        TextStyle style { Font::systemFont(15) };
        return std::max(44.0, text::measure(fixedString(_friendInfo->signature), style, { 205, 10000 }).height + 10);
    }
    return 44;
}

Ref<TableViewCell> NewFriendInfoView::cellForRow(TableView& table, IndexPath indexPath)
{
    auto cell = make<TableViewCell>(TableViewCellStyle::Default, "FriendInfoCell");
    cell->setSelectionStyle(TableViewCellSelectionStyle::None);
    if (indexPath.section == 0) {
        cell->setBackgroundColor(Color::clear());
        return cell;
    }
    double height = heightForRow(table, indexPath);
    auto name = make<Label>(Rect { 15, (height - 24) / 2, 60, 24 });
    name->setText(indexPath.row == 0 ? "个性签名" : "所在地");
    name->setTextAlignment(TextAlignment::Right);
    name->setFont(Font::systemFont(15));
    name->setTextColor(Color::white(120 / 255.0));
    cell->contentView()->addSubview(name);
    auto value = make<Label>(Rect { 90, 5, 205, height - 10 });
    value->setNumberOfLines(0);
    value->setFont(Font::systemFont(15));
    if (_friendInfo)
        value->setText(fixedString(indexPath.row == 0 ? _friendInfo->signature : _friendInfo->address));
    cell->contentView()->addSubview(value);
    customCellBgColorWhite(*cell);
    return cell;
}

void NewFriendInfoView::refreshNewFriendInfo(const std::string& userName)
{
    if (!_friendInfo || fixedString(_friendInfo->username) != userName || !isViewLoaded())
        return;
    if (m_head)
        m_head->setImage(loadHeadImage(_friendInfo));
    if (m_name)
        m_name->setText(fixedString(_friendInfo->showName));
    if (_tableView)
        _tableView->reloadData();
}

void NewFriendInfoView::onAccept()
{
    if (!_friendInfo || _threadRun)
        return;
    _threadRun = true;
    if (onHudWaiting)
        onHudWaiting("正在处理...");
    FriendInfo requester = *_friendInfo;
    if (requester.uid == 0)
        requester.uid = static_cast<uint32_t>(friendInfo_.uid);
    auto weak = weakSelf();
    m_queue->async([weak, requester] {
        return_val reply;
        acceptFriendRequest(requester, reply);
        platform::runOnMain([weak, reply] {
            if (auto self = weak.lock())
                self->finishAccept(reply.ret == 0, reply.msg);
        });
    });
}

void NewFriendInfoView::finishAccept(bool ok, const std::string& message)
{
    if (!ok) {
        if (onHudResult)
            onHudResult(false, message.empty() ? "请求操作失败" : message);
        if (onGoBack)
            onGoBack();
        return;
    }
    std::string userName = fixedString(friendInfo_.userName);
    if (m_store)
        m_store->SetNewFriendStatus(userName, 0);
    friendInfo_.status = 0;
    if (NewFriendView* list = NewFriendView::current())
        list->SetFriendStatus(userName, 0);
    if (friendsHooks().chatTip)
        friendsHooks().chatTip(userName, kAcceptedTip);
    if (_friendInfo && _friendInfo->stranger) {
        m_roster.setExistInfoStanger(_friendInfo, false);
        _friendInfo->states = 0;
        if (m_store)
            m_store->AddFriendRecord(*_friendInfo);
        auto& center = platform::NotificationCenter::defaultCenter();
        center.post(FriendsNotificationNames::ContactsFromList);
        center.post(FriendsNotificationNames::UserRefreshUpdate);
        center.post(FriendsNotificationNames::RosterLoaded);
    }
    if (onHudResult)
        onHudResult(true, message.empty() ? "请求操作成功" : message);
    if (onGoBack)
        onGoBack();
}

void NewFriendInfoView::onBlack()
{
    if (!_friendInfo || m_blockRunning)
        return;
    m_blockRunning = true;
    m_right->setUserInteractionEnabled(false);
    BlockAction action = blockActionFor(_friendInfo->states);
    FriendInfo* info = _friendInfo;
    if (onHudWaiting)
        onHudWaiting("正在处理请求");
    auto weak = weakSelf();
    m_queue->async([weak, action, info] {
        return_val reply;
        requestBlockChange(action, { info }, reply);
        platform::runOnMain([weak, action, info, reply] {
            auto self = weak.lock();
            if (!self)
                return;
            self->m_blockRunning = false;
            self->m_right->setUserInteractionEnabled(true);
            if (reply.ret != 0) {
                // The service says the state it already has.
                if (reply.ret == 204 || reply.ret == 206)
                    self->m_right->setTitle(reply.ret == 204 ? "解除拉黑" : "拉黑对方");
                if (self->onHudResult)
                    self->onHudResult(false, reply.msg.empty() ? "请求操作失败" : reply.msg);
                return;
            }
            storeBlockState(action, { info }, self->m_store);
            self->showBlockState();
            if (self->onHudResult)
                self->onHudResult(true, reply.msg.empty() ? "请求操作成功" : reply.msg);
        });
    });
}

}
