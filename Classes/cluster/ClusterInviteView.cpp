// The group invite and creation screen.
#include "Classes/cluster/ClusterInviteView.h"

#include "Classes/cluster/ClusterCmdMessage.h"
#include "Classes/cluster/ClusterDB.h"
#include "Classes/cluster/ClusterList.h"
#include "Classes/friends/FriendList.h"
#include "Classes/friends/FriendsScreenBar.h"
#include "Classes/webapi/AccountChange.h"
#include "Classes/webapi/ReplyRecords.h"
#include "Classes/widgets/NavigationActionGenerate.h"
#include "Classes/widgets/TWAppUtils.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/Responder.h"
#include "platform/ui/Text.h"

#include <algorithm>

namespace murrex {

using namespace platform::ui;

namespace {

// Lets the user pick friends, shows them as a strip of tokens, and on "确定" either creates a group
// (clusterId 0) or invites into an existing one. A choice is held twice, as selectedMark on the
// roster's record and as a pointer in _selectedFriendArray, and both must change together. onDone
// copies what the request needs and hands it to the worker, whose answer is stored for the asking
// account before the page, if it is still there, goes on to onInviteOk or onInviteFailed.
// m_working bars a second request in the meantime.
constexpr double kTokenTop = kScreenBarHeight;
constexpr double kTokenHeight = 44;
constexpr size_t kTipMax = 512; // bytes of the invitation's tip

}

ClusterInviteView::ClusterInviteView(FriendList& roster, DB* store)
    : m_roster(roster)
    , m_store(store)
    , m_queue(std::make_unique<platform::CancellableQueue>("com.murrex.clusterInvite"))
{
}

// The marks sit on the roster's own records, which this screen only points to, so they are cleared
// here or those friends would stay marked after the page is gone. The roster must therefore
// outlive the screen.
ClusterInviteView::~ClusterInviteView()
{
    m_queue.reset();
    for (FriendInfo* info : _selectedFriendArray)
        info->selectedMark = 0;
}

std::weak_ptr<ClusterInviteView> ClusterInviteView::weakSelf() { return std::static_pointer_cast<ClusterInviteView>(ref()); }

void ClusterInviteView::loadView()
{
    auto root = make<View>(Rect { 0, 0, 320, 568 });
    TWAppUtils::setViewBackgroundColor(*root);
    setView(root);
}

// Reads clusterId and buddyName once for the title and the picker, so both must be set before the
// view loads.
void ClusterInviteView::viewDidLoad()
{
    setTitle(clusterId == 0 ? "发起群聊" : "邀请好友");
    NavigationActionGenerate::setBackButtonForNavagationItem(navigationItem(), [this] { onGoBack(); });
    NavigationActionGenerate::setRightButtonForNavagationItem(navigationItem(), "确定", [this] { onDone(); });
    Rect bounds = view()->bounds();

    _selectedContactView = make<ScrollView>(Rect { 0, kTokenTop, bounds.width(), kTokenHeight });
    _selectedContactView->setBackgroundColor(Color::whiteColor());
    _selectedContactView->setShowsHorizontalScrollIndicator(false);
    view()->addSubview(_selectedContactView);

    _friendsView = make<FriendsView>(m_roster, m_store);
    _friendsView->setShowWaiter(false);
    uint32_t id = clusterId;
    // For a new group the id is 0 and the test is false for every name, as nobody can be a member
    // yet.
    _friendsView->setInviteClusterId(id, [id](const std::string& userName) {
        return id != 0 && ClusterList::shared().findClusterMember(id, userName).has_value();
    });
    _friendsView->setInviteBuddyName(buddyName);
    _friendsView->setFrienViewMode(FriendsView::Picking);
    _friendsView->set_delegate(this);
    // A search with no match says so here as in the friends tab.
    _friendsView->showMessage = [this](const std::string& text) {
        if (showMessage)
            showMessage(text);
    };
    double top = kTokenTop + kTokenHeight;
    _friendsView->view()->setFrame(Rect { 0, top, bounds.width(), bounds.height() - top });
    addChildViewController(_friendsView);
    view()->addSubview(_friendsView->view()->ref());
    placeScreenBar(*this);
    rebuildTokens();
}

// Throws the strip away and builds it again from _selectedFriendArray. Each token remembers its
// position, so every change to the array must be followed by this call or a tap would remove the
// wrong friend.
void ClusterInviteView::rebuildTokens()
{
    if (!_selectedContactView)
        return;
    // Walks a copy, because removing a subview changes the list being walked.
    for (auto& sub : std::vector<Ref<View>>(_selectedContactView->subviews()))
        sub->removeFromSuperview();
    double x = 8;
    if (_selectedFriendArray.empty()) {
        auto hint = make<Label>(Rect { 12, 0, 296, kTokenHeight });
        hint->setText(clusterId == 0 ? "选择好友发起群聊" : "选择要邀请的好友");
        hint->setTextColor(Color::rgb(117, 117, 117));
        hint->setFont(Font::systemFont(15));
        _selectedContactView->addSubview(hint);
    }
    for (size_t i = 0; i < _selectedFriendArray.size(); ++i) {
        FriendInfo* info = _selectedFriendArray[i];
        std::string name = fixedString(info->showName);
        if (name.empty())
            name = fixedString(info->username);
        // The text's width plus 20 of padding, at most 140: a name 60 wide gives a token of 80,
        // and the next starts at 8 + 80 + 6 = 94. A name 130 wide would need 150 and is held at
        // 140.
        double w = std::min(140.0, text::measure(name, Font::systemFont(14)).width + 20);
        auto token = make<Button>(Rect { x, 8, w, 28 });
        token->setTitle(name);
        token->setTitleColor(Color::whiteColor());
        token->titleLabel()->setFont(Font::systemFont(14));
        token->setBackgroundColor(Color::rgb(0, 122, 191));
        token->setCornerRadius(14);
        token->addTarget(this, ControlEvent::TouchUpInside, [this, i](Control&) { deleteToken(i); });
        _selectedContactView->addSubview(token);
        x += w + 6;
    }
    // Never narrower than the strip itself, so a few tokens or the hint alone leave nothing to
    // scroll.
    _selectedContactView->setContentSize(Size { std::max(x, _selectedContactView->bounds().width()), kTokenHeight });
}

// A token was tapped. The list did not make this change, so it is reloaded to show the cleared
// mark; an index past the end or a tap during a request is ignored.
void ClusterInviteView::deleteToken(size_t index)
{
    if (m_working || index >= _selectedFriendArray.size())
        return;
    // The mark goes first, since after the erase this index names the next friend or none.
    _selectedFriendArray[index]->selectedMark = 0;
    _selectedFriendArray.erase(_selectedFriendArray.begin() + std::ptrdiff_t(index));
    rebuildTokens();
    if (_friendsView && _friendsView->tableView())
        _friendsView->tableView()->reloadData();
}

// The mark already holds the new state when this runs, and the array is brought in line with it:
// marked and absent is appended, unmarked and present is erased. A repeated call with the same
// mark changes nothing, so no friend appears twice.
void ClusterInviteView::friendViewSelectedFriendInfo(FriendInfo& info)
{
    auto it = std::find(_selectedFriendArray.begin(), _selectedFriendArray.end(), &info);
    if (it != _selectedFriendArray.end() && info.selectedMark != 1)
        _selectedFriendArray.erase(it);
    else if (it == _selectedFriendArray.end() && info.selectedMark == 1)
        _selectedFriendArray.push_back(&info);
    rebuildTokens();
}

void ClusterInviteView::friendViewCurrentTableViewIsDrag(bool drag)
{
    if (drag)
        endEditing();
}

void ClusterInviteView::endEditing()
{
    if (Responder* first = Responder::firstResponder())
        first->resignFirstResponder();
}

void ClusterInviteView::clearSelection()
{
    // The marks are cleared while the array still tells which friends carry them.
    for (FriendInfo* info : _selectedFriendArray)
        info->selectedMark = 0;
    _selectedFriendArray.clear();
    rebuildTokens();
    if (_friendsView && _friendsView->tableView())
        _friendsView->tableView()->reloadData();
}

// Covers the list and the token strip only. The back button keeps working during a request, so the
// page may be gone when the answer comes; "确定" is held off by m_working instead.
void ClusterInviteView::setInputsEnabled(bool on)
{
    if (_friendsView && _friendsView->isViewLoaded())
        _friendsView->view()->setUserInteractionEnabled(on);
    if (_selectedContactView)
        _selectedContactView->setUserInteractionEnabled(on);
}

// Serves both the back button and a finished invitation; inviteOk tells them apart, so
// onInviteFinished is called only after a success and before the page closes.
void ClusterInviteView::onGoBack()
{
    if (inviteOk && onInviteFinished)
        onInviteFinished(clusterId);
    if (presentingViewController())
        dismissViewController(true);
    else if (onClose)
        onClose();
}

void ClusterInviteView::onDone()
{
    if (m_working)
        return;
    endEditing();
    // An invitation needs at least one friend, while a creation goes ahead with nobody picked.
    if (clusterId != 0 && _selectedFriendArray.empty())
        return;
    m_working = true;
    setInputsEnabled(false);
    if (onHudWaiting)
        onHudWaiting("正在邀请加入");
    // Names are copied as text so that the worker does not touch the roster's records.
    std::vector<std::string> names;
    for (FriendInfo* info : _selectedFriendArray)
        names.push_back(fixedString(info->username));
    ClusterInfo record;
    uint32_t inviteInto = clusterId;
    if (inviteInto == 0) {
        // The draft's members are the buddy, if the roster knows them, followed by the picked
        // friends: buddy A with picks B and C gives A, B, C.
        record = ClusterList::shared().CreateCluster(0);
        record.members.clear();
        if (!buddyName.empty()) {
            if (FriendInfo* buddy = m_roster.FindFriendByPhoneNumber(buddyName.c_str()))
                record.members.push_back(makeClusterMember(fixedText(buddy->username), fixedText(buddy->showName), fixedText(buddy->faceUrl), 0));
        }
        for (FriendInfo* info : _selectedFriendArray)
            record.members.push_back(makeClusterMember(fixedText(info->username), fixedText(info->showName), fixedText(info->faceUrl), 0));
    }
    // The group invited into is read here, from the list of the account
    // that asks; the worker reads no list.
    std::optional<ClusterInfo> known = inviteInto != 0 ? ClusterList::shared().FindCluster(inviteInto) : std::nullopt;
    auto weak = weakSelf();
    // A group made or members invited are the service's to keep: the
    // request runs to its end whether or not this page is still there, and
    // its group is stored for the asking account; only the page's redraw
    // goes with the page.
    struct Answer {
        Outcome outcome;
        ClusterInfo group;
    };
    runAccountChange([inviteInto, names, record, known, account = platform::UserHandle::current()]() mutable {
        Outcome outcome;
        outcome.texts.message = "邀请失败，请重试";
        ClusterInfo group;
        if (inviteInto != 0) {
            // Emptied so that any text left after the call comes from the service; if it stays
            // empty, the completion shows the general failure text.
            outcome.texts.message.clear();
            if (known && inviteToClusterOnServer(inviteInto, names, outcome.texts, account)) {
                group = *known;
                outcome.ok = fetchClusterInfo(group, account);
            }
            outcome.clusterId = inviteInto;
        } else {
            group = record;
            if (!createClusterOnServer(group, outcome.texts, account))
                outcome.texts.message = kNoAnswerText;
            // The id, not the call's result, decides whether a group exists. If group 7 is made
            // but its details cannot be read, clusterId is 7 while ok stays false.
            if (group.clusterId > 0) {
                outcome.clusterId = group.clusterId;
                outcome.ok = fetchClusterInfo(group, account);
            }
        }
        if (outcome.clusterId != 0) {
            // A failed or empty member read leaves the members already in the record.
            if (auto members = fetchClusterMembers(outcome.clusterId, account); members && !members->empty())
                group.members = *members;
        }
        if (outcome.ok && fixedText(group.logo_url).size() > 10)
            storeClusterLogo(outcome.clusterId, fixedString(group.logo_url), account);
        return Answer { outcome, group };
    },
        [weak, inviteInto](const Answer& answer, const platform::UserHandle& account) {
            const Outcome& outcome = answer.outcome;
            const ClusterInfo& group = answer.group;
            // The group is stored whenever the service made it, so a creation
            // whose details read failed is found again by the next "确定";
            // for the account that asked alone.
            if (outcome.clusterId != 0)
                account.write("the group invited into", [&] {
                    ClusterInfo stored = group;
                    stored.clusterId = outcome.clusterId;
                    // Taken from the list as it is now, since the flag may have changed while the
                    // request ran.
                    if (auto known = ClusterList::shared().FindCluster(outcome.clusterId))
                        stored.hidden = known->hidden;
                    // The draft was made under id 0, so that entry is dropped before the group
                    // goes in under its real id.
                    if (inviteInto == 0)
                        ClusterList::shared().RemoveCluster(0);
                    ClusterList::shared().put(stored);
                    ClusterDB::shared().UpdateCluster(stored);
                    return true;
                });
            auto self = weak.lock();
            // With another account signed in, the command and tip below would go out under the
            // wrong user, so only the storing above is done.
            if (!self || !account.inUse())
                return;
            // Must precede both handlers: onInviteOk addresses its messages by this id, and after
            // a creation that only half succeeded the next "确定" invites into the same group
            // instead of making a second one.
            if (outcome.clusterId != 0)
                self->clusterId = outcome.clusterId;
            if (outcome.ok) {
                refreshClusterMemberHeads(outcome.clusterId);
                self->onInviteOk(outcome);
            } else {
                self->onInviteFailed(outcome.texts.message.empty() ? "邀请失败，请重试" : outcome.texts.message);
            }
        });
}

// Turns the comma-separated usernames into the names the roster shows. From "u1,u2,u3" with u2
// unknown, the tip lists u1 and u3 joined by "、".
std::string ClusterInviteView::inviteTip(FriendList& roster, const std::string& members)
{
    std::vector<std::string> names;
    size_t start = 0;
    // The end itself is a valid start, so "a,b," gives "a", "b" and an empty piece, which the
    // lookup below skips.
    while (start <= members.size()) {
        size_t at = members.find(',', start);
        names.push_back(members.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos)
            break;
        start = at + 1;
    }
    std::string shown;
    for (size_t i = 0; i < names.size(); ++i) {
        FriendInfo* info = names[i].empty() ? nullptr : roster.FindFriendByPhoneNumber(names[i].c_str());
        if (!info)
            continue;
        if (!shown.empty())
            shown += "、";
        shown += fixedString(info->showName);
    }
    return cutUtf8("您邀请了" + shown + "加入群聊", kTipMax);
}

// Runs after the group is stored, so observers of the two notifications find the new state in the
// list. The inputs stay disabled because the page closes at the end.
void ClusterInviteView::onInviteOk(const Outcome& outcome)
{
    m_working = false;
    ClusterCmdMessage::Invite(clusterId, outcome.texts.broadcast);
    ClusterCmdMessage::AddClusterTip(clusterId, inviteTip(m_roster, outcome.texts.members), false);
    if (!outcome.texts.message.empty() && showMessage)
        showMessage(outcome.texts.message);
    // Set before onGoBack, which reads it to report the finished invitation.
    inviteOk = true;
    clearSelection();
    if (onHudHide)
        onHudHide();
    platform::NotificationCenter::defaultCenter().post(ClusterNotifications::Updated, clusterId);
    platform::NotificationCenter::defaultCenter().post(ClusterNotifications::ListChanged);
    onGoBack();
}

// The page stays open for another try, but the choice is dropped, so friends must be picked again
// before an invitation can be sent.
void ClusterInviteView::onInviteFailed(const std::string& text)
{
    m_working = false;
    if (onHudHide)
        onHudHide();
    clearSelection();
    setInputsEnabled(true);
    if (showMessage)
        showMessage(text);
}

}
