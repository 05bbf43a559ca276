/*
 * Checks the texts shown for times and balances. The time tests fix the local zone and pass in the
 * current moment, so the results depend neither on the machine nor on the day they run. Distances
 * count calendar dates, not spans of 24 hours, and each kind of list words the same distance in
 * its own way.
 */
#include "Classes/webapi/TimeText.h"

#include <gtest/gtest.h>

#include "platform/foundation/Calendar.h"

namespace murrex {
namespace {

class TimeText : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The zone is process-wide, so the old one is kept for TearDown to put back.
        m_savedZone = platform::localTimeZone();
        ASSERT_TRUE(platform::setLocalTimeZone("Asia/Shanghai"));
    }
    void TearDown() override { platform::setLocalTimeZone(m_savedZone); }
    // Gives the Unix seconds of a local wall time. The parts must form a real date, since the
    // result is used without a check.
    static int64_t local(int y, int mo, int d, int h, int mi)
    {
        platform::DateComponents parts;
        parts.year = y;
        parts.month = mo;
        parts.day = d;
        parts.hour = h;
        parts.minute = mi;
        auto time = platform::dateFromComponents(parts);
        return std::chrono::duration_cast<std::chrono::seconds>(time->time_since_epoch()).count();
    }

    std::string m_savedZone;
};

TEST_F(TimeText, DaysCountLocalCalendarDatesAcrossMidnight)
{
    int64_t now = local(2024, 3, 10, 0, 5);
    // Only six minutes apart, but midnight lies between them, so this is one day.
    EXPECT_EQ(calendarDaysBetween(local(2024, 3, 9, 23, 59), now), 1);
    EXPECT_EQ(calendarDaysBetween(local(2024, 3, 10, 0, 0), now), 0);
    // 2024 is a leap year: two days lead from 28 February to 1 March and nine more to the 10th.
    EXPECT_EQ(calendarDaysBetween(local(2024, 2, 28, 12, 0), now), 11);
    // Times in the future give negative distances, which the texts below show as plain dates.
    EXPECT_EQ(calendarDaysBetween(local(2024, 3, 11, 9, 0), now), -1);
}

TEST_F(TimeText, TextsByDayDistance)
{
    int64_t now = local(2024, 3, 10, 0, 5);
    struct Case {
        int64_t time;
        const char* friendText;
        const char* conversationText;
        const char* callText;
    };
    // The 4th is six days back and still shows its date; from the 3rd, seven days back, the friend
    // text changes to a fixed phrase while the others keep the date. Call records show the clock
    // time only for today.
    const Case cases[] = {
        { local(2024, 3, 10, 0, 1), "今天 00:01", "今天 00:01", "00:01" },
        { local(2024, 3, 9, 23, 59), "昨天 23:59", "昨天 23:59", "昨天" },
        { local(2024, 3, 8, 7, 3), "前天 07:03", "前天 07:03", "前天" },
        { local(2024, 3, 7, 12, 30), "3-7 12:30", "3-7 12:30", "3-7" },
        { local(2024, 3, 4, 8, 0), "3-4 08:00", "3-4 08:00", "3-4" },
        { local(2024, 3, 3, 8, 0), "一周前", "3-3 08:00", "3-3" },
        { local(2024, 3, 12, 9, 15), "3-12 09:15", "3-12 09:15", "3-12" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(friendActivityTimeText(c.time, now), c.friendText);
        EXPECT_EQ(conversationTimeText(c.time, now), c.conversationText);
        EXPECT_EQ(callRecordTimeText(c.time, now), c.callText);
    }
}

TEST_F(TimeText, BalanceTexts)
{
    struct Case {
        const char* value;
        int type;
        const char* text;
    };
    // The value counts in tenths of what is shown: "0.3" gives 3 minutes, and "7" gives 70,
    // written as 1 hour 10 minutes. Negative values and texts that are no number count as 0.
    const Case cases[] = {
        { "0", 1, "0分钟" }, { "-1", 1, "0分钟" }, { "0.3", 1, "3分钟" }, { "3", 1, "0小时30分钟" },
        { "7", 1, "1小时10分钟" }, { "12.5", 2, "125" }, { "0", 2, "0" }, { "0", 3, "0条" }, { "4.5", 3, "45条" },
        { "abc", 3, "0条" },
    };
    for (auto c : cases)
        EXPECT_EQ(balanceText(c.value, c.type), std::optional<std::string>(c.text)) << c.value << " " << c.type;
    EXPECT_FALSE(balanceText("1", 4).has_value());
}

}
}
