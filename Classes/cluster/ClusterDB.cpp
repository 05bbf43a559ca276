// The group database.
#include "Classes/cluster/ClusterDB.h"

#include "Classes/storage/StoreFiles.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"

#include <sqlite3.h>

#include <cstdlib>

namespace murrex {

namespace {

// These texts both create the tables and serve as the pattern an existing file is compared with in
// open(), so a column changed here makes files of the old shape count as damaged and be set aside.
// UNKOWNMSG has the columns of TALKMSG, which lets addMessage() and readMessages() serve both.
constexpr const char* kCreateStatements[] = {
    "CREATE TABLE IF NOT EXISTS CLUSTERLIST (CLUSTERID INTEGER PRIMARY KEY, NAME TEXT, CREATOR TEXT, LEVEL INTEGER, UPDATETIME INTEGER, LOGO TEXT, MEMBERS TEXT, RECVMSG INTEGER default 1);",
    "CREATE TABLE IF NOT EXISTS TALKMSG (ID INTEGER PRIMARY KEY AUTOINCREMENT, CLUSTERID INTEGER, TALKER  TEXT, MSGID TEXT, TICK INTEGER, STATUS INTEGER, CONTENT TEXT);",
    "CREATE TABLE IF NOT EXISTS UNKOWNMSG (ID INTEGER PRIMARY KEY AUTOINCREMENT, CLUSTERID INTEGER, TALKER  TEXT, MSGID TEXT, TICK INTEGER, STATUS INTEGER, CONTENT TEXT);",
    "CREATE TABLE IF NOT EXISTS RECENTTALK (CLUSTERID INTEGER PRIMARY KEY, UNREAD INTEGER default 0, TICK INTEGER, CONTENT TEXT);",
};

std::unique_ptr<ClusterDB>& clusterDbSlot()
{
    static std::unique_ptr<ClusterDB> db;
    return db;
}

// Guards only the making and dropping of the shared object; the queries are guarded by each
// object's own m_lock.
std::mutex& clusterDbMutex()
{
    static std::mutex m;
    return m;
}

}

// One prepared statement; values are bound from 1 on. What SQLite answers
// its preparing and its steps goes through the owner's noted().
class ClusterDB::Statement {
public:
    Statement(ClusterDB& owner, const char* sql)
        : m_owner(owner)
    {
        // With no open database, or when preparing fails, m_stmt stays null. Binding then does
        // nothing, step() answers false and run() counts a failed write, so a store that could not
        // be opened reads as empty.
        if (owner.m_db && owner.noted(sqlite3_prepare_v2(owner.m_db, sql, -1, &m_stmt, nullptr)) != SQLITE_OK) {
            platform::logError("cluster", std::string("cannot prepare: ") + sqlite3_errmsg(owner.m_db));
            sqlite3_finalize(m_stmt);
            m_stmt = nullptr;
        }
    }
    // Callers declare their lock before the statement, so the statement is finalized while the
    // lock is still held. Finalizing null does nothing.
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    explicit operator bool() const { return m_stmt != nullptr; }
    Statement& bind(int i, int64_t v)
    {
        if (m_stmt)
            sqlite3_bind_int64(m_stmt, i, v);
        return *this;
    }
    Statement& bind(int i, std::string_view v)
    {
        // SQLITE_TRANSIENT makes SQLite copy the text at once. The temporary strings of bindId()
        // and of the packed members are gone before the statement is stepped.
        if (m_stmt)
            sqlite3_bind_text(m_stmt, i, v.data(), int(v.size()), SQLITE_TRANSIENT);
        return *this;
    }
    // Message ids are unsigned 64-bit and travel as decimal text, because an SQLite integer is
    // signed: 18446744073709551615 keeps its digits here but would turn into -1 as int64_t.
    Statement& bindId(int i, uint64_t msgId) { return bind(i, std::string_view(std::to_string(msgId))); }
    // False means no further row or an error; callers treat both as the end of the rows.
    bool step() { return m_stmt && m_owner.noted(sqlite3_step(m_stmt)) == SQLITE_ROW; }
    // A write; one the store could not take is counted, so that the group
    // message it belongs to is not acknowledged.
    bool run()
    {
        if (!m_stmt) {
            noteStoreWriteFailure("the group database cannot be written");
            return false;
        }
        int rc = m_owner.noted(sqlite3_step(m_stmt));
        if (rc == SQLITE_DONE)
            return true;
        // Copied before anything else happens, since a later call on the same connection may
        // replace the text.
        std::string problem = sqlite3_errmsg(sqlite3_db_handle(m_stmt));
        platform::logError("cluster", "write failed: " + problem);
        if (storefiles::isStoreFailure(rc))
            noteStoreWriteFailure(problem);
        return false;
    }
    // SQL NULL reads as 0, which the sums over no rows rely on.
    int64_t integer(int col) const { return sqlite3_column_int64(m_stmt, col); }
    std::string text(int col) const
    {
        // The text must be fetched before its byte count, as fetching may convert the value and so
        // change its length. NULL becomes an empty string.
        const unsigned char* t = sqlite3_column_text(m_stmt, col);
        return t ? std::string(reinterpret_cast<const char*>(t), size_t(sqlite3_column_bytes(m_stmt, col))) : std::string();
    }

