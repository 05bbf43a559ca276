// A UDP socket, read either on a run loop or on a receive thread.
//
// Run-loop mode (startReceiving) delivers datagrams on the loop's thread.
// Thread mode (startReceiveThread) runs a receive thread of the socket's own
// that calls onReceive there; receive() serves callers that run their own
// thread. close() may be called from any thread: it wakes every blocked
// receive, ends the receive thread and releases the descriptor. Sending is
// safe from any thread.
#pragma once

#include "platform/foundation/RunLoop.h"
#include "platform/net/NetAddress.h"
#include "platform/net/SocketError.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>
#include <thread>
#include <vector>

namespace murrex::platform {

struct Datagram {
    std::vector<uint8_t> bytes;
    NetAddress from;
};

class UdpSocket {
public:
    UdpSocket();
    ~UdpSocket();
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;

    // Opens and binds (port 0 picks one). An IPv6 socket also reaches IPv4
    // peers unless ipv6Only is set.
    bool bind(const NetAddress& local, bool ipv6Only = false);
    // Fixes the peer: send() goes there and only its datagrams arrive.
    // Opens an unbound socket of the peer's family when none is open.
    bool connect(const NetAddress& remote);

    bool sendTo(std::span<const uint8_t> bytes, const NetAddress& to);
    bool sendTo(std::string_view text, const NetAddress& to);
    bool send(std::span<const uint8_t> bytes);

    bool startReceiving(RunLoop& loop = RunLoop::main());
    bool startReceiveThread();
    // Waits at most timeout (real time) for one datagram; nothing on
    // time-out, error or close.
    std::optional<Datagram> receive(Duration timeout);

    void close();

    bool isOpen() const { return m_fd.load() >= 0; }
    int nativeHandle() const { return m_fd.load(); }
    std::optional<NetAddress> localAddress() const;
    SocketError lastError() const { return m_lastError.load(); }

    std::function<void(std::span<const uint8_t> bytes, const NetAddress& from)> onReceive;

private:
    bool open(AddressFamily family, bool ipv6Only);
    bool beginReceive();
    void endReceive();
    void readOnLoop();
    void receiveThreadMain(std::weak_ptr<int> guard);

    std::atomic<int> m_fd { -1 };
    int m_wakeFd { -1 };
    AddressFamily m_family { AddressFamily::Any };
    std::atomic<SocketError> m_lastError { SocketError::None };

    std::mutex m_mutex;
    std::condition_variable m_receiversDone;
    bool m_closed { false };
    int m_receivers { 0 };

    RunLoop* m_loop { nullptr };
    uint64_t m_watchId { 0 };
    std::vector<uint8_t> m_loopBuffer;
    std::thread m_thread;
    std::shared_ptr<int> m_alive { std::make_shared<int>(0) };
};

}
