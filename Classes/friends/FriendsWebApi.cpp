// Friends requests.
#include "Classes/friends/FriendsWebApi.h"

#include "Classes/webapi/AccountCredentials.h"
#include "Classes/webapi/AccountKey.h"
#include "Classes/webapi/Digest.h"
#include "Classes/webapi/HttpSync.h"
#include "Classes/webapi/RequestSignature.h"
#include "Classes/webapi/TextHelpers.h"
#include "Classes/webapi/WebApiSocial.h"

namespace murrex {

// Builds signed requests from the current account's credentials and hands them to the shared
// web-API helpers: the badge query goes as a form post, the acceptance as a query with a parsed
// reply, and the buddy settings as a tail of items for setBuddy. The user names sent about others
// are encrypted with the account key first, while the account's own name goes as it is.
std::optional<std::string> fetchMemberBadges(const std::vector<std::string>& userNames)
{
    AccountCredentials credentials = currentCredentials();
    RequestUrl url(HostKind::Application, "user/getmarked.php");
    url.param("username", credentials.account);
    std::string body = "pwd=" + escapeUrlComponent(signDoubleDigest(SignFamily::MemberMarks, credentials));
    for (const auto& name : userNames) {
        if (!name.empty())
            body += "&buddy[]=" + escapeUrlComponent(encryptWithAccountKey(name, credentials));
    }
    return httpPostFormSync20(url, body);
}

bool acceptFriendRequest(const FriendInfo& requester, return_val& reply)
{
    AccountCredentials credentials = currentCredentials();
    RequestUrl url(HostKind::Application, "user/addbuddy_join.php");
    url.param("pwd", signDoubleDigest(SignFamily::AcceptFriend, credentials))
        .param("username", credentials.account)
        .param("data[userid]", static_cast<int64_t>(requester.uid))
        .param("data[username]", encryptWithAccountKey(fixedText(requester.username), credentials))
        .param("h_mdn", requester.markInteger1 ? 1 : 0);
    return httpGetReply(url, reply);
}

bool setBuddyValue(const std::vector<const FriendInfo*>& friends, int value, return_val& reply)
{
    std::string tail;
    // Null records are skipped. Records with uids 7 and 9 and value 2 give two items, both
    // carrying 2; an empty list still calls setBuddy, with an empty tail.
    for (const FriendInfo* info : friends) {
        if (info)
            tail += bracketedTailItem("data", std::to_string(info->uid), encryptWithAccountKey(fixedText(info->username)), value);
    }
    return setBuddy(tail, reply);
}

bool replySucceeded(const return_val& reply)
{
    return reply.ret == 0;
}

}
