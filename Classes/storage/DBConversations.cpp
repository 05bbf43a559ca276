// The conversation lists: one line per one-to-one chat and per free-SMS
// correspondent, with the last message and the unread count, so that the
// messages tab draws without reading the message table.
#include "Classes/storage/DBImpl.h"

#include "platform/foundation/Clock.h"

#include <charconv>

namespace murrex {

namespace {

// The leading decimal digits of a sender-id text; 0 when it has none.
uint32_t leadingNumber(std::string_view text)
{
    uint64_t value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return static_cast<uint32_t>(value);
}

void readRecentTalkRow(const SqlStatement& row, RecentTalk& line, bool withTimes)
{
    copyColumn(row, 0, line.fromUser);
    line.uid = static_cast<uint32_t>(row.int64(1));
    copyColumn(row, 2, line.content);
    line.msgId = row.id(3);
    line.tick = row.int64(4);
    line.unread = row.int32(5);
    line.sceneId = row.int32(6);
    if (withTimes) {
        line.totalTime = row.int32(7);
        line.remainingTime = row.int32(8);
    }
}

}

void DB::AddRecentTalk(const TalkMsg& msg, int32_t ownMessage, bool countUnread)
{
    std::string_view key = ownMessage == 1 ? fixedText(msg.to) : fixedText(msg.from);
    auto lock = m_impl->lock();
    int32_t previous = GetUnReadOfTalkMsgByName(key);
    // The line is replaced whole; a message that is not counted as unread
    // (sent, or shown in the open chat) brings the count back to 0.
    SqlStatement insert(*m_impl, "INSERT OR REPLACE INTO RECENTTALK (FROMUSER,UID,CONTENT,MSGID,TICK,SCENEID,TOTALTIME,REMAININGTIME,UNREAD) VALUES(?,?,?,?,?,?,?,?,?);");
    insert.bindAll(key, leadingNumber(fixedText(msg.fromId)), fixedText(msg.body));
    insert.bindId(4, msg.msgId);
    insert.bind(5, msg.tick).bind(6, msg.sceneId).bind(7, msg.totalTime).bind(8, msg.remainingTime);
    insert.bind(9, countUnread ? previous + 1 : 0);
    insert.run();
}

void DB::updateTick(int64_t tick, uint64_t msgId)
{
    auto lock = m_impl->lock();
    SqlStatement update(*m_impl, "UPDATE RECENTTALK SET TICK=? WHERE MSGID=?;");
    update.bind(1, tick).bindId(2, msgId);
    update.run();
}

void DB::ClearRecentTalk(std::string_view peer)
{
    auto lock = m_impl->lock();
    SqlStatement update(*m_impl, "UPDATE RECENTTALK SET UNREAD=0 WHERE FROMUSER=?;");
    update.bind(1, peer);
    update.run();
}

void DB::DelOneUserRecentTalk(std::string_view peer)
{
    auto lock = m_impl->lock();
    SqlStatement del(*m_impl, "DELETE FROM RECENTTALK WHERE FROMUSER=?;");
    del.bind(1, peer);
    del.run();
}

int32_t DB::GetUnReadOfTalkMsgByName(std::string_view peer)
{
    auto lock = m_impl->lock();
    SqlStatement query(*m_impl, "SELECT UNREAD FROM RECENTTALK WHERE FROMUSER=?;");
    query.bind(1, peer);
    return query.step() ? query.int32(0) : 0;
}

int32_t DB::GetUnReadTalks()
{
    auto lock = m_impl->lock();
    SqlStatement query(*m_impl, "SELECT sum(UNREAD) FROM RECENTTALK;");
    return query.step() ? query.int32(0) : 0;
}

bool DB::isHaveUnReadPeopleCount()
{
    auto lock = m_impl->lock();
    SqlStatement query(*m_impl, "SELECT FROMUSER FROM RECENTTALK WHERE UNREAD>0;");
    return query.step();
}

std::vector<UnreadPeopleEntry> DB::GetUnReadPeopleList()
{
    auto lock = m_impl->lock();
    SqlStatement query(*m_impl, "SELECT FROMUSER,TICK FROM RECENTTALK WHERE UNREAD>0;");
    std::vector<UnreadPeopleEntry> people;
    while (query.step())
        people.push_back({ std::string(query.text(0)), query.int32(1), "SingleTalk" });
    return people;
}

std::vector<RecentTalk> DB::GetRecentTalks()
{
    auto lock = m_impl->lock();
    SqlStatement query(*m_impl, "SELECT FROMUSER, UID, CONTENT, MSGID, TICK, UNREAD, SCENEID,TOTALTIME,REMAININGTIME FROM RECENTTALK ORDER BY TICK DESC;");
    std::vector<RecentTalk> lines;
    while (query.step())
        readRecentTalkRow(query, lines.emplace_back(), true);
    return lines;
}

int32_t DB::getSceneIdByBuddyName(std::string_view peer)
{
    auto lock = m_impl->lock();
    SqlStatement query(*m_impl, "SELECT SCENEID FROM RECENTTALK WHERE FROMUSER=?;");
    query.bind(1, peer);
    return query.step() ? query.int32(0) : 0;
}

std::vector<RecentTalk> DB::GetRecentTalksDonotContainSceneID(int32_t sceneId)
{
    auto lock = m_impl->lock();
    SqlStatement query(*m_impl, "SELECT FROMUSER, UID, CONTENT, MSGID, TICK, UNREAD, SCENEID FROM RECENTTALK WHERE SCENEID!=? ORDER BY TICK DESC;");
    query.bind(1, sceneId);
    std::vector<RecentTalk> lines;
    while (query.step())
        readRecentTalkRow(query, lines.emplace_back(), false);
    return lines;
}

void DB::AddRecentSMS(std::string_view number, uint32_t uid, std::string_view content, uint64_t msgId, bool countUnread)
{
    auto lock = m_impl->lock();
    int32_t previous = GetUnReadOfSmsByName(number);
    SqlStatement insert(*m_impl, "INSERT OR REPLACE INTO RECENTSMS (FROMUSER,UID,CONTENT,MSGID,TICK,UNREAD) VALUES(?,?,?,?,?,?);");
    insert.bindAll(number, uid, content);
    insert.bindId(4, msgId);
    insert.bind(5, platform::unixSeconds()).bind(6, countUnread ? previous + 1 : 0);
    insert.run();
}

void DB::ClearRecentSMS(std::string_view number)
{
    auto lock = m_impl->lock();
    SqlStatement update(*m_impl, "UPDATE RECENTSMS SET UNREAD=0 WHERE FROMUSER=?;");
    update.bind(1, number);
    update.run();
}

int32_t DB::GetUnReadOfSmsByName(std::string_view number)
{
    auto lock = m_impl->lock();
    SqlStatement query(*m_impl, "SELECT UNREAD FROM RECENTSMS WHERE FROMUSER=?;");
    query.bind(1, number);
    return query.step() ? query.int32(0) : 0;
}

int32_t DB::GetUnReadSMSs()
{
    auto lock = m_impl->lock();
    SqlStatement query(*m_impl, "SELECT sum(UNREAD) FROM RECENTSMS;");
    return query.step() ? query.int32(0) : 0;
}

std::vector<RecentSMS> DB::GetRecentSMSs()
{
    auto lock = m_impl->lock();
    SqlStatement query(*m_impl, "SELECT FROMUSER, UID, CONTENT, MSGID, TICK, UNREAD FROM RECENTSMS ORDER BY TICK DESC;");
    std::vector<RecentSMS> lines;
    while (query.step()) {
        RecentSMS& line = lines.emplace_back();
        copyColumn(query, 0, line.fromUser);
        line.uid = static_cast<uint32_t>(query.int64(1));
        copyColumn(query, 2, line.content);
        line.msgId = query.id(3);
        line.tick = query.int64(4);
        line.unread = query.int32(5);
    }
    return lines;
}

void DB::DelOneUserRecentSMS(std::string_view number)
{
    auto lock = m_impl->lock();
    SqlStatement del(*m_impl, "DELETE FROM RECENTSMS WHERE FROMUSER=?;");
    del.bind(1, number);
    del.run();
}

void DB::DelOneUserRecentSMSByTick(int64_t tick, std::string_view number)
{
    auto lock = m_impl->lock();
    SqlStatement del(*m_impl, "DELETE FROM RECENTSMS WHERE TICK=? AND FROMUSER=?;");
    del.bindAll(tick, number);
    del.run();
}

}
