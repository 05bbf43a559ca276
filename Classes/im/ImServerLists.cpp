// The IM and VoIP server lists: the distributor request and reply, the
// per-account list, the database copy, the built-in servers, redirection,
// and the choice of the server to connect to.
#include "Classes/im/ImServerLists.h"

#include "Classes/im/ImContext.h"
#include "Classes/im/ImLog.h"
#include "Classes/im/ImMessage.h"
#include "Classes/im/ImNotificationNames.h"
#include "Classes/im/ImWireConstants.h"
#include "Classes/im/ServerListParser.h"
#include "Classes/webapi/UserAgent.h"
#include "Classes/shell/GlobalSettings.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"

#include <optional>

namespace murrex {

using namespace im;

namespace {

// An empty port is left out rather than stored as "", so later code can tell a missing port by an
// empty list.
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

// Type 0 goes to the front and other types to the back. Several type 0 entries end up in reverse
// order: adding a (type 1), b (0) and c (0) gives c, b, a.
void addImToList(ServerList& list, std::shared_ptr<ServerInfo> entry)
{
    if (entry->type == 0)
        list.insert(list.begin(), std::move(entry));
    else
        list.push_back(std::move(entry));
}

// Empty pieces are dropped: "80||||81" split at "||" gives "80" and "81". The separator must not
// be empty, since the search would then never move forward.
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

// Writes the "||" form that addLocalIMServerFromDB splits again when it reads the rows back.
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

bool settingsLoggedIn()
{
    std::lock_guard lock(globalSettingsMutex());
    return g_settings.loggedIn == 1;
}

}

// Takes the stored showme value as a start, so the record holds the last known setting until a
// distributor reply brings a new one.
ImServerLists::ImServerLists(ImContext& im)
    : m_im(im)
{
    const auto& services = m_im.services();
    if (services.userDefaultInt) {
        if (auto showMe = services.userDefaultInt("OffLineShowMe"))
            m_updateInfo.showme = *showMe;
    }
}

void ImServerLists::setImServers(ServerList list)
{
    std::lock_guard lock(m_lock);
    m_listImServer = std::move(list);
}

// The built-in servers are type 1. chooseFirst takes them only when no type 0 entry exists, and
// connecting to one leads to the stored hosts being forgotten.
void ImServerLists::AddLocalIMServer()
{
    ServerList list;
    for (int i = 0; i < 2; ++i)
        list.push_back(makeImServer(imBuiltinImHost(i), std::to_string(kBuiltinImUdpPort), std::to_string(kBuiltinImTcpPort), 1));
    setImServers(std::move(list));
}

void ImServerLists::AddLocalVoIPServer()
{
    ServerList list;
    for (int i = 0; i < 4; ++i) {
        auto entry = std::make_shared<ServerInfo>();
        setFixedText(entry->host, imBuiltinVoipHost(i));
        // The port may not fit a signed 16-bit field as a positive number; the pinger turns it
        // back through uint16_t before use.
        entry->port = static_cast<int16_t>(kBuiltinVoipPort);
        list.push_back(entry);
    }
    std::lock_guard lock(m_lock);
    m_listVoipServer = std::move(list);
}

// IM servers are filled in only for a logged-in user, while the VoIP relays are replaced in either
// case.
void ImServerLists::AddLocalServer()
{
    if (settingsLoggedIn())
        AddLocalIMServer();
    AddLocalVoIPServer();
}

void ImServerLists::startAddLocalServerTimer(platform::Duration delay)
{
    m_addLocalServerTimer = platform::RunLoop::main().runAfter(delay, [this] { onAddLocalServerTimer(); });
}

void ImServerLists::onAddLocalServerTimer()
{
    m_addLocalServerTimer.invalidate();
    AddLocalServer();
}

// Compares the text before the first three dots, so a.b.c.1 and a.b.c.9 match while a.b.d.1 does
// not. Text with fewer than three dots matches nothing, not even itself.
bool IsSameNetSegment(std::string_view first, std::string_view second)
{
    auto leadingThree = [](std::string_view text) {
        std::vector<std::string_view> parts;
        size_t pos = 0;
        while (parts.size() < 3) {
            size_t dot = text.find('.', pos);
            if (dot == std::string_view::npos)
                return std::optional<std::vector<std::string_view>>();
            parts.push_back(text.substr(pos, dot - pos));
            pos = dot + 1;
        }
        return std::optional(parts);
    };
    auto a = leadingThree(first);
    auto b = leadingThree(second);
    return a && b && *a == *b;
}

// Moves the first relay outside the first one's segment to position 1, which GetVoipServer hands
// out as the second choice. If all share one segment the order stays as it is.
void ImServerLists::SetSecondServerByNetSegment()
{
    std::lock_guard lock(m_lock);
    if (m_listVoipServer.size() < 2)
        return;
    const std::string firstHost = fixedString(m_listVoipServer[0]->host);
    for (size_t i = 1; i < m_listVoipServer.size(); ++i) {
        if (!IsSameNetSegment(firstHost, fixedString(m_listVoipServer[i]->host))) {
            std::swap(m_listVoipServer[1], m_listVoipServer[i]);
            return;
        }
    }
}

// Returns false and leaves the current list untouched when there is no database hook or no row, so
// callers can fall back to the built-in servers.
bool ImServerLists::addLocalIMServerFromDB()
{
    const auto& services = m_im.services();
    if (!services.allImHosts)
        return false;
    auto rows = services.allImHosts();
    if (rows.empty())
        return false;
    ServerList list;
    for (const auto& row : rows) {
        // A row may hold several ports joined by "||", but only the first of each kind is taken
        // into the list.
        auto udp = splitText(row.udpPorts, "||");
        auto tcp = splitText(row.tcpPorts, "||");
        addImToList(list, makeImServer(row.host, udp.empty() ? "" : udp[0], tcp.empty() ? "" : tcp[0], row.type));
    }
    setImServers(std::move(list));
    return true;
}

void ImServerLists::updateIMServerListToDB()
{
    // The list is copied when the write is requested, so a write that has to wait for the login
    // stores the list as it was then. Deleting first makes this a full replacement.
    writeForAccount([this, list = imServers()] {
        const auto& services = m_im.services();
        if (services.deleteAllImHosts)
            services.deleteAllImHosts();
        if (!services.addImHost)
            return;
        for (const auto& entry : list)
            services.addImHost(ImHostRow { fixedString(entry->host), joinPorts(entry->udpPorts), joinPorts(entry->tcpPorts), entry->type });
    });
}

// Goes through the same queue as the list writes. A delete requested before the login thus keeps
// its place among them and cannot wipe rows written after it.
void ImServerLists::forgetStoredImHosts()
{
    writeForAccount([this] {
        if (m_im.services().deleteAllImHosts)
            m_im.services().deleteAllImHosts();
    });
}

// Before a login is accepted the write is queued, and loginAccepted runs it; afterwards it runs at
// once on the calling thread, outside the lock.
void ImServerLists::writeForAccount(std::function<void()> write)
{
    {
        std::lock_guard lock(m_lock);
        if (!m_loginAccepted) {
            m_waitingWrites.push_back(std::move(write));
            return;
        }
    }
    write();
}

void ImServerLists::writeConfigDefaults(int32_t showMe, const std::string& showExchange)
{
    const auto& services = m_im.services();
    if (!services.setUserDefault)
        return;
    services.setUserDefault("OffLineShowMe", std::to_string(showMe));
    services.setUserDefault("showExchange", showExchange);
}

// Runs the postponed writes in the order they were requested. The config defaults are copied and
// not cleared, so they are written again at each accepted login.
void ImServerLists::loginAccepted()
{
    std::vector<std::function<void()>> waiting;
    std::optional<std::pair<int32_t, std::string>> config;
    {
        std::lock_guard lock(m_lock);
        m_loginAccepted = true;
        // Taken in the same locked step that sets the flag. A write arriving at that moment is
        // either in this batch or sees the flag and runs itself, so none is left behind.
        waiting.swap(m_waitingWrites);
        config = m_configDefaults;
    }
    for (auto& write : waiting)
        write();
    if (config)
        writeConfigDefaults(config->first, config->second);
}

// Waiting writes are dropped only when going offline; otherwise they stay queued for the next
// accepted login.
void ImServerLists::loginEnded(bool offline)
{
    std::lock_guard lock(m_lock);
    m_loginAccepted = false;
    if (offline)
        m_waitingWrites.clear();
}

// The returned list is a copy, so callers can walk it without the lock, but its entries are the
// same shared objects as in the live list.
ServerList ImServerLists::imServers() const
{
    std::lock_guard lock(m_lock);
    return m_listImServer;
}

ServerList ImServerLists::voipServers() const
{
    std::lock_guard lock(m_lock);
    return m_listVoipServer;
}

std::shared_ptr<ServerInfo> ImServerLists::GetImServer(int index) const
{
    std::lock_guard lock(m_lock);
    if (index < 0 || index >= static_cast<int>(m_listImServer.size()))
        return nullptr;
    return m_listImServer[static_cast<size_t>(index)];
}

// The flag alone is not enough, because the list may have been emptied since it was set.
bool ImServerLists::IsServerInit() const
{
    std::lock_guard lock(m_lock);
    return m_imServerInit && !m_listImServer.empty();
}

bool ImServerLists::isVoipServerInit() const
{
    std::lock_guard lock(m_lock);
    return m_voipServerInit;
}

// Sorting happens under the lock, so no reader copies a half-sorted list. The times compared are
// the ones the pinger stored in the shared entries.
void ImServerLists::reorderVoipServers(void (*sort)(ServerList&))
{
    std::lock_guard lock(m_lock);
    sort(m_listVoipServer);
    for (const auto& server : m_listVoipServer)
        imLog(std::string("Ping Order002:") + server->host + ":" + std::to_string(server->ping.totalTime));
}

// Blocks on the distributor request, so it belongs on a worker thread. A reply that is not a list
// leads to the cached or built-in servers. Otherwise the first entry settles where the IM servers
// come from, and the VOIP and config entries are applied in turn. The IM list may still be loading
// in threadGetIMList when this returns; that thread then sets m_imServerInit itself.
void ImServerLists::InitServerList()
{
    const auto& services = m_im.services();
    {
        std::lock_guard lock(m_lock);
        m_distributer = false;
    }
    std::string body = distributorRequestBody(storedAccount(), appVersionString());
    std::optional<std::string> answer;
    if (services.httpPostForm)
        answer = services.httpPostForm(imDistributorBase() + kDistributorPath, body, 12);
    DistributorReply reply = parseDistributorReply(answer.value_or(""));

    if (!reply.isList) {
        // The lists that worked last time stay: the cached IM servers, and
        // the service-line contact as it is.
        imLog("InitServerList AddServer local=YES");
        if (!addLocalIMServerFromDB())
            AddLocalIMServer();
        AddLocalVoIPServer();
        std::lock_guard lock(m_lock);
        m_imServerInit = true;
    } else {
        if (services.writeServiceLineContact)
            services.writeServiceLineContact(reply.showNumbers);
        {
            std::lock_guard lock(m_lock);
            if (!m_imServerInit)
                m_listImServer.clear();
        }
        ServerList voip;
        bool fetchStarted = false;
        bool first = true;
        for (const auto& entry : reply.servers) {
            // Only the first entry decides about the IM servers, so this block runs once per
            // reply. The same entry still goes through the type tests below.
            if (first) {
                first = false;
                {
                    std::lock_guard lock(m_lock);
                    m_distributer = true;
                }
                addLocalIMServerFromDB();
                ServerList copy = imServers();
                // One type 0 server in the cached list is enough to keep that list and skip the
                // request for the account's own.
                bool preferred = std::any_of(copy.begin(), copy.end(), [](const auto& s) { return s->type == 0; });
                // The type is compared with its quotation marks included, as the parsed entry
                // still carries them.
                const bool issue = equalsIgnoringCase(entry.type, "\"ISSUE\"");
                const bool loggedIn = settingsLoggedIn();
                const std::string account = storedAccount();
                if (issue) {
                    // The address is learnt also when the stored copy is
                    // used: should every server of that copy fail, the
                    // account's list is asked for again from here
                    // (ChooseReloadImServer). The copy is the stored
                    // account's own list, fetched from here before.
                    std::lock_guard lock(m_lock);
                    m_distributerUrl = entry.url.substr(0, 254);
                    // Noting the account here lets ConfirmDistributer skip a second request for
                    // the same one, unless a reload has been asked for.
                    if (loggedIn)
                        m_distributerLastUserName = account.substr(0, 31);
                }
                if (!preferred) {
                    // Emptied because threadGetIMList appends to the list. If no fetch starts, the
                    // built-in servers fill it further down.
                    setImServers({});
                    if (issue && loggedIn) {
                        fetchStarted = true;
                        // The address and the account are joined into a string of its own, since
                        // entry and account are gone by the time the thread runs.
                        m_im.spawn([this, url = entry.url.substr(0, 254) + account] { threadGetIMList(url); });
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
            std::lock_guard lock(m_lock);
            // Relays from before the first completed initialisation are dropped; on a later call
            // the new ones are added behind those already there.
            if (!m_voipServerInit)
                m_listVoipServer.clear();
            m_listVoipServer.insert(m_listVoipServer.end(), voip.begin(), voip.end());
        }
        // Without a fetch nothing more will arrive, so the list is filled and marked ready here.
        // Marking it while a fetch runs would make the thread discard its reply.
        if (!fetchStarted) {
            if (imServers().empty())
                AddLocalIMServer();
            std::lock_guard lock(m_lock);
            m_imServerInit = true;
        }
        if (voipServers().empty())
            AddLocalVoIPServer();
    }
    {
        // Set after the relays are in place, because ImPinger::Ping takes this flag as the sign
        // that the list can be copied.
        std::lock_guard lock(m_lock);
        m_voipServerInit = true;
    }
    // The event carries the address of a member, not a copy, so observers may read it only while
    // this object lives.
    m_im.runOnMainWhileAlive([this] { m_im.post(ImNotificationNames::UpdateInfo, static_cast<const UpdateInfo*>(&m_updateInfo)); });
}

// Copies the tags of a config entry into the update record. A number whose text has no leading
// digits becomes 0, which also replaces the showme value loaded at construction.
void ImServerLists::applyConfig(const std::string& entry)
{
    auto tagInt = [&](const char* name) {
        return static_cast<int32_t>(leadingInteger(tagValue(entry, std::string("<") + name + ">", std::string("</") + name + ">")));
    };
    auto tagText = [&](const char* name) { return tagValue(entry, std::string("<") + name + ">", std::string("</") + name + ">"); };
    m_updateInfo.update = tagInt("update");
    setFixedText(m_updateInfo.desc, tagText("desc"));
    setFixedText(m_updateInfo.downurl, tagText("downurl"));
    m_updateInfo.showme = tagInt("showme");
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
    bool accepted;
    {
        // Storing the defaults and reading the flag under one lock pairs with loginAccepted:
        // either the login is already accepted and they are written below, or the later login
        // finds them stored.
        std::lock_guard lock(m_lock);
        m_configDefaults.emplace(m_updateInfo.showme, tagText("show_exchange"));
        accepted = m_loginAccepted;
    }
    if (accepted)
        writeConfigDefaults(m_updateInfo.showme, tagText("show_exchange"));
}

// Worker started by InitServerList. Whatever the request brings, it ends by setting
// m_imServerInit, since the code that started it left that to this thread.
void ImServerLists::threadGetIMList(std::string url)
{
    std::optional<std::string> reply;
    if (m_im.services().httpGet)
        reply = m_im.services().httpGet(url);
    bool init;
    {
        std::lock_guard lock(m_lock);
        init = m_imServerInit;
    }
    // When the list has been marked ready in the meantime, the reply is ignored so that it does
    // not mix with servers already in use.
    if (!init) {
        auto parsed = reply ? parseImServerXml(*reply) : ServerList {};
        if (parsed.empty()) {
            // Nothing usable came: the cached list if there is one.
            if (!addLocalIMServerFromDB())
                AddLocalIMServer();
        } else {
            ServerList list;
            // Reads the first port of each kind directly, so parseImServerXml has to deliver
            // entries with at least one UDP and one TCP port.
            for (const auto& entry : parsed)
                addImToList(list, makeImServer(fixedString(entry->host), entry->udpPorts[0], entry->tcpPorts[0], entry->type));
            {
                std::lock_guard lock(m_lock);
                m_listImServer.insert(m_listImServer.end(), list.begin(), list.end());
            }
            // Called after the block above has released the lock, because it takes the lock again
            // to copy the list.
            updateIMServerListToDB();
        }
    }
    std::lock_guard lock(m_lock);
    m_imServerInit = true;
}

// Fetches the server list of an account when it differs from the last one served or a reload was
// requested. The request blocks, and stillWanted is asked after it, so a late answer cannot
// replace the list of an attempt that was given up.
void ImServerLists::ConfirmDistributer(const std::string& account, const std::function<bool()>& stillWanted)
{
    std::string url;
    {
        std::lock_guard lock(m_lock);
        if (account == m_distributerLastUserName && !m_chooseReload)
            return;
        // Three characters or fewer count as no address learnt yet; the reload request then stays
        // pending.
        if (m_distributerUrl.size() <= 3)
            return;
        url = m_distributerUrl + account;
    }
    std::optional<std::string> reply;
    if (m_im.services().httpGet)
        reply = m_im.services().httpGet(url);
    if (stillWanted && !stillWanted())
        return;
    if (!reply) {
        // The last good list stays; the built-in servers only when there is none.
        if (imServers().empty())
            AddLocalIMServer();
        // Leaves without clearing m_chooseReload, so a reload that got no reply is tried again at
        // the next call.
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
        setImServers(std::move(list));
        updateIMServerListToDB();
        std::lock_guard lock(m_lock);
        // Noted only once the list is in place. After an unusable reply for a new account the
        // names still differ, and the next call asks again.
        m_distributerLastUserName = account.substr(0, 31);
    }
    std::lock_guard lock(m_lock);
    m_chooseReload = false;
}

// Replaces the list by the single server named, as type 0, using the first port of each kind:
// "8000,8001" gives 8000. If the host or one kind of port is missing, the list stays, but the
// stored hosts and the last choice are dropped all the same.
void ImServerLists::onRedirection(const std::string& host, const std::string& udpPorts, const std::string& tcpPorts)
{
    auto udp = splitText(udpPorts, ",");
    auto tcp = splitText(tcpPorts, ",");
    forgetStoredImHosts();
    if (!udp.empty() && !tcp.empty() && !host.empty())
        setImServers({ makeImServer(host, udp[0], tcp[0], 0) });
    // Clears the remembered server; otherwise start would connect to the old one again.
    ChooseResetImServer();
}

// Choice ----------------------------------------------------------------

std::shared_ptr<ServerInfo> ImServerLists::chooseFirst()
{
    ServerList list = imServers();
    std::shared_ptr<ServerInfo> chosen;
    // A type 0 entry wins wherever it stands in the list; type 1 is tried only after that, and
    // other types are not chosen here.
    for (int32_t type : { 0, 1 }) {
        auto it = std::find_if(list.begin(), list.end(), [&](const auto& entry) { return entry->type == type; });
        if (it != list.end()) {
            chosen = *it;
            break;
        }
    }
    if (chosen) {
        // Settling for type 1 means no type 0 server is at hand, so the stored rows are discarded,
        // or queued for that until the login is accepted.
        if (chosen->type == 1)
            forgetStoredImHosts();
        imLog(std::string("#### ChooseFirstImServer:ip:") + chosen->host + ",type=" + std::to_string(chosen->type));
    }
    return chosen;
}

// Returns the choice without remembering it: m_lastServerInfo is set by ChooseNextImServer and
// start.
std::shared_ptr<ServerInfo> ImServerLists::ChooseFirstImServer()
{
    {
        std::lock_guard lock(m_lock);
        m_lastCommType = 0;
    }
    return chooseFirst();
}

// Steps to the entry after the last one used, or to the first choice when none was used. At the
// end of the list it returns false and keeps the last server, so calling it again does not wrap
// round.
bool ImServerLists::ChooseNextImServer()
{
    std::shared_ptr<ServerInfo> last = lastServer();
    std::shared_ptr<ServerInfo> next;
    if (!last) {
        next = chooseFirst();
    } else {
        ServerList list = imServers();
        // Compares pointers, not host names. After the list has been rebuilt the old server is not
        // found, even if the same host is in it, and the result is false.
        auto it = std::find(list.begin(), list.end(), last);
        if (it != list.end() && std::next(it) != list.end())
            next = *std::next(it);
    }
    std::lock_guard lock(m_lock);
    m_lastCommType = 0;
    if (!next)
        return false;
    m_lastServerInfo = next;
    return true;
}

void ImServerLists::ChooseResetImServer()
{
    imLog("## ChooseResetImServer");
    std::lock_guard lock(m_lock);
    m_lastCommType = 0;
    m_lastServerInfo.reset();
}

// Only leaves a mark; the request itself is made by the next ConfirmDistributer, even for an
// account it has already served.
void ImServerLists::ChooseReloadImServer()
{
    std::lock_guard lock(m_lock);
    m_chooseReload = true;
}

std::shared_ptr<ServerInfo> ImServerLists::lastServer() const
{
    std::lock_guard lock(m_lock);
    return m_lastServerInfo;
}

void ImServerLists::setRosterComplete()
{
    std::lock_guard lock(m_lock);
    m_rosterComplete = true;
}

void ImServerLists::forgetRosterComplete()
{
    std::lock_guard lock(m_lock);
    m_rosterComplete = false;
}

bool ImServerLists::IsRosterComplete() const
{
    std::lock_guard lock(m_lock);
    return m_rosterComplete;
}

void ImServerLists::loginAnswered(bool asleep, int32_t commType)
{
    bool builtIn;
    {
        std::lock_guard lock(m_lock);
        // While asleep the transport type of the answer is not remembered, so the earlier value
        // stays for ReStart.
        if (!asleep)
            m_lastCommType = commType;
        builtIn = m_lastServerInfo && m_lastServerInfo->type == 1;
    }
    // Called after the lock is released, because writeForAccount takes the same lock.
    if (builtIn)
        forgetStoredImHosts();
}

// 1 asks for the first relay and any other number for the second. The result, null included, is
// also kept in m_serverVoip until the next call or forgetVoipServer.
std::shared_ptr<ServerInfo> ImServerLists::GetVoipServer(int which)
{
    std::lock_guard lock(m_lock);
    std::shared_ptr<ServerInfo> server;
    if (which == 1 && !m_listVoipServer.empty())
        server = m_listVoipServer[0];
    else if (which != 1 && m_listVoipServer.size() >= 2)
        server = m_listVoipServer[1];
    m_serverVoip = server;
    return server;
}

void ImServerLists::forgetVoipServer()
{
    std::lock_guard lock(m_lock);
    m_serverVoip.reset();
}

// Connects to the remembered server or, failing that, to the first choice. The argument is not
// used and the mode is always TCP. True means that a connection was begun, not that it stands;
// false means there is no server at all.
bool ImServerLists::start(int32_t)
{
    std::shared_ptr<ServerInfo> server = lastServer();
    if (!server) {
        server = chooseFirst();
        std::lock_guard lock(m_lock);
        // The lock was free while choosing, so another thread may have set a server by now. The
        // one already set wins, and both connect to the same host.
        if (!m_lastServerInfo)
            m_lastServerInfo = server;
        server = m_lastServerInfo;
    }
    if (!server)
        return false;
    // A server without a TCP port yields 0 here instead of reading from an empty list.
    int32_t port = server->tcpPorts.empty() ? 0 : static_cast<int32_t>(leadingInteger(server->tcpPorts[0]));
    imLog(std::string("#### last server info ") + server->host + " udp:" + (server->udpPorts.empty() ? "" : server->udpPorts[0])
        + ", tcp:" + (server->tcpPorts.empty() ? "" : server->tcpPorts[0]));
    // The transport may post "dkkx7" before Start returns, and an observer
    // may start again from there: no lock is held across it.
    m_im.comm().Close();
    m_im.comm().Start(im::Communication::ModeTcp, server->host, port);
    return true;
}

bool ImServerLists::ReStart()
{
    imLog("## theIM ReStart ##");
    int32_t commType;
    {
        std::lock_guard lock(m_lock);
        commType = m_lastCommType;
    }
    return start(commType);
}

}
