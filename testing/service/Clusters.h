// The stand-in service's groups: who created each group, its name, its
// members and who muted it, and the group endpoint "cluster/index.php"
// (create, details, members, invite, leave or remove, rename, mute). The
// IM server asks it who the members are to fan group messages out.
//
// Only members see or change a group; only its creator removes others.
// Everything lives in memory for the run and runs on the service thread.
#pragma once

#include "testing/service/HttpServer.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace murrex::testing {

class AccountStore;
class Friendships;

class Clusters {
public:
    using Params = std::map<std::string, std::string>;

    Clusters(AccountStore& store, Friendships& friendships);

    // nullopt for a path that is not the group endpoint.
    std::optional<HttpResponse> handle(const HttpRequest& request, const Params& p, const std::string& baseAddress);
    static std::vector<std::string> paths() { return { "cluster/index.php" }; }

    // Members of a group in joining order (nullopt: no such group); the
    // group id as the IM header carries it.
    std::optional<std::vector<std::string>> members(const std::string& groupId) const;
    std::optional<std::string> name(uint32_t groupId) const;
    // Whether ACCOUNT takes no new-message notices of the group (nullopt:
    // no such group).
    std::optional<bool> muted(uint32_t groupId, const std::string& account) const;

private:
    struct Group {
        std::string creator;
        std::string name;
        int64_t lastModified { 0 };
        std::vector<std::string> members;
        std::set<std::string> muted;
    };

    HttpResponse create(const std::string& account, const std::vector<std::string>& buddies);
    HttpResponse details(const std::string& account, Group& group);
    HttpResponse memberList(const std::string& account, const Group& group, const std::string& base);
    HttpResponse invite(const std::string& account, Group& group, const std::vector<std::string>& buddies);
    HttpResponse out(const std::string& account, uint32_t id, const std::string& buddy);
    // Adds the accounts not yet in the group; the reply texts of create and invite.
    std::pair<std::string, std::string> join(const std::string& account, Group& group, const std::vector<std::string>& buddies);
    void touch(Group& group);

    AccountStore& m_store;
    Friendships& m_friendships;
    std::map<uint32_t, Group> m_groups;
    uint32_t m_nextId { 1001 };
    int64_t m_lastModified { 1400000000 };
};

}
