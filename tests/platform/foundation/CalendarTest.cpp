#include "platform/foundation/Calendar.h"
#include "platform/foundation/DateFormatter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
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

TEST_F(CalendarTest, SameLocalDayAgreesWithTheCalendarsDates)
{
    // The system's zone is what $TZ names; each case sets it.
    const char* savedTz = std::getenv("TZ");
    const std::string restoreTz = savedTz ? savedTz : "";
    struct Case {
        const char* zone;
        DateComponents a; // in the zone
        double hoursLater; // b = a + this
        bool sameDay;
    } cases[] = {
        { "Asia/Shanghai", { 2024, 3, 9, 23, 59, 59 }, 1.0 / 3600, false }, // a second across midnight
        { "Asia/Shanghai", { 2024, 3, 9, 0, 0, 0 }, 24 - 1.0 / 3600, true }, // a whole day's first and last second
        { "UTC", { 2024, 3, 9, 23, 30 }, 1, false },
        { "America/New_York", { 2024, 3, 10, 0, 30 }, 22, true }, // spring forward: a 23-hour day
        { "America/New_York", { 2024, 3, 9, 23, 30 }, 3, false },
        { "America/New_York", { 2024, 11, 3, 0, 10 }, 24.5, true }, // fall back: a 25-hour day
        { "America/New_York", { 2024, 11, 3, 0, 10 }, 25, false },
        { "Europe/London", { 2024, 3, 31, 0, 30 }, 22, true },
        { "Europe/London", { 2024, 10, 27, 23, 30 }, 1, false },
        { "Australia/Lord_Howe", { 2024, 4, 7, 0, 15 }, 24, true }, // half an hour turned back
        { "Pacific/Apia", { 2011, 12, 29, 23, 59 }, 1.0 / 60, false }, // the day the zone skipped
        { "UTC", { 1969, 12, 31, 23, 59, 59, 500 }, 0.5 / 3600, false }, // before 1970, by half a second
        { "Asia/Kolkata", { 1969, 12, 31, 12, 0 }, 11.5, true },
    };
    for (const auto& c : cases) {
        ::setenv("TZ", c.zone, 1);
        ::tzset();
        ASSERT_TRUE(setLocalTimeZone(""));
        ASSERT_EQ(localTimeZone(), c.zone);
        const WallTime a = *dateFromComponents(c.a);
        const WallTime b = a + round<WallTime::duration>(duration<double, std::ratio<3600>>(c.hoursLater));
        const DateComponents x = dateComponents(a), y = dateComponents(b);
        const std::string what = std::string(c.zone) + " " + DateFormatter("yyyy-MM-dd HH:mm:ss.SSS").format(a) + " and "
            + DateFormatter("yyyy-MM-dd HH:mm:ss.SSS").format(b);
        EXPECT_EQ(x.year == y.year && x.month == y.month && x.day == y.day, c.sameDay) << what;
        EXPECT_EQ(sameLocalDay(a, b), c.sameDay) << what;
        EXPECT_EQ(sameLocalDay(b, a), c.sameDay) << what;
    }
    // A zone chosen for the process is followed, whatever $TZ says.
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    ASSERT_TRUE(setLocalTimeZone("Asia/Shanghai"));
    const WallTime evening = *dateFromComponents({ 2024, 3, 9, 23, 30 });
    EXPECT_FALSE(sameLocalDay(evening, evening + hours(1)));
    EXPECT_TRUE(sameLocalDay(evening, evening - hours(23)));

    if (savedTz)
        ::setenv("TZ", restoreTz.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}
