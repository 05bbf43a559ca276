// The IM client: logs in over the transport, keeps the session alive,
// carries chat messages, call signalling and server notices, holds the IM
// and VoIP server lists, pings the relays, and turns every incoming message
// into an application event (ImNotificationNames.h).
//
// IMProtocol is a thin dispatcher: its methods keep the names the rest of
// the application calls, and each hands the work to the area that owns it.
// Each area owns its state, and a lock only where a worker thread reaches it:
//
//   area            owner            threads                    lock
//   session         ImSession        main                       none
//   server lists    ImServerLists    main, start-up worker,     its one mutex
//                                    per-account fetch, callers
//   pings           ImPinger         its ping threads, callers  its one mutex
//   chat            ImChat           main                       none
//   call signalling ImCalls          main                       none
//
// What they share stays here: the transport, the services, the Sequence
// counter, the worker threads and the IPv6-only flag. Server notices keep
// no state and are read here (ImNotices.cpp). One instance lives for the
// whole run (IMProtocol::shared()).
#pragma once

#include "Classes/common/LoginDateRecord.h"
#include "Classes/common/NatReplyRecord.h"
#include "Classes/common/NatRequest.h"
#include "Classes/common/NatVideoRecord.h"
#include "Classes/common/ServerInfo.h"
#include "Classes/common/TalkMsg.h"
#include "Classes/common/UpdateInfo.h"
#include "Classes/im/Communication.h"
#include "Classes/im/ImContext.h"
#include "Classes/im/ImCalls.h"
#include "Classes/im/ImChat.h"
#include "Classes/im/ImNotificationNames.h"
#include "Classes/im/ImPinger.h"
#include "Classes/im/ImServerLists.h"
#include "Classes/im/ImServices.h"
#include "Classes/im/ImSession.h"

#include "platform/net/HttpCancelToken.h"

#include <any>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace murrex {

class IMProtocol final : public im::CommunicationDelegate, public ImContext {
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
    void ProcessTimeOut(const std::string& text) override;

    // Login, keep-alive, sleep and wake-up.
    void Login(const std::string& account, const std::string& password, const std::string& protocol, bool background)
    {
        m_session.Login(account, password, protocol, background);
    }
    void ReLogin() { m_session.ReLogin(); }
    void sendKeepAlive() override { m_session.sendKeepAlive(); }
    void Sleep() { m_session.Sleep(); }
    void WakeUp() { m_session.WakeUp(); }
    bool IsSleep() { return m_session.IsSleep(); }
    void SendLogOut() { m_session.SendLogOut(); }
    void ReLoginAfterSomeSeconds() { m_session.ReLoginAfterSomeSeconds(); }
    void StartRelogin() { m_session.StartRelogin(); }
    void RemoveAllLogin() { m_comm.RemoveSendDataByType("Login"); }
    int32_t LoginSuccessCount() const { return m_session.LoginSuccessCount(); }
    void setLoginSuccessCount(int32_t count) { m_session.setLoginSuccessCount(count); }
    bool IsLogining() const { return m_session.IsLogining(); }
    bool getGetRostersFlag() const { return m_session.getGetRostersFlag(); }
    int32_t getCurrentCommType() const { return m_comm.getCommType(); }
    const std::string& sessionKey() const override { return m_session.sessionKey(); }
    ImSessionState sessionState() const { return m_session.state(); }
    int32_t sequence() const override { return m_sequence; }
    const ImAssistant& assistant() const { return m_session.assistant(); }
    void setAssistant(ImAssistant assistant) { m_session.setAssistant(std::move(assistant)); }

    // Chat.
    void SendTalkMsg(const std::string& to, int64_t type, const std::string& body, uint64_t msgId, int64_t form, int32_t sceneId,
        int32_t traceless, int32_t tracelessSeconds)
    {
        m_chat.SendTalkMsg(to, type, body, msgId, form, sceneId, traceless, tracelessSeconds);
    }
    void StartGetFriendList() { m_chat.StartGetFriendList(); }
    void GetOfflineMsgProcess(const std::string& list) { m_chat.GetOfflineMsgProcess(list); }
    void simulationTipsMsg(const std::string& from, const std::string& body, int64_t type) { m_chat.simulationTipsMsg(from, body, type); }

    // Call signalling.
    void SendAudioRequest(const std::string& to, bool ring, const std::string& channel, int32_t video, bool trueHeart)
    {
        m_calls.SendAudioRequest(to, ring, channel, video, trueHeart);
    }
    void SendAudioAnswer(const NatRequest& request) { m_calls.SendAudioAnswer(request); }
    void SendRinging(const std::string& to, const std::string& channel, int32_t sequence) { m_calls.SendRinging(to, channel, sequence); }
    int32_t SendAudioReply(const std::string& to, int32_t answer, const std::string& channel, int32_t sequence)
    {
        return m_calls.SendAudioReply(to, answer, channel, sequence);
    }
    void SendAudioAccepted(const std::string& to, const std::string& channel, int32_t sequence) { m_calls.SendAudioAccepted(to, channel, sequence); }
    void SendAudioStop(const std::string& to, const std::string& channel) { m_calls.SendAudioStop(to, channel); }
    void SendP2PFailure(const std::string& to, const std::string& channel) { m_calls.SendP2PFailure(to, channel); }
    void SendVideoCommand(const std::string& to, const std::string& channel, int32_t command) { m_calls.SendVideoCommand(to, channel, command); }
    void RemoveAllNatMsg() { m_comm.RemoveSendDataByType("NAT"); }
    bool forceVideoOrAudioCalling() const { return m_calls.forceVideoOrAudioCalling(); }
    void setForceVideoOrAudioCalling(bool force) { m_calls.setForceVideoOrAudioCalling(force); }
    bool GetPlcMode() const { return m_calls.GetPlcMode(); }

