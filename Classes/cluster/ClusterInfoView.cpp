// The group info screen.
#include "Classes/cluster/ClusterInfoView.h"

#include "Classes/cluster/ClusterCmdMessage.h"
#include "Classes/cluster/ClusterDB.h"
#include "Classes/cluster/ClusterHooks.h"
#include "Classes/cluster/ClusterList.h"
#include "Classes/cluster/ClusterWebApi.h"
#include "Classes/friends/FriendsScreenBar.h"
#include "Classes/profile/ModifyNameCardView.h"
#include "Classes/shell/GlobalSettings.h"
#include "Classes/webapi/AccountChange.h"
#include "Classes/widgets/NavigationActionGenerate.h"
#include "Classes/widgets/TWAppUtils.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TextField.h"

#include <cstdlib>
#include <cstring>

namespace murrex {

using namespace platform::ui;

namespace {

constexpr int kNameLimit = 17;

// A quit or a removal left in a log by an earlier run or a signed-out
// account is sent again at its account's sign-in.
const bool g_quitSender = [] {
    registerLoggedChangeKind(kClusterQuitChange, [](const platform::UserHandle& account, const LoggedChange& entry) {
        ClusterInfoView::resendQuit(account, entry);
    });
    registerLoggedChangeKind(kClusterRenameChange, [](const platform::UserHandle& account, const LoggedChange& entry) {
        ClusterInfoView::resendRename(account, entry);
    });
    // A removal the service took while another account was in use, kept at
    // the account's sign-in without asking again (the own quit left the
    // group on the phone when it was asked).
    registerTakenChangeKeeper(kClusterQuitChange, [](const platform::UserHandle& account, const LoggedChange& entry) {
        ClusterInfoView::keepTakenRemoval(account, entry);
    });
    // A new name the service took while another account was in use, kept
    // at the account's sign-in without asking again.
    registerTakenChangeKeeper(kClusterRenameChange, [](const platform::UserHandle& account, const LoggedChange& entry) {
        auto id = entry.arguments.find("id");
        auto name = entry.arguments.find("name");
        if (id != entry.arguments.end() && name != entry.arguments.end())
            ClusterInfoView::renamed(uint32_t(std::strtoul(id->second.c_str(), nullptr, 10)), name->second, account);
    });
    return true;
}();

std::string quitArgument(const LoggedChange& entry, const char* name)
{
    auto it = entry.arguments.find(name);
    return it == entry.arguments.end() ? std::string() : it->second;
}

// UTF-16 units of a UTF-8 text.
int utf16Length(std::string_view text)
{
    int n = 0;
    for (size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        n += len == 4 ? 2 : 1;
        i += len;
    }
    return n;
}

// Whether the member grid would show the same heads for both: a refresh
// that brings nothing new keeps the grid, and a finger on one of its heads.
bool sameGrid(const ClusterInfo& a, const ClusterInfo& b)
{
    if (a.clusterId != b.clusterId || fixedText(a.creator) != fixedText(b.creator) || a.members.size() != b.members.size())
        return false;
    for (size_t i = 0; i < a.members.size(); ++i) {
        const ClusterMember& x = a.members[i];
        const ClusterMember& y = b.members[i];
        if (x.userid != y.userid || fixedText(x.username) != fixedText(y.username) || fixedText(x.name) != fixedText(y.name)
            || fixedText(x.faceUrl) != fixedText(y.faceUrl))
            return false;
    }
    return true;
}

}

ClusterInfoView::ClusterInfoView()
    : m_queue(std::make_unique<platform::CancellableQueue>("com.murrex.clusterInfo"))
{
}

ClusterInfoView::~ClusterInfoView() { m_queue.reset(); }

std::weak_ptr<ClusterInfoView> ClusterInfoView::weakSelf() { return std::static_pointer_cast<ClusterInfoView>(ref()); }

std::string ClusterInfoView::getClusterName() const
{
    auto group = ClusterList::shared().FindCluster(_clusterId);
    std::string name = group ? fixedString(group->name) : std::string();
    return name.empty() ? "未命名" : name;
}

int ClusterInfoView::renameAllowance(const std::string& name) { return kNameLimit - utf16Length(name); }

void ClusterInfoView::loadView()
{
    auto root = make<View>(Rect { 0, 0, 320, 568 });
    TWAppUtils::setViewBackgroundColor(*root);
    setView(root);
}

void ClusterInfoView::viewDidLoad()
{
    setTitle("聊天信息");
    NavigationActionGenerate::setBackButtonForNavagationItem(navigationItem(), [this] {
        if (onGoBack)
            onGoBack();
    });
    Rect bounds = view()->bounds();
    _tableView = make<TableView>(Rect { 0, kScreenBarHeight, bounds.width(), bounds.height() - kScreenBarHeight }, TableViewStyle::Grouped);
    _tableView->setBackgroundColor(Color::clear());
    _tableView->setDataSource(this);
    _tableView->setDelegate(this);
    view()->addSubview(_tableView);
    placeScreenBar(*this);

    _clusterName = make<Label>(Rect { 0, 0, 180, 44 });
    _clusterName->setTextColor(Color::rgb(106, 106, 106));
    _clusterName->setTextAlignment(TextAlignment::Right);
    _clusterName->setFont(Font::systemFont(16));
    _clusterName->setBackgroundColor(Color::clear());
    _switchMsg = make<Switch>();
    _switchMsg->addTarget(this, ControlEvent::ValueChanged, [this](Control&) { onSwitchMsg(); });

    rebuildGrid();
    m_observers.observe(ClusterNotifications::Updated, [this](const platform::Notification& n) {
        if (auto* id = n.objectAs<uint32_t>())
            onClusterUpdate(*id);
    });
    ClusterList::shared().RefreshCluster(_clusterId);
}

void ClusterInfoView::rebuildGrid()
{
    double width = _tableView->bounds().width();
    auto grid = make<ClusterListView>(Rect { 0, 0, width, ClusterListView::CalculateHeight(_clusterId) });
    grid->onClusterMemberInvite = [this] {
        if (onInvite)
            onInvite(_clusterId);
    };
    grid->onClusterMemberDelete = [this](const std::string& userName) { DeleteMember(userName); };
    grid->onOpenMember = [this](const ClusterMember& member, bool own) {
        if (onOpenMember)
            onOpenMember(member, own);
    };
    grid->ShowCluster(_clusterId);
    // The old grid may be inside one of its own touch callbacks: it goes
    // on the next turn of the run loop.
    if (_clusterView)
        platform::runOnMain([old = _clusterView] { old->removeFromSuperview(); });
    _clusterView = grid;
    _tableView->setTableHeaderView(grid);
    _clusterName->setText(getClusterName());
    _switchMsg->setOn(receivesNotices(_clusterId));
    _tableView->reloadData();
}

void ClusterInfoView::onClusterUpdate(uint32_t clusterId)
{
    if (clusterId != _clusterId)
        return;
    auto shown = ClusterList::shared().FindCluster(_clusterId);
    if (_clusterView && shown && sameGrid(_clusterView->shownCluster(), *shown)) {
        // The rows stay (a finger may be on one): the name and the switch
        // are the rows' own views, changed in place.
        _clusterName->setText(getClusterName());
        _switchMsg->setOn(receivesNotices(_clusterId));
    } else {
        rebuildGrid();
    }
    if (auto group = ClusterList::shared().FindCluster(_clusterId))
        ClusterDB::shared().UpdateCluster(*group);
}

Ref<TableViewCell> ClusterInfoView::cellForRow(TableView&, IndexPath indexPath)
{
    auto cell = make<TableViewCell>();
    cell->contentView()->setBackgroundColor(Color::clear());
    cell->textLabel()->setFont(Font::systemFont(16));
    switch (indexPath.section) {
    case 0:
        if (indexPath.row == 0) {
            cell->textLabel()->setText("群聊名称");
            cell->setAccessoryType(TableViewCellAccessory::DisclosureIndicator);
            _clusterName->setFrame(Rect { 320 - 223, 0, 180, 44 });
            _clusterName->setText(getClusterName());
            cell->contentView()->addSubview(_clusterName);
        } else {
            cell->textLabel()->setText("新消息通知");
            cell->setAccessoryView(_switchMsg);
            cell->setSelectionStyle(TableViewCellSelectionStyle::None);
        }
        break;
    case 1:
        cell->textLabel()->setText("设置当前聊天背景");
        cell->setAccessoryType(TableViewCellAccessory::DisclosureIndicator);
        break;
    case 2:
        cell->textLabel()->setText("清空聊天记录");
        break;
    default: {
        cell->setBackgroundColor(Color::clear());
        cell->setSelectionStyle(TableViewCellSelectionStyle::None);
        auto quit = make<Button>(Rect { 10, 0, 300, 44 });
        quit->setTitle("退出该群聊");
        quit->setTitleColor(Color::whiteColor());
        quit->titleLabel()->setFont(Font::boldSystemFont(20));
        quit->setBackgroundImage(Image::named("red_btn_n.png"));
        quit->setBackgroundImage(Image::named("red_btn_h.png"), ControlState::Highlighted);
        quit->addTarget(this, ControlEvent::TouchUpInside, [this](Control&) { onExitCluster(); });
        cell->contentView()->addSubview(quit);
        break;
    }
    }
    return cell;
}

void ClusterInfoView::didSelectRow(TableView& table, IndexPath indexPath)
{
    table.deselectRow(indexPath, true);
    if (indexPath.section == 0 && indexPath.row == 0)
        onRename();
    else if (indexPath.section == 1 && onChatBackground)
        onChatBackground("c" + std::to_string(_clusterId));
    else if (indexPath.section == 2)
        onClearHistory();
}

void ClusterInfoView::scrollViewDidScroll(ScrollView&)
{
    if (_clusterView)
        _clusterView->ResetImageHighLight();
}

void ClusterInfoView::hud(const std::string& text)
{
    if (onHudWaiting)
        onHudWaiting(text);
}

void ClusterInfoView::hideHud()
{
    if (onHudHide)
        onHudHide();
}

// ---- new-message switch: what its answer keeps

namespace {

// A new-message switch left in a log by an earlier run or a signed-out
// account is sent again at its account's sign-in.
const bool g_statusSender = [] {
    registerLoggedChangeKind(kClusterStatusChange, [](const platform::UserHandle& account, const LoggedChange& entry) {
        ClusterInfoView::resendStatus(account, entry);
    });
    return true;
}();

void keepStatus(const LoggedChange& entry, uint32_t id, bool block, const platform::UserHandle& account);

// A switch the service took while another account was in use, kept at the
// account's sign-in without asking again.
const bool g_statusKeeper = [] {
    registerTakenChangeKeeper(kClusterStatusChange, [](const platform::UserHandle& account, const LoggedChange& entry) {
        keepStatus(entry, uint32_t(std::strtoul(quitArgument(entry, "id").c_str(), nullptr, 10)), quitArgument(entry, "mute") == "1",
            account);
    });
    return true;
}();

ChangeOutcome statusOutcome(const std::optional<bool>& taken)
{
    return !taken ? ChangeOutcome::Unknown : *taken ? ChangeOutcome::Taken : ChangeOutcome::Refused;
}

// The service took the switch: kept in the group list and database of the
// account that asked while it is in use; for a signed-out account, the
// entry stays in its log marked answered, and its next sign-in keeps it
// without asking again.
void keepStatus(const LoggedChange& entry, uint32_t id, bool block, const platform::UserHandle& account)
{
    if (!account.inUse()) {
        keepTakenChangeForSignIn(account, entry.subject);
        return;
    }
    account.write("a group's notice setting", [&] {
        ClusterList::shared().keepReceiving(id, !block);
        ClusterDB::shared().SetClusterRecvMsg(id, !block);
        return true;
    });
}

}

bool ClusterInfoView::receivesNotices(uint32_t clusterId)
{
    if (auto waiting = waitingChange(platform::UserHandle::current(), clusterStatusSubject(clusterId)))
        return quitArgument(*waiting, "mute") != "1";
    auto group = ClusterList::shared().FindCluster(clusterId);
    return !group || group->recvMsg;
}

// ---- rename

// The group's name in the one-field editor, presented over this screen;
// the editor renames on the service and hands the new name back.
void ClusterInfoView::onRename()
{
    auto group = ClusterList::shared().FindCluster(_clusterId);
    std::string current = group ? fixedString(group->name) : std::string();
    auto editor = make<ModifyNameCardView>();
    editor->setCallFrom(2);
    editor->set_initVal(current);
    editor->setClusterId(_clusterId);
    editor->setEnterNumber(renameAllowance(current));
    const platform::UserHandle account = platform::UserHandle::current();
    editor->renameCluster = [account](uint32_t id, const std::string& name, std::string& message) {
        return renameClusterOnServer(id, name, message, account);
    };
    auto weak = weakSelf();
    editor->onClusterRenamed = [account](uint32_t id, const std::string& name) { renamed(id, name, account); };
    editor->showMessage = [weak](const std::string& text) {
        auto self = weak.lock();
        if (self && self->showMessage)
            self->showMessage(text);
    };
    presentViewController(editor, true);
}

// The service took the new name: the list, the database, the command to
// the members and the tip in the chat, of the account that renamed the
// group (another one signed in since neither keeps nor announces it).
void ClusterInfoView::renamed(uint32_t id, const std::string& name, const platform::UserHandle& account)
{
    const bool kept = account.write("a group's new name", [&] {
        ClusterList::shared().update(id, [&](ClusterInfo& c) { setFixedText(c.name, name); });
        if (auto group = ClusterList::shared().FindCluster(id))
            ClusterDB::shared().UpdateCluster(*group);
        ClusterCmdMessage::UpdateName(id, name);
        ClusterCmdMessage::AddClusterTip(id, name.empty() ? "你删除了群名" : "你修改群名为\"" + name + "\"", false);
        return true;
    });
    if (!kept)
        return;
    refreshOpenGroupChat(id);
    platform::NotificationCenter::defaultCenter().post(ClusterNotifications::Updated, id);
    platform::NotificationCenter::defaultCenter().post(ClusterNotifications::ListChanged, id);
}

// A new name left in the log with no answer, sent again at the account's
// sign-in; the one the service took is kept as the editor's is.
void ClusterInfoView::resendRename(const platform::UserHandle& account, const LoggedChange& entry)
{
    const uint32_t id = uint32_t(std::strtoul(quitArgument(entry, "id").c_str(), nullptr, 10));
    const std::string name = quitArgument(entry, "name");
    struct Answer {
        bool ok { false };
        bool answered { false };
    };
    sendLoggedChange(
        account, entry,
        [id, name, account] {
            std::string message;
            Answer answer;
            answer.ok = renameClusterOnServer(id, name, message, account);
            answer.answered = answer.ok || !message.empty();
            return answer;
        },
        [](const Answer& answer) { return !answer.answered ? ChangeOutcome::Unknown : answer.ok ? ChangeOutcome::Taken : ChangeOutcome::Refused; },
        [id, name, entry](const Answer&, ChangeOutcome outcome, const platform::UserHandle& account) {
            if (outcome != ChangeOutcome::Taken)
                return;
            if (account.inUse())
                renamed(id, name, account);
            else
                keepTakenChangeForSignIn(account, entry.subject);
        });
}

// ---- new-message switch

void ClusterInfoView::onSwitchMsg()
{
    bool block = !_switchMsg->isOn();
    hud(block ? "正在屏蔽..." : "正在解除屏蔽...");
    uint32_t id = _clusterId;
    auto weak = weakSelf();
    const platform::UserHandle account = platform::UserHandle::current();
    // The switch is the account's: it waits in the account's log until the
    // service answers, and the answer is kept whether or not this screen
    // is still there; only its redraw goes with it.
    LoggedChange entry { 0, kClusterStatusChange, clusterStatusSubject(id), { { "id", std::to_string(id) }, { "mute", block ? "1" : "0" } }, 0 };
    runLoggedChange(entry.kind, entry.subject, entry.arguments, [id, block, account] { return askClusterStatus(id, block, account); },
        statusOutcome, [weak, id, block, entry](const std::optional<bool>&, ChangeOutcome outcome, const platform::UserHandle& account) {
            if (outcome == ChangeOutcome::Taken)
                keepStatus(entry, id, block, account);
            auto self = weak.lock();
            if (!self)
                return;
            self->hideHud();
            if (outcome == ChangeOutcome::Taken || !account.inUse())
                return;
            self->_switchMsg->setOn(receivesNotices(id));
            if (self->showMessage)
                self->showMessage(outcome == ChangeOutcome::Unknown ? kChangeWaitingText : "设置失败");
        });
}

// A new-message switch left in the log with no answer, sent again at the
// account's sign-in.
void ClusterInfoView::resendStatus(const platform::UserHandle& account, const LoggedChange& entry)
{
    const uint32_t id = uint32_t(std::strtoul(quitArgument(entry, "id").c_str(), nullptr, 10));
    const bool block = quitArgument(entry, "mute") == "1";
    sendLoggedChange(account, entry, [id, block, account] { return askClusterStatus(id, block, account); }, statusOutcome,
        [id, block, entry](const std::optional<bool>&, ChangeOutcome outcome, const platform::UserHandle& account) {
            if (outcome == ChangeOutcome::Taken)
                keepStatus(entry, id, block, account);
        });
}

// ---- clear history and quit

void ClusterInfoView::onClearHistory()
{
    auto sheet = make<ActionSheet>("是否清除历史聊天记录", nullptr, "取消", "", std::vector<std::string> { "清空全部" });
    sheet->setTag(0);
    auto weak = weakSelf();
    sheet->onClick = [weak, sheet = sheet.get()](int index) {
        auto self = weak.lock();
        if (!self || sheet->buttonTitleAtIndex(index) != "清空全部")
            return;
        ClusterDB::shared().ClearRecentTalk(self->_clusterId);
        ClusterDB::shared().ClearTalkMsg(self->_clusterId);
        refreshOpenGroupChat(self->_clusterId);
        platform::NotificationCenter::defaultCenter().post(ClusterNotifications::ListChanged, self->_clusterId);
        if (self->onGoBack)
            self->onGoBack();
    };
    sheet->showInView(view());
}

void ClusterInfoView::onExitCluster()
{
    auto sheet = make<ActionSheet>("是否退出该群聊", nullptr, "取消", "确定");
    sheet->setTag(1);
    auto weak = weakSelf();
    sheet->onClick = [weak, sheet = sheet.get()](int index) {
        auto self = weak.lock();
        if (self && sheet->buttonTitleAtIndex(index) == "确定")
            self->DeleteMember(storedAccount());
    };
    sheet->showInView(view());
}

void ClusterInfoView::DeleteMember(const std::string& userName)
{
    bool own = userName == storedAccount();
    std::string shown = clusterMemberDisplayName(_clusterId, userName);
    if (own) {
        ClusterCmdMessage::Delete(_clusterId, userName, loggedInUserId());
        hud("正在退出...");
    } else {
        auto member = ClusterList::shared().findClusterMember(_clusterId, userName);
        if (!member)
            return;
        // Only the creator removes members; the service refuses anybody else.
        auto group = ClusterList::shared().FindCluster(_clusterId);
        if (!group || fixedString(group->creator) != storedAccount())
            return;
        ClusterCmdMessage::Delete(_clusterId, userName, member->userid);
        hud("正在移除" + shown);
    }
    uint32_t id = _clusterId;
    auto weak = weakSelf();
    // The group is read here, from the list of the account that removes the
    // member; the worker reads no list and asks again only as that account.
    std::optional<ClusterInfo> group = ClusterList::shared().FindCluster(id);
    // The own quit leaves the group on the phone at once, whatever the
    // service answers and whenever: no answer then undoes it.
    if (own)
        (void)keepQuit(id, userName, true, shown, true, platform::UserHandle::current());
    // The quit or removal waits in the asking account's log until the
    // service answers, and is kept for that account whether or not this
    // screen is still there when the answer comes.
    runLoggedChange(kClusterQuitChange, clusterQuitSubject(id, userName),
        { { "group", std::to_string(id) }, { "member", userName }, { "own", own ? "1" : "0" } },
        [id, userName, own, group, account = platform::UserHandle::current()] {
            ClusterQuitAnswer answer = askClusterQuit(id, userName, account);
            if (!own && group && answer.retVal == 0) {
                ClusterInfo fetched = *group;
                if (fetchClusterInfo(fetched, account)) {
                    account.write("the details of group " + std::to_string(id), [&] {
                        ClusterList::shared().update(id, [&](ClusterInfo& c) {
                            std::memcpy(c.name, fetched.name, sizeof c.name);
                            std::memcpy(c.logo_url, fetched.logo_url, sizeof c.logo_url);
                            c.update_time = fetched.update_time;
                        });
                        return true;
                    });
                    storeClusterLogo(id, fixedString(fetched.logo_url), account);
                }
            }
            return answer;
        },
        [own](const ClusterQuitAnswer& answer) { return quitOutcome(answer, own); },
        [weak, id, userName, own, shown](const ClusterQuitAnswer& answer, ChangeOutcome outcome, const platform::UserHandle& account) {
            // No answer is no refusal: the change waits in the log, and the
            // phone shows it made.
            if (outcome == ChangeOutcome::Taken && !own && !account.inUse()) {
                keepTakenChangeForSignIn(account, clusterQuitSubject(id, userName));
                return;
            }
            const bool kept = own || keepQuit(id, userName, own, shown, outcome != ChangeOutcome::Refused, account);
            auto self = weak.lock();
            if (!self || !account.inUse())
                return;
            self->hideHud();
            if (!kept) {
                // A refused removal keeps the group and its messages.
                if (outcome == ChangeOutcome::Refused && !own && self->showMessage)
                    self->showMessage(answer.message.empty() ? "多人聊天退出失败" : answer.message);
                return;
            }
            if (outcome == ChangeOutcome::Unknown && self->showMessage)
                self->showMessage(kChangeWaitingText);
            if (own) {
                if (self->onPopAll)
                    self->onPopAll();
            } else if (self->_clusterView) {
                self->_clusterView->showDelete(true);
            }
        });
}

ChangeOutcome ClusterInfoView::quitOutcome(const ClusterQuitAnswer& answer, bool own)
{
    if (!answer.retVal)
        return ChangeOutcome::Unknown;
    // 0: done; -5: the member is not in the group (any more); 404 to the own
    // quit: the user is in no such group.
    if (*answer.retVal == 0 || *answer.retVal == -5 || (own && *answer.retVal == 404))
        return ChangeOutcome::Taken;
    return ChangeOutcome::Refused;
}

void ClusterInfoView::resendQuit(const platform::UserHandle& account, const LoggedChange& entry)
{
    const uint32_t id = uint32_t(std::strtoul(quitArgument(entry, "group").c_str(), nullptr, 10));
    const std::string userName = quitArgument(entry, "member");
    const bool own = quitArgument(entry, "own") == "1";
    sendLoggedChange(account, entry, [id, userName, account] { return askClusterQuit(id, userName, account); },
        [own](const ClusterQuitAnswer& answer) { return quitOutcome(answer, own); },
        [entry](const ClusterQuitAnswer&, ChangeOutcome outcome, const platform::UserHandle& account) {
            if (outcome != ChangeOutcome::Taken)
                return;
            if (!account.inUse())
                keepTakenChangeForSignIn(account, entry.subject);
            else
                keepTakenRemoval(account, entry);
        });
}

void ClusterInfoView::keepTakenRemoval(const platform::UserHandle& account, const LoggedChange& entry)
{
    const uint32_t id = uint32_t(std::strtoul(quitArgument(entry, "group").c_str(), nullptr, 10));
    const std::string userName = quitArgument(entry, "member");
    const bool own = quitArgument(entry, "own") == "1";
    // A removal the phone made already (its answer was not known then) is
    // not made twice.
    if (!own && !ClusterList::shared().findClusterMember(id, userName))
        return;
    (void)keepQuit(id, userName, own, own ? std::string() : clusterMemberDisplayName(id, userName), true, account);
}

// What the service's answer changes, in the store and list of ACCOUNT, the
// one that asked: once another one has signed in, its list and store are
// left as they are. The own quit leaves the group locally either way (the
// service may still list the user, and the next group message brings the
// group back); a refused removal keeps the group and its messages.
bool ClusterInfoView::keepQuit(uint32_t id, const std::string& userName, bool own, const std::string& shownName, bool ok,
    const platform::UserHandle& account)
{
    if (own) {
        const bool kept = account.write("a group left", [&] {
            ClusterDB& db = ClusterDB::shared();
            db.RemoveCluster(id);
            db.DeleteRecentTalk(id);
            db.ClearTalkMsg(id);
            ClusterList::shared().RemoveCluster(id);
            return true;
        });
        if (kept)
            platform::NotificationCenter::defaultCenter().post(ClusterNotifications::ListChanged, id);
        return kept;
    }
    if (!ok)
        return false;
    const bool kept = account.write("a group's removed member", [&] {
        if (auto group = ClusterList::shared().FindCluster(id))
            ClusterCmdMessage::AddClusterTip(id, "你将" + shownName + "移出群聊", false);
        ClusterList::shared().removeClusterMember(id, userName);
        if (auto group = ClusterList::shared().FindCluster(id))
            ClusterDB::shared().UpdateCluster(*group);
        return true;
    });
    if (!kept)
        return false;
    refreshOpenGroupChat(id);
    platform::NotificationCenter::defaultCenter().post(ClusterNotifications::Updated, id);
    platform::NotificationCenter::defaultCenter().post(ClusterNotifications::ListChanged, id);
    return true;
}

void ClusterInfoView::onInviteFinished(uint32_t clusterId)
{
    refreshOpenGroupChat(clusterId);
    ClusterList::shared().RefreshCluster(clusterId);
}

}