    // A group message of the columns TALKER, MSGID, TICK, STATUS, CONTENT.
    TalkMsg message(uint32_t clusterId) const
    {
        TalkMsg m {};
        m.type = TalkMsgTypeCluster;
        // The queries filter by group and do not select the id again, so the caller passes it in.
        m.clusterId = clusterId;
        setFixedText(m.from, text(0));
        m.msgId = std::strtoull(text(1).c_str(), nullptr, 10);
        m.tick = integer(2);
        m.status = integer(3);
        setFixedText(m.body, text(4));
        return m;
    }

private:
    ClusterDB& m_owner;
    sqlite3_stmt* m_stmt { nullptr };
};

// Opened like the main store: checked at once, and a file SQLite calls
// damaged or with tables of other columns is kept aside under a dated name
// and a new file is made. One that cannot be used now is left as it is.
ClusterDB::ClusterDB(const std::filesystem::path& file)
{
    openOrSetAside(file);
}

void ClusterDB::reopen(const std::filesystem::path& file)
{
    std::lock_guard lock(m_lock);
    // A store whose last open failed has no m_db, so asking for the same file again does try to
    // open it.
    if (m_db && file == m_file)
        return;
    // m_file still names the old file at this point, so the clean mark goes to the right one.
    close(true);
    m_setAside.reset();
    m_salvage.reset();
    openOrSetAside(file);
}

void ClusterDB::openOrSetAside(const std::filesystem::path& file)
{
    bool damaged = false;
    std::string problem = open(file, damaged);
    if (problem.empty())
        return;
    if (!damaged) {
        platform::logError("cluster", file.string() + " cannot be used now (" + problem + "); left as it is");
        return;
    }
    // open() has closed the connection on its way out, so the file is no longer held by it when it
    // is moved.
    m_setAside = storefiles::moveAside(file);
    if (!m_setAside) {
        platform::logError("cluster", file.string() + " cannot be used (" + problem + ") nor moved aside");
        return;
    }
    platform::logError("cluster", file.string() + " cannot be used (" + problem + "); kept as " + m_setAside->filename().string()
            + ", starting with a new one");
    // Tried once only: a second failure is logged and leaves the object without a database,
    // whatever damaged says then.
    if (std::string again = open(file, damaged); !again.empty()) {
        platform::logError("cluster", "the new group database failed too: " + again);
        return;
    }
    // What can still be read of the groups' history goes into the new
    // file before anything else is stored in it.
    m_salvage = storefiles::copyReadableRows(m_db, *m_setAside);
    noteStoreSalvage(*m_salvage);
}

namespace {

bool hasTables(sqlite3* db)
{
    sqlite3_stmt* count = nullptr;
    // Starts as true so that a count that fails is taken for a file with tables. Such a file goes
    // through the column check and does not get the writes without syncs meant for a new one.
    bool any = true;
    if (sqlite3_prepare_v2(db, "SELECT count(*) FROM sqlite_master;", -1, &count, nullptr) == SQLITE_OK && sqlite3_step(count) == SQLITE_ROW)
        any = sqlite3_column_int64(count, 0) > 0;
    sqlite3_finalize(count);
    return any;
}

}

std::string ClusterDB::open(const std::filesystem::path& file, bool& damaged)
{
    // The returned text is empty on success. On failure it names the problem, the connection is
    // closed again, and damaged tells the caller whether the file should be set aside or left in
    // place.
    damaged = false;
    storefiles::setUpLibrary();
    storefiles::createPrivately(file);
    int rc = sqlite3_open_v2(file.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        damaged = storefiles::isDamage(rc);
        // SQLite usually hands out a connection even when opening fails, and it has to be released
        // too.
        close();
        return "cannot open";
    }
    // A lock held by another connection is waited for up to two seconds before a call fails as
    // busy.
    sqlite3_busy_timeout(m_db, 2000);
    sqlite3_extended_result_codes(m_db, 1);
    // As deep as the last run calls for: every page after a run that did
    // not close the file or a file changed since, the header of one as its
    // clean close left it, so that the open costs the same however long
    // the groups' history.
    const bool closedCleanly = storefiles::takeClosedMark(file);
    std::string problem
        = storefiles::healthProblem(m_db, damaged, closedCleanly ? storefiles::StoreCheck::Header : storefiles::StoreCheck::EveryPage);
    std::vector<std::string> statements(std::begin(kCreateStatements), std::end(kCreateStatements));
    // A file with no tables yet (a new one) is given ours just below; one
    // with tables of our names but other columns is set aside.
    const bool hadTables = problem.empty() && hasTables(m_db);
    if (hadTables) {
        problem = storefiles::schemaMismatch(m_db, statements);
        damaged = !problem.empty();
    }
    // The tables are made in one transaction, a new file's without syncs.
    {
        // The braces end fresh before the close() further down, while the connection it was given
        // is still open.
        storefiles::FreshFileWrites fresh(m_db, problem.empty() && !hadTables);
        auto exec = [&](const char* sql) { return noted(sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr)) == SQLITE_OK; };
        // If BEGIN fails, the statements still run, each committing on its own, and COMMIT is
        // skipped. If a table fails inside the transaction, closing the connection rolls the
        // others back.
        const bool begun = problem.empty() && exec("BEGIN;");
        for (size_t i = 0; problem.empty() && i < statements.size(); ++i) {
            if (!exec(statements[i].c_str()))
                problem = std::string("cannot create a table: ") + sqlite3_errmsg(m_db);
        }
        if (begun && problem.empty() && !exec("COMMIT;"))
            problem = std::string("cannot create the tables: ") + sqlite3_errmsg(m_db);
    }
    // m_file is set on success only; reopen() compares against it and close() puts the clean mark
    // on it.
    if (!problem.empty())
        close();
    else
        m_file = file;
    return problem;
}

