// The user's groups for the run, filled from the group database on first
// use and refreshed from the service on worker threads; the member head
// loader; and the names and pictures the screens show for groups.
//
// The list keeps its records by value behind one lock and hands out
// copies: screens read the list again whenever they need a group, and
// workers change a record only through update(), so no reader ever sees a
// record freed or half-written by another thread.
#pragma once

#include "Classes/cluster/ClusterInfo.h"
#include "platform/foundation/UserHandle.h"
#include "platform/ui/Image.h"

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace murrex {

class ClusterDB;

class ClusterList {
public:
    // db may be null (a list that stores nothing, for tests).
    explicit ClusterList(ClusterDB* db);

    // The list of the run: loaded from ClusterDB::shared() on first use.
    static ClusterList& shared();
    static void resetShared();
    // Reads the list from the database again (another user's groups).
    void reload();

    int Count() const;
    std::optional<ClusterInfo> GetAt(int index) const;
    std::optional<ClusterInfo> FindCluster(uint32_t clusterId) const;
    bool contains(uint32_t clusterId) const { return FindCluster(clusterId).has_value(); }
    // The record of that id, made (receiving, hidden, no members) and
    // appended when missing.
    ClusterInfo CreateCluster(uint32_t clusterId);
    // Deletes the database row and the record, only when the list holds it.
    void RemoveCluster(uint32_t clusterId);
    // Changes the record in place under the lock; false when it is not listed.
    bool update(uint32_t clusterId, const std::function<void(ClusterInfo&)>& change);
    // Replaces the record of info.clusterId, or appends it.
    void put(const ClusterInfo& info);
    std::vector<ClusterInfo> all() const;

    // Details, members and logo from the service on a worker thread; ends
    // on the main thread with the member heads' download, "clstupdt" and
    // "fjkek5746nnmmm".
    void RefreshCluster(uint32_t clusterId);
    // The new-message switch the service took for the group: kept in the
    // record, and never undone by a details answer asked before it.
    void keepReceiving(uint32_t clusterId, bool receives);

    std::optional<ClusterMember> findClusterMember(uint32_t clusterId, const std::string& userName) const;
    void removeClusterMember(uint32_t clusterId, const std::string& userName);

private:
    ClusterDB* m_db;
    mutable std::mutex m_lock;
    std::vector<ClusterInfo> m_array;
    // How often each group's switch was kept (keepReceiving).
    std::map<uint32_t, uint64_t> m_switchesKept;
    uint64_t switchesKept(uint32_t clusterId) const;
};

// The head-image owner of group N: user name "c<N>", face address "<N>".
std::string clusterHeadOwner(uint32_t clusterId);
platform::ui::Image clusterHeadImage(uint32_t clusterId);
bool hasClusterHeadImage(uint32_t clusterId);
platform::ui::Image clusterMemberHeadImage(const ClusterMember& member);
bool isClusterMemberHeadStored(const ClusterMember& member);

// Downloads a logo (longer than 10 bytes) and stores it as the group's
// rounded 150 x 150 head, in ACCOUNT's folder (the one whose work asked);
// false when nothing was stored. Blocking.
bool storeClusterLogo(uint32_t clusterId, const std::string& logoUrl, const platform::UserHandle& account);
// Downloads on a worker thread every member head of the group that is not
// stored yet; each stored head posts "clsxtmembr" (the member) on the main
// thread.
void refreshClusterMemberHeads(uint32_t clusterId);

// "我" for the own account, else the roster's show name or the member's
// name; "" for group 0 and for users nobody knows.
std::string clusterMemberDisplayName(uint32_t clusterId, const std::string& userName);
// The conversation title: "<name or first members>...(<n>人)", cut at 6
// UTF-16 units.
std::string clusterListTitle(const ClusterInfo& info);

}
