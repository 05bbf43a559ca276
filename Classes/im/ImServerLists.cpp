// The IM and VoIP server lists: the distributor request and reply, the
// per-account list, the database copy, the built-in servers, redirection,
// and the choice of the server to connect to.
//
// Entries are shared: a server handed out (the one in use, the relay of a
// call) stays valid after its list was replaced.
#include "Classes/im/IMProtocol.h"

#include "Classes/im/ImLog.h"
#include "Classes/im/ImMessage.h"
#include "Classes/im/ImWireConstants.h"
#include "Classes/im/ServerListParser.h"
#include "Classes/webapi/UserAgent.h"
#include "Classes/shell/GlobalSettings.h"
#include "platform/foundation/NotificationCenter.h"

namespace murrex {

using namespace im;

namespace {

std::shared_ptr<ServerInfo> makeImServer(const std::string& host, const std::string& udpPort, const std::string& tcpPort, int32_t type)
{
    auto entry = std::make_shared<ServerInfo>();
    setFixedText(entry->host, host);
    if (!udpPort.empty())
        entry->udpPorts.push_back(udpPort);
    if (!tcpPort.empty())
        entry->tcpPorts.push_back(tcpPort);
    entry->type = type;
    return entry;
}

void addImToList(ServerList& list, std::shared_ptr<ServerInfo> entry)
{
    if (entry->type == 0)
        list.insert(list.begin(), std::move(entry));
    else
        list.push_back(std::move(entry));
}

std::vector<std::string> splitText(const std::string& text, std::string_view separator)
{
    std::vector<std::string> parts;
    if (text.empty())
        return parts;
    size_t pos = 0;
    for (;;) {
        size_t at = text.find(separator, pos);
        std::string part = text.substr(pos, at == std::string::npos ? std::string::npos : at - pos);
        if (!part.empty())
            parts.push_back(part);
        if (at == std::string::npos)
            return parts;
        pos = at + separator.size();
    }
}

std::string joinPorts(const std::vector<std::string>& ports)
{
    std::string out;
    for (const auto& port : ports) {
        if (port.empty())
            continue;
        if (!out.empty())
            out += "||";
        out += port;
    }
    return out;
}

std::string settingsAccount()
{
    std::lock_guard lock(globalSettingsMutex());
    return fixedString(g_settings.account);
}

bool settingsLoggedIn()
{
    std::lock_guard lock(globalSettingsMutex());
    return g_settings.loggedIn == 1;
}

}

void IMProtocol::AddLocalIMServer()
{
    ServerList list;
    for (int i = 0; i < 2; ++i)
        list.push_back(makeImServer(imBuiltinImHost(i), std::to_string(kBuiltinImUdpPort), std::to_string(kBuiltinImTcpPort), 1));
    std::lock_guard lock(m_imListLock);
    m_listImServer = std::move(list);
}

void IMProtocol::AddLocalVoIPServer()
{
    ServerList list;
    for (int i = 0; i < 4; ++i) {
        auto entry = std::make_shared<ServerInfo>();
        setFixedText(entry->host, imBuiltinVoipHost(i));
        entry->port = static_cast<int16_t>(kBuiltinVoipPort);
        list.push_back(entry);
    }
    std::lock_guard lock(m_voipListLock);
    m_listVoipServer = std::move(list);
}

bool IMProtocol::addLocalIMServerFromDB()
{
    if (!m_services.allImHosts)
        return false;
    auto rows = m_services.allImHosts();
    if (rows.empty())
        return false;
    ServerList list;
    for (const auto& row : rows) {
        auto udp = splitText(row.udpPorts, "||");
        auto tcp = splitText(row.tcpPorts, "||");
        addImToList(list, makeImServer(row.host, udp.empty() ? "" : udp[0], tcp.empty() ? "" : tcp[0], row.type));
    }
    std::lock_guard lock(m_imListLock);
    m_listImServer = std::move(list);
    return true;
}

void IMProtocol::updateIMServerListToDB()
{
    if (m_services.deleteAllImHosts)
        m_services.deleteAllImHosts();
    if (!m_services.addImHost)
        return;
    for (const auto& entry : imServers())
        m_services.addImHost(ImHostRow { fixedString(entry->host), joinPorts(entry->udpPorts), joinPorts(entry->tcpPorts), entry->type });
}

ServerList IMProtocol::imServers() const
{
    std::lock_guard lock(m_imListLock);
    return m_listImServer;
}

ServerList IMProtocol::voipServers() const
{
    std::lock_guard lock(m_voipListLock);
    return m_listVoipServer;
}

std::shared_ptr<ServerInfo> IMProtocol::GetImServer(int index) const
{
    std::lock_guard lock(m_imListLock);
    if (index < 0 || index >= static_cast<int>(m_listImServer.size()))
        return nullptr;
    return m_listImServer[static_cast<size_t>(index)];
}

bool IMProtocol::IsServerInit() const
{
    std::lock_guard lock(m_imListLock);
    return m_imServerInit && !m_listImServer.empty();
}

void IMProtocol::InitServerList()
{
    m_distributer = false;
    std::string body = distributorRequestBody(settingsAccount(), appVersionString());
    std::optional<std::string> answer;
    if (m_services.httpPostForm)
        answer = m_services.httpPostForm(imDistributorBase() + kDistributorPath, body, 12);
    DistributorReply reply = parseDistributorReply(answer.value_or(""));

    if (!reply.isList) {
        // The lists that worked last time stay: the cached IM servers, and
        // the service-line contact as it is.
        imLog("InitServerList AddServer local=YES");
        if (!addLocalIMServerFromDB())
            AddLocalIMServer();
        AddLocalVoIPServer();
        m_imServerInit = true;
    } else {
        if (m_services.writeServiceLineContact)
            m_services.writeServiceLineContact(reply.showNumbers);
        if (!m_imServerInit) {
            std::lock_guard lock(m_imListLock);
            m_listImServer.clear();
        }
        ServerList voip;
        bool fetchStarted = false;
        for (const auto& entry : reply.servers) {
            if (!m_distributer) {
                m_distributer = true;
                addLocalIMServerFromDB();
                ServerList copy = imServers();
                bool preferred = std::any_of(copy.begin(), copy.end(), [](const auto& s) { return s->type == 0; });
                if (!preferred) {
                    {
                        std::lock_guard lock(m_imListLock);
                        m_listImServer.clear();
                    }
                    if (equalsIgnoringCase(entry.type, "\"ISSUE\"")) {
                        m_distributerUrl = entry.url.substr(0, 254);
                        if (settingsLoggedIn()) {
                            std::string account = settingsAccount();
                            m_distributerLastUserName = account.substr(0, 31);
                            fetchStarted = true;
                            spawn([this, url = m_distributerUrl + account] { threadGetIMList(url); });
                        }
                    }
                }
            }
            if (equalsIgnoringCase(entry.type, "\"VOIP\"")) {
                std::string decoded;
                base64Decode(entry.ip, 255, decoded);
                auto server = std::make_shared<ServerInfo>();
                setFixedText(server->host, reSortIp(decoded));
                server->port = static_cast<int16_t>(leadingInteger(entry.port));
                voip.push_back(server);
            } else if (equalsIgnoringCase(entry.type, "\"config\"")) {
                applyConfig(entry.body);
            }
        }
        {
            std::lock_guard lock(m_voipListLock);
            if (!m_voipServerInit)
                m_listVoipServer.clear();
            m_listVoipServer.insert(m_listVoipServer.end(), voip.begin(), voip.end());
        }
        if (!fetchStarted) {
            if (imServers().empty())
                AddLocalIMServer();
            m_imServerInit = true;
        }
        if (voipServers().empty())
            AddLocalVoIPServer();
    }
    m_voipServerInit = true;
    platform::runOnMain([this, alive = std::weak_ptr<bool>(m_alive)] {
        auto owner = alive.lock();
        if (owner && *owner)
            platform::NotificationCenter::defaultCenter().post(ImNotificationNames::UpdateInfo, static_cast<const UpdateInfo*>(&m_updateInfo));
    });
}

void IMProtocol::applyConfig(const std::string& entry)
{
    auto tagInt = [&](const char* name) {
        return static_cast<int32_t>(leadingInteger(tagValue(entry, std::string("<") + name + ">", std::string("</") + name + ">")));
    };
    auto tagText = [&](const char* name) { return tagValue(entry, std::string("<") + name + ">", std::string("</") + name + ">"); };
    m_updateInfo.update = tagInt("update");
    setFixedText(m_updateInfo.desc, tagText("desc"));
    setFixedText(m_updateInfo.downurl, tagText("downurl"));
    m_updateInfo.showme = tagInt("showme");
    if (m_services.setUserDefault)
        m_services.setUserDefault("OffLineShowMe", std::to_string(m_updateInfo.showme));
    m_updateInfo.ad_limei = tagInt("ad_limei");
    m_updateInfo.ad_duomeng = tagInt("ad_duomeng");
    m_updateInfo.ad_dianru = tagInt("ad_dianru");
    m_updateInfo.ad_youmi = tagInt("ad_youmi");
    m_updateInfo.ad_aipu = tagInt("ad_aipu");
    m_updateInfo.banner_google = tagInt("banner_google");
    m_updateInfo.banner_duomeng = tagInt("banner_duomeng");
    m_updateInfo.banner_custome = tagInt("banner_custome");
    m_updateInfo.showsns = tagInt("showsns");
    m_updateInfo.recharge = tagInt("recharge");
    setFixedText(m_updateInfo.authentication, tagText("authentication"));
    {
        std::lock_guard lock(globalSettingsMutex());
        g_settings.isChinaIp = tagInt("ischinaip");
    }
    saveGlobalSettings();
    m_updateInfo.msm = splitMsm(tagText("msm"));
    m_updateInfo.msmCount = static_cast<int32_t>(m_updateInfo.msm.size());
    if (m_services.setUserDefault)
        m_services.setUserDefault("showExchange", tagText("show_exchange"));
}

void IMProtocol::threadGetIMList(std::string url)
{
    std::optional<std::string> reply;
    if (m_services.httpGet)
        reply = m_services.httpGet(url);
    if (!m_imServerInit) {
        auto parsed = reply ? parseImServerXml(*reply) : ServerList {};
        if (parsed.empty()) {
            // Nothing usable came: the cached list if there is one.
            if (!addLocalIMServerFromDB())
                AddLocalIMServer();
        } else {
            ServerList list;
            for (const auto& entry : parsed)
                addImToList(list, makeImServer(fixedString(entry->host), entry->udpPorts[0], entry->tcpPorts[0], entry->type));
            {
                std::lock_guard lock(m_imListLock);
                m_listImServer.insert(m_listImServer.end(), list.begin(), list.end());
            }
            updateIMServerListToDB();
        }
    }
    m_imServerInit = true;
}

void IMProtocol::ConfirmDistributer(const std::string& account)
{
    if (account == m_distributerLastUserName && !m_chooseReload)
        return;
    if (m_distributerUrl.size() <= 3)
        return;
    std::optional<std::string> reply;
    if (m_services.httpGet)
        reply = m_services.httpGet(m_distributerUrl + account);
    if (!reply) {
        // The last good list stays; the built-in servers only when there is none.
        if (imServers().empty())
            AddLocalIMServer();
        return;
    }
    auto parsed = parseImServerXml(*reply);
    if (parsed.empty()) {
        // A reply without a usable entry is no better than none.
        if (imServers().empty())
            AddLocalIMServer();
    } else {
        ServerList list;
        for (const auto& entry : parsed)
            addImToList(list, makeImServer(fixedString(entry->host), entry->udpPorts[0], entry->tcpPorts[0], entry->type));
        {
            std::lock_guard lock(m_imListLock);
            m_listImServer = std::move(list);
        }
        updateIMServerListToDB();
        m_distributerLastUserName = account.substr(0, 31);
    }
    m_chooseReload = false;
}

void IMProtocol::onRedirection(const std::string& host, const std::string& udpPorts, const std::string& tcpPorts)
{
    auto udp = splitText(udpPorts, ",");
    auto tcp = splitText(tcpPorts, ",");
    if (m_services.deleteAllImHosts)
        m_services.deleteAllImHosts();
    if (!udp.empty() && !tcp.empty() && !host.empty()) {
        std::lock_guard lock(m_imListLock);
        m_listImServer.clear();
        m_listImServer.push_back(makeImServer(host, udp[0], tcp[0], 0));
    }
    ChooseResetImServer();
}

// Choice ----------------------------------------------------------------

std::shared_ptr<ServerInfo> IMProtocol::ChooseFirstImServer()
{
    m_lastCommType = 0;
    ServerList list = imServers();
    std::shared_ptr<ServerInfo> chosen;
    for (const auto& entry : list) {
        if (entry->type == 0) {
            chosen = entry;
            break;
        }
    }
    if (!chosen) {
        for (const auto& entry : list) {
            if (entry->type == 1) {
                chosen = entry;
                break;
            }
        }
    }
    if (chosen) {
        if (chosen->type == 1 && m_services.deleteAllImHosts)
            m_services.deleteAllImHosts();
        imLog(std::string("#### ChooseFirstImServer:ip:") + chosen->host + ",type=" + std::to_string(chosen->type));
    }
    return chosen;
}

bool IMProtocol::ChooseNextImServer()
{
    std::lock_guard lock(m_lastServerLock);
    m_lastCommType = 0;
    std::shared_ptr<ServerInfo> next;
    if (!m_lastServerInfo) {
        next = ChooseFirstImServer();
    } else {
        ServerList list = imServers();
        auto it = std::find(list.begin(), list.end(), m_lastServerInfo);
        if (it != list.end() && std::next(it) != list.end())
            next = *std::next(it);
    }
    if (!next)
        return false;
    m_lastServerInfo = next;
    return true;
}

void IMProtocol::ChooseResetImServer()
{
    imLog("## ChooseResetImServer");
    std::lock_guard lock(m_lastServerLock);
    m_lastCommType = 0;
    m_lastServerInfo.reset();
}

std::shared_ptr<ServerInfo> IMProtocol::lastServer() const
{
    std::lock_guard lock(m_lastServerLock);
    return m_lastServerInfo;
}

bool IMProtocol::start(int32_t)
{
    std::shared_ptr<ServerInfo> server;
    {
        std::lock_guard lock(m_lastServerLock);
        if (!m_lastServerInfo)
            m_lastServerInfo = ChooseFirstImServer();
        server = m_lastServerInfo;
    }
    if (!server)
        return false;
    // The transport may post "dkkx7" before Start returns, and an observer
    // may start again from there: no lock is held across it.
    int32_t port = server->tcpPorts.empty() ? 0 : static_cast<int32_t>(leadingInteger(server->tcpPorts[0]));
    imLog(std::string("#### last server info ") + server->host + " udp:" + (server->udpPorts.empty() ? "" : server->udpPorts[0])
        + ", tcp:" + (server->tcpPorts.empty() ? "" : server->tcpPorts[0]));
    m_comm.Close();
    m_comm.Start(Communication::ModeTcp, server->host, port);
    return true;
}

bool IMProtocol::ReStart()
{
    imLog("## theIM ReStart ##");
    return start(m_lastCommType);
}

void IMProtocol::Stop()
{
    m_comm.Close();
    m_stop = true;
}

}