ClusterDB::~ClusterDB() { close(true); }

int ClusterDB::noted(int resultCode)
{
    // The flag stays set until close(), which then withholds the clean mark, so that the next open
    // checks every page. The code is handed back unchanged, so calls can be wrapped in place.
    if (storefiles::isDamage(resultCode))
        m_sawDamage = true;
    return resultCode;
}

void ClusterDB::close(bool clean)
{
    if (!m_db)
        return;
    // Every statement is finalized by now: the close is the file's last.
    const bool closed = sqlite3_close(m_db) == SQLITE_OK;
    if (!closed)
        sqlite3_close_v2(m_db);
    m_db = nullptr;
    if (clean && closed && !m_sawDamage)
        storefiles::markClosedCleanly(m_file);
    m_sawDamage = false;
}

std::filesystem::path ClusterDB::dataFilePath() { return platform::documentsDir() / kFileName; }

ClusterDB& ClusterDB::shared()
{
    // Held through the opening as well, so threads asking at the same time wait and get the same
    // object.
    std::lock_guard lock(clusterDbMutex());
    auto& slot = clusterDbSlot();
    if (!slot)
        slot = std::make_unique<ClusterDB>(dataFilePath());
    return *slot;
}

void ClusterDB::resetShared()
{
    std::lock_guard lock(clusterDbMutex());
    // Destroys the object and closes its file; references obtained from shared() before this must
    // not be used afterwards.
    clusterDbSlot().reset();
}

