// Friend notices at the root.
#include "Classes/shell/root/RootFriendEvents.h"

#include "Classes/common/FixedText.h"
#include "Classes/common/NewFriend.h"
#include "Classes/shell/root/RootHooks.h"
#include "Classes/shell/root/RootImClient.h"
#include "Classes/shell/root/RootNotifications.h"
#include "Classes/storage/DB.h"
#include "Classes/webapi/PhoneNumber.h"


#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace murrex {

namespace {

using root::post;

// Only a copy is lowered for the search; the fields are later cut from the original body, so names
// keep their case.
bool holdsNotice(const std::string& body)
{
    std::string lower = body;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return lower.find("newfriend:") != std::string::npos;
}

}

std::optional<RootFriendNotice> parseRootFriendNotice(const std::string& body)
{
    if (!holdsNotice(body))
        return std::nullopt;
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        size_t colon = body.find(':', start);
        fields.push_back(body.substr(start, colon == std::string::npos ? std::string::npos : colon - start));
        if (colon == std::string::npos)
            break;
        start = colon + 1;
    }
    RootFriendNotice notice;
    // The command word counts as a field, so "NewFriend:0" has two.
    notice.fields = fields.size();
    if (fields.size() < 2)
        return std::nullopt;
    // atoi gives 0 for text that is no number, so such a field reads as kind 0.
    notice.kind = std::atoi(fields[1].c_str());
    if (fields.size() >= 4) {
        notice.userName = fields[2];
        notice.uid = uint32_t(std::strtoul(fields[3].c_str(), nullptr, 10));
        // The name is everything after the fourth field and its colon.
        size_t at = 0;
        // Each round steps past one colon. In "NewFriend:3:55:7:A:B" the position goes 10, 12, 15,
        // 17, and the rest from 17 is the name "A:B", although the split made two fields of it.
        for (int i = 0; i < 4 && at != std::string::npos; ++i) {
            at = body.find(':', at);
            if (at != std::string::npos)
                ++at;
        }
        if (at != std::string::npos && fields.size() >= 5)
            notice.displayName = body.substr(at);
    }
    switch (notice.kind) {
    case 0:
        if (notice.fields == 2 || notice.fields >= 5)
            return notice;
        return std::nullopt;
    case 3:
        return notice.fields >= 5 ? std::optional(notice) : std::nullopt;
    case 1:
    case 2:
    case 4:
        return notice.fields == 5 ? std::optional(notice) : std::nullopt;
    default:
        return std::nullopt;
    }
}

// Every pointer and callback in the Env may be empty and is tested before use. The pointers are
// not owned here.
RootFriendEvents::RootFriendEvents(Env env)
    : m_env(std::move(env))
{
}

bool RootFriendEvents::onNewFriend(const TalkMsg& message)
{
    std::string body = fixedString(message.body);
    auto notice = parseRootFriendNotice(body);
    if (!notice)
        return false;
    // This is answered before the sender check because a roster notice names no user to compare
    // with.
    if (notice->kind == 0 && notice->fields == 2) {
        if (m_env.refetchRoster)
            m_env.refetchRoster();
        return true;
    }
    std::string from = fixedString(message.from);
    std::string assistant = m_env.assistantAccount ? m_env.assistantAccount() : std::string("8001");
    // The test for an empty name comes first, as an empty sender would otherwise equal it.
    if (notice->userName.empty() || (from != notice->userName && from != assistant))
        return false;
    if (notice->kind == 0 || notice->kind == 3)
        accepted(*notice);
    else
        request(*notice, message);
    return true;
}

// The record is a reference because destroy is filled in from the database before saving. The
// hook, and a caller that goes on using the record, then see the same value.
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

