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
    // from_chars leaves value untouched when the text doesn't start with a digit or the number
    // overflows 64 bits, so both give 0; "42abc" gives 42.
    std::from_chars(text.data(), text.data() + text.size(), value);
    return static_cast<uint32_t>(value);
}

// The columns both lists share: FROMUSER, UID, CONTENT, MSGID, TICK, UNREAD.
template<typename Line>
void readLineRow(const SqlStatement& row, Line& line)
{
    copyColumn(row, 0, line.fromUser);
    // Goes through 64 bits because an unsigned uid can be larger than an int32 holds.
    line.uid = static_cast<uint32_t>(row.int64(1));
    copyColumn(row, 2, line.content);
    line.msgId = row.id(3);
    line.tick = row.int64(4);
    line.unread = row.int32(5);
}

// withTimes may be true only for a query that also selects TOTALTIME and REMAININGTIME as columns
// 7 and 8; reading a column outside the result is undefined in SQLite.
void readRecentTalkRow(const SqlStatement& row, RecentTalk& line, bool withTimes)
{
    readLineRow(row, line);
    line.sceneId = row.int32(6);
    if (withTimes) {
        line.totalTime = row.int32(7);
        line.remainingTime = row.int32(8);
    }
}

// The two lists share their unread bookkeeping; only the table differs.
struct ConversationLines {
    // Each statement takes the correspondent as its one parameter, except unreadSum, which takes
    // none.
    const char* clearUnread;
    const char* unreadOf;
    const char* unreadSum;
    const char* remove;
};

// The texts are matched to the fields by position, so their order must follow the struct; the same
// holds for kSmsLines.
constexpr ConversationLines kTalkLines {
    "UPDATE RECENTTALK SET UNREAD=0 WHERE FROMUSER=?;",
    "SELECT UNREAD FROM RECENTTALK WHERE FROMUSER=?;",
    "SELECT sum(UNREAD) FROM RECENTTALK;",
    "DELETE FROM RECENTTALK WHERE FROMUSER=?;",
};

constexpr ConversationLines kSmsLines {
    "UPDATE RECENTSMS SET UNREAD=0 WHERE FROMUSER=?;",
    "SELECT UNREAD FROM RECENTSMS WHERE FROMUSER=?;",
    "SELECT sum(UNREAD) FROM RECENTSMS;",
    "DELETE FROM RECENTSMS WHERE FROMUSER=?;",
};

}

// The numbered parameters let the insert and the update use the same nine values, so the argument
// order must match ?1 to ?9. ON CONFLICT(FROMUSER) needs a unique constraint on that column, or
// SQLite rejects the statement. A line with 2 unread goes to 3 on a counted message; a new line
// starts at 1 or 0. coalesce is needed because NULL + 1 would stay NULL.
void DB::AddRecentTalk(const TalkMsg& msg, int32_t ownMessage, bool countUnread)
{
    std::string_view key = ownMessage == 1 ? fixedText(msg.to) : fixedText(msg.from);
    // The line is replaced whole, in one statement; a message that is not
    // counted as unread (sent, or shown in the open chat) brings the count
    // back to 0.
    m_impl->run("INSERT INTO RECENTTALK (FROMUSER,UID,CONTENT,MSGID,TICK,SCENEID,TOTALTIME,REMAININGTIME,UNREAD) VALUES(?1,?2,?3,?4,?5,?6,?7,?8,?9) "
                "ON CONFLICT(FROMUSER) DO UPDATE SET UID=?2,CONTENT=?3,MSGID=?4,TICK=?5,SCENEID=?6,TOTALTIME=?7,REMAININGTIME=?8,"
                "UNREAD=CASE WHEN ?9=0 THEN 0 ELSE coalesce(UNREAD,0)+1 END;",
        key, leadingNumber(fixedText(msg.fromId)), fixedText(msg.body), StoredId { msg.msgId }, msg.tick, msg.sceneId,
        msg.totalTime, msg.remainingTime, countUnread ? 1 : 0);
}

// Always keyed by the sender, as it serves received messages only. When the peer has no line yet,
// the message itself starts one; otherwise text, id and time stay and only UNREAD changes, back to
// 0 when the message isn't counted.
void DB::AddEarlierRecentTalk(const TalkMsg& msg, bool countUnread)
{
    m_impl->run("INSERT INTO RECENTTALK (FROMUSER,UID,CONTENT,MSGID,TICK,SCENEID,TOTALTIME,REMAININGTIME,UNREAD) VALUES(?1,?2,?3,?4,?5,?6,?7,?8,?9) "
                "ON CONFLICT(FROMUSER) DO UPDATE SET UNREAD=CASE WHEN ?9=0 THEN 0 ELSE coalesce(UNREAD,0)+1 END;",
        fixedText(msg.from), leadingNumber(fixedText(msg.fromId)), fixedText(msg.body), StoredId { msg.msgId }, msg.tick, msg.sceneId,
        msg.totalTime, msg.remainingTime, countUnread ? 1 : 0);
}

