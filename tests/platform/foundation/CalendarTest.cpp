#include "platform/foundation/Calendar.h"
#include "platform/foundation/DateFormatter.h"

#include <gtest/gtest.h>

#include <thread>

using namespace murrex::platform;
using namespace std::chrono;

namespace {
WallTime at(int64_t unix) { return WallTime(seconds(unix)); }
}

class CalendarTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_saved = localTimeZone();
        ASSERT_TRUE(setLocalTimeZone("Asia/Shanghai"));
    }
    void TearDown() override { setLocalTimeZone(m_saved); }
    std::string m_saved;
};

TEST_F(CalendarTest, FormatAndParseFollowTheZone)
{
    const WallTime t = at(1'700'000'000); // 2023-11-14 22:13:20 UTC
    struct Case {
        const char* zone;
        const char* text;
    } cases[] = {
        { "", "2023-11-15 06:13:20" },
        { "Asia/Shanghai", "2023-11-15 06:13:20" },
        { "UTC", "2023-11-14 22:13:20" },
        { "America/New_York", "2023-11-14 17:13:20" },
    };
    for (const auto& c : cases) {
        DateFormatter f("yyyy-MM-dd HH:mm:ss", c.zone);
        EXPECT_EQ(f.format(t), c.text) << c.zone;
        EXPECT_EQ(f.parse(c.text), t) << c.zone;
    }
    EXPECT_EQ(DateFormatter("yyyy年MM月dd日").format(t), "2023年11月15日");
    EXPECT_FALSE(DateFormatter("yyyy-MM-dd HH:mm:ss").parse("2023-11-15"));
    EXPECT_FALSE(DateFormatter("yyyy-MM-dd HH:mm:ss").parse("2023-11-15 06:13:20 trailing"));
    EXPECT_FALSE(DateFormatter("yyyy-MM-dd").parse("2023-13-45"));

    // Changing the local zone changes what a local formatter shows.
    DateFormatter local("HH:mm");
    EXPECT_EQ(local.format(t), "06:13");
    ASSERT_TRUE(setLocalTimeZone("Europe/London"));
    EXPECT_EQ(local.format(t), "22:13");
    EXPECT_FALSE(setLocalTimeZone("Mars/Olympus"));
    EXPECT_EQ(localTimeZone(), "Europe/London");
}

TEST_F(CalendarTest, DaysBetweenCountsLocalCalendarDays)
{
    // 23:30 and 00:30 the next day in Shanghai: one day apart, one hour long.
    const WallTime lateEvening = *dateFromComponents({ 2024, 3, 9, 23, 30 });
    const WallTime nextMorning = lateEvening + hours(1);
    EXPECT_EQ(daysBetween(lateEvening, nextMorning), 1);
    EXPECT_EQ(daysBetween(nextMorning, lateEvening), -1);
    // The same two moments are one local day in UTC.
    EXPECT_EQ(daysBetween(lateEvening, nextMorning, "UTC"), 0);
    // Across New York's spring-forward night (a 23-hour day).
    const WallTime before = *dateFromComponents({ 2024, 3, 9, 12, 0 }, "America/New_York");
    const WallTime after = *dateFromComponents({ 2024, 3, 11, 0, 30 }, "America/New_York");
    EXPECT_EQ(daysBetween(before, after, "America/New_York"), 2);
    EXPECT_EQ(daysBetween(at(0), at(0) + hours(24 * 365), "UTC"), 365);
}

TEST_F(CalendarTest, ComponentsAndStartOfDay)
{
    const WallTime t = at(1'700'000'000);
    DateComponents p = dateComponents(t);
    EXPECT_EQ(p.year, 2023);
    EXPECT_EQ(p.month, 11);
    EXPECT_EQ(p.day, 15);
    EXPECT_EQ(p.hour, 6);
    EXPECT_EQ(p.weekday, 4); // Wednesday
    EXPECT_EQ(dateComponents(t, "UTC").day, 14);
    EXPECT_EQ(DateFormatter("yyyy-MM-dd HH:mm:ss").format(startOfDay(t)), "2023-11-15 00:00:00");
    EXPECT_EQ(utcOffsetSeconds(t), 8 * 3600);
    // Month 13 rolls into the next year.
    EXPECT_EQ(DateFormatter("yyyy-MM-dd").format(*dateFromComponents({ 2023, 13, 1 })), "2024-01-01");
    EXPECT_FALSE(dateFromComponents({ 2023, 1, 1 }, "Not/AZone"));

    // Readings follow a change of the local zone, on every thread.
    ASSERT_TRUE(setLocalTimeZone("Europe/London"));
    EXPECT_EQ(dateComponents(t).hour, 22);
    EXPECT_EQ(dateComponents(t).day, 14);
    DateComponents onWorker;
    std::thread([&] { onWorker = dateComponents(t); }).join();
    EXPECT_EQ(onWorker.hour, 22);
    ASSERT_TRUE(setLocalTimeZone("Asia/Shanghai"));
    EXPECT_EQ(dateComponents(t).hour, 6);
}
