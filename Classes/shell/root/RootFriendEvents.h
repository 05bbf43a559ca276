// Friend notices at the root: the service tells the user of a friend
// request, of an address-book contact who joined, of an accepted request,
// or asks for the whole roster again, in a message whose command text is
// "NewFriend:k:user:uid:name" (the name is the rest of the text and may
// hold colons).
//
//   kind | fields | what happens
//   -----+--------+-------------------------------------------------------
//   0    | 2      | the roster is fetched again; nothing else
//   0    | >= 5   | accepted: friend record, address-book entry, tip, lists
//   3    | >= 5   | accepted, marked (hidden number): no address-book entry
//   1    | 5      | a friend request: stranger record, new-friend row
//   4    | 5      | a friend request, marked: no address-book entry
//   2    | 5      | an address-book contact joined: friend record, row
//   else |        | ignored
//
// A notice counts only when it comes from the user it names (or from the
// service assistant), so nobody can plant another user's number. The
// group events ("clsdismis", "clskickof") are answered by the groups'
// own handlers (installClusterHooks). Main thread only.
#pragma once

#include "Classes/common/FriendInfo.h"
#include "Classes/common/TalkMsg.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace murrex {

class DB;
class RootImClient;
struct RootHooks;

// The fields of a notice: kind, user, uid, display name; nullopt for a
// text that is no notice of a known kind and field count.
struct RootFriendNotice {
    int kind { -1 };
    size_t fields { 0 };
    std::string userName;
    uint32_t uid { 0 };
    std::string displayName;
};
std::optional<RootFriendNotice> parseRootFriendNotice(const std::string& body);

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
    void accepted(const RootFriendNotice& notice);
    void request(const RootFriendNotice& notice, const TalkMsg& message);
    void store(FriendInfo& record);
    void addToAddressBook(const std::string& name, const std::string& number);

    Env m_env;
};

}
