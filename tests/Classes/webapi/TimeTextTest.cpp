#include "Classes/webapi/TimeText.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace murrex {
namespace {

class TimeText : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* tz = std::getenv("TZ");
        m_savedTz = tz ? tz : "";
        m_hadTz = tz != nullptr;
        setenv("TZ", "Asia/Shanghai", 1);
        tzset();
    }
    void TearDown() override
    {
        if (m_hadTz)
            setenv("TZ", m_savedTz.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    static int64_t local(int y, int mo, int d, int h, int mi)
    {
        struct tm tm {};
        tm.tm_year = y - 1900;
        tm.tm_mon = mo - 1;
        tm.tm_mday = d;
        tm.tm_hour = h;
        tm.tm_min = mi;
        tm.tm_isdst = -1;
        return static_cast<int64_t>(mktime(&tm));
    }

    std::string m_savedTz;
    bool m_hadTz { false };
};

TEST_F(TimeText, DaysCountLocalCalendarDatesAcrossMidnight)
{
    int64_t now = local(2024, 3, 10, 0, 5);
    EXPECT_EQ(calendarDaysBetween(local(2024, 3, 9, 23, 59), now), 1);
    EXPECT_EQ(calendarDaysBetween(local(2024, 3, 10, 0, 0), now), 0);
    EXPECT_EQ(calendarDaysBetween(local(2024, 2, 28, 12, 0), now), 11);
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
