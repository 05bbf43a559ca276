/*
 * Decides when call and message notifications go up and come down. IM messages reach
 * ProcessCommand, which acts only while the sleep query says yes: a NAT request just stores the
 * caller in m_fromName, and callAlarmForDate later builds the notification from it, so the name
 * must be set first. A NAT stop clears what is scheduled. The two hooks are shared by the whole
 * process and kept under one mutex.
 */
#include "Classes/root/LocalNotification.h"

#include "Classes/shell/GlobalSettings.h"
#include "Classes/webapi/TextHelpers.h"
#include "platform/device/Application.h"
#include "platform/device/LocalNotificationCenter.h"
#include "platform/device/SystemSounds.h"
#include "platform/foundation/Log.h"

#include <mutex>
#include <strings.h>

namespace murrex {

namespace {
std::mutex g_hooksMutex;
std::function<bool()> g_isSleep;
std::function<std::string(const std::string&)> g_friendName;

bool equalsIgnoringCase(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

void raiseBadge()
{
    auto& app = platform::Application::shared();
    app.setBadgeNumber(app.badgeNumber() + 1);
}
}

LocalNotification& LocalNotification::sharedInstance()
{
    // Never deleted, so the object stays usable while other static objects are destroyed at exit.
    static LocalNotification* instance = new LocalNotification();
    return *instance;
}

void LocalNotification::setSleepQuery(std::function<bool()> isSleep)
{
    std::lock_guard lock(g_hooksMutex);
    g_isSleep = std::move(isSleep);
}

void LocalNotification::setFriendNameLookup(std::function<std::string(const std::string&)> lookup)
{
    std::lock_guard lock(g_hooksMutex);
    g_friendName = std::move(lookup);
}

std::string LocalNotification::showNameFor(const std::string& userName)
{
    std::function<std::string(const std::string&)> lookup;
    {
        std::lock_guard lock(g_hooksMutex);
        // The lookup is copied under the lock and called after it is released, so it may take its
        // time or install hooks itself without deadlocking.
        lookup = g_friendName;
    }
    std::string name = lookup ? lookup(userName) : std::string();
    return name.empty() ? userName : name;
}

void LocalNotification::ProcessCommand(std::string_view messageText)
{
    bool asleep;
    {
        std::lock_guard lock(g_hooksMutex);
        // Unlike the name lookup, this query runs with the mutex held: it must not call the two
        // setters or anything that ends in showNameFor. With no query installed the client counts
        // as awake.
        asleep = g_isSleep && g_isSleep();
    }
    if (!asleep || messageText.empty())
        return;
    std::string type = headerFieldValue(messageText, "Type:");
    std::string command = headerFieldValue(messageText, "Command:");
    platform::logDebug("notify", "### LocalNotification Type:" + type);
    if (!equalsIgnoringCase(type, "NAT"))
        return;
    if (equalsIgnoringCase(command, "Request"))
        onNatRequest(messageText);
    else if (equalsIgnoringCase(command, "Stop"))
        onNatStop(messageText);
}

void LocalNotification::onNatRequest(std::string_view messageText) { m_fromName = headerFieldValue(messageText, "From:"); }

void LocalNotification::onNatStop(std::string_view) { removeScheduledNotifications(); }

void LocalNotification::removeScheduledNotifications()
{
    auto& center = platform::LocalNotificationCenter::shared();
    for (const auto& n : center.scheduled()) {
        // Only notifications carrying user information are ours to remove,
        // and never the month-offline reminder.
        if (n.userInfo.empty())
            continue;
        // A call's notification has kIncomingCallNoticeKey but no "key" entry, so it is cancelled
        // here.
        auto key = n.userInfo.find("key");
        if (key != n.userInfo.end() && key->second.toString() == std::string(kMonthOfflineNoticeKey))
            continue;
        center.cancel(n.id);
    }
}

void LocalNotification::callAlarmForDate()
{
    removeScheduledNotifications();
    platform::LocalNotification n;
    n.soundName = "ring.wav";
    // Carries the raw user name, not the show name: didBecomeActive reads it back as the peer
    // whose call may be answered.
    n.userInfo[kIncomingCallNoticeKey] = platform::PlistValue(m_fromName);
    raiseBadge();
    n.alertBody = showNameFor(m_fromName) + " 呼叫您，点击接听...";
    platform::LocalNotificationCenter::shared().presentNow(std::move(n));
}

void LocalNotification::msgAlarmForDate(const std::string& nameOrNumber, const std::string& body, bool traceless)
{
    removeScheduledNotifications();
    platform::LocalNotification n;
    // Sound wins over vibration: with both settings at 1 only "push.wav" is used.
    if (g_settings.messageSound == 1)
        n.soundName = "push.wav";
    else if (g_settings.messageVibrate == 1)
        platform::SystemSounds::shared().vibrate();
    raiseBadge();
    n.alertBody = messageAlertBody(showNameFor(nameOrNumber), nameOrNumber, body, traceless);
    platform::LocalNotificationCenter::shared().presentNow(std::move(n));
}

}
