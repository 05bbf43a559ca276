// The address-book snapshot of the last upload, the cached IM server list
// and the queue of offline messages.
#include "Classes/storage/DBImpl.h"

namespace murrex {

std::vector<ContactInfo> DB::getAllABRecordsByCreate()
{
    auto lock = m_impl->lock();
    // The contacts upload compares entry by entry in this order.
    SqlStatement query(*m_impl, "SELECT RCDID, NAME, NUMLIST FROM ABRECORD WHERE NAME IS NOT NULL ORDER BY RCDID DESC;");
    std::vector<ContactInfo> entries;
    while (query.step()) {
        ContactInfo& entry = entries.emplace_back();
        entry.recordId = query.int64(0);
        copyColumn(query, 1, entry.name);
        entry.numbers = std::make_unique<TextList>();
        if (!query.isNull(2))
            *entry.numbers = splitJoined(query.text(2), "||");
    }
    return entries;
}

void DB::deleteABRecord(int32_t recordId)
{
    auto lock = m_impl->lock();
    SqlStatement del(*m_impl, "DELETE FROM ABRECORD WHERE RCDID=?;");
    del.bind(1, recordId);
    del.run();
}

void DB::deleteAllABRecords()
{
    auto lock = m_impl->lock();
    SqlStatement del(*m_impl, "DELETE FROM ABRECORD;");
    del.run();
}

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
    auto lock = m_impl->lock();
    SqlStatement query(*m_impl, "SELECT 1 FROM IMHOST LIMIT 1;");
    return query.step();
}

std::vector<ServerInfo> DB::getAllImHostsByCreate()
{
    auto lock = m_impl->lock();
    SqlStatement query(*m_impl, "SELECT IMIP, UDPPORT, TCPPORT, TYPE FROM IMHOST ORDER BY ID;");
    std::vector<ServerInfo> preferred, others;
    while (query.step()) {
        ServerInfo server;
        copyColumn(query, 0, server.host);
        if (!query.isNull(1))
            server.udpPorts = splitJoined(query.text(1), "||");
        if (!query.isNull(2))
            server.tcpPorts = splitJoined(query.text(2), "||");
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
    auto lock = m_impl->lock();
    SqlStatement del(*m_impl, "DELETE FROM IMHOST;");
    del.run();
}

void DB::addImHost(std::string_view host, std::string_view udpPorts, std::string_view tcpPorts, int32_t type)
{
    auto lock = m_impl->lock();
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
    if (!msg || fixedText(msg->body).empty())
        return;
    auto lock = m_impl->lock();
    SqlStatement insert(*m_impl, "INSERT OR REPLACE INTO OFFLINEMSG (FROMUSER,TOUSER,MSGID,TICK,CLUSTERID,TYPE,CONTENT,SCENEID) VALUES(?,?,?,?,?,?,?,?);");
    insert.bindAll(fixedText(msg->from), fixedText(msg->to));
    insert.bindId(3, msg->msgId);
    insert.bind(4, msg->tick).bind(5, msg->clusterId).bind(6, static_cast<int32_t>(msg->type));
    insert.bind(7, fixedText(msg->body)).bind(8, msg->sceneId);
    insert.run();
}

void DB::PopOfflineMsg(uint64_t msgId)
{
    auto lock = m_impl->lock();
    SqlStatement del(*m_impl, "DELETE FROM OFFLINEMSG WHERE MSGID=?;");
    del.bindId(1, msgId);
    del.run();
}

std::vector<TalkMsg> DB::PopAllOfflineMsgs()
{
    auto lock = m_impl->lock();
    std::vector<TalkMsg> msgs;
    SqlTransaction transaction(*m_impl);
    {
        SqlStatement query(*m_impl, "SELECT FROMUSER, TOUSER, MSGID, TICK, CLUSTERID, TYPE, CONTENT, SCENEID FROM OFFLINEMSG ORDER BY ID;");
        while (query.step()) {
            TalkMsg& msg = msgs.emplace_back();
            msg = TalkMsg {};
            copyColumn(query, 0, msg.from);
            copyColumn(query, 1, msg.to);
            msg.msgId = query.id(2);
            msg.tick = query.int64(3);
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
