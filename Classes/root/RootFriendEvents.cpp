// Friend notices at the root.
#include "Classes/root/RootFriendEvents.h"

#include "Classes/common/FixedText.h"
#include "Classes/common/NewFriend.h"
#include "Classes/root/RootHooks.h"
#include "Classes/root/RootImClient.h"
#include "Classes/root/RootNotifications.h"
#include "Classes/storage/DB.h"
#include "Classes/webapi/PhoneNumber.h"
#include "Classes/webapi/WebApiSocial.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserHandle.h"

namespace murrex {

using root::post;

RootFriendEvents::RootFriendEvents(Env env)
    : m_env(std::move(env))
{
}

bool RootFriendEvents::onNewFriend(const TalkMsg& message)
{
    std::string body = fixedString(message.body);
    auto notice = parseNewFriendNotice(body);
    if (!notice)
        return false;
    if (notice->reloadRoster) {
        if (m_env.refetchRoster)
            m_env.refetchRoster();
        return true;
    }
    std::string from = fixedString(message.from);
    std::string assistant = m_env.assistantAccount ? m_env.assistantAccount() : std::string("8001");
    if (from != notice->userName && from != assistant)
        return false;
    // That a contact joined (a friend at once, with no request to accept) is
    // the service's word, never a peer's claim about itself.
    if (notice->type == 2 && from != assistant) {
        platform::logWarning("friends", "a joined-contact notice from " + from + ", not the service, ignored");
        return false;
    }
    if (notice->isAccepted()) {
        bool asked = m_env.friendRequestSent ? m_env.friendRequestSent(notice->userName) : friendRequestWasSent(notice->userName);
        if (!asked) {
            platform::logWarning("friends", "an acceptance from " + notice->userName + " for no request of this account, ignored");
            return false;
        }
        // The IM client delivers on the main thread: the account signed in
        // now is the one whose client received the acceptance.
        const platform::UserHandle account = platform::UserHandle::current();
        accepted(*notice);
        forgetFriendRequestSent(notice->userName, account);
    } else {
        request(*notice, message);
    }
    return true;
}

void RootFriendEvents::store(FriendInfo& record)
{
    if (m_env.store) {
        record.destroy = m_env.store->findFriendIsTraceless(fixedText(record.username));
        m_env.store->AddFriendRecord(record);
    }
    RootHooks* hooks = m_env.hooks;
    if (hooks && hooks->putFriend)
        hooks->putFriend(record);
}

void RootFriendEvents::addToAddressBook(const std::string& name, const std::string& number)
{
    RootHooks* hooks = m_env.hooks;
    if (!hooks || !hooks->addToAddressBook)
        return;
    // A notice delivered again must not add the person a second time.
    if (hooks->inAddressBook && hooks->inAddressBook(number))
        return;
    hooks->addToAddressBook(name, number);
}

void RootFriendEvents::accepted(const NewFriendNotice& notice)
{
    RootHooks* hooks = m_env.hooks;
    bool marked = notice.type == 3;
    std::optional<FriendInfo> existing = hooks && hooks->findFriend ? hooks->findFriend(notice.userName) : std::nullopt;
    // The person goes into the address book under the name the app showed
    // the user for them when the user asked (the acceptance's own name is
    // the sender's to pick), or under the number when it showed none.
    if (notice.type == 0) {
        std::string shown = existing ? fixedString(existing->showName) : std::string();
        addToAddressBook(shown.empty() ? notice.userName : shown, notice.userName);
    }
    // The service's short numbers never get a roster record.
    if (!isServiceShortNumber(notice.userName)) {
        FriendInfo record = existing ? *existing : FriendInfo {};
        if (!existing || existing->stranger) {
            setFixedText(record.username, notice.userName);
            record.stranger = false;
            record.uid = notice.uid;
            setFixedText(record.showName, std::string_view(notice.nickName).substr(0, utf8PrefixLength(notice.nickName, 63)));
            record.status = 1;
            record.states = 0;
            record.markInteger1 = marked;
            store(record);
            if (m_env.refreshUserHeadAndSign)
                m_env.refreshUserHeadAndSign(record);
        } else {
            record.stranger = false;
            record.states = 0;
            record.markInteger1 = marked;
            store(record);
        }
    }
    if (m_env.im)
        m_env.im->simulationTipsMsg(notice.userName, kAcceptedTip, 2);
    post("onUserRefreshUpdate");
    post("36qluyjd7&^");
}

void RootFriendEvents::request(const NewFriendNotice& notice, const TalkMsg& message)
{
    RootHooks* hooks = m_env.hooks;
    NewFriend row {};
    setFixedText(row.userName, std::string_view(notice.userName).substr(0, utf8PrefixLength(notice.userName, 19)));
    row.uid = int32_t(notice.uid);
    row.tick = message.tick;
    row.status = notice.type == 2 ? 2 : 1;
    std::string nick = hooks && hooks->contactName ? hooks->contactName(notice.userName) : std::string();
    if (nick.empty())
        nick = notice.nickName;
    setFixedText(row.nickName, std::string_view(nick).substr(0, utf8PrefixLength(nick, 254)));
    // A request writes nothing into the phone's address book: the person
    // is added only once the user accepts, under the name the request page
    // showed (the friends screens do it).

    if (!isServiceShortNumber(notice.userName)) {
        std::optional<FriendInfo> existing = hooks && hooks->findFriend ? hooks->findFriend(notice.userName) : std::nullopt;
        if (existing && existing->stranger) {
            FriendInfo record = *existing;
            record.markInteger1 = notice.type == 4;
            if (hooks->putFriend)
                hooks->putFriend(record);
            if (m_env.refreshStrangersInfo)
                m_env.refreshStrangersInfo(record);
        } else if (existing) {
            if (m_env.refreshUserHeadAndSign)
                m_env.refreshUserHeadAndSign(*existing);
        } else {
            FriendInfo record {};
            setFixedText(record.username, notice.userName);
            record.uid = notice.uid;
            setFixedText(record.showName, std::string_view(nick).substr(0, utf8PrefixLength(nick, 63)));
            record.stranger = notice.type != 2;
            record.status = 1;
            record.states = 0;
            record.markInteger1 = notice.type == 4;
            if (m_env.refreshStrangersInfo)
                m_env.refreshStrangersInfo(record);
            store(record);
        }
    }
    bool read = hooks && hooks->newFriendListOnFront && hooks->newFriendListOnFront();
    if (m_env.store)
        m_env.store->AddNewFriend(row, read);
    if (hooks && hooks->chatScreen && hooks->chatScreen().onFront && hooks->updateTalkQuickSwitchPanel)
        hooks->updateTalkQuickSwitchPanel();
    if (m_env.im && m_env.im->IsSleep()) {
        if (m_env.notify)
            m_env.notify(notice.userName, fixedString(message.body), false);
    } else if (hooks && hooks->playReceiveSound)
        hooks->playReceiveSound();
    post("fjkek5746nnmmm", std::string("NewFriend"));
    post("onUserRefreshUpdate");
    post("36qluyjd7&^");
}

}
