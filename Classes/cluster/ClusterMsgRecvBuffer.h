// Holds back group messages that cannot be shown yet: those of a group the
// device does not know and those of a sender who is not in the group's
// member list. They are parked in the group database (UNKOWNMSG), the group
// and its members are fetched on a worker thread, and once the group is
// stored the parked messages come out oldest first, each once, to the
// reader of group messages.
//
// A group stays pending until its parked messages have been handed out, so
// a message that arrives during the fetch is parked behind the earlier ones
// and never overtakes them. A fetch that fails leaves the messages parked
// (the next message of the group tries again) and a group the list already
// knew in the list. After a fetch, parked messages of senders who are still
// not members are dropped: only members speak in a group.
#pragma once

#include "Classes/cluster/ClusterInfo.h"
#include "Classes/common/TalkMsg.h"

#include "platform/foundation/UserHandle.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

namespace murrex {

class ClusterDB;
class ClusterList;

class ClusterMsgRecvBuffer {
public:
    struct Fetched {
        bool infoOk { false };
        ClusterInfo info;
        std::optional<std::vector<ClusterMember>> members;
    };
    // Runs on a worker thread: details and members of a group (the record
    // as the list holds it, or a blank one with the id); what it stores
    // (the group's head) goes into the folder of ACCOUNT, the one that
    // received the message.
    using Fetcher = std::function<Fetched(ClusterInfo record, const platform::UserHandle& account)>;
    // Starts work off the main thread; `done` must then run on the main thread.
    using Runner = std::function<void(std::function<Fetched()> work, std::function<void(Fetched)> done)>;
    using Reader = std::function<void(const TalkMsg& message)>;

    ClusterMsgRecvBuffer(ClusterList& list, ClusterDB& db);

    // The buffer of the run (over the shared list and database); its reader
    // posts "fjejclpop1" with the message.
    static ClusterMsgRecvBuffer& shared();
    static void resetShared();

    void setReader(Reader reader) { m_reader = std::move(reader); }
    void setFetcher(Fetcher fetcher) { m_fetcher = std::move(fetcher); }
    void setRunner(Runner runner) { m_runner = std::move(runner); }
    // After a group was stored and replayed (member heads, by default).
    void setOnGroupLoaded(std::function<void(uint32_t)> loaded) { m_loaded = std::move(loaded); }

    // Main thread.
    void PushMsg(const TalkMsg& message);
    bool FindClusterId(uint32_t clusterId) const;

private:
    void onFetched(uint32_t clusterId, const platform::UserHandle& account, Fetched fetched);

    ClusterList& m_list;
    ClusterDB& m_db;
    Reader m_reader;
    Fetcher m_fetcher;
    Runner m_runner;
    std::function<void(uint32_t)> m_loaded;
    mutable std::mutex m_lock;
    std::set<uint32_t> m_clusterIds;
};

}
