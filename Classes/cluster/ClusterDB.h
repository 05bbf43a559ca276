// The group database "cluster.sqlite3" in the data folder: the user's groups
// with their packed member lists (CLUSTERLIST), one conversation row per
// group with its unread counter (RECENTTALK), the group messages (TALKMSG)
// and the messages of groups not yet loaded (UNKOWNMSG).
//
// One connection behind one lock; every value goes into a statement as a
// bound parameter. Without a connection every operation does nothing:
// lists come back empty, counts and statuses 0, single records empty.
// Thread-safe.
#pragma once

#include "Classes/cluster/ClusterInfo.h"
#include "Classes/common/RecentTalk.h"
#include "Classes/common/TalkMsg.h"
#include "Classes/storage/StoreFiles.h"

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

namespace murrex {

class ClusterDB {
public:
    static constexpr const char* kFileName = "cluster.sqlite3";

    explicit ClusterDB(const std::filesystem::path& file);
    ~ClusterDB();
    ClusterDB(const ClusterDB&) = delete;
    ClusterDB& operator=(const ClusterDB&) = delete;

    // The database of the data folder, opened on first use.
    static ClusterDB& shared();
    // Drops the shared instance (sign-out, tests); the next shared() opens
    // the file of the data folder again.
    static void resetShared();
    static std::filesystem::path dataFilePath();
    // Closes the connection and goes on with FILE (another user's groups),
    // opened and checked as at construction. The file open now stays open,
    // and what was set aside when it was opened stays known.
    void reopen(const std::filesystem::path& file);

    bool isOpen() const { return m_db != nullptr; }
    // Where a file that could not be used was kept, when one was.
    const std::optional<std::filesystem::path>& setAsidePath() const { return m_setAside; }
    // What the new file took of the damaged one it replaced.
    const std::optional<storefiles::StoreSalvage>& salvage() const { return m_salvage; }

    // Groups: the list in the reverse of the table's order (descending id).
    std::vector<ClusterInfo> GetClusterList();
    void AddCluster(const ClusterInfo& info);
    void UpdateCluster(const ClusterInfo& info);
    void RemoveCluster(uint32_t clusterId);
    void SetClusterRecvMsg(uint32_t clusterId, bool receive);

    // Conversations and unread counters.
    void AddRecentTalk(const TalkMsg& message, bool countUnread);
    std::vector<RecentTalk> GetRecentTalks();
    void ClearRecentTalk(uint32_t clusterId);
    void DeleteRecentTalk(uint32_t clusterId);
    int32_t GetUnReadTalks();
    int32_t GetUnReadTalksByClusterId(uint32_t clusterId);
    int32_t GetUnReadClusterCount();
    // {"id": decimal id, "tick": TICK, "type": "MultiTalk"} per group with unread messages.
    std::vector<std::map<std::string, std::string>> GetUnReadClusterList();

    // Messages.
    void AddTalkMsg(const TalkMsg& message);
    // Whether the group holds this message of this sender already. Ids are
    // each sender's own counter, so two members' messages can share one.
    bool IsMsgRepeat(const TalkMsg& message);
    // Oldest first; stored command texts ("CMD[[") left out.
    std::vector<TalkMsg> GetTalkMsg(uint32_t clusterId);
    // One message is picked by group, sender (TALKER) and id: our own
    // messages carry the own account as sender, so acknowledgements,
    // time-outs and upload results name it.
    std::optional<TalkMsg> GetTalkMsgByMsgid(uint32_t clusterId, std::string_view talker, uint64_t msgId);
    int32_t GetTalkMsgStatus(uint32_t clusterId, std::string_view talker, uint64_t msgId);
    void SetTalkMsgStatus(uint32_t clusterId, std::string_view talker, uint64_t msgId, int32_t status);
    void SetTalkMsgTick(uint32_t clusterId, std::string_view talker, uint64_t msgId, int64_t tick);
    void UpdateTalkMsgMessage(const std::string& text, uint32_t clusterId, std::string_view talker, uint64_t msgId);
    void DelTalkMsg(uint32_t clusterId, std::string_view talker, uint64_t msgId);
    void ClearTalkMsg(uint32_t clusterId);

    // Parked messages: stored, then read and deleted in one hold of the lock.
    void AddUnkownClusterMsg(const TalkMsg& message);
    std::vector<TalkMsg> GetUnkownClusterMsg(uint32_t clusterId);

private:
    // Opens FILE, keeping a damaged one aside (inside the lock).
    void openOrSetAside(const std::filesystem::path& file);
    // Opens and checks the file; the problem, or "" when it can be used.
    std::string open(const std::filesystem::path& file, bool& damaged);
    // Closes the connection; `clean`: the run is done with the file (not
    // closing it to set it aside), which then gets the mark of a clean
    // close unless SQLite called it damaged meanwhile.
    void close(bool clean = false);
    // What SQLite answered a call on the connection, passed back; damage
    // met on any road keeps the close from leaving the mark.
    int noted(int resultCode);
    class Statement;
    void writeCluster(const char* sql, const ClusterInfo& info);
    void addMessage(const char* sql, const TalkMsg& message);
    std::vector<TalkMsg> readMessages(const char* sql, uint32_t clusterId);

    sqlite3* m_db { nullptr };
    std::filesystem::path m_file; // the file m_db has open
    // SQLite called the open file damaged since it was opened.
    bool m_sawDamage { false };
    std::optional<std::filesystem::path> m_setAside;
    std::optional<storefiles::StoreSalvage> m_salvage;
    std::mutex m_lock;
};

}