    // Transfers (typing state).
    void SendClientTransfer(const std::string& to, const std::string& command);

    // Server lists.
    void InitServerList() { m_lists.InitServerList(); }
    void ConfirmDistributer(const std::string& account, const std::function<bool()>& stillWanted = nullptr) { m_lists.ConfirmDistributer(account, stillWanted); }
    void onRedirection(const std::string& host, const std::string& udpPorts, const std::string& tcpPorts)
    {
        m_lists.onRedirection(host, udpPorts, tcpPorts);
    }
    std::shared_ptr<ServerInfo> GetImServer(int index) const { return m_lists.GetImServer(index); }
    ServerList imServers() const { return m_lists.imServers(); }
    ServerList voipServers() const { return m_lists.voipServers(); }
    void AddLocalIMServer() { m_lists.AddLocalIMServer(); }
    void AddLocalVoIPServer() { m_lists.AddLocalVoIPServer(); }
    void AddLocalServer() { m_lists.AddLocalServer(); }
    void startAddLocalServerTimer(platform::Duration delay) { m_lists.startAddLocalServerTimer(delay); }
    void onAddLocalServerTimer() { m_lists.onAddLocalServerTimer(); }
    void SetSecondServerByNetSegment() { m_lists.SetSecondServerByNetSegment(); }
    static bool IsSameNetSegment(std::string_view first, std::string_view second) { return murrex::IsSameNetSegment(first, second); }
    const UpdateInfo& updateInfo() const { return m_lists.updateInfo(); }

    // Server choice and pings.
    bool IsServerInit() const { return m_lists.IsServerInit(); }
    bool IsPinging() const { return m_pinger.IsPinging(); }
    void Ping() { m_pinger.Ping(); }
    std::shared_ptr<ServerInfo> GetVoipServer(int which) { return m_lists.GetVoipServer(which); }
    bool start(int32_t commType) { return m_lists.start(commType); }
    bool ReStart() { return m_lists.ReStart(); }
    void Stop();
    // As Stop, but what was written (a LogOut) still goes out first.
    void StopAfterWriting();
    std::shared_ptr<ServerInfo> ChooseFirstImServer() { return m_lists.ChooseFirstImServer(); }
    bool ChooseNextImServer() { return m_lists.ChooseNextImServer(); }
    void ChooseResetImServer() { m_lists.ChooseResetImServer(); }
    void ChooseReloadImServer() { m_lists.ChooseReloadImServer(); }
    std::shared_ptr<ServerInfo> lastServer() const { return m_lists.lastServer(); }
    void setRosterComplete() { m_lists.setRosterComplete(); }
    void forgetRosterComplete() { m_lists.forgetRosterComplete(); }
    bool IsRosterComplete() const { return m_lists.IsRosterComplete(); }

    // Pre-call ping: blocks the calling worker thread about one second,
    // or until stop is requested.
    bool CallPing(int32_t* count, std::stop_token stop = {}) { return m_pinger.CallPing(count, std::move(stop)); }
    // Length of one of the server ping's 22 ticks per pass (tests shorten it).
    void setPingTick(platform::Duration tick) { m_pinger.setPingTick(tick); }
    static void setPingBoundary(int32_t step) { ImPinger::setPingBoundary(step); }
    static int32_t pingBoundary() { return ImPinger::pingBoundary(); }

    im::Communication& comm() override { return m_comm; }
    void setIPv6Only(bool ipv6);
    bool isIPv6Only() const override { return m_ipv6; }

    // CommunicationDelegate.
    void onRecvResponse(const std::string& text) override { ProcessData(text); }
    void onTimeout(const std::string& text) override { ProcessTimeOut(text); }
    bool isSleep() override { return IsSleep(); }
    void cancelLocalNotifications() override;

    // What start-up installed (the areas call it; the wiring check reads it).
    const ImServices& services() const override { return m_services; }

private:
    // What the areas share (ImContext).
    std::string ownAccount() const override;
    void advanceSequence() override { ++m_sequence; }
    void writeQueued(const std::string& text, int32_t sequence, int32_t tries) override;
    void post(const char* name, std::any object = {}) override;
    void spawn(std::function<void()> work) override;
    void runOnMainWhileAlive(std::function<void()> work) override;
    ImSession& session() override { return m_session; }
    ImServerLists& lists() override { return m_lists; }
    ImChat& chat() override { return m_chat; }

    void onKickoff(const std::string& message);
    void onBulletin(const std::string& message);
    void onServerMsg(const std::string& message);
    void onLoginDate(const std::string& message);
    void onPrintLog(const std::string& message);
    void onGetLog(const std::string& message);
    void onClientTransfer(const std::string& message);

    ImServices m_services;
    im::Communication m_comm;
    int32_t m_sequence { 1 };
    std::atomic<bool> m_ipv6 { false };

    ImSession m_session { *this };
    ImServerLists m_lists { *this };
    ImPinger m_pinger { *this };
    ImChat m_chat { *this };
    ImCalls m_calls { *this };

    // Work posted to the main thread from the workers checks it first.
    std::shared_ptr<bool> m_alive { std::make_shared<bool>(true) };
    std::mutex m_threadsLock;
    std::vector<std::jthread> m_threads;
    // Every web request of the workers; cancelled when the client goes, so
    // that a slow server never holds up the join.
    std::shared_ptr<platform::HttpCancelToken> m_workerRequests { std::make_shared<platform::HttpCancelToken>() };
};

}
