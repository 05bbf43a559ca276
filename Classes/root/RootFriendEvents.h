// Friend notices at the root: the service tells the user of a friend
// request, of an address-book contact who joined, of an accepted request,
// or asks for the whole roster again, in a message whose command text is
// "NewFriend:k:user:uid:name" (read by parseNewFriendNotice).
//
//   kind | what happens
//   -----+----------------------------------------------------------------
//   0    | alone: the roster is fetched again; nothing else
//   0    | accepted: friend record, address-book entry, tip, lists
//   3    | accepted, marked (hidden number): no address-book entry
//   1    | a friend request: stranger record, new-friend row
//   4    | a friend request, marked: no address-book entry
//   2    | an address-book contact joined: friend record, row
//   else | ignored (as is a notice the reader refuses)
//
// A notice counts only when it comes from the user it names (or from the
// service assistant), so nobody can plant another user's number; a joined
// contact (kind 2) only from the assistant, as it makes a friend with no
// acceptance; and an acceptance only for a friend request this account
// sent (anyone can send a message that reads like one: it must not make
// them a friend or write into the address book). The
// group events ("clsdismis", "clskickof") are answered by the groups'
// own handlers (installClusterHooks). Main thread only.
#pragma once

#include "Classes/common/FriendInfo.h"
#include "Classes/common/TalkMsg.h"
#include "Classes/im/NewFriendNotice.h"

#include <functional>
#include <string>

namespace murrex {

class DB;
class RootImClient;
struct RootHooks;

class RootFriendEvents {
public:
    static constexpr const char* kAcceptedTip = "我通过了你的好友验证请求,现在我们可以Murrex啦";

    struct Env {
        DB* store { nullptr };
        RootImClient* im { nullptr };
        RootHooks* hooks { nullptr };
        std::function<std::string()> assistantAccount;
        std::function<void(const FriendInfo&)> refreshUserHeadAndSign;
        std::function<void(const FriendInfo&)> refreshStrangersInfo;
        std::function<void()> refetchRoster;
        // Whether this account asked that user to be its friend; default the
        // web API's record of the requests sent.
        std::function<bool(const std::string& userName)> friendRequestSent;
        // A local notification (name, text, traceless).
        std::function<void(const std::string&, const std::string&, bool)> notify;
    };

    explicit RootFriendEvents(Env env);
    void setServices(DB* store, RootImClient* im)
    {
        m_env.store = store;
        m_env.im = im;
    }

    // Returns whether the notice was acted on.
    bool onNewFriend(const TalkMsg& message);

private:
    void accepted(const NewFriendNotice& notice);
    void request(const NewFriendNotice& notice, const TalkMsg& message);
    void store(FriendInfo& record);
    void addToAddressBook(const std::string& name, const std::string& number);

    Env m_env;
};

}
