// The call history. Consecutive calls to one number on one local day form
// one line (a group); the last group id and the number that started it live
// in the settings so that grouping goes on across restarts.
#include "Classes/storage/DBImpl.h"

#include "Classes/webapi/TimeText.h"
#include "platform/foundation/Clock.h"

namespace murrex {

namespace {

// Both history queries must select PHONE, TICK, SECONDS, CALLTYPE, CALLDIR, GROUPID in just this
// order, since the columns are read by position. The session id is not among them and is not
// filled in.
void readCallRow(const SqlStatement& row, CallRec& call)
{
    copyColumn(row, 0, call.calledInfo);
    call.tick = row.int64(1);
    call.seconds = row.int32(2);
    call.callType = row.int32(3);
    call.dir = row.int32(4);
    call.groupID = row.int32(5);
}

}

void DB::AddCallRecord(CallRec& record)
{
    // Held from reading the group counter to storing the row, so two calls recorded at once can't
    // open groups with the same number.
    auto lock = m_impl->lock();
    if (!m_impl->db)
        return;
    DBSettings& settings = *m_impl->settings;
    int32_t counter = settings.callRecordGroupCounter();
    int64_t last = GetLastTick(counter);
    int64_t now = platform::unixSeconds();
    // The day test compares now, not the call's own start, with the newest
    // call of the current group.
    bool anotherDay = last == 0 || calendarDaysBetween(last, now) != 0;
    std::string_view number = fixedText(record.calledInfo);
    // Only the last number is remembered. With counter 7 and last number A, another call to A on
    // the same day stays in group 7, a call to B opens 8, and a further call to A opens 9 instead
    // of going back to 7.
    if (number != settings.lastCallRecordNumber() || anotherDay) {
        ++counter;
        // The settings move on before the row is stored. Should the insert fail, group 9 has no
        // rows, GetLastTick gives 0 for it and the next call opens group 10.
        settings.setCallRecordGroup(counter, number);
    }
    record.groupID = counter;
    SqlStatement insert(*m_impl, "INSERT OR REPLACE INTO CALLREC (PHONE,TICK,SECONDS,CALLTYPE,CALLDIR,GROUPID,SESSIONID) VALUES(?,?,?,?,?,?,?);");
    insert.bindAll(number, record.tick, record.seconds, record.callType, record.dir, record.groupID, record.sessionId);
    insert.run();
}

// Attaches a session id to a stored call, found by number, call type and start time; the record
// must carry the same tick as the stored row. UpdateCallRecordBySessionId can find the row only
// once it has that id.
void DB::UpdateCallBackRecord(const CallRec& record)
{
    m_impl->run("UPDATE CALLREC SET SESSIONID=? WHERE PHONE=? AND CALLTYPE=? AND TICK=?;",
        record.sessionId, fixedText(record.calledInfo), record.callType, record.tick);
}

void DB::UpdateCallRecordBySessionId(int32_t sessionId, int64_t tick, int32_t seconds)
{
    m_impl->run("UPDATE CALLREC SET TICK=?,SECONDS=? WHERE SESSIONID=?;", tick, seconds, sessionId);
}

int64_t DB::GetLastTick(int32_t groupId)
{
    return m_impl->integer<int64_t>("SELECT TICK FROM CALLREC WHERE GROUPID=? ORDER BY TICK DESC, ID DESC LIMIT 1;", groupId);
}

std::vector<CallRec> DB::GetCallRecordsByGroupID(int32_t groupId)
{
    return m_impl->rows<CallRec>("SELECT PHONE,TICK,SECONDS,CALLTYPE,CALLDIR,GROUPID FROM CALLREC WHERE GROUPID=? ORDER BY TICK DESC, ID DESC;",
        readCallRow, groupId);
}

std::vector<CallRec> DB::GetCallRecords()
{
    auto lock = m_impl->lock();
    SqlStatement query(*m_impl, "SELECT PHONE,TICK,SECONDS,CALLTYPE,CALLDIR,GROUPID FROM CALLREC ORDER BY TICK DESC, ID DESC;");
    std::vector<CallRec> lines;
    // Only neighbouring rows are compared, so each run of one group gives a single line showing
    // its newest call: groups 9, 9, 8 give two lines.
    int32_t previous = 0;
    while (query.step()) {
        int32_t group = query.int32(5);
        if (group == previous)
            continue;
        readCallRow(query, lines.emplace_back());
        previous = group;
    }
    return lines;
}

void DB::DelCallRecord(int32_t groupId)
{
    m_impl->run("DELETE FROM CALLREC WHERE GROUPID=?;", groupId);
    // The settings must follow the newest call that is left. With group 8 for A and group 9 for B
    // on the same day, deleting 9 sets them back to 8 and A, so that A's next call that day joins
    // its line.
    GetMaxGroupID();
}

// Returns nothing: it copies the group and number of the newest call by time, which need not be
// the highest group id, into the settings. With no calls left the settings stay as they are.
void DB::GetMaxGroupID()
{
    auto lock = m_impl->lock();
    SqlStatement query(*m_impl, "SELECT PHONE,GROUPID FROM CALLREC ORDER BY TICK DESC, ID DESC LIMIT 1;");
    if (!query.step())
        return;
    char number[64];
    setFixedText(number, query.text(0));
    m_impl->settings->setCallRecordGroup(query.int32(1), fixedText(number));
}

// The group counter is kept. If it stands at 9, the next call finds no row for group 9 and opens
// group 10.
void DB::deleteAllCallRecords()
{
    m_impl->run("DELETE FROM CALLREC;");
}

}
