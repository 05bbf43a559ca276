/*
 * Drives the shared LocalNotification object with raw command texts and alarm calls, then reads
 * the outcome from the platform's notification centre, badge and system sounds. Those are
 * process-wide, so the fixture puts settings, delivered and scheduled notifications and the badge
 * back to a known state before each test. Sleep state and friend names come from callbacks the
 * fixture installs and removes again.
 */
#include "Classes/shell/GlobalSettings.h"
#include "Classes/root/LocalNotification.h"
#include "platform/device/Application.h"
#include "platform/device/LocalNotificationCenter.h"
#include "platform/device/SystemSounds.h"
#include "platform/foundation/RunLoop.h"

#include <gtest/gtest.h>

using namespace murrex;
using namespace std::chrono_literals;

class Notify : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::RunLoop::main();
        setGlobalSettingsDefaults(g_settings);
        // Read through `this` at each query, so a test can change `m_asleep` midway; TearDown must
        // take the callback away before the fixture is gone.
        LocalNotification::setSleepQuery([this] { return m_asleep; });
        LocalNotification::setFriendNameLookup([](const std::string& user) {
            return user == "13800000002" ? std::string("小红") : std::string();
        });
        center().cancelAll();
        center().clearDelivered();
        platform::Application::shared().setBadgeNumber(0);
    }
    void TearDown() override
    {
        LocalNotification::setSleepQuery(nullptr);
        LocalNotification::setFriendNameLookup(nullptr);
        center().cancelAll();
    }
    static platform::LocalNotificationCenter& center() { return platform::LocalNotificationCenter::shared(); }
    platform::LocalNotification lastDelivered()
    {
        // The main loop is drained first, so that work still queued there is done before the
        // delivered list is read.
        platform::RunLoop::main().drain();
        auto all = center().delivered();
        // With nothing delivered the result is a default notification, so a test fails on its text
        // or sound rather than on `back()` of an empty list.
        return all.empty() ? platform::LocalNotification {} : all.back();
    }
    bool m_asleep { true };
};

TEST_F(Notify, CallRequestWhileAsleepRingsWithTheCallersName)
{
    auto& ln = LocalNotification::sharedInstance();
    ln.ProcessCommand("Type: NAT\r\nCommand: request\r\nFrom: 13800000002\r\n\r\n");
    EXPECT_EQ(ln._fromName(), "13800000002");
    ln.callAlarmForDate();
    auto n = lastDelivered();
    EXPECT_EQ(n.alertBody, "小红 呼叫您，点击接听...");
    EXPECT_EQ(n.soundName, "ring.wav");
    EXPECT_EQ(platform::Application::shared().badgeNumber(), 1);

    // The lookup gives this caller an empty name, so the alert falls back to the number. The
    // command is also spelled "Request" here and "request" above; both are accepted.
    ln.ProcessCommand("Type: NAT\r\nCommand: Request\r\nFrom: 13900000000\r\n\r\n");
    ln.callAlarmForDate();
    EXPECT_EQ(lastDelivered().alertBody, "13900000000 呼叫您，点击接听...");
}

TEST_F(Notify, AwakeClientIgnoresCallRequests)
{
    m_asleep = false;
    auto& ln = LocalNotification::sharedInstance();
    // A known earlier value shows that the ignored request leaves the caller's name alone.
    ln.set_fromName("earlier");
    ln.ProcessCommand("Type: NAT\r\nCommand: Request\r\nFrom: 13800000002\r\n\r\n");
    EXPECT_EQ(ln._fromName(), "earlier");
}

TEST_F(Notify, MonthOfflineReminderSurvivesStopsAndMessages)
{
    platform::LocalNotification reminder;
    reminder.userInfo["key"] = std::string(kMonthOfflineNoticeKey);
    reminder.fireDate = platform::wallNow() + 30 * 24h;
    center().schedule(reminder);
    // The counterpart that must go: it is pending too, but under another key, so only the reminder
    // may be left at the end.
    platform::LocalNotification other;
    other.userInfo["key"] = std::string("call");
    other.fireDate = platform::wallNow() + 1h;
    center().schedule(other);

    auto& ln = LocalNotification::sharedInstance();
    ln.ProcessCommand("Type: NAT\r\nCommand: Stop\r\n\r\n");
    ln.msgAlarmForDate("13800000002", "你好", false);
    ln.callAlarmForDate();
    auto left = center().scheduled();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].userInfo.at("key").toString(), std::string(kMonthOfflineNoticeKey));
}

TEST_F(Notify, MessageSoundOrVibrationFollowsTheSwitches)
{
    auto& ln = LocalNotification::sharedInstance();
    ln.msgAlarmForDate("13800000002", "你好", false);
    auto n = lastDelivered();
    EXPECT_EQ(n.soundName, "push.wav");
    EXPECT_EQ(n.alertBody, "小红 发来消息:你好");

    g_settings.messageSound = 0;
    // The list of played sounds is shared and keeps growing, so the test compares against its size
    // beforehand.
    size_t before = platform::SystemSounds::shared().played().size();
    // The body is a voice message, yet the traceless flag decides the text. With message sound
    // off, a vibration replaces the sound file.
    ln.msgAlarmForDate("13800000002", "Media:1:10:v.g729", true);
    n = lastDelivered();
    EXPECT_EQ(n.soundName, "");
    EXPECT_EQ(n.alertBody, "小红 发来一条无痕消息");
    auto played = platform::SystemSounds::shared().played();
    ASSERT_EQ(played.size(), before + 1);
    EXPECT_EQ(played.back().id, platform::kSystemSoundVibrate);
    // One for each of the two alarms, counted from the zero set in SetUp.
    EXPECT_EQ(platform::Application::shared().badgeNumber(), 2);
}
