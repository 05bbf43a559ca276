/*
 * Runs the IM session as a state machine: it writes the Login, KeepAlive, Sleep, WakeUp and LogOut
 * messages and turns the service's answers into state changes, server-list calls and posted
 * notifications. State changes go through enter(), which keeps the relogin timer and the lists'
 * account writes in step with them. An accepted Login answer brings the session key, which the
 * later messages carry until the next Login answer or a log-out clears it. Lost sessions are only
 * reported by notification; a relogin starts through ReLoginAfterSomeSeconds(), StartRelogin() or
 * ReLogin().
 */
#include "Classes/im/ImSession.h"

#include "Classes/im/ImChat.h"
#include "Classes/im/ImContext.h"
#include "Classes/im/ImServerLists.h"
#include "Classes/im/ImLog.h"
#include "Classes/im/ImMessage.h"
#include "Classes/im/ImNotificationNames.h"
#include "Classes/im/ImWireConstants.h"
#include "Classes/shell/GlobalSettings.h"
#include "Classes/webapi/Base64.h"
#include "Classes/webapi/Digest.h"
#include "Classes/webapi/TextHelpers.h"
#include "Classes/webapi/UserAgent.h"

#include <random>

namespace murrex {

using namespace im;
using namespace std::chrono_literals;

namespace {

constexpr auto kReloginDelay = 5s;

// The digest is made anew for each Login message, so m_passWord has to keep the password as it was
// entered for ReLogin().
std::string passwordDigest(const std::string& password)
{
    return md5HexString(imPasswordPrefix() + password + imPasswordSuffix());
}

// The application's short version without its "V".
std::string versionText()
{
    std::string version = appVersionString();
    // Drops every capital V, not just a leading one: "V3.2.1" becomes "3.2.1".
    std::erase(version, 'V');
    return version;
}

}

ImSession::ImSession(ImContext& im)
    : m_im(im)
{
    // An id of zero or below means no assistant was chosen yet; chooseAssistant() writes the id
    // that is picked up here.
    m_assistant.userName = std::to_string(g_settings.waiterId > 0 ? g_settings.waiterId : 8001);
}

// The timer's callback captures this, so it must not fire once the session is gone.
ImSession::~ImSession() { m_reloginTimer.invalidate(); }

// Looks the row up under the user name set by the constructor. Without the service or a row, the
// assistant keeps the values it has.
void ImSession::loadAssistantRecord()
{
    const auto& services = m_im.services();
    if (!services.findFriendInfo)
        return;
    auto row = services.findFriendInfo(m_assistant.userName);
    if (!row)
        return;
    m_assistant.record = row;
    m_assistant.status = row->status;
    m_assistant.showName = fixedString(row->showName);
    m_assistant.signature = fixedString(row->signature);
}

// Entering LoggingIn or Offline calls loginEnded() even when the state was the same before; only
// Offline also drops the store writes still waiting. The other states leave the account writes
// alone.
void ImSession::enter(ImSessionState state)
{
    // Leaving ReloginPending by any other road ends its timer: the login it
    // waited for has begun, or the user ended the session.
    if (m_state == ImSessionState::ReloginPending && state != ImSessionState::ReloginPending) {
        m_reloginTimer.invalidate();
        m_reloginTimer = {};
    }
    m_state = state;
    // Until the service accepts the next login, nothing is written into the
    // files of the account in use (the login may be another number's).
    if (state == ImSessionState::LoggingIn || state == ImSessionState::Offline)
        m_im.lists().loginEnded(state == ImSessionState::Offline);
}

// Either sign is enough: the flag kept by Sleep() and WakeUp(), or the application's own answer.
// An unset service counts as foreground.
bool ImSession::IsSleep() const
{
    const auto& services = m_im.services();
    return m_background || (services.isAppInBackground && services.isAppInBackground());
}

void ImSession::writeLogin(const std::string& account, const std::string& password, bool background, bool tightProtocol)
{
    Communication& comm = m_im.comm();
    // Must come before ClearSendData(), which would otherwise discard these messages; onLoginAck()
    // sends them again under the new session key.
    comm.SaveClientAndNatMsg();
    comm.ClearSendData();
    int32_t sequence = m_im.sequence();
    ImMessage message("Login");
    message.add("UserName", account).add("Password", passwordDigest(password)).add("Sequence", sequence).add("Platform", "IOS");
    // The first login and the relogin order their lines differently.
    if (tightProtocol)
        message.add("Background", background ? "true" : "false").addTight("Protocol", m_protocol).add("Version", versionText());
    else
        message.add("Protocol", m_protocol).add("Version", versionText()).add("Background", background ? "true" : "false");
    message.add("IsTest", "false").add("DeviceId", "00:00:00:00:00");
    // The queue gets the same sequence number as the message text; it is advanced only afterwards,
    // so the next message has its own.
    m_im.writeQueued(message.text(), sequence, kQueuedWriteTries);
    m_im.advanceSequence();
}

void ImSession::Login(const std::string& account, const std::string& password, const std::string& protocol, bool background)
{
    enter(ImSessionState::LoggingIn);
    imLog("### Begin Login last LoginSuccessCount=" + std::to_string(m_loginSuccessCount) + " ###");
    m_protocol = protocol;
    // Only a complete pair is remembered, because ReLogin() logs in again with what is stored
    // here.
    if (!account.empty() && !password.empty()) {
        m_userName = account;
        m_passWord = password;
    }
    writeLogin(account, password, background, false);
}

// Repeats the last login with the stored account, password and protocol, while the background flag
// is taken fresh from IsSleep().
void ImSession::ReLogin()
{
    enter(ImSessionState::LoggingIn);
    imLog("### Begin reLogin last LoginSuccessCount=" + std::to_string(m_loginSuccessCount) + " ###");
    writeLogin(m_userName, m_passWord, IsSleep(), true);
}

void ImSession::loginTimedOut()
{
    // A late time-out must not throw a session offline that has moved on from LoggingIn; the
    // notification is posted in either case.
    if (m_state == ImSessionState::LoggingIn)
        enter(ImSessionState::Offline);
    m_im.post(ImNotificationNames::LoginFailed, std::string("needReLoginByUdp"));
}

void ImSession::sendKeepAlive()
{
    // The key is empty from a log-out or a Login answer until the next accepted login, and a
    // keep-alive means nothing without it.
    if (m_sessionKey.empty())
        return;
    int32_t sequence = m_im.sequence();
    std::string text = ImMessage("KeepAlive")
                           .add("UserName", m_userName)
                           .add("SessionKey", m_sessionKey)
                           .add("Sequence", sequence)
                           .add("Waiter", m_assistant.userName)
                           .text();
    m_im.writeQueued(text, sequence, kQueuedWriteTries);
    m_im.advanceSequence();
}

void ImSession::Sleep()
{
    // Set in every state, even during a login, so that an answer arriving later enters Sleeping
    // instead of Online.
    m_background = true;
    if (m_state == ImSessionState::Online)
        enter(ImSessionState::Sleeping);
    if (m_loginSuccessCount == 0 || !m_im.lists().lastServer())
        return;
    writeSleepOrWakeUp("Sleep", "KeepAlive");
}

void ImSession::writeSleepOrWakeUp(const char* type, const char* replaces)
{
    int32_t sequence = m_im.sequence();
    std::string text = ImMessage(type).add("UserName", m_userName).add("Sequence", sequence).add("SessionKey", m_sessionKey).text();
    // Takes the outdated message out of the queue first: a Sleep still being retried after a
    // WakeUp would contradict it.
    m_im.comm().RemoveSendDataByType(replaces);
    m_im.writeQueued(text, sequence, kQueuedWriteTries);
    m_im.advanceSequence();
}

void ImSession::WakeUp()
{
    m_background = false;
    if (m_state == ImSessionState::Sleeping)
        enter(ImSessionState::Online);
    // While a login is under way nothing is sent: its answer finds m_background already false and
    // enters Online.
    if (m_loginSuccessCount == 0 || m_state == ImSessionState::LoggingIn || !m_im.lists().lastServer())
        return;
    // A closed connection cannot carry the WakeUp, so observers are told that the session timed
    // out instead.
    if (m_im.comm().IsClosed()) {
        m_im.post(ImNotificationNames::KeepAliveTimeout);
        return;
    }
    writeSleepOrWakeUp("WakeUp", "Sleep");
}

void ImSession::SendLogOut()
{
    enter(ImSessionState::Offline);
    std::string text = ImMessage("LogOut").add("UserName", m_userName).add("Sequence", m_im.sequence()).add("SessionKey", m_sessionKey).text();
    // Written directly, not through the retry queue; both copies carry the same sequence number.
    m_im.comm().WriteData(text);
    m_im.comm().WriteData(text);
    m_im.advanceSequence();
    // Cleared only now, since the LogOut text above still needs the key.
    m_sessionKey.clear();
}

void ImSession::ReLoginAfterSomeSeconds()
{
    imLog("### ReLogin After Some Seconds");
    // A repeated call does not restart the wait: calls at 0 s and 3 s give one relogin, at 5 s.
    if (m_state == ImSessionState::ReloginPending)
        return;
    enter(ImSessionState::ReloginPending);
    m_reloginTimer = platform::RunLoop::main().runAfter(kReloginDelay, [this] {
        // Emptied before the relogin, so that enter() leaving ReloginPending does not invalidate
        // the timer whose callback is running.
        m_reloginTimer = {};
        StartRelogin();
    });
}

void ImSession::StartRelogin()
{
    // Starting a server can post a failure at once, and an observer may call back in here; the
    // flag turns that nested call away.
    if (m_reloginRunning) {
        imLog("## Thread Login Already Run");
        return;
    }
    m_reloginRunning = true;
    if (IsSleep())
        m_im.lists().start(0);
    else
        m_im.lists().ReStart();
    ReLogin();
    m_reloginRunning = false;
}

void ImSession::onLoginAck(const std::string& message)
{
    // The old key goes whatever the answer is, so after a refusal sendKeepAlive() stays silent.
    m_sessionKey.clear();
    m_im.comm().RemoveSendDataByType("Login");
    imLog("### Login Ack last LoginSuccessCount=" + std::to_string(m_loginSuccessCount) + " ###");
    m_im.lists().loginAnswered(m_background, m_im.comm().getCommType());
    std::string result = imValue(message, "RetValue");
    if (!equalsIgnoringCase(result, "Success"))
        enter(ImSessionState::Offline);
    if (equalsIgnoringCase(result, "Success")) {
        // The order matters: the service brings the account's files into use, then the lists write
        // what was waiting into those files. Reversed, the writes would land in the previous
        // account's files.
        if (m_im.services().loginAccepted)
            m_im.services().loginAccepted(m_userName);
        m_im.lists().loginAccepted();
        enter(m_background ? ImSessionState::Sleeping : ImSessionState::Online);
        ++m_loginSuccessCount;
        // Has to be set before the resend and the keep-alive below, which both use it.
        m_sessionKey = imValue(message, "SessionKey");
        {
            std::lock_guard lock(globalSettingsMutex());
            g_settings.userId = static_cast<uint32_t>(imIntValue(message, "UserID"));
        }
        saveGlobalSettings();
        m_getRostersAfterLogin = imValue(message, "Status") != "Call";
        m_im.comm().RemoveSendDataByType("Login");
        m_im.comm().ResendClientAndNatMsg(m_sessionKey);
        // Goes out before chooseAssistant(), so this first keep-alive still names the assistant
        // used so far.
        sendKeepAlive();
        chooseAssistant(imValue(message, "Waiter"));
        m_im.post(ImNotificationNames::LoginSuccess);
        m_im.chat().GetOfflineMsgProcess(imValue(message, "OfflineMsg"));
    } else if (equalsIgnoringCase(result, "Failed")) {
        std::string error;
        base64Decode(imValue(message, "ErrorMsg"), 254, error);
        m_im.post(ImNotificationNames::LoginFailed, error);
    } else if (equalsIgnoringCase(result, "Redirection")) {
        // The state is already Offline here, so a store write that the redirection leaves waiting
        // is not dropped by that change and survives until a login is accepted.
        m_im.lists().onRedirection(imValue(message, "IP"), imValue(message, "UdpPort"), imValue(message, "TcpPort"));
        m_im.post(ImNotificationNames::LoginFailed, result);
    }
}

void ImSession::askForRelogin(const char* event, std::string object)
{
    // Set before posting, so an observer that logs in at once already finds the new kind.
    if (m_im.services().setLoginKind)
        m_im.services().setLoginKind(2);
    if (object.empty())
        m_im.post(event);
    else
        m_im.post(event, std::move(object));
}

// Results other than Redirection and Failed need no action, and the state is left as it is;
// observers of the notification decide what follows.
void ImSession::onKeepAliveAck(const std::string& message)
{
    std::string result = imValue(message, "RetValue");
    if (equalsIgnoringCase(result, "Redirection")) {
        m_im.lists().onRedirection(imValue(message, "IP"), imValue(message, "UdpPort"), imValue(message, "TcpPort"));
        m_im.post(ImNotificationNames::LoginFailed, result);
    } else if (equalsIgnoringCase(result, "Failed")) {
        askForRelogin(ImNotificationNames::LoginFailed, "sleepFailed");
    }
}

void ImSession::onSleepAck(const std::string& message)
{
    std::string result = imValue(message, "RetValue");
    if (equalsIgnoringCase(result, "Redirection")) {
        m_im.lists().onRedirection(imValue(message, "IP"), imValue(message, "UdpPort"), imValue(message, "TcpPort"));
        askForRelogin(ImNotificationNames::KeepAliveTimeout, result);
    } else if (equalsIgnoringCase(result, "Failed")) {
        askForRelogin(ImNotificationNames::KeepAliveTimeout, {});
    }
}

void ImSession::onWakeUpAck(const std::string& message)
{
    std::string result = imValue(message, "RetValue");
    if (equalsIgnoringCase(result, "Redirection")) {
        m_im.lists().onRedirection(imValue(message, "IP"), imValue(message, "UdpPort"), imValue(message, "TcpPort"));
        askForRelogin(ImNotificationNames::KeepAliveTimeout, result);
    } else if (equalsIgnoringCase(result, "Failed")) {
        // This failure does not cost the session: the offline messages are processed and no
        // relogin is asked for.
        if (imValue(message, "ErrType") == "HaveOfflineMsg") {
            m_im.chat().GetOfflineMsgProcess(imValue(message, "OfflineMsg"));
            return;
        }
        askForRelogin(ImNotificationNames::KeepAliveTimeout, "wakeupFailed");
    }
}

// Parses a list such as "8001:1,8005:0" into account and flag. If the current assistant is listed,
// only its status changes: 8005 gets 0. Otherwise a random entry takes over, or 8001 with status 0
// when nothing usable was listed.
void ImSession::chooseAssistant(const std::string& waiter)
{
    std::vector<std::pair<std::string, std::string>> entries;
    size_t pos = 0;
    while (pos <= waiter.size() && !waiter.empty()) {
        size_t comma = waiter.find(',', pos);
        std::string piece = waiter.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
        size_t colon = piece.find(':');
        // Skips pieces without a colon or with an empty account, such as ":1" or the empty piece
        // after a trailing comma.
        if (colon != std::string::npos && colon > 0)
            entries.emplace_back(piece.substr(0, colon), piece.substr(colon + 1));
        if (comma == std::string::npos)
            break;
        pos = comma + 1;
    }
    for (const auto& [account, flag] : entries) {
        if (account == m_assistant.userName) {
            // Every flag but "0" counts as 1, an empty one included.
            m_assistant.status = flag == "0" ? 0 : 1;
            return;
        }
    }
    if (!entries.empty()) {
        static std::mt19937 random(std::random_device {}());
        const auto& [account, flag] = entries[random() % entries.size()];
        m_assistant.userName = account.substr(0, 19);
        m_assistant.status = flag == "0" ? 0 : 1;
    } else {
        m_assistant.userName = "8001";
        m_assistant.status = 0;
    }
    {
        std::lock_guard lock(globalSettingsMutex());
        g_settings.waiterId = static_cast<int32_t>(leadingInteger(m_assistant.userName));
    }
    // Reached only when the assistant was replaced, so the former one's name and signature must
    // not stay.
    m_assistant.showName = "Murrex小秘书";
    m_assistant.signature = "Murrex小秘书竭诚为您服务！";
}

}