// ---- groups

std::vector<ClusterInfo> ClusterDB::GetClusterList()
{
    std::lock_guard lock(m_lock);
    std::vector<ClusterInfo> list;
    Statement s(*this, "SELECT CLUSTERID, NAME, CREATOR, LEVEL, UPDATETIME, LOGO, MEMBERS, RECVMSG FROM CLUSTERLIST;");
    while (s.step()) {
        ClusterInfo info;
        info.clusterId = uint32_t(s.integer(0));
        setFixedText(info.name, s.text(1));
        setFixedText(info.creator, s.text(2));
        info.level = int32_t(s.integer(3));
        info.update_time = s.integer(4);
        setFixedText(info.logo_url, s.text(5));
        info.members = unpackClusterMembers(s.text(6));
        info.recvMsg = s.integer(7) != 0;
        // Has no column in the table, so it is false for each group loaded.
        info.hidden = false;
        list.push_back(std::move(info));
    }
    // The query sets no order; the list is the reverse of what SQLite delivers.
    return { list.rbegin(), list.rend() };
}

void ClusterDB::writeCluster(const char* sql, const ClusterInfo& info)
{
    std::lock_guard lock(m_lock);
    Statement s(*this, sql);
    // The statement passed in must take its eight values in exactly this order.
    s.bind(1, int64_t(info.clusterId)).bind(2, fixedText(info.name)).bind(3, fixedText(info.creator)).bind(4, int64_t(info.level));
    s.bind(5, info.update_time).bind(6, fixedText(info.logo_url)).bind(7, std::string_view(packClusterMembers(info.members)));
    s.bind(8, int64_t(info.recvMsg ? 1 : 0));
    s.run();
}

void ClusterDB::AddCluster(const ClusterInfo& info)
{
    writeCluster("INSERT OR REPLACE INTO CLUSTERLIST (CLUSTERID,NAME,CREATOR,LEVEL,UPDATETIME,LOGO,MEMBERS,RECVMSG) VALUES(?,?,?,?,?,?,?,?);", info);
}

void ClusterDB::UpdateCluster(const ClusterInfo& info)
{
    // In SQLite, REPLACE is the short form of INSERT OR REPLACE, so this writes the whole row as
    // AddCluster does and also adds a group that is not there yet.
    writeCluster("REPLACE INTO CLUSTERLIST (CLUSTERID,NAME,CREATOR,LEVEL,UPDATETIME,LOGO,MEMBERS,RECVMSG) VALUES(?,?,?,?,?,?,?,?);", info);
}

void ClusterDB::RemoveCluster(uint32_t clusterId)
{
    std::lock_guard lock(m_lock);
    // Takes away the group's own row only; its messages and its conversation row stay until
    // ClearTalkMsg and DeleteRecentTalk.
    Statement(*this, "DELETE FROM CLUSTERLIST WHERE CLUSTERID=? ;").bind(1, int64_t(clusterId)).run();
}

