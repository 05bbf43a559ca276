// The stand-in service's groups.
#include "testing/service/Clusters.h"

#include "Classes/webapi/SigningConstants.h"
#include "testing/service/Friendships.h"
#include "testing/service/ServiceReplies.h"

#include <algorithm>

namespace murrex::testing {

using namespace web;

namespace {

bool isMember(const std::vector<std::string>& members, const std::string& account)
{
    return std::find(members.begin(), members.end(), account) != members.end();
}

// Every "key=value" of a form body in order (repeated keys kept).
std::vector<std::pair<std::string, std::string>> formPairs(const std::string& body)
{
    // Splitting comes before decoding, so an escaped "&" or "=" stays inside its key or value.
    // "a=1&b&a=2" gives (a,1) and (a,2): the item without "=" is dropped.
    std::vector<std::pair<std::string, std::string>> pairs;
    size_t start = 0;
    while (start < body.size()) {
        size_t end = body.find('&', start);
        std::string item = body.substr(start, end == std::string::npos ? std::string::npos : end - start);
        size_t eq = item.find('=');
        if (eq != std::string::npos)
            pairs.emplace_back(percentDecode(item.substr(0, eq), true), percentDecode(item.substr(eq + 1), true));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return pairs;
}

}

Clusters::Clusters(AccountStore& store, Friendships& friendships)
    : m_store(store)
    , m_friendships(friendships)
{
}

std::optional<std::vector<std::string>> Clusters::members(const std::string& groupId) const
{
    // Text that is no number reads as 0, which finds nothing because ids count up from 1001.
    auto it = m_groups.find(uint32_t(std::strtoul(groupId.c_str(), nullptr, 10)));
    if (it == m_groups.end())
        return std::nullopt;
    return it->second.members;
}

std::optional<bool> Clusters::muted(uint32_t groupId, const std::string& account) const
{
    auto it = m_groups.find(groupId);
    if (it == m_groups.end())
        return std::nullopt;
    return it->second.muted.contains(account);
}

std::optional<std::string> Clusters::name(uint32_t groupId) const
{
    auto it = m_groups.find(groupId);
    if (it == m_groups.end())
        return std::nullopt;
    return it->second.name;
}

// One counter serves all groups, so no two changes share a stamp and a later change has the higher
// one; the first gives 1400000001.
void Clusters::touch(Group& group) { group.lastModified = ++m_lastModified; }

std::optional<HttpResponse> Clusters::handle(const HttpRequest& request, const Params& p, const std::string& base)
{
    if (request.path != "cluster/index.php")
        return std::nullopt;
    // The account is the one of the address; the form's pwd signs it.
    Params signedParams = p;
    // The address decides whose request this is: its username replaces one from the form, and a
    // missing one becomes empty instead of letting the form's value through.
    signedParams["username"] = parseQuery(request.query).count("username") ? parseQuery(request.query)["username"] : std::string();
    auto account = signedAccount(m_store, signedParams, signingConstant(SignFamily::Cluster));
    if (!account)
        return refused(100, kBadSignature);
    std::vector<std::string> buddies;
    std::string buddy;
    // Every named account is opened before a command runs, so one that does not open refuses the
    // whole request with nothing changed. "buddy[]" values collect into the list for add and
    // invite; a plain "buddy" is the single account for out, the last one winning if repeated.
    for (auto& [key, value] : formPairs(request.body)) {
        if (key == "buddy[]" || key == "buddy") {
            auto peer = openPeer(m_store, value, *account);
            if (!peer)
                return refused(-2, kNoUser);
            (key == "buddy" ? buddy : buddies.emplace_back()) = *peer;
        }
    }
    std::string cmd = param(p, "cmd");
    if (cmd == "add")
        return create(*account, buddies);
    uint32_t id = uint32_t(std::strtoul(param(p, "clusterId").c_str(), nullptr, 10));
    auto it = m_groups.find(id);
    // A missing group and one the account is not in get the same answer, and the commands below
    // rely on this check for membership.
    if (it == m_groups.end() || !isMember(it->second.members, *account))
        return refused(404, "群不存在");
    Group& group = it->second;
    if (cmd == "get")
        return details(*account, group);
    if (cmd == "getmembers")
        return memberList(*account, group, base);
    if (cmd == "invite")
        return invite(*account, group, buddies);
    if (cmd == "out")
        return out(*account, id, buddy);
    if (cmd == "edit") {
        group.name = param(p, "data[name]");
        touch(group);
        return done("");
    }
    // Muting belongs to the asking member alone and leaves lastModified as it is; any status but
    // "1" unmutes.
    if (cmd == "setstatus") {
        if (param(p, "status") == "1")
            group.muted.insert(*account);
        else
            group.muted.erase(*account);
        return done("");
    }
    return refused(-3, "未知命令");
}

// Builds two texts in the same order while adding: the nicknames joined by "、", with the account
// name standing in for a missing nickname, and the account names sealed under the asking account's
// key, joined by ",".
std::pair<std::string, std::string> Clusters::join(const std::string& account, Group& group, const std::vector<std::string>& buddies)
{
    auto key = m_store.accountKey(account).value_or(std::string());
    std::string broadcast, sealed;
    for (const auto& b : buddies) {
        // Members are added as the loop runs, so an account listed twice is taken once: with A a
        // member, the list A, B, B adds B alone and both texts hold one entry.
        if (isMember(group.members, b))
            continue;
        group.members.push_back(b);
        auto info = m_store.find(b);
        if (!broadcast.empty())
            broadcast += "、";
        broadcast += info && !info->nickname.empty() ? info->nickname : b;
        if (!sealed.empty())
            sealed += ",";
        sealed += teaSealHex(b, key);
    }
    return { broadcast, sealed };
}

HttpResponse Clusters::create(const std::string& account, const std::vector<std::string>& buddies)
{
    uint32_t id = m_nextId++;
    Group& group = m_groups[id];
    group.creator = account;
    // The creator joins first, so join skips it if it is also among the buddies.
    group.members.push_back(account);
    auto [broadcast, sealed] = join(account, group, buddies);
    touch(group);
    return tagged({ { "retVal", "0" }, { "clusterId", std::to_string(id) }, { "last_modified", std::to_string(group.lastModified) },
        { "name", group.name }, { "logo", "" }, { "msg", "" }, { "broadcast", broadcast }, { "members", sealed } });
}

HttpResponse Clusters::details(const std::string& account, Group& group)
{
    // Account names leave sealed under the asking account's key, and member_status tells the
    // asker's own mute, so a reply fits only the member who asked.
    auto key = m_store.accountKey(account).value_or(std::string());
    return tagged({ { "retVal", "0" }, { "name", group.name }, { "creator", teaSealHex(group.creator, key) }, { "logo", "" },
        { "last_modified", std::to_string(group.lastModified) }, { "member_status", group.muted.contains(account) ? "1" : "0" } });
}

HttpResponse Clusters::memberList(const std::string& account, const Group& group, const std::string& base)
{
    auto key = m_store.accountKey(account).value_or(std::string());
    std::string list;
    // A member the store does not know stays in the list under its account name with userid 0, so
    // the total below agrees with the entries.
    for (const auto& member : group.members) {
        auto info = m_store.find(member);
        list += element("buddy", { { "username", teaSealHex(member, key) }, { "name", info ? info->nickname : member },
                                     { "small", m_friendships.headImageUrl(base, member) },
                                     { "userid", info ? std::to_string(info->userId) : "0" } });
    }
    std::string body = "<retVal>0</retVal><buddies total=\"" + std::to_string(group.members.size()) + "\">" + list + "</buddies>";
    return { 200, "text/xml; charset=utf-8", document(body) };
}

HttpResponse Clusters::invite(const std::string& account, Group& group, const std::vector<std::string>& buddies)
{
    if (buddies.empty())
        return refused(-4, "请选择好友");
    auto [broadcast, sealed] = join(account, group, buddies);
    touch(group);
    return tagged({ { "retVal", "0" }, { "msg", "" }, { "broadcast", broadcast }, { "members", sealed } });
}

HttpResponse Clusters::out(const std::string& account, uint32_t id, const std::string& buddy)
{
    Group& group = m_groups[id];
    if (buddy.empty() || !isMember(group.members, buddy))
        return refused(-5, "该用户不在群中");
    // Leaving and removing are one command: members may name themselves, the creator anyone. With
    // creator A, B may name B, but naming C is refused.
    if (buddy != account && account != group.creator)
        return refused(-6, "只有群主可以移除成员");
    std::erase(group.members, buddy);
    // Without this, an account invited again later would come back muted.
    group.muted.erase(buddy);
    // The stamp goes first, since erasing an emptied group from the map leaves the reference
    // dangling.
    touch(group);
    if (group.members.empty())
        m_groups.erase(id);
    return done("");
}

}
