// The IM session: login, keep-alive, sleep and wake-up, relogin. One area
// of the IM client (IMProtocol forwards to it); main thread only, so it
// needs no lock.
//
// The session is in exactly one state:
//
//   (any) ── Login, ReLogin ──► LoggingIn ── ack Success ──────► Online
//                                 │  │                          │    ▲
//                                 │  └─ ack Success, asleep ─┐ Sleep WakeUp
//                                 │                          ▼  ▼    │
//           ack not Success,      │                         Sleeping ┘
//           its tries ran out     ▼
//   (any) ── SendLogOut ───────► Offline
//
//   (any other) ── ReLoginAfterSomeSeconds ──► ReloginPending
//                                               │ the timer fires: StartRelogin
//                                               ▼ (restart, then ReLogin)
//                                              LoggingIn
//
// Transitions and the functions behind them:
// - Login, ReLogin: any state -> LoggingIn. ReLogin also stops a pending
//   relogin timer, since the relogin it waits for is happening now.
// - onLoginAck: LoggingIn -> Online on "Success", or Sleeping when the
//   application is in the background (the Login said so, so the server
//   treats the session as asleep). Any other answer -> Offline.
// - loginTimedOut (the Login's tries ran out): LoggingIn -> Offline. No Login
//   is outstanding any more, so a wake-up must not wait for its answer.
// - Sleep: Online -> Sleeping. WakeUp: Sleeping -> Online.
// - ReLoginAfterSomeSeconds: any state but ReloginPending -> ReloginPending;
//   the timer's firing runs StartRelogin, which ends in ReLogin.
// - SendLogOut: any state -> Offline.
//
// Beside the state, two things are not part of it:
// - Whether the application is in the background (Sleep and WakeUp set and
//   clear it in every state): the shell can send the application away while
//   a login runs, and the login that follows must carry it.
// - The session key: set by a "Success" answer, kept while a relogin is
//   pending or running (queued chat messages carry it, and the next
//   successful login swaps it in them), cleared by every other answer and
//   by LogOut.
#pragma once

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/ScopedTimer.h"

#include "Classes/common/FriendInfo.h"

#include <cstdint>
#include <optional>
#include <string>

namespace murrex {

class ImContext;

// The service assistant ("Waiter") the client keeps alive with KeepAlive.
struct ImAssistant {
    std::string userName;
    int32_t status { 0 };
    std::string showName;
    std::string signature;
    // Its friends-table row when one is stored (filled at start-up).
    std::optional<FriendInfo> record;
};

enum class ImSessionState : uint8_t { Offline, LoggingIn, Online, Sleeping, ReloginPending };

class ImSession {
public:
    explicit ImSession(ImContext& im);
    ~ImSession();
    ImSession(const ImSession&) = delete;
    ImSession& operator=(const ImSession&) = delete;

    ImSessionState state() const { return m_state; }

    void Login(const std::string& account, const std::string& password, const std::string& protocol, bool background);
    void ReLogin();
    void sendKeepAlive();
    void Sleep();
    void WakeUp();
    bool IsSleep() const;
    void SendLogOut();
    void ReLoginAfterSomeSeconds();
    void StartRelogin();
    void loginTimedOut();

    void onLoginAck(const std::string& message);
    void onKeepAliveAck(const std::string& message);
    void onSleepAck(const std::string& message);
    void onWakeUpAck(const std::string& message);

    bool IsLogining() const { return m_state == ImSessionState::LoggingIn; }
    int32_t LoginSuccessCount() const { return m_loginSuccessCount; }
    void setLoginSuccessCount(int32_t count) { m_loginSuccessCount = count; }
    bool getGetRostersFlag() const { return m_getRostersAfterLogin; }
    const std::string& sessionKey() const { return m_sessionKey; }
    const std::string& protocol() const { return m_protocol; }
    // The account of the last Login that carried one, else empty.
    const std::string& userName() const { return m_userName; }
    const ImAssistant& assistant() const { return m_assistant; }
    void setAssistant(ImAssistant assistant) { m_assistant = std::move(assistant); }
    // Fills the assistant from its friends-table row, when there is one.
    void loadAssistantRecord();

private:
    void enter(ImSessionState state);
    void writeLogin(const std::string& account, const std::string& password, bool background, bool tightProtocol);
    // Writes "Sleep" or "WakeUp", dropping the queued message it replaces.
    void writeSleepOrWakeUp(const char* type, const char* replaces);
    void chooseAssistant(const std::string& waiter);
    void askForRelogin(const char* event, std::string object);

    ImContext& m_im;
    ImSessionState m_state { ImSessionState::Offline };
    bool m_background { false };
    std::string m_sessionKey;
    std::string m_protocol;
    std::string m_userName;
    std::string m_passWord;
    int32_t m_loginSuccessCount { 0 };
    bool m_getRostersAfterLogin { true };
    platform::ScopedTimer m_reloginTimer;
    // Not a state: keeps the relogin action from re-entering itself through
    // an event it posts (a failed start posts "dkkx7" at once).
    bool m_reloginRunning { false };
    ImAssistant m_assistant;
};

}
