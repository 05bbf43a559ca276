// The IM client: logs in over the transport, keeps the session alive,
// carries chat messages, call signalling and server notices, holds the IM
// and VoIP server lists, pings the relays, and turns every incoming message
// into an application event (ImNotificationNames.h).
//
// Everything except the server-list loading and the pings runs on the main
// thread. One instance lives for the whole run (IMProtocol::shared()).
#pragma once

#include "Classes/common/LoginDateRecord.h"
#include "Classes/common/NatReplyRecord.h"
#include "Classes/common/NatRequest.h"
#include "Classes/common/NatVideoRecord.h"
#include "Classes/common/ServerInfo.h"
#include "Classes/common/TalkMsg.h"
#include "Classes/common/UpdateInfo.h"
#include "Classes/im/Communication.h"
#include "Classes/im/ImNotificationNames.h"
#include "Classes/im/ImServices.h"
#include "Classes/im/OfflineFetch.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace murrex {

using ServerList = std::vector<std::shared_ptr<ServerInfo>>;

// The service assistant ("Waiter") the client keeps alive with KeepAlive.
struct ImAssistant {
    std::string userName;
    int32_t status { 0 };
    std::string showName;
    std::string signature;
};

class IMProtocol final : public im::CommunicationDelegate {
public:
    IMProtocol(ImServices services, im::ImLinkFactory linkFactory);
    ~IMProtocol() override;
    IMProtocol(const IMProtocol&) = delete;
    IMProtocol& operator=(const IMProtocol&) = delete;

    // The instance of the run (the last one created), or nullptr.
    static IMProtocol* shared();

    // Runs the start-up worker: server lists, then the relay ping.
    void startStartupWorker();
    // Probes whether the network is IPv6-only (the built-in host resolves
    // to IPv6 addresses only).
    void probeIPv6();

    // Message handling (main thread).
    void ProcessData(const std::string& text);
    void ProcessTimeOut(const std::string& text);

    // Login, keep-alive, sleep and wake-up.
    void Login(const std::string& account, const std::string& password, const std::string& protocol, bool background);
    void ReLogin();
    void sendKeepAlive() override;
    void Sleep();
    void WakeUp();
    bool IsSleep();
    void SendLogOut();
    void ReLoginAfterSomeSeconds();
    void StartRelogin();
    void RemoveAllLogin() { m_comm.RemoveSendDataByType("Login"); }
    int32_t LoginSuccessCount() const { return m_loginSuccessCount; }
    void setLoginSuccessCount(int32_t count) { m_loginSuccessCount = count; }
    bool IsLogining() const { return m_logining; }
    bool getGetRostersFlag() const { return m_bGetRostersAfterLogin; }
    int32_t getCurrentCommType() const { return m_comm.getCommType(); }
    const std::string& sessionKey() const { return m_sessionKey; }
    int32_t sequence() const { return m_sequence; }
    const ImAssistant& assistant() const { return m_assistant; }
    void setAssistant(ImAssistant assistant) { m_assistant = std::move(assistant); }

    // Chat.
    void SendTalkMsg(const std::string& to, int64_t type, const std::string& body, uint64_t msgId, int64_t form, int32_t sceneId,
        int32_t traceless, int32_t tracelessSeconds);
    void StartGetFriendList();
    void GetOfflineMsgProcess(const std::string& list);
    void simulationTipsMsg(const std::string& from, const std::string& body, int64_t type);

    // Call signalling.
    void SendAudioRequest(const std::string& to, bool ring, const std::string& channel, int32_t video, bool trueHeart);
    void SendAudioAnswer(const NatRequest& request);
    void SendRinging(const std::string& to, const std::string& channel, int32_t sequence);
    int32_t SendAudioReply(const std::string& to, int32_t answer, const std::string& channel, int32_t sequence);
    void SendAudioAccepted(const std::string& to, const std::string& channel, int32_t sequence);
    void SendAudioStop(const std::string& to, const std::string& channel);
    void SendP2PFailure(const std::string& to, const std::string& channel);
    void SendVideoCommand(const std::string& to, const std::string& channel, int32_t command);
    void RemoveAllNatMsg() { m_comm.RemoveSendDataByType("NAT"); }
    bool forceVideoOrAudioCalling() const { return m_forceVideoOrAudioCalling; }
    void setForceVideoOrAudioCalling(bool force) { m_forceVideoOrAudioCalling = force; }
    bool GetPlcMode() const { return m_plc; }

    // Transfers (typing state).
    void SendClientTransfer(const std::string& to, const std::string& command);

    // Server lists.
    void InitServerList();
    void ConfirmDistributer(const std::string& account);
    void onRedirection(const std::string& host, const std::string& udpPorts, const std::string& tcpPorts);
    std::shared_ptr<ServerInfo> GetImServer(int index) const;
    ServerList imServers() const;
    ServerList voipServers() const;
    void AddLocalIMServer();
    void AddLocalVoIPServer();
    const UpdateInfo& updateInfo() const { return m_updateInfo; }

    // Server choice and pings.
    bool IsServerInit() const;
    bool IsPinging() const { return m_pinging; }
    void Ping();
    std::shared_ptr<ServerInfo> GetVoipServer(int which);
    bool start(int32_t commType);
    bool ReStart();
    void Stop();
    std::shared_ptr<ServerInfo> ChooseFirstImServer();
    bool ChooseNextImServer();
    void ChooseResetImServer();
    void ChooseReloadImServer() { m_chooseReload = true; }
    std::shared_ptr<ServerInfo> lastServer() const;
    void setRosterComplete() { m_rosterComplete = true; }
    bool IsRosterComplete() const { return m_rosterComplete; }

