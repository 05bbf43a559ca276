// The chat message table (one-to-one and free-SMS messages, sent and
// received) and the in-memory repeat filter of the IM client.
#include "Classes/storage/DBImpl.h"

#include "platform/foundation/Log.h"

namespace murrex {

namespace {

// A message never falls back to an earlier stage: a late server or delivery
// receipt does not undo "read", and only a message still sending can fail.
bool statusMayChange(int64_t current, int32_t next)
{
    if (current == 6 && next == ChatMessageStatusRead)
        return false;
    if (current == ChatMessageStatusRead && (next == ChatMessageStatusDelivered || next == ChatMessageStatusAccepted))
        return false;
    if (next == ChatMessageStatusFailed && current != ChatMessageStatusSending)
        return false;
    return true;
}

}

void readTalkMsgRow(const SqlStatement& row, TalkMsg& msg, bool withTimes)
{
    msg = TalkMsg {};
    copyColumn(row, 0, msg.from);
    copyColumn(row, 1, msg.to);
    msg.msgId = row.id(2);
    msg.tick = row.int64(3);
    msg.status = row.int32(4);
    msg.type = row.int32(5);
    copyColumn(row, 6, msg.body);
    msg.sceneId = row.int32(7);
    if (withTimes) {
        msg.totalTime = row.int32(8);
        msg.remainingTime = row.int32(9);
    }
}

void DB::AddTalkMsg(const TalkMsg* msg)
{
    if (!msg || fixedText(msg->body).empty())
        return;
    auto lock = m_impl->lock();
    SqlStatement insert(*m_impl, "INSERT OR REPLACE INTO TALKMSG (FROMUSER,TOUSER,MSGID,TICK,STATUS,TYPE,CONTENT,SCENEID,TOTALTIME,REMAININGTIME) VALUES(?,?,?,?,?,?,?,?,?,?);");
    insert.bindAll(fixedText(msg->from), fixedText(msg->to));
    insert.bindId(3, msg->msgId);
    insert.bind(4, msg->tick).bind(5, static_cast<int32_t>(msg->status)).bind(6, static_cast<int32_t>(msg->type));
    insert.bind(7, fixedText(msg->body)).bind(8, msg->sceneId).bind(9, msg->totalTime).bind(10, msg->remainingTime);
    insert.run();
}

bool DB::IsMsgRepeat(const TalkMsg& msg)
{
    auto lock = m_impl->lock();
    SqlStatement query(*m_impl, "SELECT 1 FROM TALKMSG WHERE FROMUSER=? AND MSGID=? LIMIT 1;");
    query.bind(1, fixedText(msg.from)).bindId(2, msg.msgId);
    return query.step();
}

int64_t DB::GetTalkMsgStatus(std::string_view to, uint64_t msgId)
{
    auto lock = m_impl->lock();
    SqlStatement query(*m_impl, "SELECT STATUS FROM TALKMSG WHERE TOUSER=? AND MSGID=? ORDER BY ID;");
    query.bind(1, to).bindId(2, msgId);
    int64_t status = 0;
    while (query.step())
        status = query.int64(0);
    return status;
}

void DB::SetTalkMsgStatus(std::string_view from, uint64_t msgId, int32_t status)
{
    auto lock = m_impl->lock();
    SqlTransaction transaction(*m_impl);
    {
        SqlStatement query(*m_impl, "SELECT STATUS FROM TALKMSG WHERE FROMUSER=? AND MSGID=? ORDER BY ID;");
        query.bind(1, from).bindId(2, msgId);
        while (query.step()) {
            if (!statusMayChange(query.int64(0), status))
                return;
        }
    }
    SqlStatement update(*m_impl, "UPDATE TALKMSG SET STATUS=? WHERE FROMUSER=? AND MSGID=?;");
    update.bind(1, status).bind(2, from).bindId(3, msgId);
    if (update.run())
        transaction.commit();
}

void DB::SetTalkMsgTick(std::string_view from, uint64_t msgId, int64_t tick)
{
    auto lock = m_impl->lock();
    SqlStatement update(*m_impl, "UPDATE TALKMSG SET TICK=? WHERE FROMUSER=? AND MSGID=?;");
    update.bind(1, tick).bind(2, from).bindId(3, msgId);
    update.run();
}

void DB::SetTalkMsgStatusByBody(std::string_view from, std::string_view body, int32_t status)
{
    auto lock = m_impl->lock();
    SqlStatement update(*m_impl, "UPDATE TALKMSG SET STATUS=? WHERE FROMUSER=? AND CONTENT=?;");
    update.bindAll(status, from, body);
    update.run();
}

int32_t DB::GetMsgCount(std::string_view to, std::string_view body)
{
    auto lock = m_impl->lock();
    SqlStatement query(*m_impl, "SELECT count(*) FROM TALKMSG WHERE TOUSER=? AND CONTENT=?;");
    query.bindAll(to, body);
    return query.step() ? query.int32(0) : 0;
}

void DB::SetTalkMsgMsgId(uint64_t newId, uint64_t oldId)
{
    auto lock = m_impl->lock();
    SqlStatement update(*m_impl, "UPDATE TALKMSG SET MSGID=? WHERE MSGID=?;");
    update.bindId(1, newId).bindId(2, oldId);
    update.run();
}

void DB::UpDateTalkMsgMessage(std::string_view body, std::string_view from, uint64_t msgId)
{
    auto lock = m_impl->lock();
    SqlStatement update(*m_impl, "UPDATE TALKMSG SET CONTENT=? WHERE FROMUSER=? AND MSGID=?;");
    update.bindAll(body, from).bindId(3, msgId);
    update.run();
}

void DB::DelTalkMsg(std::string_view from, uint64_t msgId, int64_t type)
{
    auto lock = m_impl->lock();
    SqlStatement del(*m_impl, "DELETE FROM TALKMSG WHERE FROMUSER=? AND MSGID=? AND TYPE=?;");
    del.bind(1, from).bindId(2, msgId).bind(3, type);
    del.run();
}

void DB::DelOneUserTalkMsg(std::string_view peer, int64_t type)
{
    auto lock = m_impl->lock();
    // A conversation with oneself holds only the rows from oneself to
    // oneself; the both-directions form would take the own messages of every
    // other conversation with it.
    bool self = !peer.empty() && peer == m_impl->settings->ownAccount();
    SqlStatement del(*m_impl, self ? "DELETE FROM TALKMSG WHERE (FROMUSER=? AND TOUSER=?) AND TYPE=?;"
                                   : "DELETE FROM TALKMSG WHERE (FROMUSER=? OR TOUSER=?) AND TYPE=?;");
    del.bindAll(peer, peer, type);
    if (!del.run())
        platform::logWarning("storage", "DelOneUserTalkMsg error");
}

std::vector<std::string> DB::getTalkMsgMessageByFromName(std::string_view from)
{
    auto lock = m_impl->lock();
    SqlStatement query(*m_impl, "SELECT CONTENT FROM TALKMSG WHERE FROMUSER=? AND STATUS=0 ORDER BY ID DESC;");
    query.bind(1, from);
    std::vector<std::string> bodies;
    while (query.step())
        bodies.emplace_back(query.text(0));
    return bodies;
}

int32_t DB::getTalkMsgCountByFromName_toName(std::string_view from, std::string_view to)
{
    auto lock = m_impl->lock();
    SqlStatement query(*m_impl, "SELECT count(*) FROM TALKMSG WHERE FROMUSER=? AND TOUSER=?;");
    query.bindAll(from, to);
    return query.step() ? query.int32(0) : 0;
}

int32_t DB::getTalkMsgCountByFromName(std::string_view from)
{
    auto lock = m_impl->lock();
    SqlStatement query(*m_impl, "SELECT count(*) FROM TALKMSG WHERE FROMUSER=?;");
    query.bind(1, from);
    return query.step() ? query.int32(0) : 0;
}

int32_t DB::selectTalkCount(std::string_view to, std::string_view from)
{
    if (to.data() == nullptr)
        return 0;
    auto lock = m_impl->lock();
    SqlStatement query(*m_impl, "SELECT count(*) FROM TALKMSG WHERE TOUSER=? AND FROMUSER=? AND TYPE=2;");
    query.bindAll(to, from);
    return query.step() ? query.int32(0) : 0;
}

uint64_t DB::getSceneStartTipMsgIDByFromName(std::string_view from, std::string_view to, std::string* sceneTip, std::string_view prefix)
{
    auto lock = m_impl->lock();
    SqlStatement query(*m_impl, "SELECT MSGID, CONTENT FROM TALKMSG WHERE FROMUSER=? AND TOUSER=? AND CONTENT LIKE ? || '%' ORDER BY ID;");
    query.bindAll(from, to, prefix);
    uint64_t msgId = 0;
    while (query.step()) {
        msgId = query.id(0);
        if (sceneTip)
            *sceneTip = query.text(1);
    }
    return msgId;
}

std::vector<TalkMsg> DB::GetTalkMsg(std::string_view peer, int64_t type)
{
    auto lock = m_impl->lock();
    bool self = !peer.empty() && peer == m_impl->settings->ownAccount();
    SqlStatement query(*m_impl, self
            ? "SELECT FROMUSER, TOUSER, MSGID, TICK, STATUS, TYPE, CONTENT, SCENEID,TOTALTIME,REMAININGTIME FROM TALKMSG WHERE ((FROMUSER=? AND TOUSER=?) AND TYPE=?) ORDER BY ID;"
            : "SELECT FROMUSER, TOUSER, MSGID, TICK, STATUS, TYPE, CONTENT, SCENEID,TOTALTIME,REMAININGTIME FROM TALKMSG WHERE ((FROMUSER=? OR TOUSER=?) AND TYPE=?) ORDER BY ID;");
    query.bindAll(peer, peer, type);
    std::vector<TalkMsg> msgs;
    while (query.step())
        readTalkMsgRow(query, msgs.emplace_back(), true);
    return msgs;
}

std::optional<TalkMsg> DB::GetTalkMsgByMsgid(uint64_t msgId)
{
    auto lock = m_impl->lock();
    SqlStatement query(*m_impl, "SELECT FROMUSER, TOUSER, MSGID, TICK, STATUS, TYPE, CONTENT, SCENEID,TOTALTIME,REMAININGTIME FROM TALKMSG WHERE MSGID=? ORDER BY ID DESC LIMIT 1;");
    query.bindId(1, msgId);
    if (!query.step())
        return std::nullopt;
    TalkMsg msg;
    readTalkMsgRow(query, msg, true);
    return msg;
}

void DB::DeleteTalkMsgWithArray(std::span<const TalkMsg> msgs)
{
    if (msgs.empty())
        return;
    auto lock = m_impl->lock();
    SqlTransaction transaction(*m_impl);
    for (const TalkMsg& msg : msgs) {
        SqlStatement del(*m_impl, "DELETE FROM TALKMSG WHERE MSGID=?;");
        del.bindId(1, msg.msgId);
        del.run();
    }
    transaction.commit();
}

bool DB::IsMsgRepeatFromName(std::string_view from, std::string_view msgId)
{
    if (from.empty() || msgId.empty())
        return false;
    std::lock_guard lock(m_impl->repeatMutex);
    auto& seen = m_impl->repeatFilter[std::string(from)];
    return !seen.emplace(msgId).second;
}

}
