// The friend page's bottom bar (chat, call) and its more sheet: remark,
// group, contact editing, friend request, report, blacklist and deletion.
#include "Classes/friends/FriendInfoView.h"

#include "Classes/chat/screens/MurrexCreateMessageViewController.h"
#include "Classes/friends/FriendChanges.h"
#include "Classes/friends/FriendList.h"
#include "Classes/friends/FriendsHooks.h"
#include "Classes/friends/FriendsNotificationNames.h"
#include "Classes/friends/FriendsWebApi.h"
#include "Classes/shell/GlobalSettings.h"
#include "Classes/shell/Preferences.h"
#include "Classes/shell/MurrexNewIconOperate.h"
#include "Classes/storage/DB.h"
#include "Classes/webapi/AccountChange.h"
#include "Classes/webapi/AccountCredentials.h"
#include "Classes/webapi/FriendRequestChange.h"
#include "Classes/webapi/PhoneNumber.h"
#include "Classes/widgets/NewFeatureMark.h"

#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"

namespace murrex {

using namespace platform::ui;

namespace {

constexpr const char* kPeoplesTalkFlag = "friendViewPeoplesTalk";

}

// ---- the bottom bar

void FriendInfoView::onMurrexTalk()
{
    if (!_friendInfo)
        return;
    int32_t bound = 0;
    {
        std::lock_guard lock(globalSettingsMutex());
        bound = g_settings.phoneBound;
    }
    if (bound == 0 && onBindPhone) {
        onBindPhone();
        return;
    }
    if (refuseOwnAccount("抱歉,您不能给自己发送Murrex消息"))
        return;
    if (refuseUnverifiedProfile())
        return;
    if (_showTalkView) {
        if (onOpenChat)
            onOpenChat(*_friendInfo);
    } else {
        _showTalkView = true;
        if (onClose)
            onClose();
    }
}

bool FriendInfoView::refuseUnverifiedProfile()
{
    if (!_friendInfo || !_friendInfo->stranger || _fromWhere != "ScenePersonalsFriendListViewController2")
        return false;
    auto profile = currentUserProfile();
    auto verified = profile.find("verified");
    const std::string* text = verified == profile.end() ? nullptr : verified->second.string();
    if (text && *text == "1")
        return false;
    perfectInfoTips();
    return true;
}

void FriendInfoView::perfectInfoTips()
{
    auto box = make<AlertView>("Murrex提示", "亲，99%的用户填写了真实资料认识了新朋友，你也填一下吧", nullptr, "确定", std::vector<std::string> {});
    box->setTag(2);
    auto weak = weakSelf();
    box->onClick = [weak](int) {
        if (auto self = weak.lock(); self && self->onCompleteProfile)
            self->onCompleteProfile();
    };
    box->show();
}

void FriendInfoView::onMurrexCall()
{
    if (!_friendInfo || !onCall)
        return;
    bool assistant = _friendInfo == m_roster.assistantRecord() || isServiceShortNumber(fixedText(_friendInfo->username));
    onCall(assistant ? "80000" : fixedString(_friendInfo->username));
}

// ---- the "more" sheet

std::vector<std::string> FriendInfoView::moreSheetTitles() const
{
    std::vector<std::string> titles;
    if (!_friendInfo)
        return titles;
    std::string name = fixedString(_friendInfo->username);
    std::string block = blockActionFor(_friendInfo->states).label;
    if (isServiceShortNumber(name) || _friendInfo == m_roster.assistantRecord()) {
        titles = { "语音一下" };
    } else if (!_friendInfo->stranger) {
        bool contact = friendsHooks().contactNumbers && !friendsHooks().contactNumbers(name).empty();
        titles = { "语音一下", "多人聊天", contact ? "编辑联系人" : "备注名", block, "删除好友" };
    } else if (name != storedAccount()) {
        titles = { "加为好友", block, "举报对方" };
    } else {
        titles = { "编辑资料" };
    }
    titles.push_back("取消");
    return titles;
}

void FriendInfoView::showRightButtonOptions()
{
    auto titles = moreSheetTitles();
    if (titles.empty())
        return;
    titles.pop_back();
    auto sheet = make<ActionSheet>("", nullptr, "", "", std::vector<std::string> {});
    for (const auto& title : titles)
        sheet->addButton(title);
    sheet->setCancelButtonIndex(sheet->addButton("取消"));
    auto weak = weakSelf();
    sheet->onClick = [weak, sheet = sheet.get()](int index) {
        if (auto self = weak.lock())
            self->chooseSheetEntry(sheet->buttonTitleAtIndex(index));
    };
    sheet->showInView(view());
    if (!MurrexNewIconOperate::sharedMurrexNewIconOperate().getDictValueForKey(kPeoplesTalkFlag))
        markNewSheetEntry(*sheet, "多人聊天");
}

void FriendInfoView::chooseSheetEntry(const std::string& title)
{
    if (!_friendInfo)
        return;
    std::string name = fixedString(_friendInfo->username);
    if (title == "编辑资料") {
        if (onEditOwnCard)
            onEditOwnCard();
    } else if (title == "加为好友") {
        int32_t bound = 0;
        {
            std::lock_guard lock(globalSettingsMutex());
            bound = g_settings.phoneBound;
        }
        if (bound == 0 && onBindPhone)
            onBindPhone();
        else
            onAddFriend();
    } else if (title == "举报对方") {
        auto sheet = make<ActionSheet>("", nullptr, "取消", "", std::vector<std::string> { "骚扰信息", "色情信息", "性别不符" });
        auto weak = weakSelf();
        sheet->onClick = [weak, sheet = sheet.get()](int index) {
            if (auto self = weak.lock())
                self->chooseSheetEntry(sheet->buttonTitleAtIndex(index));
        };
        sheet->showInView(view());
    } else if (title == "骚扰信息" || title == "色情信息" || title == "性别不符") {
        reportUser(title == "骚扰信息" ? "1" : title == "色情信息" ? "2" : "3");
    } else if (title == "拉黑对方" || title == "解除拉黑") {
        onShieldMurrexFriend();
    } else if (title == "删除好友") {
        alert("是否确定删除?", [this] { deleteFriend(); }, true);
    } else if (title == "语音一下") {
        if (onCall)
            onCall(isServiceShortNumber(name) ? "80000" : name);
    } else if (title == "多人聊天") {
        MurrexNewIconOperate::sharedMurrexNewIconOperate().setDictValue(true, kPeoplesTalkFlag);
        showClusterView();
    } else if (title == "编辑联系人") {
        showModifyContactView();
    } else if (title == "备注名") {
        if (onEditRemark)
            onEditRemark(fixedString(_friendInfo->remarkName), fixedString(_friendInfo->username));
    }
}

// A new group starting with the shown friend.
void FriendInfoView::showClusterView()
{
    if (_friendInfo && onInviteToGroup)
        onInviteToGroup(fixedString(_friendInfo->username));
}

// The address book's person editor for a contact, else its new-person
// screen with the number (or, for a hidden number, the name).
void FriendInfoView::showModifyContactView()
{
    if (!_friendInfo)
        return;
    std::string userName = fixedString(_friendInfo->username);
    int64_t recordId = friendsHooks().contactRecordId ? friendsHooks().contactRecordId(userName) : 0;
    auto& center = platform::NotificationCenter::defaultCenter();
    if (recordId != 0)
        center.post(FriendsNotificationNames::EditContact, std::to_string(recordId));
    else if (_friendInfo->markInteger1)
        center.post(FriendsNotificationNames::AddContactWithName, fixedString(_friendInfo->showName));
    else
        center.post(FriendsNotificationNames::AddContact, userName);
}

void FriendInfoView::friendStatesChanged()
{
    if (!_friendInfo)
        return;
    isShield = _friendInfo->states == 2;
    if (isViewLoaded())
        reload();
}

void FriendInfoView::hudWaiting(const std::string& text)
{
    if (onHudWaiting)
        onHudWaiting(text);
}

void FriendInfoView::hudResult(bool success, const std::string& text)
{
    if (onHudResult)
        onHudResult(success, text);
}

void FriendInfoView::hudHide(std::function<void()> then)
{
    if (onHudHide)
        onHudHide(std::move(then));
    else if (then)
        then();
}

void FriendInfoView::alert(const std::string& message, std::function<void()> onConfirm, bool withCancel)
{
    auto box = withCancel ? make<AlertView>("", message, nullptr, "取消", std::vector<std::string> { "确定" })
                          : make<AlertView>("", message, nullptr, "确定", std::vector<std::string> {});
    box->onClick = [box = box.get(), onConfirm, withCancel](int index) {
        if (onConfirm && (!withCancel || box->buttonTitleAtIndex(index) == "确定"))
            onConfirm();
    };
    box->show();
}

// A contact with several numbers acts on every friend among them.
std::vector<FriendInfo*> FriendInfoView::affectedFriends()
{
    if (m_phones.size() < 2)
        return { _friendInfo };
    std::vector<FriendInfo*> friends;
    for (const ContactPhone& phone : m_phones) {
        FriendInfo* info = m_roster.FindFriendByPhoneNumber(phone.number.c_str());
        if (info && info != m_roster.assistantRecord())
            friends.push_back(info);
    }
    return friends;
}

// The remark the editor saved with the service: the record, its row and
// the page show it. The record and the store are those of the account in
// use: changed only while the account that saved it still is.
void FriendInfoView::refreshRemarkName(const std::string& remark, const platform::UserHandle& account)
{
    if (!_friendInfo)
        return;
    const bool kept = account.write("a friend's remark", [&] {
        setFixedText(_friendInfo->remarkName, remark);
        if (m_store)
            m_store->AddFriendRecord(*_friendInfo);
        return true;
    });
    if (!kept)
        return;
    setHeaderInfo();
    platform::NotificationCenter::defaultCenter().post(FriendsNotificationNames::UserRefreshUpdate);
}

void FriendInfoView::onAddFriend()
{
    if (!_friendInfo || refuseOwnAccount("抱歉,您无需添加自己为好友") || refuseUnverifiedProfile())
        return;
    hudWaiting("正在发送请求");
    std::string peer = fixedString(_friendInfo->username);
    int hidden = _fromWhere == "SearchFriendView" ? 0 : 1;
    auto weak = weakSelf();
    // A request sent is the service's to keep: it waits in the asking
    // account's log until the service answers, goes out whether or not the
    // page is still there, and is remembered for the asking account.
    askFriendRequest(peer, "", hidden, [weak](const return_val& reply, ChangeOutcome outcome, const platform::UserHandle& account) {
        auto self = weak.lock();
        if (!self || !account.inUse())
            return;
        if (outcome == ChangeOutcome::Unknown)
            self->hudResult(false, kChangeWaitingText);
        else if (reply.ret == 0)
            self->hudResult(true, "发送请求成功");
        else
            self->hudResult(false, reply.msg.empty() ? "发送请求失败" : reply.msg);
    });
}

void FriendInfoView::reportUser(const std::string& type)
{
    if (!_friendInfo)
        return;
    hudWaiting("正在处理，请稍候…");
    std::string peer = fixedString(_friendInfo->username);
    auto weak = weakSelf();
    // A report is not sent again when no answer came (a second report
    // would be a second report): the page says its outcome is not known.
    runAccountChange(
        [peer, type] {
            return_val reply;
            const bool answered = murrex::reportUser(peer, type, reply);
            return std::pair { reply, answered };
        },
        [weak](const std::pair<return_val, bool>& answer, const platform::UserHandle&) {
            if (auto self = weak.lock())
                self->hudResult(answer.first.ret == 0, answer.second ? answer.first.msg : std::string(kNoAnswerText));
        });
}

void FriendInfoView::onShieldMurrexFriend()
{
    if (!_friendInfo || refuseOwnAccount("抱歉,您无法拉黑自己"))
        return;
    if (preventDoubleClick == 1)
        return;
    preventDoubleClick = 1;
    if (!_friendInfo->username[0]) {
        alert("自己不能拉黑自己");
        preventDoubleClick = 0;
        return;
    }
    BlockAction action = blockActionFor(_friendInfo->states);
    std::vector<FriendInfo*> friends = action.blacklist ? std::vector<FriendInfo*> { _friendInfo } : affectedFriends();
    hudWaiting("正在处理请求");
    auto weak = weakSelf();
    DB* store = m_store;
    // The new state is the asking account's to keep, whether or not the
    // page is still there; the page only shows it. It waits in the
    // account's log until the service answers, showing meanwhile.
    // A friend the service says is none any more is blocked as the
    // stranger it now is (requestBlockChange).
    runFriendBlockChange(action, friends, store,
        [weak](const BlockAnswer& answer, ChangeOutcome outcome, bool stored, const platform::UserHandle&) {
            auto self = weak.lock();
            if (!self)
                return;
            self->preventDoubleClick = 0;
            const return_val& reply = answer.reply;
            if (stored && self->_friendInfo) {
                self->_isStranger = self->_friendInfo->stranger;
                self->isShield = self->_friendInfo->states == 2;
                self->reload();
            }
            if (outcome == ChangeOutcome::Refused) {
                self->hudResult(false, reply.msg.empty() ? "请求操作失败" : reply.msg);
                return;
            }
            if (!stored) {
                self->hudHide({});
                return;
            }
            if (outcome == ChangeOutcome::Unknown) {
                self->hudResult(false, kChangeWaitingText);
                return;
            }
            self->hudResult(true, reply.msg.empty() || reply.ret != 0 ? "请求操作成功" : reply.msg);
        });
}

void FriendInfoView::deleteFriend()
{
    if (!_friendInfo)
        return;
    hudWaiting("正在删除...");
    std::vector<FriendInfo*> friends = affectedFriends();
    auto weak = weakSelf();
    DB* store = m_store;
    // The deletion is kept for the asking account however soon the page is
    // left: it waits in the account's log until the service answers, and
    // the friends leave the roster and the store with the answer, or at
    // once when no answer came (it is sent again, never undone).
    // A friend the service says is no friend any more goes from the phone
    // as well (requestFriendsDeletion).
    runFriendDeletion(friends, m_roster, store,
        [weak](const DeletionAnswer& answer, ChangeOutcome outcome, const platform::UserHandle& account) {
            // A deleted friend picked in an open composer leaves its
            // recipients; nothing of it is touched once another account
            // is in use (its records went with the roster).
            const return_val& reply = answer.reply;
            const bool ok = outcome != ChangeOutcome::Refused;
            const bool deleted = !answer.gone.empty() && account.write("a deleted friend", [&] {
                for (const FriendInfo* gone : answer.gone)
                    MurrexCreateMessageViewController::deleteOneFriendWithFriendInfo(fixedString(gone->username));
                return true;
            });
            auto self = weak.lock();
            if (!self)
                return;
            // The waiting HUD goes before the alert tells the outcome: one
            // notice at a time.
            if (!ok) {
                std::string why = reply.msg.empty() ? "删除失败" : reply.msg;
                self->hudHide([weak, why] {
                    if (auto self = weak.lock())
                        self->alert(why);
                });
                return;
            }
            if (!deleted) {
                self->hudHide({});
                return;
            }
            // The page closes once the user saw the result, and only while
            // it is still the page of that friend.
            FriendInfo* shown = self->_friendInfo;
            self->hudHide([weak, shown, outcome] {
                auto self = weak.lock();
                if (!self || self->_isClickGoBack)
                    return;
                self->alert(outcome == ChangeOutcome::Unknown ? kChangeWaitingText : "删除成功", [weak, shown] {
                    auto self = weak.lock();
                    if (!self || self->_friendInfo != shown)
                        return;
                    self->_isClickGoBack = true;
                    platform::NotificationCenter::defaultCenter().post(FriendsNotificationNames::EnableCancelButton);
                    if (self->_fromWhere == "talkView" && self->onCloseAll)
                        self->onCloseAll();
                    else if (self->onClose)
                        self->onClose();
                });
            });
        });
}

}
