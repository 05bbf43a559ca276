/*
 * Keeps pending notifications by id, each paired with a main run loop timer that calls fire() with
 * that id. fire() removes a one-off entry or moves a repeating one to its next date, then
 * deliver() records it, sets the badge, shows it on the desktop and posts it to observers.
 * presentNow() skips the timer and goes straight to deliver(). One mutex guards the lists, the id
 * counter and the desktop flag; it is not recursive, so it is released before deliver() is called.
 */
#include "platform/device/LocalNotificationCenter.h"

#include "platform/device/AppBadge.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Thread.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

extern char** environ;

namespace murrex::platform {

namespace {
// True when a session bus address is set and some PATH folder holds an executable notify-send;
// MURREX_DESKTOP_NOTIFICATIONS=0 turns it off regardless.
bool desktopNotifierAvailable()
{
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    const char* path = std::getenv("PATH");
    if (!bus || !*bus || !path)
        return false;
    if (const char* off = std::getenv("MURREX_DESKTOP_NOTIFICATIONS"); off && std::string(off) == "0")
        return false;
    std::string dirs(path);
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        std::string dir = dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!dir.empty() && ::access((std::filesystem::path(dir) / "notify-send").c_str(), X_OK) == 0)
            return true;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return false;
}

// Runs notify-send with the text as an argument (never through a shell).
void showOnDesktop(const std::string& body)
{
    // The wait for the child blocks, so it gets its own thread. The body is captured by copy
    // because argv points into it after the caller has returned.
    detachThread("notify-send", [body] {
        const char* argv[] = { "notify-send", "--app-name=Murrex", "Murrex", body.c_str(), nullptr };
        pid_t pid = 0;
        if (::posix_spawnp(&pid, "notify-send", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0)
            return;
        // Collects the exit status so that no zombie process stays behind; the status itself is
        // not used.
        int status = 0;
        ::waitpid(pid, &status, 0);
    });
}

Duration untilDate(WallTime date)
{
    // A date already past gives zero rather than a negative delay, so its timer is due at once.
    auto delay = std::chrono::duration_cast<Duration>(date - wallNow());
    return delay > Duration::zero() ? delay : Duration::zero();
}
}

WallTime nextRepeatDate(WallTime date, RepeatInterval repeat, const std::string& timeZone)
{
    using namespace std::chrono;
    switch (repeat) {
    case RepeatInterval::None:
        return date;
    case RepeatInterval::Minute:
        return date + minutes(1);
    case RepeatInterval::Hour:
        return date + hours(1);
    default:
        break;
    }
    // Day and longer steps go through calendar fields of the zone instead of a fixed number of
    // hours, since a day can last 23 or 25 hours when daylight saving changes.
    DateComponents parts = dateComponents(date, timeZone);
    int wantedDay = parts.day;
    if (repeat == RepeatInterval::Day)
        parts.day += 1;
    else if (repeat == RepeatInterval::Week)
        parts.day += 7;
    else if (repeat == RepeatInterval::Month)
        parts.month += 1;
    else
        parts.year += 1;
    if (repeat == RepeatInterval::Month || repeat == RepeatInterval::Year) {
        // Clamp to the end of a shorter month instead of rolling past it.
        DateComponents first = parts;
        first.day = 1;
        auto firstOfMonth = dateFromComponents(first, timeZone);
        if (firstOfMonth) {
            DateComponents nextMonth = dateComponents(*firstOfMonth, timeZone);
            nextMonth.month += 1;
            // The last day is found by going back 24 hours from the first of the following month.
            // For 31 January plus a month that is 1 March back to 28 February (29 in a leap year),
            // so day 31 becomes 28.
            auto lastDay = dateComponents(*dateFromComponents(nextMonth, timeZone) - hours(24), timeZone).day;
            parts.day = std::min(wantedDay, lastDay);
        }
    }
    return dateFromComponents(parts, timeZone).value_or(date + hours(24));
}

LocalNotificationCenter& LocalNotificationCenter::shared()
{
    static auto* center = new LocalNotificationCenter();
    return *center;
}

LocalNotificationCenter::LocalNotificationCenter()
    : m_showsOnDesktop(desktopNotifierAvailable())
{
}

// Pending timers capture this object's address, so they must be invalidated before it goes.
LocalNotificationCenter::~LocalNotificationCenter() { cancelAll(); }

uint64_t LocalNotificationCenter::schedule(LocalNotification notification)
{
    std::lock_guard lock(m_mutex);
    uint64_t id = m_nextId++;
    notification.id = id;
    Duration delay = notification.fireDate ? untilDate(*notification.fireDate) : Duration::zero();
    // The lock is held until the entry is in the map: a timer due at once may run on the main
    // thread straight away, and fire() must wait to find its id.
    Timer timer = RunLoop::main().runAfter(delay, [this, id] { fire(id); });
    m_scheduled.emplace(id, std::pair { std::move(notification), timer });
    return id;
}

// Delivers on the calling thread before returning. The id comes from the same counter but never
// enters the pending map, so cancel() has no effect on it.
uint64_t LocalNotificationCenter::presentNow(LocalNotification notification)
{
    {
        std::lock_guard lock(m_mutex);
        notification.id = m_nextId++;
        notification.fireDate.reset();
        notification.repeat = RepeatInterval::None;
    }
    deliver(notification);
    return notification.id;
}

void LocalNotificationCenter::cancel(uint64_t id)
{
    std::lock_guard lock(m_mutex);
    auto it = m_scheduled.find(id);
    if (it == m_scheduled.end())
        return;
    // If the timer's task is already on its way, fire() finds no entry for the id and does
    // nothing.
    it->second.second.invalidate();
    m_scheduled.erase(it);
}

void LocalNotificationCenter::cancelAll()
{
    std::lock_guard lock(m_mutex);
    for (auto& [id, entry] : m_scheduled)
        entry.second.invalidate();
    m_scheduled.clear();
}

void LocalNotificationCenter::endRun()
{
    std::lock_guard lock(m_mutex);
    for (auto& [id, entry] : m_scheduled)
        entry.second.invalidate();
}

void LocalNotificationCenter::resumeRun()
{
    std::lock_guard lock(m_mutex);
    // Entries whose timer still runs are skipped; a second timer would start a second chain of
    // firings for a repeating notification.
    for (auto& [id, entry] : m_scheduled)
        if (!entry.second.isValid()) {
            Duration delay = entry.first.fireDate ? untilDate(*entry.first.fireDate) : Duration::zero();
            entry.second = RunLoop::main().runAfter(delay, [this, id] { fire(id); });
        }
}

std::vector<LocalNotification> LocalNotificationCenter::scheduled() const
{
    std::lock_guard lock(m_mutex);
    std::vector<LocalNotification> out;
    // Ids only grow, so the map's key order is the order of scheduling.
    for (const auto& [id, entry] : m_scheduled)
        out.push_back(entry.first);
    return out;
}

std::vector<LocalNotification> LocalNotificationCenter::delivered() const
{
    std::lock_guard lock(m_mutex);
    return m_delivered;
}

void LocalNotificationCenter::clearDelivered()
{
    std::lock_guard lock(m_mutex);
    m_delivered.clear();
}

void LocalNotificationCenter::setShowsOnDesktop(bool shows)
{
    std::lock_guard lock(m_mutex);
    m_showsOnDesktop = shows;
}

void LocalNotificationCenter::fire(uint64_t id)
{
    LocalNotification notification;
    {
        std::lock_guard lock(m_mutex);
        auto it = m_scheduled.find(id);
        if (it == m_scheduled.end())
            return;
        notification = it->second.first;
        if (notification.repeat == RepeatInterval::None || !notification.fireDate) {
            m_scheduled.erase(it);
        } else {
            // The next date counts from the planned date, not from now, so late firings do not
            // shift the series. A minute repeat due at 10:00 and resumed at 10:03:30 is delivered
            // for 10:00, 10:01, 10:02 and 10:03 in quick succession, then waits 30 seconds for
            // 10:04.
            WallTime next = nextRepeatDate(*notification.fireDate, notification.repeat, notification.timeZone);
            it->second.first.fireDate = next;
            it->second.second = RunLoop::main().runAfter(untilDate(next), [this, id] { fire(id); });
        }
    }
    deliver(notification);
}

void LocalNotificationCenter::deliver(const LocalNotification& notification)
{
    bool desktop;
    {
        std::lock_guard lock(m_mutex);
        // Recorded before the post below, so an observer that calls delivered() already finds this
        // notification. The post runs without the lock, which lets observers schedule or cancel.
        m_delivered.push_back(notification);
        desktop = m_showsOnDesktop;
    }
    if (notification.badgeNumber > 0)
        setAppBadgeNumber(notification.badgeNumber);
    if (desktop && !notification.alertBody.empty())
        showOnDesktop(notification.alertBody);
    NotificationCenter::defaultCenter().post(kLocalNotificationDelivered, notification);
}

}