void ClusterDB::SetClusterRecvMsg(uint32_t clusterId, bool receive)
{
    std::lock_guard lock(m_lock);
    Statement(*this, "UPDATE CLUSTERLIST SET RECVMSG=? WHERE CLUSTERID=?").bind(1, int64_t(receive ? 1 : 0)).bind(2, int64_t(clusterId)).run();
}

// ---- conversations

void ClusterDB::AddRecentTalk(const TalkMsg& message, bool countUnread)
{
    std::lock_guard lock(m_lock);
    int64_t unread = 0;
    {
        // The insert below replaces the whole row, so the old count is read first and written
        // back: 3 becomes 4 with countUnread and stays 3 without, and a group with no row starts
        // from 0. Both steps run under one lock, so no other thread's count on this object is lost
        // between them.
        Statement s(*this, "SELECT UNREAD FROM RECENTTALK WHERE CLUSTERID=?;");
        s.bind(1, int64_t(message.clusterId));
        if (s.step())
            unread = s.integer(0);
    }
    if (countUnread)
        ++unread;
    Statement s(*this, "INSERT OR REPLACE INTO RECENTTALK (CLUSTERID,CONTENT,TICK,UNREAD) VALUES(?,?,?,?);");
    s.bind(1, int64_t(message.clusterId)).bind(2, fixedText(message.body)).bind(3, message.tick).bind(4, unread);
    s.run();
}

std::vector<RecentTalk> ClusterDB::GetRecentTalks()
{
    std::lock_guard lock(m_lock);
    std::vector<RecentTalk> list;
    Statement s(*this, "SELECT CLUSTERID, CONTENT, TICK, UNREAD FROM RECENTTALK ORDER BY TICK DESC;");
    while (s.step()) {
        RecentTalk r {};
        r.type = TalkMsgTypeCluster;
        r.uid = uint32_t(s.integer(0));
        setFixedText(r.content, s.text(1));
        r.tick = s.integer(2);
        r.unread = int32_t(s.integer(3));
        list.push_back(r);
    }
    return list;
}

void ClusterDB::ClearRecentTalk(uint32_t clusterId)
{
    std::lock_guard lock(m_lock);
    // Only the count goes to 0; the row stays in GetRecentTalks with its text and time.
    Statement(*this, "UPDATE RECENTTALK SET UNREAD=0 WHERE CLUSTERID=?").bind(1, int64_t(clusterId)).run();
}

void ClusterDB::DeleteRecentTalk(uint32_t clusterId)
{
    std::lock_guard lock(m_lock);
    Statement(*this, "DELETE FROM RECENTTALK WHERE CLUSTERID=?").bind(1, int64_t(clusterId)).run();
}

int32_t ClusterDB::GetUnReadTalks()
{
    std::lock_guard lock(m_lock);
    // A sum over no rows is a single row holding NULL, which is read as 0.
    Statement s(*this, "SELECT sum(UNREAD) FROM RECENTTALK ;");
    return s.step() ? int32_t(s.integer(0)) : 0;
}

int32_t ClusterDB::GetUnReadTalksByClusterId(uint32_t clusterId)
{
    std::lock_guard lock(m_lock);
    Statement s(*this, "SELECT sum(UNREAD) FROM RECENTTALK WHERE CLUSTERID=?;");
    s.bind(1, int64_t(clusterId));
    return s.step() ? int32_t(s.integer(0)) : 0;
}

int32_t ClusterDB::GetUnReadClusterCount()
{
    std::lock_guard lock(m_lock);
    // Counts conversations, not messages: unread counts of 3, 0 and 2 give 2 here and 5 in
    // GetUnReadTalks.
    Statement s(*this, "SELECT count(*) FROM RECENTTALK WHERE UNREAD>0;");
    return s.step() ? int32_t(s.integer(0)) : 0;
}

