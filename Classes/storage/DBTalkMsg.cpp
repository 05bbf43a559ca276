// The chat message table (one-to-one and free-SMS messages, sent and
// received) and the in-memory repeat filter of the IM client.
#include "Classes/storage/DBImpl.h"
#include "Classes/storage/TalkSendOrder.h"

#include "platform/foundation/Log.h"

#include <algorithm>
#include <cstdint>

namespace murrex {

namespace {

// A message never falls back to an earlier stage: a late server or delivery
// receipt does not undo "read", and only a message still sending can fail.
bool statusMayChange(int64_t current, int32_t next)
{
    // Status 6 is not replaced by a read receipt.
    if (current == 6 && next == ChatMessageStatusRead)
        return false;
    if (current == ChatMessageStatusRead && (next == ChatMessageStatusDelivered || next == ChatMessageStatusAccepted))
        return false;
    // A failure is taken only while the row is still sending, so one that arrives after an
    // accepted, delivered or earlier failed status changes nothing.
    if (next == ChatMessageStatusFailed && current != ChatMessageStatusSending)
        return false;
    return true;
}

}

// Reads by position: the SELECT must list FROMUSER, TOUSER, MSGID, TICK, STATUS, TYPE, CONTENT,
// SCENEID in this order, then TOTALTIME and REMAININGTIME if withTimes is set. Columns after those
// are left to the caller, as GetTalkMsgBefore does with ID.
void readTalkMsgRow(const SqlStatement& row, TalkMsg& msg, bool withTimes)
{
    // Clears what the caller's record held before, so without withTimes both times have their
    // defaults and not those of an earlier row.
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
    // A message without text is dropped silently; AddTalkMsgInSendOrder reports the same case as
    // NotStored.
    if (!msg || fixedText(msg->body).empty())
        return;
    // ID is the table's only unique column and is not given here, so this adds a new row at the
    // end and replaces none, even if the message id is already stored. A caller that wants no
    // duplicates asks IsMsgRepeat first.
    m_impl->run("INSERT OR REPLACE INTO TALKMSG (FROMUSER,TOUSER,MSGID,TICK,STATUS,TYPE,CONTENT,SCENEID,TOTALTIME,REMAININGTIME) VALUES(?,?,?,?,?,?,?,?,?,?);",
        fixedText(msg->from), fixedText(msg->to), StoredId { msg->msgId }, msg->tick, static_cast<int32_t>(msg->status),
        static_cast<int32_t>(msg->type), fixedText(msg->body), msg->sceneId, msg->totalTime, msg->remainingTime);
}

// Stores a message that may have arrived late in front of the messages its sender sent after it.
// Conversations are read in ID order, so its place is decided by the row id it gets.
DB::Placement DB::AddTalkMsgInSendOrder(const TalkMsg* msg)
{
    if (!msg || fixedText(msg->body).empty())
        return Placement::NotStored;
    // Held from the repeat check to the insert, so that no other row comes in between and the
    // place found stays right.
    auto lock = m_impl->lock();
    if (IsMsgRepeat(*msg))
        return Placement::NotStored;
    // The row of the first message its sender sent after it; the time
    // bound only narrows the search, sentAfter decides.
    int64_t place = 0;
    {
        // Only rows of the same sender, receiver and type are compared; ORDER BY ID makes the
        // first hit the earliest row that has to come after the message.
        SqlStatement query(*m_impl, "SELECT ID, MSGID, TICK, CONTENT FROM TALKMSG WHERE FROMUSER=? AND TOUSER=? AND TYPE=? AND TICK>=? ORDER BY ID;");
        query.bindAll(fixedText(msg->from), fixedText(msg->to), msg->type, earliestLaterTick(*msg));
        // Starts as a copy of the message, so the fields the query does not select are equal on
        // both sides when sentAfter compares them.
        TalkMsg stored = *msg;
        while (!place && query.step()) {
            stored.msgId = query.id(1);
            stored.tick = query.int64(2);
            copyColumn(query, 3, stored.body);
            if (sentAfter(stored, *msg))
                place = query.int64(0);
        }
    }
    // Row ids start at 1, so 0 means that no later message was found.
    if (!place) {
        AddTalkMsg(msg);
        return Placement::Newest;
    }
    // Rows from there on move up by one (through negative ids, so that no
    // two rows ever share one) and the message takes the freed row.
    bool placed = [&] {
        // The transaction ends with the lambda, before the fallback below runs, so the fallback
        // insert is not part of a failed attempt.
        SqlTransaction transaction(*m_impl);
        // With place 5 and rows 5, 6 and 7, the first update gives -6, -7 and -8 and the second 6,
        // 7 and 8, which leaves 5 free. Rows of every conversation from there on move, so a row id
        // read earlier may now belong to another message; TalkMsgRow finds the new one.
        return m_impl->run("UPDATE TALKMSG SET ID=-ID-1 WHERE ID>=?;", place) && m_impl->run("UPDATE TALKMSG SET ID=-ID WHERE ID<0;")
            && m_impl->run("INSERT INTO TALKMSG (ID,FROMUSER,TOUSER,MSGID,TICK,STATUS,TYPE,CONTENT,SCENEID,TOTALTIME,REMAININGTIME) "
                           "VALUES(?,?,?,?,?,?,?,?,?,?,?);",
                place, fixedText(msg->from), fixedText(msg->to), StoredId { msg->msgId }, msg->tick, static_cast<int32_t>(msg->status),
                static_cast<int32_t>(msg->type), fixedText(msg->body), msg->sceneId, msg->totalTime, msg->remainingTime)
            && transaction.commit();
    }();
    if (!placed) {
        platform::logWarning("storage", "a late message could not take its place and is kept as the newest");
        AddTalkMsg(msg);
        return Placement::Newest;
    }
    return Placement::Earlier;
}

// The type is not compared: a stored row with the same sender, receiver and id is a repeat
// whatever its type.
bool DB::IsMsgRepeat(const TalkMsg& msg)
{
    // Ids are each sender's own counter: the same sender's id in another
    // conversation is another message.
    return m_impl->exists("SELECT 1 FROM TALKMSG WHERE FROMUSER=? AND TOUSER=? AND MSGID=? LIMIT 1;",
        fixedText(msg.from), fixedText(msg.to), StoredId { msg.msgId });
}

// If several rows share the id, the newest one's status is returned. A result of 0 means either
// that no row was found or that the row's status is 0.
int64_t DB::GetTalkMsgStatus(std::string_view to, uint64_t msgId)
{
    auto lock = m_impl->lock();
    // The status of an own message: its sender is the signed-in account.
    std::string own = m_impl->settings->ownAccount();
    SqlStatement query(*m_impl, "SELECT STATUS FROM TALKMSG WHERE FROMUSER=? AND TOUSER=? AND MSGID=? ORDER BY ID;");
    query.bind(1, own).bind(2, to).bindId(3, msgId);
    int64_t status = 0;
    while (query.step())
        status = query.int64(0);
    return status;
}

// Changes all rows with this sender and id, or none of them: if statusMayChange refuses for a
// single row, the method returns before the update. With one row still sending and one read, a
// change to failed leaves both as they are.
void DB::SetTalkMsgStatus(std::string_view from, uint64_t msgId, int32_t status)
{
    auto lock = m_impl->lock();
    SqlTransaction transaction(*m_impl);
    {
        // The inner block ends this query before the update writes to the same table.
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

// Changes the time only. The row keeps its ID and so its place in the conversation, but
// AddTalkMsgInSendOrder uses the new tick when it places later arrivals.
void DB::SetTalkMsgTick(std::string_view from, uint64_t msgId, int64_t tick)
{
    m_impl->run("UPDATE TALKMSG SET TICK=? WHERE FROMUSER=? AND MSGID=?;", tick, from, StoredId { msgId });
}

// Sets every row of the sender with exactly this text, and does so without asking statusMayChange,
// so here a status can also go back.
void DB::SetTalkMsgStatusByBody(std::string_view from, std::string_view body, int32_t status)
{
    m_impl->run("UPDATE TALKMSG SET STATUS=? WHERE FROMUSER=? AND CONTENT=?;", status, from, body);
}

// Counts exact matches of the text from all senders to this receiver.
int32_t DB::GetMsgCount(std::string_view to, std::string_view body)
{
    return m_impl->integer("SELECT count(*) FROM TALKMSG WHERE TOUSER=? AND CONTENT=?;", to, body);
}

// The new id comes before the old one, in the order of the statement's placeholders. Both have the
// same type, so swapped arguments would compile and simply match other rows.
void DB::SetTalkMsgMsgId(std::string_view from, std::string_view to, uint64_t newId, uint64_t oldId)
{
    m_impl->run("UPDATE TALKMSG SET MSGID=? WHERE FROMUSER=? AND TOUSER=? AND MSGID=?;", StoredId { newId }, from, to, StoredId { oldId });
}

// Replaces the text in place; the row keeps its ID, tick and status. Unlike AddTalkMsg, this also
// takes an empty text.
void DB::UpDateTalkMsgMessage(std::string_view body, std::string_view from, std::string_view to, uint64_t msgId)
{
    m_impl->run("UPDATE TALKMSG SET CONTENT=? WHERE FROMUSER=? AND TOUSER=? AND MSGID=?;", body, from, to, StoredId { msgId });
}

void DB::DelTalkMsg(std::string_view from, std::string_view to, uint64_t msgId, int64_t type)
{
    m_impl->run("DELETE FROM TALKMSG WHERE FROMUSER=? AND TOUSER=? AND MSGID=? AND TYPE=?;", from, to, StoredId { msgId }, type);
}

void DB::DelOneUserTalkMsg(std::string_view peer, int64_t type)
{
    auto lock = m_impl->lock();
    // A conversation with oneself holds only the rows from oneself to
    // oneself; the both-directions form would take the own messages of every
    // other conversation with it.
    bool self = !peer.empty() && peer == m_impl->settings->ownAccount();
    // Both forms take the same three values, so one bindAll serves either.
    SqlStatement del(*m_impl, self ? "DELETE FROM TALKMSG WHERE (FROMUSER=? AND TOUSER=?) AND TYPE=?;"
                                   : "DELETE FROM TALKMSG WHERE (FROMUSER=? OR TOUSER=?) AND TYPE=?;");
    del.bindAll(peer, peer, type);
    if (!del.run())
        platform::logWarning("storage", "DelOneUserTalkMsg error");
}

// Texts of the sender's unread messages, newest first. STATUS=0 is written out in the query
// because it has to match the condition of the partial index TALKMSG_UNREAD for SQLite to use that
// index.
std::vector<std::string> DB::getTalkMsgMessageByFromName(std::string_view from)
{
    return m_impl->rows<std::string>("SELECT CONTENT FROM TALKMSG WHERE FROMUSER=? AND STATUS=0 ORDER BY ID DESC;",
        [](const SqlStatement& row, std::string& body) { body = row.text(0); }, from);
}

int32_t DB::getTalkMsgCountByFromName_toName(std::string_view from, std::string_view to)
{
    return m_impl->integer("SELECT count(*) FROM TALKMSG WHERE FROMUSER=? AND TOUSER=?;", from, to);
}

int32_t DB::getTalkMsgCountByFromName(std::string_view from)
{
    return m_impl->integer("SELECT count(*) FROM TALKMSG WHERE FROMUSER=?;", from);
}

int32_t DB::selectTalkCount(std::string_view to, std::string_view from)
{
    // Only a view without data ends here; an empty string with a valid pointer is still looked up.
    if (to.data() == nullptr)
        return 0;
    return m_impl->integer("SELECT count(*) FROM TALKMSG WHERE TOUSER=? AND FROMUSER=? AND TYPE=2;", to, from);
}

// Finds the newest message whose text begins with the prefix: the loop runs through all matches in
// ID order and the last one stays. Without a match it returns 0 and leaves sceneTip untouched. The
// prefix is part of a LIKE pattern, so ASCII letters match in either case and '%' or '_' in it act
// as wildcards.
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
    // Covers both the count and the read, so the reserved size fits the rows that follow.
    auto lock = m_impl->lock();
    bool self = !peer.empty() && peer == m_impl->settings->ownAccount();
    SqlStatement query(*m_impl, self
            ? "SELECT FROMUSER, TOUSER, MSGID, TICK, STATUS, TYPE, CONTENT, SCENEID,TOTALTIME,REMAININGTIME FROM TALKMSG WHERE ((FROMUSER=? AND TOUSER=?) AND TYPE=?) ORDER BY ID;"
            : "SELECT FROMUSER, TOUSER, MSGID, TICK, STATUS, TYPE, CONTENT, SCENEID,TOTALTIME,REMAININGTIME FROM TALKMSG WHERE ((FROMUSER=? OR TOUSER=?) AND TYPE=?) ORDER BY ID;");
    query.bindAll(peer, peer, type);
    // The records are large: one allocation of the right size, instead of
    // copies through every doubling of the vector.
    std::vector<TalkMsg> msgs;
    // Must keep the same conditions as the query above, or the reserved size no longer fits.
    const int64_t count = m_impl->integer<int64_t>(self ? "SELECT count(*) FROM TALKMSG WHERE ((FROMUSER=? AND TOUSER=?) AND TYPE=?);"
                                                        : "SELECT count(*) FROM TALKMSG WHERE ((FROMUSER=? OR TOUSER=?) AND TYPE=?);",
        peer, peer, type);
    msgs.reserve(size_t(std::max<int64_t>(count, 0)));
    while (query.step())
        readTalkMsgRow(query, msgs.emplace_back(), true);
    return msgs;
}

// One page of a conversation, newest first. The row of a page's last entry is the beforeRow of the
// next: with rows 1 to 10 and a limit of 4, beforeRow 0 gives 10 to 7, then beforeRow 7 gives 6 to
// 3.
std::vector<DB::StoredTalkMsg> DB::GetTalkMsgBefore(std::string_view peer, int64_t type, int64_t beforeRow, int limit)
{
    auto lock = m_impl->lock();
    std::vector<StoredTalkMsg> msgs;
    // SQLite takes a negative LIMIT as no limit, and the cast for reserve would turn it into a
    // huge size.
    if (limit <= 0)
        return msgs;
    const int64_t before = beforeRow > 0 ? beforeRow : INT64_MAX;
    bool self = !peer.empty() && peer == m_impl->settings->ownAccount();
    // Each side of the conversation walks its own index back from the bound
    // and stops after `limit` rows: the newest page of a long chat costs what
    // the page of a short one does.
    SqlStatement query(*m_impl, self
            ? "SELECT FROMUSER, TOUSER, MSGID, TICK, STATUS, TYPE, CONTENT, SCENEID,TOTALTIME,REMAININGTIME, ID FROM TALKMSG "
              "WHERE FROMUSER=?1 AND TOUSER=?1 AND TYPE=?2 AND ID<?3 ORDER BY ID DESC LIMIT ?4;"
            : "SELECT FROMUSER, TOUSER, MSGID, TICK, STATUS, TYPE, CONTENT, SCENEID,TOTALTIME,REMAININGTIME, ID FROM TALKMSG WHERE ID IN ("
              "SELECT ID FROM (SELECT ID FROM TALKMSG WHERE FROMUSER=?1 AND TYPE=?2 AND ID<?3 ORDER BY ID DESC LIMIT ?4) UNION ALL "
              "SELECT ID FROM (SELECT ID FROM TALKMSG WHERE TOUSER=?1 AND TYPE=?2 AND ID<?3 ORDER BY ID DESC LIMIT ?4)) "
              "ORDER BY ID DESC LIMIT ?4;");
    // The numbered placeholders are bound once each, however often the query uses them. With a
    // limit of 4 the two sides give up to 8 ids, and the outer LIMIT keeps the 4 highest.
    query.bindAll(peer, type, before, int64_t(limit));
    msgs.reserve(size_t(limit));
    while (query.step()) {
        auto& stored = msgs.emplace_back();
        readTalkMsgRow(query, stored.msg, true);
        // Column 10 is ID, right after the ten columns readTalkMsgRow takes.
        stored.row = query.int64(10);
    }
    return msgs;
}

// Finds the current row id of a message. AddTalkMsgInSendOrder only ever moves rows up, so an id
// read earlier can serve as atLeast.
int64_t DB::TalkMsgRow(const TalkMsg& msg, int64_t atLeast)
{
    return m_impl->integer<int64_t>("SELECT ID FROM TALKMSG WHERE FROMUSER=? AND TOUSER=? AND MSGID=? AND TYPE=? AND ID>=? ORDER BY ID LIMIT 1;",
        fixedText(msg.from), fixedText(msg.to), StoredId { msg.msgId }, static_cast<int32_t>(msg.type), atLeast);
}

// Of several rows with the same id the newest is returned, in line with GetTalkMsgStatus.
std::optional<TalkMsg> DB::GetTalkMsgByMsgid(std::string_view from, std::string_view to, uint64_t msgId)
{
    auto lock = m_impl->lock();
    SqlStatement query(*m_impl, "SELECT FROMUSER, TOUSER, MSGID, TICK, STATUS, TYPE, CONTENT, SCENEID,TOTALTIME,REMAININGTIME FROM TALKMSG WHERE FROMUSER=? AND TOUSER=? AND MSGID=? ORDER BY ID DESC LIMIT 1;");
    query.bind(1, from).bind(2, to).bindId(3, msgId);
    if (!query.step())
        return std::nullopt;
    TalkMsg msg;
    readTalkMsgRow(query, msg, true);
    return msg;
}

std::optional<TalkMsg> DB::GetSentTalkMsg(uint64_t msgId)
{
    auto lock = m_impl->lock();
    std::string own = m_impl->settings->ownAccount();
    // Without a signed-in account the query would look for rows with an empty sender.
    if (own.empty())
        return std::nullopt;
    // The receiver is not known here, so the newest row with this id in any conversation is taken,
    // leaving out those with status 0.
    SqlStatement query(*m_impl, "SELECT FROMUSER, TOUSER, MSGID, TICK, STATUS, TYPE, CONTENT, SCENEID,TOTALTIME,REMAININGTIME FROM TALKMSG WHERE FROMUSER=? AND MSGID=? AND STATUS<>0 ORDER BY ID DESC LIMIT 1;");
    query.bind(1, own).bindId(2, msgId);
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
    // One transaction for the whole selection, so the deletions are written together and not one
    // by one.
    SqlTransaction transaction(*m_impl);
    for (const TalkMsg& msg : msgs) {
        SqlStatement del(*m_impl, "DELETE FROM TALKMSG WHERE FROMUSER=? AND TOUSER=? AND MSGID=? AND TYPE=?;");
        del.bind(1, fixedText(msg.from)).bind(2, fixedText(msg.to)).bindId(3, msg.msgId).bind(4, msg.type);
        del.run();
    }
    transaction.commit();
}

// Tells whether this sender's id was seen before, and remembers it: for "a" and "7" the first call
// returns false and the second true, while "b" with "7" is new again. An empty name or id is never
// a repeat and is not remembered. The filter has its own mutex and does not touch the database.
bool DB::IsMsgRepeatFromName(std::string_view from, std::string_view msgId)
{
    if (from.empty() || msgId.empty())
        return false;
    std::lock_guard lock(m_impl->repeatMutex);
    auto& seen = m_impl->repeatFilter[std::string(from)];
    return !seen.emplace(msgId).second;
}

}
