// The group records every group operation passes around, and the names of
// the group events.
//
// A group ("cluster") is a chat room of several users kept by the service
// under a 32-bit id; id 0 is the placeholder of a group being created. The
// records are plain values: the group list (ClusterList) keeps them under a
// lock and hands out copies, so no screen or worker ever holds a pointer
// into a record another thread may change.
#pragma once

#include "Classes/common/FixedText.h"

#include <cstdint>
#include <string>
#include <vector>

namespace murrex {

struct ClusterMember {
    char username[32] {};
    char name[64] {};
    char faceUrl[320] {};
    uint32_t userid { 0 };
};

struct ClusterInfo {
    uint32_t clusterId { 0 };
    char creator[32] {};
    int32_t level { 0 };
    char name[64] {};
    bool recvMsg { true };
    bool hidden { false };
    char logo_url[320] {};
    int64_t update_time { 0 };
    // Own entry first for lists from the service; stored order otherwise.
    // Empty also for a record that has no member list yet.
    std::vector<ClusterMember> members;
};

ClusterMember makeClusterMember(std::string_view username, std::string_view name, std::string_view faceUrl, uint32_t userid);

// Group events (NotificationCenter names).
namespace ClusterNotifications {
inline constexpr const char* Updated = "clstupdt";           // uint32_t group id
inline constexpr const char* ListChanged = "fjkek5746nnmmm";  // uint32_t group id, or nothing
inline constexpr const char* MemberHeadStored = "clsterHd6";  // std::string user name (main thread)
inline constexpr const char* MessageReady = "fjejclpop1";     // TalkMsg (by value)
inline constexpr const char* Dismissed = "clsdismis";         // uint32_t group id (from the IM client: text)
inline constexpr const char* KickedOff = "clskickof";         // uint32_t group id
inline constexpr const char* GridMemberHead = "clsxtmembr";   // ClusterMember (by value)
}

// The member list packed into one text ("username#Base64(name)#faceUrl#userid,"
// per member) and back. "%", "#" and "," inside a user name or face address
// are written as "%25", "%23" and "%2C" so every member comes back as it was
// stored; rows written without escapes read the same as before.
std::string packClusterMembers(const std::vector<ClusterMember>& members);
std::vector<ClusterMember> unpackClusterMembers(std::string_view packed);

}
