#include "Classes/im/IMProtocol.h"

#include "Classes/im/ImLog.h"
#include "Classes/im/ImMessage.h"
#include "Classes/webapi/Base64.h"
#include "Classes/webapi/Digest.h"
#include "Classes/webapi/TextHelpers.h"
#include "Classes/webapi/UserAgent.h"
#include "Classes/im/ImWireConstants.h"
#include "Classes/shell/GlobalSettings.h"
#include "platform/foundation/NotificationCenter.h"

#include <random>

namespace murrex {

using namespace im;
using namespace std::chrono_literals;

namespace {

std::atomic<IMProtocol*> g_shared { nullptr };

constexpr int32_t kTries = 5;
constexpr auto kReloginDelay = 5s;

std::string passwordDigest(const std::string& password)
{
    return md5HexString(imPasswordPrefix() + password + imPasswordSuffix());
}

// The application's short version without its "V".
std::string versionText()
{
    std::string version = appVersionString();
    std::erase(version, 'V');
    return version;
}

}

IMProtocol::IMProtocol(ImServices services, ImLinkFactory linkFactory)
    : m_services(std::move(services))
    , m_comm(*this, std::move(linkFactory))
{
    m_assistant.userName = std::to_string(g_settings.waiterId > 0 ? g_settings.waiterId : 8001);
    if (m_services.userDefaultInt) {
        if (auto showMe = m_services.userDefaultInt("OffLineShowMe"))
            m_updateInfo.showme = *showMe;
    }
    g_shared = this;
}

IMProtocol::~IMProtocol()
{
    *m_alive = false;
    m_stop = true;
    m_timerRelogin.invalidate();
    std::vector<std::jthread> threads;
    {
        std::lock_guard lock(m_threadsLock);
        threads.swap(m_threads);
    }
    threads.clear(); // joins
    IMProtocol* self = this;
    g_shared.compare_exchange_strong(self, nullptr);
}

IMProtocol* IMProtocol::shared() { return g_shared.load(); }

void IMProtocol::spawn(std::function<void()> work)
{
    std::lock_guard lock(m_threadsLock);
    m_threads.emplace_back(std::move(work));
}

void IMProtocol::startStartupWorker()
{
    spawn([this] {
        probeIPv6();
        InitServerList();
        Ping();
    });
}

void IMProtocol::probeIPv6()
{
    auto list = Communication::lookupHost(imBuiltinImHost(1), 8000);
    const SocketAddress* pick = list ? Communication::ipSelectList(*list) : nullptr;
    setIPv6Only(pick && Communication::isIPv6Address(*pick));
}

void IMProtocol::setIPv6Only(bool ipv6)
{
    m_ipv6 = ipv6;
    m_comm.setIPv6Only(ipv6);
}

std::string IMProtocol::ownAccount() const
{
    if (!m_userName.empty())
        return m_userName;
    std::lock_guard lock(globalSettingsMutex());
    return fixedString(g_settings.account);
}

void IMProtocol::post(const char* name, std::any object)
{
    platform::NotificationCenter::defaultCenter().post(name, std::move(object));
}

void IMProtocol::writeQueued(const std::string& text, int32_t sequence, int32_t tries)
{
    m_comm.WriteCommand(text, sequence, true, tries);
}

void IMProtocol::cancelLocalNotifications()
{
    if (m_services.cancelLocalNotifications)
        m_services.cancelLocalNotifications();
}

// Dispatch ---------------------------------------------------------------

void IMProtocol::ProcessData(const std::string& text)
{
    std::string type = imValue(text, "Type");
    if (m_services.processCommand && IsSleep() && !text.empty())
        m_services.processCommand(text);
    using Handler = void (IMProtocol::*)(const std::string&);
    static const std::pair<const char*, Handler> kHandlers[] = {
        { "KickOff", &IMProtocol::onKickoff },
        { "Login", &IMProtocol::onLoginAck },
        { "ClientMsg", &IMProtocol::onClientMsg },
        { "ServerMsg", &IMProtocol::onServerMsg },
        { "KeepAlive", &IMProtocol::onKeepAliveAck },
        { "Sleep", &IMProtocol::onSleepAck },
        { "WakeUp", &IMProtocol::onWakeUpAck },
        { "Bulletin", &IMProtocol::onBulletin },
        { "Roster", nullptr },
        { "LoginDate", &IMProtocol::onLoginDate },
        { "NAT", &IMProtocol::onNAT },
        { "ClientTransfer", &IMProtocol::onClientTransfer },
        { "PrintLog", &IMProtocol::onPrintLog },
        { "GetLog", &IMProtocol::onGetLog },
    };
    for (const auto& [name, handler] : kHandlers) {
        if (equalsIgnoringCase(type, name)) {
            if (handler)
                (this->*handler)(text);
            return;
        }
    }
}

void IMProtocol::ProcessTimeOut(const std::string& text)
{
    std::string type = imValue(text, "Type");
    if (equalsIgnoringCase(type, "Login")) {
        post(ImNotificationNames::LoginFailed, std::string("needReLoginByUdp"));
    } else if (equalsIgnoringCase(type, "KeepAlive")) {
        post(ImNotificationNames::KeepAliveTimeout);
    } else if (equalsIgnoringCase(type, "ClientMsg")) {
        post(ImNotificationNames::ClientMsgTimeout,
            ImDictionary { { "msgId", imValue(text, "MsgID") }, { "msgType", imValue(text, "MsgType") }, { "clusterId", imValue(text, "ClusterID") } });
    } else if (equalsIgnoringCase(type, "NAT")) {
        imLogMessage("### Nat time out ###\r\n", text);
        post(ImNotificationNames::NatRequestTimeout, ImDictionary { { "toUser", imValue(text, "To") }, { "command", imValue(text, "Command") } });
    } else if (equalsIgnoringCase(type, "OfflineMsg")) {
        imLogMessage("## IMProtocol , Process TimeOut , OfflineMsg\r\n", text);
        handleOfflineReady(m_offline.timeOut(imUnsignedValue(text, "MsgID")));
        checkOfflineMsgs(nullptr);
    } else if (equalsIgnoringCase(type, "ClientTransfer")) {
        // A typing notice that got lost matters to nobody.
    } else {
        post(ImNotificationNames::KeepAliveTimeout);
    }
}

// Login ------------------------------------------------------------------

void IMProtocol::Login(const std::string& account, const std::string& password, const std::string& protocol, bool background)
{
    m_logining = true;
    imLog("### Begin Login last LoginSuccessCount=" + std::to_string(m_loginSuccessCount) + " ###");
    m_comm.SaveClientAndNatMsg();
    m_comm.ClearSendData();
    m_protocol = protocol;
    if (!account.empty() && !password.empty()) {
        m_userName = account;
        m_passWord = password;
    }
    int32_t sequence = m_sequence;
    std::string text = ImMessage("Login")
                           .add("UserName", account)
                           .add("Password", passwordDigest(password))
                           .add("Sequence", sequence)
                           .add("Platform", "IOS")
                           .add("Protocol", protocol)
                           .add("Version", versionText())
                           .add("Background", background ? "true" : "false")
                           .add("IsTest", "false")
                           .add("DeviceId", "00:00:00:00:00")
                           .text();
    writeQueued(text, sequence, kTries);
    takeSequence();
}

void IMProtocol::ReLogin()
{
    m_timerRelogin.invalidate();
    m_timerRelogin = {};
    m_logining = true;
    imLog("### Begin reLogin last LoginSuccessCount=" + std::to_string(m_loginSuccessCount) + " ###");
    m_comm.SaveClientAndNatMsg();
    m_comm.ClearSendData();
    int32_t sequence = m_sequence;
    std::string text = ImMessage("Login")
                           .add("UserName", m_userName)
                           .add("Password", passwordDigest(m_passWord))
                           .add("Sequence", sequence)
                           .add("Platform", "IOS")
                           .add("Background", IsSleep() ? "true" : "false")
                           .addTight("Protocol", m_protocol)
                           .add("Version", versionText())
                           .add("IsTest", "false")
                           .add("DeviceId", "00:00:00:00:00")
                           .text();
    writeQueued(text, sequence, kTries);
    takeSequence();
}

void IMProtocol::sendKeepAlive()
{
    if (m_sessionKey.empty())
        return;
    int32_t sequence = m_sequence;
    std::string text = ImMessage("KeepAlive")
                           .add("UserName", m_userName)
                           .add("SessionKey", m_sessionKey)
                           .add("Sequence", sequence)
                           .add("Waiter", m_assistant.userName)
                           .text();
    writeQueued(text, sequence, kTries);
    takeSequence();
}

bool IMProtocol::IsSleep() { return m_bSleep || (m_services.isAppInBackground && m_services.isAppInBackground()); }

void IMProtocol::Sleep()
{
    m_bSleep = true;
    if (m_loginSuccessCount == 0 || !lastServer())
        return;
    int32_t sequence = m_sequence;
    std::string text = ImMessage("Sleep").add("UserName", m_userName).add("Sequence", sequence).add("SessionKey", m_sessionKey).text();
    m_comm.RemoveSendDataByType("KeepAlive");
    writeQueued(text, sequence, kTries);
    takeSequence();
}

void IMProtocol::WakeUp()
{
    m_bSleep = false;
    if (m_loginSuccessCount == 0 || m_logining || !lastServer())
        return;
    if (m_comm.IsClosed()) {
        post(ImNotificationNames::KeepAliveTimeout);
        return;
    }
    int32_t sequence = m_sequence;
    std::string text = ImMessage("WakeUp").add("UserName", m_userName).add("Sequence", sequence).add("SessionKey", m_sessionKey).text();
    m_comm.RemoveSendDataByType("Sleep");
    writeQueued(text, sequence, kTries);
    takeSequence();
}

void IMProtocol::SendLogOut()
{
    std::string text = ImMessage("LogOut").add("UserName", m_userName).add("Sequence", m_sequence).add("SessionKey", m_sessionKey).text();
    m_comm.WriteData(text);
    m_comm.WriteData(text);
    takeSequence();
    m_sessionKey.clear();
}

void IMProtocol::ReLoginAfterSomeSeconds()
{
    imLog("### ReLogin After Some Seconds");
    if (m_timerRelogin.isValid())
        return;
    m_timerRelogin = platform::RunLoop::main().runAfter(kReloginDelay, [this] {
        m_timerRelogin = {};
        StartRelogin();
    });
}

void IMProtocol::StartRelogin()
{
    if (m_threadReLoginRunning) {
        imLog("## Thread Login Already Run");
        return;
    }
    m_threadReLoginRunning = true;
    startReLoginAction();
    m_threadReLoginRunning = false;
}

void IMProtocol::startReLoginAction()
{
    if (IsSleep())
        start(0);
    else
        ReStart();
    ReLogin();
}

void IMProtocol::onLoginAck(const std::string& message)
{
    m_sessionKey.clear();
    m_logining = false;
    RemoveAllLogin();
    imLog("### Login Ack last LoginSuccessCount=" + std::to_string(m_loginSuccessCount) + " ###");
    if (!m_bSleep)
        m_lastCommType = m_comm.getCommType();
    {
        std::lock_guard lock(m_lastServerLock);
        if (m_lastServerInfo && m_lastServerInfo->type == 1 && m_services.deleteAllImHosts)
            m_services.deleteAllImHosts();
    }
    std::string result = imValue(message, "RetValue");
    if (equalsIgnoringCase(result, "Success")) {
        ++m_loginSuccessCount;
        m_sessionKey = imValue(message, "SessionKey");
        {
            std::lock_guard lock(globalSettingsMutex());
            g_settings.userId = static_cast<uint32_t>(imIntValue(message, "UserID"));
        }
        saveGlobalSettings();
        m_bGetRostersAfterLogin = imValue(message, "Status") != "Call";
        RemoveAllLogin();
        m_comm.ResendClientAndNatMsg(m_sessionKey);
        sendKeepAlive();
        chooseAssistant(imValue(message, "Waiter"));
        post(ImNotificationNames::LoginSuccess);
        GetOfflineMsgProcess(imValue(message, "OfflineMsg"));
    } else if (equalsIgnoringCase(result, "Failed")) {
        std::string error;
        base64Decode(imValue(message, "ErrorMsg"), 254, error);
        post(ImNotificationNames::LoginFailed, error);
    } else if (equalsIgnoringCase(result, "Redirection")) {
        onRedirection(imValue(message, "IP"), imValue(message, "UdpPort"), imValue(message, "TcpPort"));
        post(ImNotificationNames::LoginFailed, result);
    }
}

void IMProtocol::onKeepAliveAck(const std::string& message)
{
    std::string result = imValue(message, "RetValue");
    if (equalsIgnoringCase(result, "Redirection")) {
        onRedirection(imValue(message, "IP"), imValue(message, "UdpPort"), imValue(message, "TcpPort"));
        post(ImNotificationNames::LoginFailed, result);
    } else if (equalsIgnoringCase(result, "Failed")) {
        if (m_services.setLoginKind)
            m_services.setLoginKind(2);
        post(ImNotificationNames::LoginFailed, std::string("sleepFailed"));
    }
}

void IMProtocol::onSleepAck(const std::string& message)
{
    std::string result = imValue(message, "RetValue");
    if (equalsIgnoringCase(result, "Redirection")) {
        onRedirection(imValue(message, "IP"), imValue(message, "UdpPort"), imValue(message, "TcpPort"));
        if (m_services.setLoginKind)
            m_services.setLoginKind(2);
        post(ImNotificationNames::KeepAliveTimeout, result);
    } else if (equalsIgnoringCase(result, "Failed")) {
        if (m_services.setLoginKind)
            m_services.setLoginKind(2);
        post(ImNotificationNames::KeepAliveTimeout);
    }
}

void IMProtocol::onWakeUpAck(const std::string& message)
{
    std::string result = imValue(message, "RetValue");
    if (equalsIgnoringCase(result, "Redirection")) {
        onRedirection(imValue(message, "IP"), imValue(message, "UdpPort"), imValue(message, "TcpPort"));
        if (m_services.setLoginKind)
            m_services.setLoginKind(2);
        post(ImNotificationNames::KeepAliveTimeout, result);
    } else if (equalsIgnoringCase(result, "Failed")) {
        if (imValue(message, "ErrType") == "HaveOfflineMsg") {
            GetOfflineMsgProcess(imValue(message, "OfflineMsg"));
            return;
        }
        if (m_services.setLoginKind)
            m_services.setLoginKind(2);
        post(ImNotificationNames::KeepAliveTimeout, std::string("wakeupFailed"));
    }
}

void IMProtocol::chooseAssistant(const std::string& waiter)
{
    std::vector<std::pair<std::string, std::string>> entries;
    size_t pos = 0;
    while (pos <= waiter.size() && !waiter.empty()) {
        size_t comma = waiter.find(',', pos);
        std::string piece = waiter.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
        size_t colon = piece.find(':');
        if (colon != std::string::npos && colon > 0)
            entries.emplace_back(piece.substr(0, colon), piece.substr(colon + 1));
        if (comma == std::string::npos)
            break;
        pos = comma + 1;
    }
    for (const auto& [account, flag] : entries) {
        if (account == m_assistant.userName) {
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
    m_assistant.showName = "Murrex小秘书";
    m_assistant.signature = "Murrex小秘书竭诚为您服务！";
}

}
