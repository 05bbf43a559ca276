// Local notifications: messages and calls that arrive while the application
// is in the background, and reminders at a later date.
//
// A notification fires at its date on the main run loop (so under a
// ManualClock when a test advances time), or at once when it has none. Each
// firing is recorded in the delivered list and posted as
// kLocalNotificationDelivered (object: the LocalNotification); a
// repeating one is then scheduled for its next date in its time zone.
// Where a desktop notification service exists (notify-send and a session
// bus), the text is also shown there.
#pragma once

#include "platform/foundation/Clock.h"
#include "platform/foundation/PlistValue.h"
#include "platform/foundation/RunLoop.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace murrex::platform {

inline constexpr const char* kLocalNotificationDelivered = "murrex.localNotification.delivered";

enum class RepeatInterval { None, Minute, Hour, Day, Week, Month, Year };

struct LocalNotification {
    uint64_t id { 0 }; // set by the centre
    std::string alertBody;
    std::string soundName;
    PlistValue::Dictionary userInfo;
    // None: deliver at once.
    std::optional<WallTime> fireDate;
    // The zone calendar repeats follow; empty: the local zone.
    std::string timeZone;
    RepeatInterval repeat { RepeatInterval::None };
    // Above 0: the application badge becomes this number on delivery.
    int badgeNumber { 0 };
};

class LocalNotificationCenter {
public:
    static LocalNotificationCenter& shared();

    LocalNotificationCenter();
    ~LocalNotificationCenter();
    LocalNotificationCenter(const LocalNotificationCenter&) = delete;
    LocalNotificationCenter& operator=(const LocalNotificationCenter&) = delete;

    // Schedules for the fire date (at once when it has none or it passed).
    // Returns the notification's id.
    uint64_t schedule(LocalNotification notification);
    // Delivers at once.
    uint64_t presentNow(LocalNotification notification);
    void cancel(uint64_t id);
    void cancelAll();
    // The run's end: the timers stop (a delivery posts to the application's
    // observers on the main loop) and the notifications stay scheduled, as
    // the phone keeps them past the app; resumeRun() sets their timers
    // again, a notification whose time passed meanwhile at once.
    void endRun();
    void resumeRun();

    // Pending notifications in the order they were scheduled.
    std::vector<LocalNotification> scheduled() const;
    // Every delivery so far, in order (repeats appear once per firing).
    std::vector<LocalNotification> delivered() const;
    void clearDelivered();

    // Showing on the desktop; on by default only where it is available.
    void setShowsOnDesktop(bool shows);

private:
    void fire(uint64_t id);
    void deliver(const LocalNotification& notification);

    mutable std::mutex m_mutex;
    uint64_t m_nextId { 1 };
    std::map<uint64_t, std::pair<LocalNotification, Timer>> m_scheduled;
    std::vector<LocalNotification> m_delivered;
    bool m_showsOnDesktop { false };
};

// The date after `date` for a repeat interval, by the calendar of the zone
// (a month after 31 January is the end of February).
WallTime nextRepeatDate(WallTime date, RepeatInterval repeat, const std::string& timeZone = {});

}