std::vector<std::map<std::string, std::string>> ClusterDB::GetUnReadClusterList()
{
    std::lock_guard lock(m_lock);
    std::vector<std::map<std::string, std::string>> list;
    Statement s(*this, "SELECT CLUSTERID,TICK FROM RECENTTALK WHERE UNREAD>0;");
    while (s.step())
        list.push_back({ { "id", std::to_string(s.integer(0)) }, { "tick", std::to_string(s.integer(1)) }, { "type", "MultiTalk" } });
    return list;
}

// ---- messages

void ClusterDB::addMessage(const char* sql, const TalkMsg& m)
{
    // A message without text is dropped for either table and is not counted as a failed write.
    if (fixedText(m.body).empty())
        return;
    std::lock_guard lock(m_lock);
    Statement s(*this, sql);
    s.bind(1, int64_t(m.clusterId)).bind(2, fixedText(m.from)).bindId(3, m.msgId).bind(4, m.tick).bind(5, m.status);
    s.bind(6, fixedText(m.body));
    s.run();
}

void ClusterDB::AddTalkMsg(const TalkMsg& message)
{
    // ID is not among the columns and is the table's only key, so nothing is ever replaced: a
    // message added twice makes two rows. Tips, which all carry message id 0, therefore stand side
    // by side.
    addMessage("INSERT OR REPLACE INTO TALKMSG (CLUSTERID,TALKER,MSGID,TICK,STATUS,CONTENT) VALUES(?,?,?,?,?,?);", message);
}

bool ClusterDB::IsMsgRepeat(const TalkMsg& message)
{
    std::lock_guard lock(m_lock);
    // An id identifies a message only together with its group and talker; the same number from
    // another talker is no repeat.
    Statement s(*this, "SELECT 1 FROM TALKMSG WHERE CLUSTERID=? AND TALKER=? AND MSGID=? LIMIT 1;");
    s.bind(1, int64_t(message.clusterId)).bind(2, fixedText(message.from)).bindId(3, message.msgId);
    return s.step();
}

std::vector<TalkMsg> ClusterDB::readMessages(const char* sql, uint32_t clusterId)
{
    // Takes no lock itself; both callers already hold m_lock. The query must select the five
    // columns Statement::message() expects. Both callers ask for the newest first, and the
    // reversal turns IDs 9, 8, 7 into 7, 8, 9.
    std::vector<TalkMsg> list;
    Statement s(*this, sql);
    s.bind(1, int64_t(clusterId));
    while (s.step())
        list.push_back(s.message(clusterId));
    return { list.rbegin(), list.rend() };
}

std::vector<TalkMsg> ClusterDB::GetTalkMsg(uint32_t clusterId)
{
    std::lock_guard lock(m_lock);
    auto all = readMessages("SELECT TALKER, MSGID, TICK, STATUS, CONTENT FROM TALKMSG WHERE CLUSTERID=? ORDER BY ID DESC;", clusterId);
    // Command messages stay in the table but are left out of the history, wherever in the body
    // "CMD[[" stands. Tips are kept.
    std::erase_if(all, [](const TalkMsg& m) { return fixedText(m.body).find("CMD[[") != std::string_view::npos; });
    return all;
}

std::optional<TalkMsg> ClusterDB::GetTalkMsgByMsgid(uint32_t clusterId, std::string_view talker, uint64_t msgId)
{
    std::lock_guard lock(m_lock);
    Statement s(*this, "SELECT TALKER, MSGID, TICK, STATUS, CONTENT FROM TALKMSG WHERE CLUSTERID=? AND TALKER=? AND MSGID=? ORDER BY ID DESC LIMIT 1;");
    s.bind(1, int64_t(clusterId)).bind(2, talker).bindId(3, msgId);
    if (!s.step())
        return std::nullopt;
    return s.message(clusterId);
}

