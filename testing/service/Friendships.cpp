// Friendship endpoints of the stand-in service.
#include "testing/service/Friendships.h"

#include "Classes/webapi/SigningConstants.h"
#include "platform/foundation/Log.h"
#include "testing/service/AccountStore.h"
#include "testing/service/ServiceReplies.h"

namespace murrex::testing {

using namespace web;

namespace {

// Every value of a repeated key ("buddy[]=a&buddy[]=b") in order; the
// parameter map keeps only one.
std::vector<std::string> repeated(const std::string& query, const std::string& key)
{
    std::vector<std::string> values;
    size_t start = 0;
    // start may equal the size, after a trailing "&" or for an empty query. substr then gives an
    // empty item, which has no "=" and is skipped.
    while (start <= query.size()) {
        size_t amp = query.find('&', start);
        std::string item = query.substr(start, amp == std::string::npos ? std::string::npos : amp - start);
        size_t eq = item.find('=');
        // The key is decoded before the comparison, so "buddy%5B%5D=a" matches "buddy[]" too. An
        // item without "=" is dropped, while "buddy[]=" adds an empty value.
        if (eq != std::string::npos && percentDecode(item.substr(0, eq), true) == key)
            values.push_back(percentDecode(item.substr(eq + 1), true));
        if (amp == std::string::npos)
            break;
        start = amp + 1;
    }
    return values;
}

// "data[<uid>][<sealed user>]" -> the sealed user, or "".
std::string sealedOfSettingKey(const std::string& key)
{
    if (key.rfind("data[", 0) != 0)
        return {};
    size_t second = key.find("][");
    if (second == std::string::npos || key.back() != ']')
        return {};
    // For "data[42][AB]" second is 7 and the size 12, so 2 characters are taken from index 9:
    // "AB". The final "]" checked above comes after the "][", which keeps the length from falling
    // below zero.
    return key.substr(second + 2, key.size() - second - 3);
}

}

// Keeps a reference to the store, so the store has to outlive this object.
Friendships::Friendships(AccountStore& store)
    : m_store(store)
{
}

// Has to list the same paths as the comparisons in handle(): a path named here without a branch
// there would get nullopt.
std::vector<std::string> Friendships::paths()
{
    return { "user/list.php", "user/findfriend_api.php", "user/addbuddy_request.php", "user/addbuddy_join.php",
        "user/blacklist.php", "user/setbuddy.php", "user/user_remarks.php", "user/getmarked.php",
        "get_money/Smstauslist_api.asp", "user/head.php", "usernew/getusername_api.php" };
}

std::optional<HttpResponse> Friendships::handle(const HttpRequest& request, const Params& p, const std::string& baseAddress)
{
    const std::string& path = request.path;
    if (path == "user/list.php")
        return friendList(p, baseAddress);
    if (path == "user/findfriend_api.php")
        return strangerInfo(p, baseAddress);
    if (path == "user/addbuddy_request.php")
        return friendRequest(p);
    if (path == "user/addbuddy_join.php")
        return acceptRequest(p);
    if (path == "user/blacklist.php")
        return blacklist(p);
    if (path == "user/setbuddy.php")
        return buddySettings(p);
    if (path == "user/user_remarks.php")
        return remarkName(p);
    if (path == "user/getmarked.php")
        return memberBadges(request, p);
    if (path == "get_money/Smstauslist_api.asp")
        return invitationReport(p);
    // Answers by the "user" parameter and gives a 404 when no image is set, not nullopt. A
    // head.php request with an "id" belongs to HeadImageEndpoints, so it has to be offered there
    // first.
    if (path == "user/head.php")
        return headImage(p);
    if (path == "usernew/getusername_api.php")
        return userNameOfId(p);
    return std::nullopt;
}

void Friendships::makeFriends(const std::string& a, const std::string& b)
{
    if (a == b)
        return;
    // emplace leaves an existing link as it is, so calling this for two who are friends already
    // doesn't lift a shield.
    m_friends[a].emplace(b, false);
    m_friends[b].emplace(a, false);
    // Requests in both directions are settled, since each side may have asked the other.
    m_requests[a].erase(b);
    m_requests[b].erase(a);
}

// Removes both directions of the link together with the shield flags stored in them. Blacklists
// and remark names stay, and no notice is sent.
void Friendships::endFriendship(const std::string& a, const std::string& b)
{
    m_friends[a].erase(b);
    m_friends[b].erase(a);
    m_requests[a].erase(b);
    m_requests[b].erase(a);
}

void Friendships::requestWaiting(const std::string& from, const std::string& to)
{
    if (from == to)
        return;
    // Both links must go, because acceptRequest() answers an existing friend with "already
    // friends" before it looks at the waiting request.
    m_friends[from].erase(to);
    m_friends[to].erase(from);
    m_requests[to].insert(from);
    if (m_notify)
        m_notify(to, 1, from);
}

// Looks at the account's own side. The methods here that add or remove a friend write both sides,
// which keeps the answer the same with the two names swapped.
bool Friendships::areFriends(const std::string& account, const std::string& peer) const
{
    auto it = m_friends.find(account);
    return it != m_friends.end() && it->second.contains(peer);
}

// One-way, unlike the friendship: when A shields B, the flag is true in A's entry for B and B's
// entry for A is untouched. Without a friendship there is nothing to shield and the answer is
// false.
bool Friendships::shields(const std::string& account, const std::string& peer) const
{
    auto it = m_friends.find(account);
    if (it == m_friends.end())
        return false;
    auto link = it->second.find(peer);
    return link != it->second.end() && link->second;
}

bool Friendships::blocks(const std::string& account, const std::string& peer) const
{
    auto it = m_blocked.find(account);
    return it != m_blocked.end() && it->second.contains(peer);
}

// m_requests is keyed by the account that was asked, hence the lookup by to and the search for
// from inside it.
bool Friendships::hasRequest(const std::string& from, const std::string& to) const
{
    auto it = m_requests.find(to);
    return it != m_requests.end() && it->second.contains(from);
}

std::optional<std::string> Friendships::requestSource(const std::string& from, const std::string& to) const
{
    // m_requests decides whether a request is waiting. Entries in m_requestSources aren't erased
    // when a request is settled, so they can't tell. A waiting request without a recorded source
    // gives an empty text.
    if (!hasRequest(from, to))
        return std::nullopt;
    auto it = m_requestSources.find({ from, to });
    return it == m_requestSources.end() ? std::string() : it->second;
}

std::string Friendships::remark(const std::string& account, const std::string& peer) const
{
    auto it = m_remarks.find({ account, peer });
    return it == m_remarks.end() ? std::string() : it->second;
}

MemberBadges Friendships::badges(const std::string& account) const
{
    auto it = m_badges.find(account);
    MemberBadges marks = it == m_badges.end() ? MemberBadges {} : it->second;
    // The album source can turn the photo flag on but not off: a "1" given to setBadges() stays
    // even when the album is empty.
    if (m_hasAlbum && m_hasAlbum(account))
        marks.photo = "1";
    return marks;
}

std::pair<std::string, std::string> Friendships::rankValues(const std::string& account) const
{
    auto it = m_rankValues.find(account);
    return it == m_rankValues.end() ? std::pair<std::string, std::string> { "0", "0" } : it->second;
}

// base has to end with "/", since the path is appended directly.
std::string Friendships::headImageUrl(const std::string& base, const std::string& account) const
{
    return m_heads.contains(account) ? base + "user/head.php?user=" + account : std::string();
}

HttpResponse Friendships::friendList(const Params& p, const std::string& base)
{
    auto account = signedAccount(m_store, p, signingConstant(SignFamily::FriendLookup));
    if (!account)
        return refused(100, kBadSignature);
    // A negative offset counts as 0. A missing limit means 1000, and a given one is held to
    // 0..1000: 5000 becomes 1000 and -3 becomes 0.
    int64_t offset = std::max<int64_t>(0, number(param(p, "offset")));
    int64_t limit = param(p, "limit").empty() ? 1000 : std::clamp<int64_t>(number(param(p, "limit")), 0, 1000);
    auto key = m_store.accountKey(*account);
    const auto& friends = m_friends[*account];
    // The total counts all friends of the account, not just those on the page asked for.
    std::string inner = "<retVal>0</retVal><total>" + std::to_string(friends.size()) + "</total>";
    int64_t index = 0;
    for (const auto& [peer, shielded] : friends) {
        // With offset 2 and limit 2 the first two friends are skipped, the third and fourth bring
        // index to 3 and 4 and are written, and the fifth makes it 5, above 4, which ends the
        // loop. The map is sorted by friend, so pages follow on from each other while the list is
        // unchanged.
        if (index++ < offset)
            continue;
        if (index > offset + limit)
            break;
        auto info = m_store.find(peer);
        // The friend's number is sealed under the asking account's key. A friend the store doesn't
        // find is still listed, with an empty name and user id 0.
        inner += element("buddy", { { "username", teaSealHex(peer, *key) }, { "name", info ? info->nickname : std::string() },
            { "userid", info ? std::to_string(info->userId) : "0" }, { "small", headImageUrl(base, peer) },
            { "sign", info ? info->signature : std::string() }, { "status", shielded ? "2" : "0" }, { "hidden_mobile", "0" } });
    }
    return { 200, kXml, document(inner) };
}

HttpResponse Friendships::strangerInfo(const Params& p, const std::string& base)
{
    auto account = signedAccount(m_store, p, signingConstant(SignFamily::FriendLookup));
    if (!account)
        return refused(100, kBadSignature);
    auto peer = openPeer(m_store, param(p, "buddy"), *account);
    // The nearby search also finds a user by the user number.
    if (!peer) {
        auto accountKey = m_store.accountKey(*account);
        // The same parameter is opened again under the account's key, this time to be read as a
        // typed user number.
        auto typed = accountKey ? teaOpenHex(param(p, "buddy"), *accountKey) : std::nullopt;
        // These checks have to come before std::stoll, which throws on an empty text, on one
        // without leading digits and on overflow. Eleven digits reach at most 99999999999, well
        // inside 64 bits.
        if (typed && !typed->empty() && typed->size() <= 11 && typed->find_first_not_of("0123456789") == std::string::npos)
            if (auto byNumber = m_store.findByUserId(std::stoll(*typed)))
                peer = byNumber->phone;
    }
    // Not finding anybody is a normal reply here: HTTP 200 with retVal 404 inside the result
    // element, unlike the refused() answers of the other endpoints.
    if (!peer)
        return { 200, kXml, document("<result><retVal>404</retVal><msg>" + std::string(kNoUser) + "</msg></result>") };
    auto info = m_store.find(*peer);
    MemberBadges marks = badges(*peer);
    auto [charm, tyrant] = rankValues(*peer);
    PublicDetails details = m_publicDetails ? m_publicDetails(*peer) : PublicDetails {};
    // "un" carries the number sealed under the common number key, not under the searching
    // account's key as in the friend list.
    Tags result { { "retVal", "0" }, { "name", info->nickname }, { "userid", std::to_string(info->userId) },
        { "small", headImageUrl(base, *peer) }, { "sign", info->signature }, { "address", details.address }, { "age", details.age },
        { "sexes", std::to_string(info->sex) }, { "large", "" }, { "constellation", details.constellation },
        { "un", teaSealHex(*peer, signingSecret(SigningSecret::NumberKey)) } };
    std::string inner = "<result>" + profileText(result) + "</result>";
    // The badges and rank values follow the closed result element as its siblings. Moving them
    // inside would change the shape of the reply.
    inner += profileText({ { "membeRed", marks.red }, { "memberBlue", marks.blue }, { "memberYellow", std::to_string(marks.yellow) },
        { "memberVip", std::to_string(marks.vip) }, { "growup", "0" }, { "meili", charm }, { "tuhao", tyrant }, { "star", "0" } });
    // Whether the searching account keeps this user on its own blacklist.
    inner += "<banned>" + std::string(blocks(*account, *peer) ? "1" : "0") + "</banned><audioprice></audioprice><videoprice></videoprice>";
    return { 200, kXml, document(inner) };
}

HttpResponse Friendships::friendRequest(const Params& p)
{
    auto account = signedAccount(m_store, p, signingConstant(SignFamily::FriendLookup));
    if (!account)
        return refused(100, kBadSignature);
    auto peer = openPeer(m_store, param(p, "buddy"), *account);
    if (!peer)
        return refused(1, kNoUser);
    if (*peer == *account)
        return refused(1, "不能添加自己为好友");
    // The blacklist is asked before the friendship, so a friend who has blocked the account is
    // reported as refusing it, not as a friend already. The direction matters: it is the other
    // side's list that counts, not the account's own.
    if (blocks(*peer, *account))
        return refused(1, "对方拒绝添加");
    if (areFriends(*account, *peer))
        return done("你们已经是好友");
    // Asking again leaves one waiting entry, as it is a set, but replaces the source and sends the
    // notice once more.
    m_requests[*peer].insert(*account);
    m_requestSources[{ *account, *peer }] = param(p, "src");
    platform::logInfo("service", "web: friend request " + *account + " -> " + *peer);
    // The kind is 4 when h_mdn is "1", otherwise 1. Without a notifier the request still waits and
    // can be accepted.
    if (m_notify)
        m_notify(*peer, param(p, "h_mdn") == "1" ? 4 : 1, *account);
    return done("好友请求已发送");
}

HttpResponse Friendships::acceptRequest(const Params& p)
{
    auto account = signedAccount(m_store, p, signingConstant(SignFamily::AcceptFriend));
    if (!account)
        return refused(100, kBadSignature);
    auto requester = openPeer(m_store, param(p, "data[username]"), *account);
    if (!requester)
        return refused(1, kNoUser);
    auto info = m_store.find(*requester);
    // The user id must be the requester's own, so a sealed name paired with another user's id is
    // turned down before the state is touched.
    if (param(p, "data[userid]") != std::to_string(info->userId))
        return refused(1, "用户编号不符");
    // Has to come before the request check: makeFriends() erases the request, so a repeated
    // acceptance would otherwise be told that there is no request instead of getting a success.
    if (areFriends(*account, *requester))
        return done("你们已经是好友");
    if (!hasRequest(*requester, *account))
        return refused(1, "没有该好友请求");
    makeFriends(*account, *requester);
    platform::logInfo("service", "web: " + *account + " accepted " + *requester);
    // The notice goes to the one who asked and names the accepter as its sender; kind 0 marks an
    // acceptance.
    if (m_notify)
        m_notify(*requester, 0, *account);
    return done("添加好友成功");
}

HttpResponse Friendships::blacklist(const Params& p)
{
    auto account = signedAccount(m_store, p, signingConstant(SignFamily::Blacklist));
    if (!account)
        return refused(100, kBadSignature);
    // Reads a single "buddy[]" from the parameter map, so one call changes one entry.
    auto peer = openPeer(m_store, param(p, "buddy[]"), *account);
    if (!peer)
        return refused(1, kNoUser);
    std::string command = param(p, "cmd");
    // Both commands can be repeated without harm: adding a listed user or removing an absent one
    // changes nothing and still succeeds. The friendship itself is left alone; the list is
    // consulted by friendRequest() and for the "banned" flag of strangerInfo().
    if (command == "add")
        m_blocked[*account].insert(*peer);
    else if (command == "remove")
        m_blocked[*account].erase(*peer);
    else
        return refused(1, "不支持的操作");
    return done("操作成功");
}

// Items "data[<uid>][<sealed user>]=<value>": 1 ends the friendship on both
// sides, 2 shields the friend, 0 lifts the shield. Nothing changes unless
// every item names a friend by the right id and a known value.
HttpResponse Friendships::buddySettings(const Params& p)
{
    auto account = signedAccount(m_store, p, signingConstant(SignFamily::BuddySettings));
    if (!account)
        return refused(100, kBadSignature);
    struct Change {
        std::string peer;
        std::string value;
    };
    // Changes are collected first and applied after the loop, because a refusal at a later item
    // must leave the earlier ones without effect.
    std::vector<Change> changes;
    for (const auto& [key, value] : p) {
        // The map holds the request's other parameters too, and those are passed over.
        if (key.rfind("data[", 0) != 0)
            continue;
        auto peer = openPeer(m_store, sealedOfSettingKey(key), *account);
        if (!peer || !areFriends(*account, *peer))
            return refused(1, "不是你的好友");
        auto info = m_store.find(*peer);
        // The closing "]" is part of the compared prefix: without it the id 4 would also match a
        // key that starts with "data[42]".
        if (key.rfind("data[" + std::to_string(info->userId) + "]", 0) != 0)
            return refused(1, "用户编号不符");
        if (value != "0" && value != "1" && value != "2")
            return refused(1, "不支持的设置");
        changes.push_back({ *peer, value });
    }
    // A request without a single "data[" item is refused, not answered as a success that did
    // nothing.
    if (changes.empty())
        return refused(1, "没有设置项");
    for (const auto& change : changes) {
        if (change.value == "1") {
            m_friends[*account].erase(change.peer);
            m_friends[change.peer].erase(*account);
        } else {
            // Writes the account's own side alone, so the friend's setting towards the account
            // stays. The entry exists already, as areFriends() was checked while collecting.
            m_friends[*account][change.peer] = change.value == "2";
        }
    }
    return done("设置成功");
}

HttpResponse Friendships::remarkName(const Params& p)
{
    auto account = signedAccount(m_store, p, signingConstant(SignFamily::Remark));
    if (!account)
        return refused(100, kBadSignature);
    auto peer = openPeer(m_store, param(p, "buddy"), *account);
    if (!peer)
        return refused(1, kNoUser);
    std::string text = param(p, "remarkContent");
    // size() counts bytes, not characters: 21 Chinese characters of three UTF-8 bytes each make 63
    // and just fit.
    if (text.size() > 63)
        return refused(1, "备注太长");
    if (text.find_first_of("<>") != std::string::npos)
        return refused(1, "备注含有非法字符");
    // An empty text removes the remark instead of storing it; remark() reads a missing entry as an
    // empty text.
    if (text.empty())
        m_remarks.erase({ *account, *peer });
    else
        m_remarks[{ *account, *peer }] = text;
    return done("备注成功");
}

HttpResponse Friendships::memberBadges(const HttpRequest& request, const Params& p)
{
    auto account = signedAccount(m_store, p, signingConstant(SignFamily::MemberMarks));
    if (!account)
        return refused(100, kBadSignature);
    auto key = m_store.accountKey(*account);
    std::string users;
    // Body and query are searched as one text, the body's values first. The "&" keeps the last
    // item of one from running into the first of the other, and an empty side merely adds an empty
    // item that repeated() skips.
    for (const auto& sealed : repeated(request.body + "&" + request.query, "buddy[]")) {
        auto peer = openPeer(m_store, sealed, *account);
        // A user that can't be opened is left out and the rest are still answered, so the reply
        // may hold fewer users than were asked for.
        if (!peer)
            continue;
        MemberBadges marks = badges(*peer);
        // The sealed name is sent back exactly as it came, which lets the caller match each entry
        // to the one it asked about.
        users += element("user", { { "username", sealed }, { "membeRed", marks.red }, { "memberBlue", marks.blue },
            { "photo", marks.photo }, { "memberYellow", std::to_string(marks.yellow) }, { "memberVip", std::to_string(marks.vip) } });
    }
    return { 200, kXml, document("<retVal>0</retVal><users>" + users + "</users>") };
}

HttpResponse Friendships::invitationReport(const Params& p)
{
    std::string account = param(p, "username");
    // This digest covers the account name between two shared secrets and not the account's key, so
    // signedAccount() isn't used and the account's existence is checked here.
    std::string expected = md5Hex(signingSecret(SigningSecret::InvitationPrefix) + account + signingSecret(SigningSecret::InvitationSuffix));
    if (account.empty() || !m_store.find(account) || !sameDigest(expected, param(p, "pwd")))
        return refused(100, kBadSignature);
    std::string mobile = param(p, "mobile");
    if (!isPhoneNumber(mobile))
        return refused(1, "号码错误");
    // Each report is appended, repeated numbers included. A success value other than "1", or none,
    // is recorded as not sent.
    m_invitations.emplace_back(mobile, param(p, "success") == "1");
    return done("已记录");
}

// The account of a user id, its number sealed under the numbers key; the
// request is signed with the id and a stamp only.
HttpResponse Friendships::userNameOfId(const Params& p)
{
    std::string userId = param(p, "userid");
    // The order is part of the signature: id, stamp, then the constant. The id is hashed as the
    // text that was sent, before it is turned into a number, so "007" and "7" have different
    // digests.
    std::string expected = md5Hex(userId + param(p, "stamp") + signingConstant(SignFamily::UserName));
    if (userId.empty() || !sameDigest(expected, param(p, "pwd")))
        return refused(100, kBadSignature);
    auto account = m_store.findByUserId(number(userId));
    if (!account)
        return refused(1, kNoUser);
    return tagged({ { "retVal", "0" }, { "msg", "" }, { "username", teaSealHex(account->phone, signingSecret(SigningSecret::NumberKey)) } });
}

HttpResponse Friendships::headImage(const Params& p)
{
    // Counted before the lookup, so requests that end in a 404 are included.
    ++m_headRequests[param(p, "user")];
    auto it = m_heads.find(param(p, "user"));
    if (it == m_heads.end())
        return { 404, "text/plain; charset=utf-8", "no such head image" };
    return { 200, "image/png", it->second };
}

}
