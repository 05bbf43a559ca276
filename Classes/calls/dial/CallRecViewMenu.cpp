// The call-record page's "more" menu: entries by who the number belongs
// to, block or unblock (friends through the friend setting, strangers
// through the blacklist), reports, a friend request, the address-book
// entry, the remark name and deleting the line's records.
//
// The block entry's title and its request agree: "解除拉黑" is offered
// only for a blocked peer (status 2 or 4) and always unblocks, "拉黑对方"
// always blocks.
#include "Classes/calls/dial/CallRecView.h"

#include "Classes/calls/dial/DialHooks.h"
#include "Classes/calls/dial/DialNotificationNames.h"
#include "Classes/common/ContactInfo.h"
#include "Classes/common/FixedText.h"
#include "Classes/friends/FriendActions.h"
#include "Classes/friends/FriendChanges.h"
#include "Classes/friends/FriendList.h"
#include "Classes/shell/GlobalSettings.h"
#include "Classes/shell/ScreenArgs.h"
#include "Classes/shell/MurrexNewIconOperate.h"
#include "Classes/storage/DB.h"
#include "Classes/webapi/AccountChange.h"
#include "Classes/webapi/AccountCredentials.h"
#include "Classes/webapi/AccountKey.h"
#include "Classes/webapi/PhoneNumber.h"
#include "Classes/webapi/ReplyRecords.h"
#include "Classes/webapi/WebApiSocial.h"
#include "Classes/widgets/NavigationActionGenerate.h"
#include "Classes/widgets/NewFeatureMark.h"
#include "Classes/widgets/QHProgressHUD.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserHandle.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Responder.h"

#include <algorithm>

