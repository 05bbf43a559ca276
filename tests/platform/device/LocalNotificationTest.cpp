/*
 * Tests scheduling, repeating and delivering local notifications without real waiting. The fixture
 * installs a manual clock, and advancing the main run loop moves time on and fires the timers that
 * fall due. Results are read from the center's scheduled and delivered lists, and from m_posted,
 * which records the alert of each delivery posted to observers.
 */
#include "platform/device/Application.h"
#include "platform/device/LocalNotificationCenter.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/NotificationCenter.h"

#include <gtest/gtest.h>

using namespace murrex::platform;
using namespace std::chrono_literals;

class LocalNotifications : public ::testing::Test {
protected:
    void SetUp() override
    {
        setClock(&m_clock);
        setLocalTimeZone("Asia/Shanghai");
        m_center.setShowsOnDesktop(false);
        m_scope.observe(kLocalNotificationDelivered, [this](const Notification& n) {
            m_posted.push_back(n.objectAs<LocalNotification>()->alertBody);
        });
    }
    void TearDown() override
    {
        // The main loop is shared between tests, so a timer left over could fire in a later one.
        // The clock is a member and has to be uninstalled before the fixture is destroyed.
        m_center.cancelAll();
        setClock(nullptr);
    }
    RunLoop& loop() { return RunLoop::main(); }

    ManualClock m_clock { WallTime(std::chrono::seconds(1'700'000'000)) };
    LocalNotificationCenter m_center;
    ObserverScope m_scope;
    std::vector<std::string> m_posted;
};

TEST_F(LocalNotifications, FireAtTheirDateOnTheManualClock)
{
    LocalNotification later;
    later.alertBody = "张三 发来消息:你好";
    later.soundName = "push.wav";
    later.fireDate = wallNow() + 60s;
    uint64_t id = m_center.schedule(later);
    LocalNotification cancelled;
    cancelled.alertBody = "never";
    cancelled.fireDate = wallNow() + 30s;
    uint64_t cancelledId = m_center.schedule(cancelled);
    ASSERT_EQ(m_center.scheduled().size(), 2u);
    m_center.cancel(cancelledId);

    // Passes the cancelled notification's 30 seconds and stops one second short of the other's 60,
    // so an early delivery of either would show.
    loop().advanceBy(59s);
    EXPECT_TRUE(m_center.delivered().empty());
    ASSERT_EQ(m_center.scheduled().size(), 1u);
    EXPECT_EQ(m_center.scheduled()[0].id, id);

    loop().advanceBy(1s);
    ASSERT_EQ(m_center.delivered().size(), 1u);
    EXPECT_EQ(m_center.delivered()[0].soundName, "push.wav");
    EXPECT_TRUE(m_center.scheduled().empty());
    EXPECT_EQ(m_posted, (std::vector<std::string> { "张三 发来消息:你好" }));
}

TEST_F(LocalNotifications, MonthlyReminderRepeatsByTheCalendarAndSurvivesOthers)
{
    DateFormatter day("yyyy-MM-dd HH:mm");
    LocalNotification reminder;
    reminder.alertBody = "reminder";
    reminder.userInfo = { { "key", "A_month_off_line_notice" } };
    reminder.fireDate = *day.parse("2024-01-31 09:00");
    reminder.repeat = RepeatInterval::Month;
    // One hour before the fire date, so the reminder is still ahead when it is scheduled.
    m_clock.setWall(*day.parse("2024-01-31 08:00"));
    m_center.schedule(reminder);

    LocalNotification now;
    now.alertBody = "at once";
    now.badgeNumber = 3;
    m_center.presentNow(now);
    EXPECT_EQ(Application::shared().badgeNumber(), 3);

    loop().advanceBy(1h);
    // From 31 January 09:00, 29 days lead to 29 February 09:00, the second reminder. The one after
    // it is counted from that date, hence 29 March and not 31 March.
    loop().advanceBy(24h * 29);
    auto delivered = m_center.delivered();
    ASSERT_EQ(delivered.size(), 3u);
    EXPECT_EQ(delivered[0].alertBody, "at once");
    EXPECT_EQ(delivered[1].alertBody, "reminder");
    EXPECT_EQ(delivered[2].alertBody, "reminder");
    // 31 January + one month is the last day of February.
    ASSERT_EQ(m_center.scheduled().size(), 1u);
    EXPECT_EQ(day.format(*m_center.scheduled()[0].fireDate), "2024-03-29 09:00");
    EXPECT_EQ(day.format(nextRepeatDate(*day.parse("2024-01-31 09:00"), RepeatInterval::Month)), "2024-02-29 09:00");
    // A week later is the same wall-clock time across a change to summer time.
    DateFormatter berlin("yyyy-MM-dd HH:mm", "Europe/Berlin");
    // Summer time began on 26 March 2023, so this week has 167 hours; adding a flat 168 would give
    // 10:00.
    EXPECT_EQ(berlin.format(nextRepeatDate(*berlin.parse("2023-03-25 09:00"), RepeatInterval::Week, "Europe/Berlin")),
        "2023-04-01 09:00");
}

// The run's end stops the notifications' timers (a delivery posts to the
// application's observers) and keeps them; the next run sets them again,
// one whose time passed meanwhile at once.
TEST_F(LocalNotifications, TheRunsEndKeepsThemWithoutTimersAndTheNextRunFiresThem)
{
    // Marks the present point in the loop's timers, so that pendingTimers(since) leaves out those
    // set before this test.
    const uint64_t since = RunLoop::timerSerialNow();
    LocalNotification soon, later;
    soon.alertBody = "soon";
    soon.fireDate = wallNow() + 60s;
    later.alertBody = "later";
    later.fireDate = wallNow() + 600s;
    m_center.schedule(soon);
    m_center.schedule(later);
    ASSERT_EQ(loop().pendingTimers(since).size(), 2u);

    m_center.endRun();
    EXPECT_EQ(loop().pendingTimers(since), std::vector<std::string> {}) << "a timer outlived the run";
    EXPECT_EQ(m_center.scheduled().size(), 2u) << "kept for the next run";
    // Goes past the 60 seconds of "soon" while no timer is set.
    loop().advanceBy(120s);
    EXPECT_TRUE(m_posted.empty()) << "delivered after the run's end";

    m_center.resumeRun();
    m_center.resumeRun(); // once each, however often
    EXPECT_EQ(loop().pendingTimers(since).size(), 2u);
    // No time needs to pass: the overdue notification is already due and fires on this turn of the
    // loop.
    loop().advanceBy(0s);
    EXPECT_EQ(m_posted, (std::vector<std::string> { "soon" })) << "its time passed while no run was";
    // 120 + 480 seconds reach the 600 of "later", which kept its original date through the pause.
    loop().advanceBy(480s);
    EXPECT_EQ(m_posted, (std::vector<std::string> { "soon", "later" }));
    EXPECT_TRUE(m_center.scheduled().empty());
}
