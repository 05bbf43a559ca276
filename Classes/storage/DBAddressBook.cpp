// The address-book snapshot of the last upload, the cached IM server list
// and the queue of offline messages.
#include "Classes/storage/DBImpl.h"

#include "Classes/webapi/TextHelpers.h"

namespace murrex {

std::vector<ContactInfo> DB::getAllABRecordsByCreate()
{
    // The recursive lock is held for the whole read, so no other thread can change the snapshot
    // between two steps of the query.
    auto lock = m_impl->lock();
    // The contacts upload compares entry by entry in this order.
    SqlStatement query(*m_impl, "SELECT RCDID, NAME, NUMLIST FROM ABRECORD WHERE NAME IS NOT NULL ORDER BY RCDID DESC;");
    std::vector<ContactInfo> entries;
    while (query.step()) {
        ContactInfo& entry = entries.emplace_back();
        entry.recordId = query.int64(0);
        copyColumn(query, 1, entry.name);
        // Every entry gets a list of its own, so numbers is never null in the result; a row whose
        // NUMLIST is NULL leaves that list empty.
        entry.numbers = std::make_unique<TextList>();
        if (!query.isNull(2))
            *entry.numbers = splitAll(query.text(2), "||");
    }
    return entries;
}

void DB::deleteABRecord(int32_t recordId)
{
    m_impl->run("DELETE FROM ABRECORD WHERE RCDID=?;", recordId);
}

void DB::deleteAllABRecords()
{
    m_impl->run("DELETE FROM ABRECORD;");
}

// Only the record id comes from the caller; the name and the numbers are asked from the
// address-book hook. Without a connection, without a hook, or when the hook finds no such person,
// nothing is written and a row already stored for that id stays as it was. The hook runs under the
// store's lock, so it must not wait for another thread that needs the store.
void DB::addABRecord(int32_t recordId)
{
    auto lock = m_impl->lock();
    if (!m_impl->db || !m_impl->nameAndNumbers)
        return;
    std::string name, numbers;
    if (!m_impl->nameAndNumbers(recordId, name, numbers))
        return;
    SqlStatement insert(*m_impl, "INSERT OR REPLACE INTO ABRECORD (RCDID,NAME,NUMLIST) VALUES(?,?,?);");
    insert.bindAll(recordId, std::string_view(name), std::string_view(numbers));
    insert.run();
}

bool DB::isImHostHaveData()
{
    return m_impl->exists("SELECT 1 FROM IMHOST LIMIT 1;");
}

std::vector<ServerInfo> DB::getAllImHostsByCreate()
{
    auto lock = m_impl->lock();
    SqlStatement query(*m_impl, "SELECT IMIP, UDPPORT, TCPPORT, TYPE FROM IMHOST ORDER BY ID;");
    // Two lists keep the type-0 server in front while the others stay in ID order: rows A (type
    // 1), B (type 0), C (type 2) come back as B, A, C. A NULL port column leaves that server's
    // port list empty.
    std::vector<ServerInfo> preferred, others;
    while (query.step()) {
        ServerInfo server;
        copyColumn(query, 0, server.host);
        if (!query.isNull(1))
            server.udpPorts = splitAll(query.text(1), "||");
        if (!query.isNull(2))
            server.tcpPorts = splitAll(query.text(2), "||");
        server.type = query.int32(3);
        (server.type == 0 ? preferred : others).push_back(std::move(server));
    }
    // Type-0 rows go to the front as they are met, so a later one stands
    // before an earlier one (the table keeps at most one anyway).
    std::vector<ServerInfo> servers(std::make_move_iterator(preferred.rbegin()), std::make_move_iterator(preferred.rend()));
    servers.insert(servers.end(), std::make_move_iterator(others.begin()), std::make_move_iterator(others.end()));
    return servers;
}

void DB::deleteAllImHosts()
{
    m_impl->run("DELETE FROM IMHOST;");
}

void DB::addImHost(std::string_view host, std::string_view udpPorts, std::string_view tcpPorts, int32_t type)
{
    auto lock = m_impl->lock();
    // The delete and the insert stand or fall together. When the insert fails, the transaction
    // ends without commit() and the delete is undone, so the earlier type-0 server is not lost.
    SqlTransaction transaction(*m_impl);
    if (type == 0) {
        SqlStatement del(*m_impl, "DELETE FROM IMHOST WHERE TYPE=0;");
        del.run();
    }
    SqlStatement insert(*m_impl, "INSERT OR REPLACE INTO IMHOST (IMIP,UDPPORT,TCPPORT,TYPE) VALUES(?,?,?,?);");
    insert.bindAll(host, udpPorts, tcpPorts, type);
    if (insert.run())
        transaction.commit();
}

void DB::PushOfflineMsg(const TalkMsg* msg)
{
    // A null message or one with an empty body is dropped here without any sign to the caller.
    if (!msg || fixedText(msg->body).empty())
        return;
    m_impl->run("INSERT OR REPLACE INTO OFFLINEMSG (FROMUSER,TOUSER,MSGID,TICK,CLUSTERID,TYPE,CONTENT,SCENEID) VALUES(?,?,?,?,?,?,?,?);",
        fixedText(msg->from), fixedText(msg->to), StoredId { msg->msgId }, msg->tick, msg->clusterId, static_cast<int32_t>(msg->type),
        fixedText(msg->body), msg->sceneId);
}

void DB::PopOfflineMsg(uint64_t msgId)
{
    m_impl->run("DELETE FROM OFFLINEMSG WHERE MSGID=?;", StoredId { msgId });
}

// Reading and emptying the queue happen under one lock and in one transaction. A message pushed by
// another thread therefore waits until the queue is empty; it can't slip in after the SELECT and
// be deleted unread.
std::vector<TalkMsg> DB::PopAllOfflineMsgs()
{
    auto lock = m_impl->lock();
    std::vector<TalkMsg> msgs;
    SqlTransaction transaction(*m_impl);
    {
        // The inner block destroys the read statement before the DELETE and the commit, so no
        // query is still open on the table they change.
        SqlStatement query(*m_impl, "SELECT FROMUSER, TOUSER, MSGID, TICK, CLUSTERID, TYPE, CONTENT, SCENEID FROM OFFLINEMSG ORDER BY ID;");
        while (query.step()) {
            TalkMsg& msg = msgs.emplace_back();
            // Fields that have no column in the queue keep their default values.
            msg = TalkMsg {};
            copyColumn(query, 0, msg.from);
            copyColumn(query, 1, msg.to);
            msg.msgId = query.id(2);
            msg.tick = query.int64(3);
            // Read as 64 bits because an unsigned id above 2147483647 does not fit in an int32.
            msg.clusterId = static_cast<uint32_t>(query.int64(4));
            msg.type = query.int32(5);
            copyColumn(query, 6, msg.body);
            msg.sceneId = query.int32(7);
        }
    }
    SqlStatement del(*m_impl, "DELETE FROM OFFLINEMSG;");
    // Handed out only when the queue really emptied: otherwise they stay
    // queued and come again.
    if (!del.run() || !transaction.commit())
        msgs.clear();
    return msgs;
}

}
