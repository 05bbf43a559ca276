// The service's group interface "cluster/index.php": seven blocking calls
// (create, details, members, invite, leave or remove, rename, notification
// setting), each a signed form POST with a 20 s time-out. Other users'
// names travel enciphered under the account key. Call them on worker
// threads; they change only the record handed to them.
#pragma once

#include "Classes/cluster/ClusterInfo.h"

#include "platform/foundation/UserHandle.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace murrex {

// What create and invite hand back: the broadcast text for the invitation
// command (at most 254 bytes), the invited user names joined by ","
// (at most 1023) and the service's message (at most 254).
struct ClusterReplyTexts {
    std::string broadcast;
    std::string members;
    std::string message;
};

// Each call acts for the account of the handle its work took when it
// started: signed with that account's credentials, and sending nothing
// (answering as with no reply) once another account has signed in.
// How the requests go out: by default the blocking form POST of the
// web-API client. Tests install their own transport.
using ClusterPost = std::function<std::optional<std::string>(const std::string& url, const std::string& body)>;
void setClusterPost(ClusterPost post);

// Sets clusterId to 0, asks the service for a group of info.members; on
// success fills clusterId, update_time, name, creator (own account) and
// logo_url. The texts are written whenever the service answered. False
// when no answer came (the group may or may not have been made: a new
// group is never asked for again, since the request carries nothing by
// which the service could tell a repeat).
bool createClusterOnServer(ClusterInfo& info, ClusterReplyTexts& texts, const platform::UserHandle& account);
// name, creator, logo_url, update_time and recvMsg of info.clusterId;
// info untouched on failure.
bool fetchClusterInfo(ClusterInfo& info, const platform::UserHandle& account);
// The members, the own account first; nullopt on no reply or a refusal. A
// member whose removal waits in ACCOUNT's log of changes is left out: a
// download does not bring back a member removed on the phone.
std::optional<std::vector<ClusterMember>> fetchClusterMembers(uint32_t clusterId, const platform::UserHandle& account);
bool inviteToClusterOnServer(uint32_t clusterId, const std::vector<std::string>& userNames, ClusterReplyTexts& texts, const platform::UserHandle& account);
// The own account leaves; another member's is removed (the creator only).
bool quitClusterOnServer(uint32_t clusterId, const std::string& userName, std::string& message, const platform::UserHandle& account);
// The service's answer to a quit or a removal: its retVal (0: done) and its
// message; no retVal when no answer came.
struct ClusterQuitAnswer {
    std::optional<int> retVal;
    std::string message;
};
ClusterQuitAnswer askClusterQuit(uint32_t clusterId, const std::string& userName, const platform::UserHandle& account);
// The subject in the account's log of changes of USERNAME's leaving group
// CLUSTERID (the own quit or a removal).
std::string clusterQuitSubject(uint32_t clusterId, const std::string& userName);
bool renameClusterOnServer(uint32_t clusterId, const std::string& name, std::string& message, const platform::UserHandle& account);
// mute: the user takes no new-message notices from the group.
bool setClusterStatusOnServer(uint32_t clusterId, bool mute, const platform::UserHandle& account);
// The same, telling the service's answer (true: taken, false: refused) from
// none (no reply, or a page without its result code).
std::optional<bool> askClusterStatus(uint32_t clusterId, bool mute, const platform::UserHandle& account);
// The subject in the account's log of changes of group CLUSTERID's
// new-message switch.
std::string clusterStatusSubject(uint32_t clusterId);

// The texts' limits.
inline constexpr size_t kClusterBroadcastMax = 254;
inline constexpr size_t kClusterMembersMax = 1023;
inline constexpr size_t kClusterMessageMax = 254;
std::string cutUtf8(std::string_view text, size_t limit);

}
