// The IM client's transport: one connection to one IM server (TCP on the
// main run loop, or UDP with a receive thread), byte masks both ways, the
// cut into messages, the queue of sent messages with its 3 s resend timer,
// and the keep-alive trigger.
//
// Received messages and time-outs go to the delegate on the main thread, in
// the order they were cut or queued.
//
// In UDP mode one UdpSession owns the datagram socket and its receive
// thread: a close (or the transport's end) stops and joins the thread
// before the socket is closed, so the thread never outlives the transport
// and the socket is closed in one place only.
#pragma once

#include "Classes/im/ImLink.h"
#include "Classes/im/MessageFramer.h"
#include "Classes/im/SendList.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/ScopedTimer.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace murrex::im {

class CommunicationDelegate {
public:
    virtual ~CommunicationDelegate() = default;
    virtual void onRecvResponse(const std::string& text) = 0;
    virtual void onTimeout(const std::string& text) = 0;
    virtual bool isSleep() = 0;
    virtual void sendKeepAlive() = 0;
    // The transport's close also cancels the pending local notifications
    // (all but the monthly reminder).
    virtual void cancelLocalNotifications() { }
};

// A resolved socket address.
struct SocketAddress {
    sockaddr_storage storage {};
    socklen_t length { 0 };
    int family() const { return storage.ss_family; }
};

class Communication {
public:
    enum Mode : int32_t { ModeTcp = 0, ModeUdp = 1 };
    static constexpr size_t kSendLimit = 2000;
    static constexpr size_t kDatagramLimit = 1500;

    Communication(CommunicationDelegate& delegate, ImLinkFactory linkFactory);
    ~Communication();
    Communication(const Communication&) = delete;
    Communication& operator=(const Communication&) = delete;

    // Result is always false, as callers learn the outcome from events.
    bool Start(int32_t mode, const std::string& host, int32_t port);
    void Close();
    // As Close, but what was written still goes out first.
    void CloseAfterWriting();
    bool IsClosed() const { return m_stop && m_socket == -1; }
    int32_t getCommType() const { return 0; }

    bool WriteData(const std::string& text);
    void WriteCommand(const std::string& text, int32_t sequence, bool needAck, int32_t tries);
    void AppendSendData(int32_t sequence, int32_t tries, const std::string& text);
    void RemoveSendData(int32_t sequence) { m_sendList.remove(sequence); }
    void RemoveSendDataByType(std::string_view type) { m_sendList.removeByType(type); }
    void ClearSendData() { m_sendList.clear(); }
    void SaveClientAndNatMsg();
    // Another account signs in: nothing the previous one queued or saved
    // for its next login goes out in the new one's session. Returns the
    // chat messages ("ClientMsg") that were never confirmed.
    std::vector<std::string> ForgetQueuedData();
    void ResendClientAndNatMsg(const std::string& newSessionKey);
    void StartSendTimer();
    void OnTimerSend();

    // On an IPv6-only network an IPv4 server is reached through the
    // well-known translation prefix.
    void setIPv6Only(bool ipv6) { m_ipv6Only = ipv6; }

    const SendList& sendList() const { return m_sendList; }
    int32_t socket() const { return m_socket; }
    int32_t m_threads() const { return m_threadCount.load(); }

    // Host lookup: every IPv4 and IPv6 address in resolver order
    // ("localhost" and "loopback" give 127.0.0.1 and ::1 at once).
    static std::optional<std::vector<SocketAddress>> lookupHost(const std::string& host, uint16_t port, int* error = nullptr);
    // The last IPv6 address, else the last IPv4 one, else nothing.
    static const SocketAddress* ipSelectList(const std::vector<SocketAddress>& list);
    static bool isIPv4Address(const SocketAddress& address) { return address.family() == AF_INET; }
    static bool isIPv6Address(const SocketAddress& address) { return address.family() == AF_INET6; }

    // Unmasks a UDP datagram and applies the acceptance rule: at least 11
    // bytes after trailing zeros are dropped, ending in CR LF. Returns the
    // text or nothing (dropped).
    static std::optional<std::string> acceptDatagram(std::string bytes);

private:
    struct UdpSession;

    void closeConnection(bool afterWriting = false);
    void startTcp(const std::string& host, int32_t port);
    void startUdp(const std::string& host, int32_t port);
    void openUdp(const std::string& host, int32_t port, in_addr address);
    void onConnected(int nativeSocket);
    void onReceived(std::string_view bytes);
    void onLinkFailed(const std::string& error);
    // Cuts what the framer holds; false when a failed chat message stopped
    // the cutting.
    bool cutMessages(MessageFramer& framer);
    void handToMain(std::string text, bool timeout);
    // Body of the UDP receive thread; returns when the session stops or a
    // failed chat answer ends the reading.
    void udpReceiveLoop(UdpSession& session);

    CommunicationDelegate& m_delegate;
    ImLinkFactory m_linkFactory;
    std::shared_ptr<bool> m_alive { std::make_shared<bool>(true) };

    int32_t m_type { ModeTcp };
    int32_t m_socket { -1 };
    bool m_stop { false };
    std::atomic<bool> m_ipv6Only { false };
    uint64_t m_generation { 0 };
    std::string m_host;
    int32_t m_port { 0 };
    std::shared_ptr<ImLink> m_link;
    MessageFramer m_tcpPastePacket;
    std::unique_ptr<UdpSession> m_udp;
    SendList m_sendList;
    platform::ScopedTimer m_sendTimer;
    std::optional<platform::SteadyTime> m_lastKeepAlive;
    std::atomic<int32_t> m_threadCount { 0 };
};

}