namespace murrex {

using namespace platform::ui;

namespace {

// Key shared by the two ends of the new-feature mark: showRightButtonOptions draws the mark while
// nothing is set under it, and onMenuChoice sets it. Both must use the same key, or the mark would
// stay after the entry was chosen.
constexpr const char* kPeoplesTalkFlag = "friendViewPeoplesTalk";

// Success is judged by ret alone, 0 being success, and the reply's own message wins over the fixed
// text. Callers that already know the outcome therefore set ret to 0 in a copy of the reply before
// calling.
void resultHud(const return_val& reply, const char* success, const char* failure)
{
    if (reply.ret == 0)
        QHProgressHUD::shareInstance().showSucceedWithMessage(reply.msg.empty() ? success : reply.msg);
    else
        QHProgressHUD::shareInstance().showFailWithMessage(reply.msg.empty() ? failure : reply.msg);
}

}

// onMenuChoice compares these titles literally, so a change of wording here must be made there
// too, or the entry would be shown and do nothing.
const char* CallRecView::blockEntryTitle(int32_t states)
{
    return isBlockedFriendStatus(states) ? "解除拉黑" : "拉黑对方";
}

const char* CallRecView::blacklistCommand(int32_t states)
{
    // Whatever the entry says is what is sent: a stranger of status 0 is
    // not blocked, so "拉黑对方" blocks it.
    return isBlockedFriendStatus(states) ? "remove" : "add";
}

void CallRecView::showRightButton()
{
    // The handler can outlive the page. The weak token expires when the page drops m_alive, so it
    // has to be locked before this is touched; the other callbacks in this code follow the same
    // pattern.
    std::weak_ptr<bool> alive = m_alive;
    NavigationActionGenerate::setRightButtonForNavagationItem(_navItem, Image::named("btn_more.png"), [this, alive] {
        if (alive.lock())
            showRightButtonOptions();
    });
}

// The first matching case returns, so the order of the tests is part of the rule. The titles
// double as commands: onMenuChoice picks its branch by the text, not by a position, because the
// positions differ from peer to peer.
std::vector<std::string> CallRecView::menuEntries() const
{
    auto& directory = dialDirectory();
    // The directory's lookup is a hook that may be unset; then no number counts as being in the
    // address book.
    auto inBook = [&directory](const std::string& number) { return directory.contactByNumber && directory.contactByNumber(number); };
    if (_friendInfo) {
        const std::string user = fixedString(_friendInfo->username);
        const std::string block = blockEntryTitle(_friendInfo->states);
        // Tested before the stranger flag, so a service number offers no friend request, block or
        // report, whatever its record says.
        if (isServiceShortNumber(user))
            return { "删除通话纪录" };
        // Must come before the general stranger case: the user's own record can carry the stranger
        // flag too, and would otherwise be offered a friend request, a block and a report against
        // itself.
        if (_friendInfo->stranger && user == storedAccount())
            return { "编辑资料" };
        if (_friendInfo->stranger)
            return { "加为好友", block, "举报对方", "删除通话纪录" };
        if (inBook(user))
            return { "多人聊天", "编辑联系人", block, "删除通话纪录" };
        return { "多人聊天", "备注名", block, "删除通话纪录" };
    }
    // Without a user record there is nobody to block, report or befriend, so just the address book
    // decides, looked up by the shown number instead of a username.
    if (inBook(_showNumber))
        return { "编辑联系人", "删除通话纪录" };
    return { "删除通话纪录" };
}

void CallRecView::showRightButtonOptions()
{
    auto sheet = make<ActionSheet>("", nullptr, "取消", "", menuEntries());
    std::weak_ptr<bool> alive = m_alive;
    ActionSheet* raw = sheet.get();
    // The handler belongs to the sheet itself, so it holds a plain pointer; a counted reference
    // here would make the sheet keep itself alive. The index is turned back into its title before
    // it is acted on.
    sheet->onClick = [this, alive, raw](int index) {
        if (alive.lock())
            onMenuChoice(raw->buttonTitleAtIndex(index));
    };
    m_sheet = sheet;
    sheet->showInView(view());
    // The new-feature mark on "多人聊天" until the user first chose it.
    if (!MurrexNewIconOperate::sharedMurrexNewIconOperate().getDictValueForKey(kPeoplesTalkFlag))
        markNewSheetEntry(*sheet, "多人聊天");
}

// Serves both the menu and the sheet of report reasons, whose titles come back through here. A
// title that matches no branch, such as "取消", does nothing further.
void CallRecView::onMenuChoice(const std::string& title)
{
    // The page can itself be first responder, for its copy menu, so this may take the role from
    // the page as well as from a text field.
    if (Responder* editing = Responder::firstResponder())
        editing->resignFirstResponder();
    ScreenRouter* router = m_context.router;
    // Stays empty when the number belongs to no user; the address-book branch below then falls
    // back to _showNumber.
    const std::string peer = _friendInfo ? fixedString(_friendInfo->username) : std::string();
    if (title == "编辑资料") {
        if (router)
            router->show("ShowNameCardView", {});
    } else if (title == "加为好友") {
        onAddFriend();
    } else if (title == "多人聊天") {
        // Set before the router is looked at: choosing the entry is what ends the mark, whether or
        // not a screen can be opened.
        MurrexNewIconOperate::sharedMurrexNewIconOperate().setDictValue(true, kPeoplesTalkFlag);
        if (router)
            router->show("ClusterInviteView", { int64_t(0), peer });
    } else if (title == "编辑联系人") {
        auto& directory = dialDirectory();
        // Looked up again instead of relying on the menu's earlier answer. A contact with a
        // nonzero recordId is opened for editing by that id. Otherwise a user with markInteger1
        // set is added under the shown name, and the rest are added by number.
        ContactInfo* contact = directory.contactByNumber ? directory.contactByNumber(peer.empty() ? _showNumber : peer) : nullptr;
        if (contact && contact->recordId != 0)
            platform::NotificationCenter::defaultCenter().post("editcontact224", std::to_string(contact->recordId));
        else if (_friendInfo && _friendInfo->markInteger1)
            platform::NotificationCenter::defaultCenter().post("addcontact0038WithName", fixedString(_friendInfo->showName));
        else
            platform::NotificationCenter::defaultCenter().post(kDialAddContact, peer.empty() ? _showNumber : peer);
    } else if (title == "举报对方") {
        auto sheet = make<ActionSheet>("", nullptr, "取消", "", std::vector<std::string> { "骚扰信息", "色情信息", "性别不符" });
        std::weak_ptr<bool> alive = m_alive;
        ActionSheet* raw = sheet.get();
        // The chosen reason goes through onMenuChoice a second time and ends in reportPeer, for
        // example "色情信息" as type "2".
        sheet->onClick = [this, alive, raw](int index) {
            if (alive.lock())
                onMenuChoice(raw->buttonTitleAtIndex(index));
        };
        m_sheet = sheet;
        sheet->showInView(view());
    } else if (title == "骚扰信息") {
        reportPeer("1");
    } else if (title == "色情信息") {
        reportPeer("2");
    } else if (title == "性别不符") {
        reportPeer("3");
    } else if (title == "拉黑对方" || title == "解除拉黑") {
        // Both titles lead to the same call; the direction is read there from the record's states,
        // not from the title.
        onShieldMurrexFriend();
    } else if (title == "删除通话纪录") {
        auto alert = make<AlertView>("", "是否确定删除通话纪录?", nullptr, "取消", std::vector<std::string> { "确定" });
        alert->setTag(100);
        std::weak_ptr<bool> alive = m_alive;
        // Index 1 is the confirming "确定"; any other answer leaves the records alone.
        alert->onClick = [this, alive](int index) {
            if (alive.lock() && index == 1)
                deleteGroupRecords();
        };
        alert->show();
    } else if (title == "备注名") {
        if (router)
            router->show("ShowNewModifyAndAddQuickReplyMessageViewController:::",
                { _friendInfo ? fixedString(_friendInfo->remarkName) : std::string(), peer, std::string("CallRecView") });
    }
}

// Chooses between the two ways to block and lets one request run at a time. The early returns come
// before m_preventDoubleClick is set, so a refused tap cannot leave the entry locked; once set,
// the callback of the chosen request clears it.
void CallRecView::onShieldMurrexFriend()
{
    if (!_friendInfo)
        return;
    const std::string peer = fixedString(_friendInfo->username);
    if (peer == storedAccount()) {
        if (m_context.router)
            m_context.router->showMessage("抱歉,您无法拉黑自己");
        return;
    }
    if (m_preventDoubleClick == 1)
        return;
    if (peer.empty()) {
        make<AlertView>("", "自己不能不拉黑自己", nullptr, "确定")->show();
        return;
    }
    m_preventDoubleClick = 1;
    const bool blocked = isBlockedFriendStatus(_friendInfo->states);
    // States 3 and 4 are what onBlack stores, so a friend who got there through the blacklist goes
    // back the same way. Examples for a friend: states 0 gives onForbidden("add", 2), states 2
    // gives onForbidden("remove", 0), and states 4 goes to onBlack, which sends "remove".
    if (_friendInfo->stranger || _friendInfo->states >= 3)
        onBlack();
    else
        onForbidden(blocked ? "remove" : "add", blocked ? 0 : 2);
}

// The value alone decides: 2 blocks, anything else unblocks, and the command is derived again from
// it. The caller must have checked _friendInfo, which is used here without a test.
void CallRecView::onForbidden(const std::string& /*command*/, int value)
{
    if (view())
        QHProgressHUD::shareInstance().showCenterWating(*view(), "正在处理请求");
    // One entry per user of the contact's numbers, else the peer's.
    std::vector<FriendInfo*> peers;
    auto& directory = dialDirectory();
    // With two or more numbers the setting is applied to the users found behind them. Of three
    // numbers with two belonging to users, two entries are sent. If none is found, or there is a
    // single number, the page's own user is the one peer.
    if (m_numbers.size() >= 2) {
        for (const std::string& number : m_numbers)
            if (FriendInfo* user = directory.findFriendByPhoneNumber ? directory.findFriendByPhoneNumber(number) : nullptr)
                peers.push_back(user);
    }
    if (peers.empty())
        peers.push_back(_friendInfo);
    std::weak_ptr<bool> alive = m_alive;
    DB* store = m_context.store;
    BlockAction action;
    action.label = value == 2 ? "拉黑对方" : "解除拉黑";
    action.command = value == 2 ? "add" : "remove";
    action.shieldValue = value == 2 ? 2 : 0;
    // The stored state equals the value sent, 2 or 0, unlike the blacklist, which stores 4 or 3.
    action.storedState = action.shieldValue;
    // The block is the asking account's: it waits in that account's log
    // until the service answers (its mark drawn meanwhile), and is kept
    // through its handle whether or not this page is still there when the
    // answer comes: once another account is in use its roster records are
    // gone and the store is the other one's.
    runFriendBlockChange(action, peers, store,
        [this, alive](const BlockAnswer& answer, ChangeOutcome outcome, bool stored, const platform::UserHandle&) {
            // Posted before the page is checked, because the stored change concerns other
            // listeners even when this page is gone.
            if (stored)
                platform::NotificationCenter::defaultCenter().post("onUserRefreshUpdate");
            if (!alive.lock())
                return;
            // Cleared ahead of the outcome tests, so that the returns below cannot leave the block
            // entry dead.
            m_preventDoubleClick = 0;
            if (outcome == ChangeOutcome::Refused) {
                resultHud(answer.reply, "请求操作成功", "请求操作失败");
                return;
            }
            if (!stored)
                return;
            if (_tableView)
                _tableView->reloadData();
            // The service's decision is not known yet, so the waiting text is shown in place of a
            // success.
            if (outcome == ChangeOutcome::Unknown) {
                QHProgressHUD::shareInstance().showFailWithMessage(kChangeWaitingText);
                return;
            }
            // Refused and unknown outcomes have returned by now. The reply is copied because
            // resultHud chooses by ret, which is set to 0 to report the success.
            return_val done = answer.reply;
            done.ret = 0;
            resultHud(done, "请求操作成功", "请求操作失败");
        });
}

// A null user is ignored. Without a store just the record in memory changes. With one, destroy
// must be refreshed before the save, since the save is handed this same record.
void CallRecView::saveBlockState(FriendInfo* user, int32_t state, DB* store)
{
    if (!user)
        return;
    if (!store) {
        user->states = state;
        return;
    }
    // The saved record keeps the traceless setting the store has for the
    // user, not whatever the copy in memory holds.
    user->destroy = store->findFriendIsTraceless(fixedString(user->username));
    FriendList::saveFriendStatesToCacheAndDB(user, state, *store);
}

// The blacklist way, for strangers and for friends at states 3 or above. It relies on
// onShieldMurrexFriend having checked _friendInfo and set m_preventDoubleClick.
void CallRecView::onBlack()
{
    if (view())
        QHProgressHUD::shareInstance().showWating(*view(), "正在处理请求");
    const std::string command = blacklistCommand(_friendInfo->states);
    const std::string peer = fixedString(_friendInfo->username);
    FriendInfo* user = _friendInfo;
    std::weak_ptr<bool> alive = m_alive;
    DB* store = m_context.store;
    BlockAction action;
    action.label = command == "add" ? "拉黑对方" : "解除拉黑";
    action.blacklist = true;
    action.command = command;
    // Unblocking stores 3, not 0, which keeps a friend on the blacklist route: from 4 "remove"
    // gives 3, and the next tap sees 3, not blocked but still at least 3, so it sends "add" and
    // returns to 4.
    action.storedState = command == "add" ? 4 : 3;
    // Kept for the asking account alone, as a shielding is, whether or not
    // the page is still there; in its log until the service answers.
    runFriendBlockChange(action, { user }, store,
        [this, alive](const BlockAnswer& answer, ChangeOutcome outcome, bool stored, const platform::UserHandle&) {
            if (stored)
                platform::NotificationCenter::defaultCenter().post("onUserRefreshUpdate");
            if (!alive.lock())
                return;
            m_preventDoubleClick = 0;
            if (outcome == ChangeOutcome::Unknown) {
                QHProgressHUD::shareInstance().showFailWithMessage(kChangeWaitingText);
                return;
            }
            return_val shown = answer.reply;
            // A change that was taken is shown as a success whatever ret the reply carries;
            // otherwise the reply's own ret decides.
            if (outcome == ChangeOutcome::Taken)
                shown.ret = 0;
            resultHud(shown, "请求操作成功", "请求操作失败");
        });
}

// The request is refused locally for the user's own account, and a stranger can be asked only once
// a phone is bound; until then the binding screen opens instead.
void CallRecView::onAddFriend()
{
    if (!_friendInfo)
        return;
    const std::string peer = fixedString(_friendInfo->username);
    if (peer == storedAccount()) {
        if (m_context.router)
            m_context.router->showMessage("抱歉,您无需添加自己为好友");
        return;
    }
    bool bound;
    {
        // The lock covers just the read of the shared setting and is released before a screen is
        // opened.
        std::lock_guard lock(globalSettingsMutex());
        bound = g_settings.phoneBound != 0;
    }
    if (_friendInfo->stranger && !bound) {
        if (m_context.router)
            m_context.router->show("ShowBindView", {});
        return;
    }
    QHProgressHUD::shareInstance().showWating(*view(), "正在发送请求");
    // The menu offers this entry for strangers, who are sent 0; a peer already on the friend side
    // would be sent 1.
    const int flag = _friendInfo->stranger ? 0 : 1;
    std::weak_ptr<bool> alive = m_alive;
    platform::DispatchQueue& queue = m_context.webQueue();
    // Credentials and account are captured now, on the calling side, so a switch of account while
    // the job waits in the queue does not change who is asking. The page itself is not captured,
    // just its token.
    queue.async([alive, peer, flag, credentials = currentCredentials(), account = platform::UserHandle::current()] {
        CarriedCredentials carried(credentials);
        return_val reply;
        sendFriendRequest(peer, "", flag, reply, account);
        // The result is shown on the main thread, where the token is also tested; if the page is
        // gone, the request has still been sent and just the message is dropped.
        platform::runOnMain([alive, reply] {
            if (alive.lock())
                resultHud(reply, "发送请求成功", "发送请求失败");
        });
    });
}

void CallRecView::reportPeer(const char* type)
{
    if (!_friendInfo)
        return;
    const std::string peer = fixedString(_friendInfo->username);
    if (peer == storedAccount()) {
        if (m_context.router)
            m_context.router->showMessage("抱歉,您无需添加举报自己");
        return;
    }
    QHProgressHUD::shareInstance().showWating(*view(), "正在处理，请稍候…");
    // Copied into a string that the job can own, since the job runs after this call has returned
    // and the pointer may no longer be valid.
    std::string reason = type;
    std::weak_ptr<bool> alive = m_alive;
    platform::DispatchQueue& queue = m_context.webQueue();
    queue.async([alive, peer, reason, credentials = currentCredentials()] {
        CarriedCredentials carried(credentials);
        return_val reply;
        reportUser(peer, reason, reply);
        platform::runOnMain([alive, reply] {
            if (alive.lock())
                resultHud(reply, "请求操作成功", "请求操作失败");
        });
    });
}

// Removes the line's whole group by its groupID, not a single call. The deletion comes before the
// notification, so a listener that reloads on it no longer finds the records, and the page, which
// has nothing left to show, is hidden last.
void CallRecView::deleteGroupRecords()
{
    if (m_context.store)
        m_context.store->DelCallRecord(_callRec.groupID);
    platform::NotificationCenter::defaultCenter().post(kDialRefreshCallRec);
    if (m_context.router)
        m_context.router->hide("HideCallRecView");
}

}
