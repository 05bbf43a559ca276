// The buffer of messages of groups not yet loaded.
#include "Classes/cluster/ClusterMsgRecvBuffer.h"
#include "Classes/webapi/AccountCredentials.h"

#include "Classes/cluster/ClusterDB.h"
#include "Classes/cluster/ClusterList.h"
#include "Classes/cluster/ClusterWebApi.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserHandle.h"

#include <memory>

namespace murrex {

namespace {

// Sorts incoming messages: PushMsg hands those that can be shown to the reader, and parks the
// others in the database while a worker fetches their group. runOnWorker carries the fetch off the
// main thread and its result back, and onFetched stores the group and replays what was parked. The
// set of pending ids joins the two ends: an id enters before the fetch starts and leaves after the
// replay, under the lock both times.
std::unique_ptr<ClusterMsgRecvBuffer>& recvBufferSlot()
{
    // Empty until shared() fills it; resetShared() destroys the buffer, so a reference taken
    // earlier must not be used after that.
    static std::unique_ptr<ClusterMsgRecvBuffer> buffer;
    return buffer;
}

// The members are asked for only once the details have arrived, and the head is stored only when
// both have. A failure shows as infoOk false or as empty members; onFetched treats the two alike.
ClusterMsgRecvBuffer::Fetched fetchFromService(ClusterInfo record, const platform::UserHandle& account)
{
    ClusterMsgRecvBuffer::Fetched f;
    f.info = std::move(record);
    f.infoOk = fetchClusterInfo(f.info, account);
    if (f.infoOk) {
        f.members = fetchClusterMembers(f.info.clusterId, account);
        if (f.members)
            storeClusterLogo(f.info.clusterId, fixedString(f.info.logo_url), account);
    }
    return f;
}

void runOnWorker(std::function<ClusterMsgRecvBuffer::Fetched()> work, std::function<void(ClusterMsgRecvBuffer::Fetched)> done)
{
    // The credentials are read here on the calling thread, so the work runs with those in force
    // when it was queued, not when the worker gets to it.
    platform::DispatchQueue::global().async([work = std::move(work), done = std::move(done), credentials = currentCredentials()]() mutable {
        CarriedCredentials carried(credentials);
        auto result = work();
        platform::runOnMain([done = std::move(done), result = std::move(result)]() mutable { done(std::move(result)); });
    });
}

}

ClusterMsgRecvBuffer::ClusterMsgRecvBuffer(ClusterList& list, ClusterDB& db)
    : m_list(list)
    , m_db(db)
    , m_reader([](const TalkMsg& m) { platform::NotificationCenter::defaultCenter().post(ClusterNotifications::MessageReady, m); })
    , m_fetcher(fetchFromService)
    , m_runner(runOnWorker)
    , m_loaded(refreshClusterMemberHeads)
{
}

ClusterMsgRecvBuffer& ClusterMsgRecvBuffer::shared()
{
    auto& slot = recvBufferSlot();
    if (!slot)
        slot = std::make_unique<ClusterMsgRecvBuffer>(ClusterList::shared(), ClusterDB::shared());
    return *slot;
}

void ClusterMsgRecvBuffer::resetShared() { recvBufferSlot().reset(); }

// True while a fetch is under way, which says nothing about whether the list holds the group.
bool ClusterMsgRecvBuffer::FindClusterId(uint32_t clusterId) const
{
    std::lock_guard lock(m_lock);
    return m_clusterIds.contains(clusterId);
}

void ClusterMsgRecvBuffer::PushMsg(const TalkMsg& message)
{
    if (message.type != TalkMsgTypeCluster) {
        m_reader(message);
        return;
    }
    uint32_t id = message.clusterId;
    // Checked before membership: if a stranger's message is parked and a known member writes
    // during the fetch, that second message must queue behind the first.
    if (FindClusterId(id)) {
        m_db.AddUnkownClusterMsg(message);
        return;
    }
    auto group = m_list.FindCluster(id);
    if (group && m_list.findClusterMember(id, fixedString(message.from))) {
        m_reader(message);
        return;
    }
    if (fixedText(message.body).empty())
        return; // nothing to show later
    {
        // The lock ends with this block because onFetched takes the same non-recursive mutex; a
        // runner that finishes at once would otherwise deadlock.
        std::lock_guard lock(m_lock);
        m_clusterIds.insert(id);
    }
    // Parked before the runner starts, so that the replay finds this message too.
    m_db.AddUnkownClusterMsg(message);
    ClusterInfo record;
    if (group) {
        record = *group;
    } else {
        record.clusterId = id;
        record.hidden = true;
    }
    // The group is the account's that received the message: its details
    // are dropped when another account's folder came into use meanwhile.
    auto account = platform::UserHandle::current();
    // The fetcher and record are copied, so the worker reads no member of the buffer.
    m_runner([fetcher = m_fetcher, record, account] { return fetcher(record, account); },
        [this, id, account](Fetched fetched) { onFetched(id, account, std::move(fetched)); });
}

void ClusterMsgRecvBuffer::onFetched(uint32_t clusterId, const platform::UserHandle& account, Fetched fetched)
{
    auto endPending = [&] {
        std::lock_guard lock(m_lock);
        m_clusterIds.erase(clusterId);
    };
    if (!fetched.infoOk || !fetched.members) {
        // The messages stay parked; the next one of the group tries again.
        platform::logInfo("cluster", "details of group " + std::to_string(clusterId) + " not loaded; messages stay parked");
        // With the id gone, the group's next message passes the pending check and starts a new
        // fetch.
        endPending();
        return;
    }
    // The group is kept, and its parked messages read, for the account
    // that received them alone: after another account's folder came into
    // use the details are dropped (the list and the store are that one's).
    const bool kept = account.write("the details of group " + std::to_string(clusterId), [&] {
        ClusterInfo info = fetched.info;
        info.clusterId = clusterId;
        info.members = *fetched.members;
        if (auto known = m_list.FindCluster(clusterId))
            info.hidden = known->hidden;
        // Must precede the replay, whose membership check reads the list just stored.
        m_list.put(info);
        m_db.AddCluster(info);
        for (const TalkMsg& parked : m_db.GetUnkownClusterMsg(clusterId)) {
            if (!m_list.findClusterMember(clusterId, fixedString(parked.from))) {
                platform::logInfo("cluster", "message of a non-member dropped from group " + std::to_string(clusterId));
                continue;
            }
            m_reader(parked);
        }
        return true;
    });
    endPending();
    if (!kept)
        return;
    if (m_loaded)
        m_loaded(clusterId);
}

}
