// The IM and VoIP server lists and the choice of the server in use: one
// area of the IM client (IMProtocol forwards to it).
//
// The start-up worker, the per-account fetch, the callers' worker threads
// and the main thread all reach the lists, so one mutex guards every field
// below it. It is never held while a service, the transport or an observer
// runs: those can call back in (a failed start posts "dkkx7" at once, and its
// observer may start again).
//
// Entries are shared: a server handed out (the one in use, the relay of a
// call) stays valid after its list was replaced.
#pragma once

#include "Classes/common/ServerInfo.h"
#include "Classes/common/UpdateInfo.h"

#include "platform/foundation/ScopedTimer.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace murrex {

class ImContext;

using ServerList = std::vector<std::shared_ptr<ServerInfo>>;

// True when the first three numbers of two dotted texts are equal as texts.
bool IsSameNetSegment(std::string_view first, std::string_view second);

class ImServerLists {
public:
    // Takes the services from im, which must hold them already.
    explicit ImServerLists(ImContext& im);
    ImServerLists(const ImServerLists&) = delete;
    ImServerLists& operator=(const ImServerLists&) = delete;

    // Lists.
    void InitServerList();
    // Asks the distributor for the account's servers (a GET that may wait
    // its whole time-out). When `stillWanted` says no once the answer has
    // come (the account signed out meanwhile), nothing of it is kept.
    void ConfirmDistributer(const std::string& account, const std::function<bool()>& stillWanted = nullptr);
    void onRedirection(const std::string& host, const std::string& udpPorts, const std::string& tcpPorts);
    std::shared_ptr<ServerInfo> GetImServer(int index) const;
    ServerList imServers() const;
    ServerList voipServers() const;
    void AddLocalIMServer();
    void AddLocalVoIPServer();
    // The built-in IM servers when the settings say logged in, then the
    // built-in VoIP servers; the timer runs it once after delay.
    void AddLocalServer();
    void startAddLocalServerTimer(platform::Duration delay);
    void onAddLocalServerTimer();
    // Makes the second relay one outside the first one's network (the first
    // of those from the second entry on), so a call's fall-back relay does
    // not fail with the first.
    void SetSecondServerByNetSegment();
    // The update record: written by the start-up worker before "fjjUpdeae2"
    // is posted, read after it.
    const UpdateInfo& updateInfo() const { return m_updateInfo; }
    bool IsServerInit() const;
    bool isVoipServerInit() const;
    // Runs sort on the VoIP list in place (the server ping's ordering).
    void reorderVoipServers(void (*sort)(ServerList&));

    // Choice.
    bool start(int32_t commType);
    bool ReStart();
    std::shared_ptr<ServerInfo> ChooseFirstImServer();
    bool ChooseNextImServer();
    void ChooseResetImServer();
    void ChooseReloadImServer();
    std::shared_ptr<ServerInfo> lastServer() const;
    std::shared_ptr<ServerInfo> GetVoipServer(int which);
    void forgetVoipServer();
    void setRosterComplete();
    // Another account signs in: its roster is still to come.
    void forgetRosterComplete();
    bool IsRosterComplete() const;
    // A Login answer arrived: the comm type in use is remembered while
    // awake, and a built-in server in use empties the cached list.
    void loginAnswered(bool asleep, int32_t commType);

    // What the lists keep in the account's files (the store's copy of the
    // IM servers, the configuration's "OffLineShowMe" and "showExchange"
    // defaults) is written only while a login that the service accepted is
    // in force: a login of another number (a mistyped one) changes nothing
    // of the account whose files are in use. What comes before waits:
    // loginAccepted() writes it for the account whose files came into use
    // (main thread, after the switch); loginEnded() (a login begins, is
    // refused, or the user signs out) makes the next writes wait, and drops
    // the store writes still waiting when the session went offline. The
    // configuration's defaults are written for every account accepted
    // after it came.
    void loginAccepted();
    void loginEnded(bool offline);

private:
    std::shared_ptr<ServerInfo> chooseFirst();
    bool addLocalIMServerFromDB();
    void updateIMServerListToDB();
    void applyConfig(const std::string& entry);
    void threadGetIMList(std::string url);
    void setImServers(ServerList list);
    // Runs a write into the account's files now while an accepted login is
    // in force, else keeps it for loginAccepted().
    void writeForAccount(std::function<void()> write);
    void forgetStoredImHosts();
    void writeConfigDefaults(int32_t showMe, const std::string& showExchange);

    ImContext& m_im;
    UpdateInfo m_updateInfo;

    mutable std::mutex m_lock;
    ServerList m_listImServer;
    ServerList m_listVoipServer;
    bool m_imServerInit { false };
    bool m_voipServerInit { false };
    bool m_distributer { false };
    std::string m_distributerUrl;
    std::string m_distributerLastUserName;
    bool m_chooseReload { false };
    std::shared_ptr<ServerInfo> m_lastServerInfo;
    int32_t m_lastCommType { 0 };
    std::shared_ptr<ServerInfo> m_serverVoip;
    bool m_rosterComplete { false };
    bool m_loginAccepted { false };
    std::vector<std::function<void()>> m_waitingWrites;
    // The last configuration's values for the account defaults.
    std::optional<std::pair<int32_t, std::string>> m_configDefaults;
    platform::ScopedTimer m_addLocalServerTimer;
};

}
