// Local notifications while the application is in the background: an
// incoming free call rings with "ring.wav" and names the caller, a call
// that stops removes it, and chat messages, pictures, voice, stickers,
// gifts, friend requests and group tips get a one-line text. Also turns
// the markup of service-assistant messages into plain text, which the
// conversation list and the chat bubbles use too.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace murrex {

// The user-information key of the month-offline reminder, which is never
// removed here.
inline constexpr const char* kMonthOfflineNoticeKey = "A_month_off_line_notice";
// The user-information key of an incoming call's notification: the caller.
// Opening the application through it is what lets that call be answered.
inline constexpr const char* kIncomingCallNoticeKey = "incomingCall";

class LocalNotification {
public:
    static LocalNotification& sharedInstance();

    // Every received IM message passes through here; only while the IM
    // client sleeps do call requests and stops matter.
    void ProcessCommand(std::string_view messageText);
    void onNatRequest(std::string_view messageText);
    void onNatStop(std::string_view messageText);

    // The incoming-call notification (the call object rings while asleep);
    // it names the caller (set_fromName) under kIncomingCallNoticeKey.
    void callAlarmForDate();
    // A message notification for the sender (name or number) and body.
    void msgAlarmForDate(const std::string& nameOrNumber, const std::string& body, bool traceless);

    // Service-assistant markup to plain text, in place.
    static void getMishuNewMessage(std::string& text);
    // The text a message notification shows.
    static std::string messageAlertBody(const std::string& showName, const std::string& givenName, const std::string& body,
        bool traceless);

    const std::string& _fromName() const { return m_fromName; }
    void set_fromName(std::string name) { m_fromName = std::move(name); }

    // What this class asks of later parts of the application: whether the
    // IM client sleeps, and a friend's show name by user name ("" when
    // there is no such friend). Installed at start-up.
    static void setSleepQuery(std::function<bool()> isSleep);
    static void setFriendNameLookup(std::function<std::string(const std::string&)> lookup);

    // Removes the scheduled notifications that carry user information,
    // except the month-offline reminder (the IM transport closing).
    static void removeScheduledNotifications();

private:
    LocalNotification() = default;
    static std::string showNameFor(const std::string& userName);

    std::string m_fromName;
};

}