    // Pre-call ping: blocks the calling worker thread about one second.
    bool CallPing(int32_t* count);
    // Length of one of the server ping's 22 ticks per pass (tests shorten it).
    void setPingTick(platform::Duration tick);
    static void setPingBoundary(int32_t step);
    static int32_t pingBoundary();

    im::Communication& comm() { return m_comm; }
    void setIPv6Only(bool ipv6);
    bool isIPv6Only() const { return m_ipv6; }

    // CommunicationDelegate.
    void onRecvResponse(const std::string& text) override { ProcessData(text); }
    void onTimeout(const std::string& text) override { ProcessTimeOut(text); }
    bool isSleep() override { return IsSleep(); }
    void cancelLocalNotifications() override;

private:
    // The account this client speaks for: the one of the current login,
    // else the stored one.
    std::string ownAccount() const;
    int32_t takeSequence() { return m_sequence++; }
    void writeQueued(const std::string& text, int32_t sequence, int32_t tries);
    void post(const char* name, std::any object = {});

    void onLoginAck(const std::string& message);
    void onKeepAliveAck(const std::string& message);
    void onSleepAck(const std::string& message);
    void onWakeUpAck(const std::string& message);
    void chooseAssistant(const std::string& waiter);
    void startReLoginAction();

    void onClientMsg(const std::string& message);
    void handleReceipt(const std::string& message);
    void writeReceipt(const std::string& message);
    void fillRecord(TalkMsg& record, const std::string& message, int64_t kind, const std::string& messageText, const std::string& sceneText);
    void dispatchTalkMsg(const TalkMsg& record);
    void handleOfflineReady(std::vector<OfflineFetch::Ready> ready);
    void GetOfflineMsg(const std::string& id);
    void checkOfflineMsgs(const TalkMsg* record);
    void rememberSent(uint64_t msgId, const std::string& to, bool group);
    // Whether this peer may confirm an own message: the peer it went to,
    // or a member of the group it went to.
    bool wasSentTo(uint64_t msgId, const std::string& peer) const;

    void onNAT(const std::string& message);
    void writeNatStopLike(const std::string& to, const std::string& channel, const std::string& command);

    void onKickoff(const std::string& message);
    void onBulletin(const std::string& message);
    void onServerMsg(const std::string& message);
    void onLoginDate(const std::string& message);
    void onPrintLog(const std::string& message);
    void onGetLog(const std::string& message);
    void onClientTransfer(const std::string& message);

    bool addLocalIMServerFromDB();
    void updateIMServerListToDB();
    void applyConfig(const std::string& entry);
    void threadGetIMList(std::string url);
    void spawn(std::function<void()> work);

    ImServices m_services;
    im::Communication m_comm;

    // Protocol state.
    int32_t m_sequence { 1 };
    std::string m_sessionKey;
    std::string m_protocol;
    std::string m_userName;
    std::string m_passWord;
    bool m_logining { false };
    bool m_bSleep { false };
    int32_t m_loginSuccessCount { 0 };
    bool m_bGetRostersAfterLogin { true };
    platform::Timer m_timerRelogin;
    bool m_threadReLoginRunning { false };
    ImAssistant m_assistant;

    // Chat.
    OfflineFetch m_offline;
    bool offlineMsgBeepPlayed { false };
    std::map<uint64_t, SentMessage> m_sentTo; // own message id -> where it went, for receipt checks

    // Calls.
    std::string m_natIP;
    std::string m_natPort;
    std::string m_keyValue;
    bool m_plc { false };
    bool m_forceVideoOrAudioCalling { false };
    std::map<std::string, std::string> m_callPeers; // channel -> peer account

    // Server lists.
    mutable std::mutex m_imListLock;
    ServerList m_listImServer;
    mutable std::mutex m_voipListLock;
    ServerList m_listVoipServer;
    std::atomic<bool> m_imServerInit { false };
    std::atomic<bool> m_voipServerInit { false };
    bool m_distributer { false };
    std::string m_distributerUrl;
    std::string m_distributerLastUserName;
    std::atomic<bool> m_chooseReload { false };
    std::atomic<bool> m_ipv6 { false };
    UpdateInfo m_updateInfo;

    // Choice and pings.
    mutable std::mutex m_lastServerLock;
    std::shared_ptr<ServerInfo> m_lastServerInfo;
    int32_t m_lastCommType { 0 };
    std::atomic<bool> m_pinging { false };
    std::atomic<bool> m_stop { false };
    std::shared_ptr<ServerInfo> m_serverVoip;
    bool m_rosterComplete { false };
    platform::Duration m_pingTick { std::chrono::milliseconds(50) };
    std::atomic<bool> m_callPinging { false };
    std::atomic<int32_t> m_recvPing { 0 };
    std::atomic<int32_t> m_diffCount { 0 };

    // Work posted to the main thread from the workers checks it first.
    std::shared_ptr<bool> m_alive { std::make_shared<bool>(true) };
    std::mutex m_threadsLock;
    std::vector<std::jthread> m_threads;
};

}