int32_t ClusterDB::GetTalkMsgStatus(uint32_t clusterId, std::string_view talker, uint64_t msgId)
{
    std::lock_guard lock(m_lock);
    Statement s(*this, "SELECT STATUS FROM TALKMSG WHERE CLUSTERID=? AND TALKER=? AND MSGID=? ORDER BY ID LIMIT 1;");
    s.bind(1, int64_t(clusterId)).bind(2, talker).bindId(3, msgId);
    // 0 is also the answer for a message that is not found.
    return s.step() ? int32_t(s.integer(0)) : 0;
}

void ClusterDB::SetTalkMsgStatus(uint32_t clusterId, std::string_view talker, uint64_t msgId, int32_t status)
{
    std::lock_guard lock(m_lock);
    Statement s(*this, "UPDATE TALKMSG SET STATUS=? WHERE CLUSTERID=? AND TALKER=? AND MSGID=? ;");
    // Applies to each row with this group, talker and id; when none matches, nothing changes and
    // it still counts as a successful write.
    s.bind(1, int64_t(status)).bind(2, int64_t(clusterId)).bind(3, talker).bindId(4, msgId).run();
}

void ClusterDB::SetTalkMsgTick(uint32_t clusterId, std::string_view talker, uint64_t msgId, int64_t tick)
{
    std::lock_guard lock(m_lock);
    Statement s(*this, "UPDATE TALKMSG SET TICK=? WHERE CLUSTERID=? AND TALKER=? AND MSGID=? ;");
    // The history is ordered by ID, not by TICK, so the message keeps its place when its time
    // changes.
    s.bind(1, tick).bind(2, int64_t(clusterId)).bind(3, talker).bindId(4, msgId).run();
}

void ClusterDB::UpdateTalkMsgMessage(const std::string& text, uint32_t clusterId, std::string_view talker, uint64_t msgId)
{
    std::lock_guard lock(m_lock);
    Statement s(*this, "UPDATE TALKMSG SET CONTENT=? WHERE CLUSTERID=? AND TALKER=? AND MSGID=?;");
    // The conversation row keeps the text it was given by AddRecentTalk, even if this was its
    // latest message.
    s.bind(1, std::string_view(text)).bind(2, int64_t(clusterId)).bind(3, talker).bindId(4, msgId).run();
}

void ClusterDB::DelTalkMsg(uint32_t clusterId, std::string_view talker, uint64_t msgId)
{
    std::lock_guard lock(m_lock);
    Statement s(*this, "DELETE FROM TALKMSG WHERE CLUSTERID=? AND TALKER=? AND MSGID=? ;");
    s.bind(1, int64_t(clusterId)).bind(2, talker).bindId(3, msgId).run();
}

void ClusterDB::ClearTalkMsg(uint32_t clusterId)
{
    std::lock_guard lock(m_lock);
    Statement(*this, "DELETE FROM TALKMSG WHERE CLUSTERID=? ;").bind(1, int64_t(clusterId)).run();
}

// ---- parked messages

void ClusterDB::AddUnkownClusterMsg(const TalkMsg& message)
{
    addMessage("INSERT OR REPLACE INTO UNKOWNMSG (CLUSTERID,TALKER,MSGID,TICK,STATUS,CONTENT) VALUES(?,?,?,?,?,?);", message);
}

std::vector<TalkMsg> ClusterDB::GetUnkownClusterMsg(uint32_t clusterId)
{
    std::lock_guard lock(m_lock);
    auto list = readMessages("SELECT TALKER, MSGID, TICK, STATUS, CONTENT FROM UNKOWNMSG WHERE CLUSTERID=? ORDER BY ID DESC;", clusterId);
    // Reading and deleting share one lock, so a message parked meanwhile through this object is
    // not deleted unread. The returned list is then the only copy, and the caller has to store
    // what should be kept.
    Statement(*this, "DELETE FROM UNKOWNMSG WHERE CLUSTERID=? ;").bind(1, int64_t(clusterId)).run();
    return list;
}

}