void RootFriendEvents::accepted(const RootFriendNotice& notice)
{
    RootHooks* hooks = m_env.hooks;
    bool marked = notice.kind == 3;
    if (notice.kind == 0)
        addToAddressBook(notice.displayName, notice.userName);
    // The service's short numbers never get a roster record.
    if (!isServiceShortNumber(notice.userName)) {
        std::optional<FriendInfo> existing = hooks && hooks->findFriend ? hooks->findFriend(notice.userName) : std::nullopt;
        FriendInfo record = existing ? *existing : FriendInfo {};
        // An unknown user or a stranger gets the notice's name and uid, and a stranger's other
        // fields are kept from the copy. Someone who is already a friend keeps the stored name and
        // uid; only the flags change.
        if (!existing || existing->stranger) {
            setFixedText(record.username, notice.userName);
            record.stranger = false;
            record.uid = notice.uid;
            setFixedText(record.showName, std::string_view(notice.displayName).substr(0, utf8PrefixLength(notice.displayName, 63)));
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
    // This stands outside the block above, so service short numbers get the tip and the two posts
    // as well.
    if (m_env.im)
        m_env.im->simulationTipsMsg(notice.userName, kAcceptedTip, 2);
    post("onUserRefreshUpdate");
    post("36qluyjd7&^");
}

// Handles kinds 1, 2 and 4. The new-friend row is written for each of them, while the friend
// record depends on what is already known of the user.
void RootFriendEvents::request(const RootFriendNotice& notice, const TalkMsg& message)
{
    RootHooks* hooks = m_env.hooks;
    NewFriend row {};
    setFixedText(row.userName, std::string_view(notice.userName).substr(0, utf8PrefixLength(notice.userName, 19)));
    row.uid = int32_t(notice.uid);
    row.tick = message.tick;
    row.status = notice.kind == 2 ? 2 : 1;
    // A name from the contactName hook wins over the one in the notice, which serves only when the
    // hook gives none.
    std::string nick = hooks && hooks->contactName ? hooks->contactName(notice.userName) : std::string();
    if (nick.empty())
        nick = notice.displayName;
    setFixedText(row.nickName, std::string_view(nick).substr(0, utf8PrefixLength(nick, 254)));
    if (notice.kind != 4)
        addToAddressBook(notice.displayName, notice.userName);

    if (!isServiceShortNumber(notice.userName)) {
        std::optional<FriendInfo> existing = hooks && hooks->findFriend ? hooks->findFriend(notice.userName) : std::nullopt;
        // A known stranger changes only in its mark and goes to the hook, not through store(). The
        // hooks pointer needs no test here, because existing can only have come from it.
        if (existing && existing->stranger) {
            FriendInfo record = *existing;
            record.markInteger1 = notice.kind == 4;
            if (hooks->putFriend)
                hooks->putFriend(record);
            if (m_env.refreshStrangersInfo)
                m_env.refreshStrangersInfo(record);
        } else if (existing) {
            // For a user who is already a friend the record stays untouched; just the head picture
            // and signature are asked for again.
            if (m_env.refreshUserHeadAndSign)
                m_env.refreshUserHeadAndSign(*existing);
        } else {
            FriendInfo record {};
            setFixedText(record.username, notice.userName);
            record.uid = notice.uid;
            setFixedText(record.showName, std::string_view(nick).substr(0, utf8PrefixLength(nick, 63)));
            // Kind 2 makes a friend at once, while kinds 1 and 4 leave a stranger until the
            // request is accepted.
            record.stranger = notice.kind != 2;
            record.status = 1;
            record.states = 0;
            record.markInteger1 = notice.kind == 4;
            // This runs before store(), so the record it receives does not yet have destroy looked
            // up.
            if (m_env.refreshStrangersInfo)
                m_env.refreshStrangersInfo(record);
            store(record);
        }
    }
    // A row that arrives while the new-friend list is in front is added as already read.
    bool read = hooks && hooks->newFriendListOnFront && hooks->newFriendListOnFront();
    if (m_env.store)
        m_env.store->AddNewFriend(row, read);
    if (hooks && hooks->chatScreen && hooks->chatScreen().onFront && hooks->updateTalkQuickSwitchPanel)
        hooks->updateTalkQuickSwitchPanel();
    // Either a notification or a sound is given, never both; the sound is for a client that is
    // absent or awake.
    if (m_env.im && m_env.im->IsSleep()) {
        if (m_env.notify)
            m_env.notify(notice.userName, fixedString(message.body), false);
    } else if (hooks && hooks->playReceiveSound)
        hooks->playReceiveSound();
    // The posts come last, when the row and the record are already in place for a listener that
    // reads them again.
    post("fjkek5746nnmmm", std::string("NewFriend"));
    post("onUserRefreshUpdate");
    post("36qluyjd7&^");
}

}