// The id test protects a line that has moved on: if it already shows message 12, the server time
// for message 11 matches nothing and the newer time stays.
void DB::updateTick(std::string_view peer, int64_t tick, uint64_t msgId)
{
    m_impl->run("UPDATE RECENTTALK SET TICK=? WHERE FROMUSER=? AND MSGID=?;", tick, peer, StoredId { msgId });
}

void DB::ClearRecentTalk(std::string_view peer) { m_impl->run(kTalkLines.clearUnread, peer); }

void DB::DelOneUserRecentTalk(std::string_view peer) { m_impl->run(kTalkLines.remove, peer); }

int32_t DB::GetUnReadOfTalkMsgByName(std::string_view peer) { return m_impl->integer(kTalkLines.unreadOf, peer); }

// sum() over an empty table is NULL, which SQLite reads as the integer 0.
int32_t DB::GetUnReadTalks() { return m_impl->integer(kTalkLines.unreadSum); }

bool DB::isHaveUnReadPeopleCount() { return m_impl->exists("SELECT FROMUSER FROM RECENTTALK WHERE UNREAD>0;"); }

// The query has no ORDER BY, so a caller that needs an order must sort the entries itself.
std::vector<UnreadPeopleEntry> DB::GetUnReadPeopleList()
{
    return m_impl->rows<UnreadPeopleEntry>("SELECT FROMUSER,TICK FROM RECENTTALK WHERE UNREAD>0;",
        [](const SqlStatement& row, UnreadPeopleEntry& entry) { entry = { std::string(row.text(0)), row.int32(1), "SingleTalk" }; });
}

std::vector<RecentTalk> DB::GetRecentTalks()
{
    std::vector<RecentTalk> lines;
    GetRecentTalks(lines);
    return lines;
}

void DB::GetRecentTalks(std::vector<RecentTalk>& into)
{
    // The column order is the one readLineRow expects, followed by the scene and the two times;
    // changing it here means changing the reader as well.
    m_impl->rowsInto(into, "SELECT FROMUSER, UID, CONTENT, MSGID, TICK, UNREAD, SCENEID,TOTALTIME,REMAININGTIME FROM RECENTTALK ORDER BY TICK DESC;",
        [](const SqlStatement& row, RecentTalk& line) { readRecentTalkRow(row, line, true); });
}

int32_t DB::getSceneIdByBuddyName(std::string_view peer)
{
    return m_impl->integer("SELECT SCENEID FROM RECENTTALK WHERE FROMUSER=?;", peer);
}

// In SQL a comparison with NULL is not true, so a line whose SCENEID is NULL is left out along
// with those of the given scene. The two time fields are not selected and not filled in.
std::vector<RecentTalk> DB::GetRecentTalksDonotContainSceneID(int32_t sceneId)
{
    return m_impl->rows<RecentTalk>("SELECT FROMUSER, UID, CONTENT, MSGID, TICK, UNREAD, SCENEID FROM RECENTTALK WHERE SCENEID!=? ORDER BY TICK DESC;",
        [](const SqlStatement& row, RecentTalk& line) { readRecentTalkRow(row, line, false); }, sceneId);
}

void DB::AddRecentSMS(std::string_view number, uint32_t uid, std::string_view content, uint64_t msgId, bool countUnread)
{
    // The count is read and then written by two separate statements, so the lock must span both:
    // two threads that each read 2 would otherwise both write 3 and lose a message. The inner
    // calls can lock again because the lock is recursive.
    auto lock = m_impl->lock();
    int32_t previous = GetUnReadOfSmsByName(number);
    // REPLACE drops the old row whole, which is why its unread count had to be fetched first. TICK
    // is the local clock at the time of storing, not a time taken from the message.
    m_impl->run("INSERT OR REPLACE INTO RECENTSMS (FROMUSER,UID,CONTENT,MSGID,TICK,UNREAD) VALUES(?,?,?,?,?,?);", number, uid,
        content, StoredId { msgId }, platform::unixSeconds(), countUnread ? previous + 1 : 0);
}

void DB::ClearRecentSMS(std::string_view number) { m_impl->run(kSmsLines.clearUnread, number); }

int32_t DB::GetUnReadOfSmsByName(std::string_view number) { return m_impl->integer(kSmsLines.unreadOf, number); }

int32_t DB::GetUnReadSMSs() { return m_impl->integer(kSmsLines.unreadSum); }

std::vector<RecentSMS> DB::GetRecentSMSs()
{
    std::vector<RecentSMS> lines;
    GetRecentSMSs(lines);
    return lines;
}

void DB::GetRecentSMSs(std::vector<RecentSMS>& into)
{
    m_impl->rowsInto(into, "SELECT FROMUSER, UID, CONTENT, MSGID, TICK, UNREAD FROM RECENTSMS ORDER BY TICK DESC;", readLineRow<RecentSMS>);
}

void DB::DelOneUserRecentSMS(std::string_view number) { m_impl->run(kSmsLines.remove, number); }

// Both values must match. A line that took another message in a later second carries a new TICK,
// so a request made from the older view of the list deletes nothing.
void DB::DelOneUserRecentSMSByTick(int64_t tick, std::string_view number)
{
    m_impl->run("DELETE FROM RECENTSMS WHERE TICK=? AND FROMUSER=?;", tick, number);
}

}
