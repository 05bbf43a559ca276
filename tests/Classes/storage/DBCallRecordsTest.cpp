// The call history and its grouping by number and local day.
#include "tests/Classes/storage/StorageTestSupport.h"

#include "platform/foundation/Clock.h"

#include <cstdlib>
#include <ctime>

using namespace murrex;
using namespace murrex::test;
using namespace std::chrono_literals;

namespace {

// 2026-03-10 12:00:00 in Shanghai (UTC+8).
constexpr int64_t kNoon = 1773115200;

// Builds an outgoing call of 30 seconds. The group stays zero, as AddCallRecord is what fills it
// in.
CallRec makeCall(std::string_view number, int64_t tick, int32_t type = CallRecTypeDirect)
{
    CallRec call {};
    setFixedText(call.calledInfo, number);
    call.tick = tick;
    call.seconds = 30;
    call.callType = type;
    call.dir = CallRecDirOutgoing;
    return call;
}

}

class CallRecords : public StoreTest {
protected:
    void SetUp() override
    {
        // Lines are split by local day, so the zone must not depend on the machine. In UTC the
        // midnight test would run from 15:55 to 16:05 and never cross a day.
        setenv("TZ", "Asia/Shanghai", 1);
        tzset();
        m_clock.setWall(platform::WallTime(std::chrono::seconds(kNoon)));
        // Set before the base class opens the store, so that its set-up already sees the manual
        // clock.
        platform::setClock(&m_clock);
        StoreTest::SetUp();
    }
    // The clock is a member of the fixture, so the global pointer is withdrawn before the fixture
    // is destroyed.
    void TearDown() override { platform::setClock(nullptr); }

    // Records a call that starts now and moves the clock on a minute.
    int32_t call(std::string_view number)
    {
        CallRec rec = makeCall(number, platform::unixSeconds());
        m_db->AddCallRecord(rec);
        m_clock.advance(60s);
        // AddCallRecord writes the group it chose into the record, which is how the tests learn
        // the line a call joined.
        return rec.groupID;
    }

    platform::ManualClock m_clock;
};

TEST_F(CallRecords, ConsecutiveCallsToOneNumberOnOneDayShareALine)
{
    EXPECT_EQ(call("A"), 1);
    EXPECT_EQ(call("A"), 1);
    EXPECT_EQ(call("B"), 2);
    // A group takes in only calls that follow each other: B came between, so this A opens group 3
    // instead of rejoining group 1.
    EXPECT_EQ(call("A"), 3);
    EXPECT_EQ(m_settings.callRecordGroupCounter(), 3);
    EXPECT_EQ(m_settings.lastCallRecordNumber(), "A");

    auto lines = m_db->GetCallRecords();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].groupID, 3);
    EXPECT_EQ(fixedText(lines[1].calledInfo), "B");
    EXPECT_EQ(lines[2].groupID, 1);
    // The calls fell at noon and then one, two and three minutes later. Group 1 holds the first
    // two, hence 60 seconds past noon.
    EXPECT_EQ(lines[2].tick, kNoon + 60); // the newest call of the line
    EXPECT_EQ(m_db->GetCallRecordsByGroupID(1).size(), 2u);
    EXPECT_EQ(m_db->GetLastTick(1), kNoon + 60);
    EXPECT_EQ(m_db->GetLastTick(42), 0);
}

TEST_F(CallRecords, LocalMidnightStartsANewLine)
{
    m_clock.setWall(platform::WallTime(std::chrono::seconds(kNoon + 11 * 3600 + 55 * 60))); // 23:55
    EXPECT_EQ(call("A"), 1);
    // The call itself moved the clock on to 23:56, so nine minutes are enough to reach 00:05.
    m_clock.advance(9min); // 00:05 the next day
    EXPECT_EQ(call("A"), 2);
}

TEST_F(CallRecords, FoldingAndDeletingLines)
{
    // Rows of groups 5, 5, 4, 5 (newest first) fold into three lines.
    ASSERT_TRUE(rawExec(file(),
        "INSERT INTO CALLREC (PHONE,TICK,SECONDS,CALLTYPE,CALLDIR,GROUPID) VALUES('A',100,1,1,1,5),('B',200,1,1,1,4),"
        "('A',300,1,1,1,5),('A',400,1,1,1,5);"));
    // Only neighbouring rows of one group fold: ticks 400 and 300 become one line, 200 stands
    // alone, and 100 is a line of its own although it too is in group 5.
    auto lines = m_db->GetCallRecords();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].groupID, 5);
    EXPECT_EQ(lines[1].groupID, 4);
    EXPECT_EQ(lines[2].groupID, 5);

    ASSERT_TRUE(rawExec(file(), "INSERT INTO CALLREC (PHONE,TICK,SECONDS,CALLTYPE,CALLDIR,GROUPID) VALUES('Z',500,1,1,1,0);"));
    EXPECT_EQ(m_db->GetCallRecords().size(), 3u); // a newest row of group 0 is passed over

    // Gives the counter a value that no row has, so the next check can show it being taken from
    // the rows again.
    m_settings.setCallRecordGroup(9, "Z");
    // Removes the Z row. The newest row left is A's at tick 400, so counter and last number go
    // back to 5 and "A".
    m_db->DelCallRecord(0);
    EXPECT_EQ(m_settings.callRecordGroupCounter(), 5);
    EXPECT_EQ(m_settings.lastCallRecordNumber(), "A");
    // This leaves only B's row and brings the counter down to 4. Deleting that row next leaves
    // nothing to take a value from, so 4 stays.
    m_db->DelCallRecord(5);
    m_db->DelCallRecord(4);
    EXPECT_TRUE(m_db->GetCallRecords().empty());
    EXPECT_EQ(m_settings.callRecordGroupCounter(), 4); // unchanged by deleting the last row
}

TEST_F(CallRecords, DeletingAllKeepsTheCounter)
{
    call("A");
    call("B");
    m_db->deleteAllCallRecords();
    EXPECT_TRUE(m_db->GetCallRecords().empty());
    // The earlier calls used groups 1 and 2. B was also the last number called, yet it gets a new
    // group and does not rejoin the deleted one.
    EXPECT_EQ(call("B"), 3);
}

TEST_F(CallRecords, CallbackRecordGetsItsSessionThenItsReportedTimes)
{
    CallRec rec = makeCall("13900000001", kNoon, CallRecTypeCallback);
    rec.seconds = 0;
    m_db->AddCallRecord(rec);
    rec.sessionId = 777;
    CallRec other = rec;
    other.callType = CallRecTypeDirect;
    m_db->UpdateCallBackRecord(other); // another kind: no row matches
    m_db->UpdateCallBackRecord(rec);
    // The row is found by its session, so this works only after UpdateCallBackRecord has stored
    // 777 in it.
    m_db->UpdateCallRecordBySessionId(777, kNoon + 5, 95);
    auto calls = m_db->GetCallRecordsByGroupID(rec.groupID);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].tick, kNoon + 5);
    EXPECT_EQ(calls[0].seconds, 95);
    EXPECT_EQ(calls[0].sessionId, 0); // not read back
    // Asks the table directly, because the records read above leave the session at 0 even though
    // the column holds it.
    EXPECT_EQ(raw("SELECT SESSIONID FROM CALLREC;"), (Rows { { "777" } }));
}

TEST_F(CallRecords, LongNumbersAreCutToTheField)
{
    // setFixedText in makeCall already cuts the 40 digits to 31, so the store is handed the
    // shortened number.
    CallRec rec = makeCall(std::string(40, '9'), kNoon);
    m_db->AddCallRecord(rec);
    auto calls = m_db->GetCallRecords();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(fixedText(calls[0].calledInfo), std::string(31, '9'));
}
