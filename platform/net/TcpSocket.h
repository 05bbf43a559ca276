// A TCP client connection driven by a run loop.
//
// Every call and every callback happens on the loop's thread. Connecting is
// non-blocking with a time-out on the process clock; writes are buffered and
// flushed as the socket takes them, each reported by its tag once it has
// gone out whole. Callbacks may destroy the socket.
//
// close() ends the connection at once and reports nothing; every other end
// (peer closed, error, time-out, closeAfterWriting) reports onClosed once.
#pragma once

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/ScopedTimer.h"
#include "platform/net/NetAddress.h"
#include "platform/net/SocketError.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace murrex::platform {

class TcpSocket {
public:
    enum class State : uint8_t { Idle, Resolving, Connecting, Connected, Closing, Closed };

    explicit TcpSocket(RunLoop& loop = RunLoop::main());
    ~TcpSocket();
    TcpSocket(const TcpSocket&) = delete;
    TcpSocket& operator=(const TcpSocket&) = delete;

    // Starts connecting; the outcome arrives as onConnected or onClosed.
    // False when no attempt could start (the socket is in use, bad address).
    bool connect(const NetAddress& address, Duration timeout);
    // Resolves the host off the loop's thread, then tries its addresses in
    // order within the one time-out.
    bool connectToHost(const std::string& host, uint16_t port, Duration timeout, bool preferIPv6 = false);
    // Takes over a connected descriptor (from a listener).
    bool adopt(int fd);

    // Queues bytes (also before the connection is up).
    void write(std::span<const uint8_t> bytes, long tag = 0);
    void write(std::string_view text, long tag = 0);

    void close();
    // Sends what is queued (once connected), then closes and reports
    // onClosed(None).
    void closeAfterWriting();

    State state() const { return m_state; }
    bool isConnected() const { return m_state == State::Connected; }
    int nativeHandle() const { return m_fd; }
    size_t pendingWriteBytes() const;
    std::optional<NetAddress> localAddress() const;
    std::optional<NetAddress> peerAddress() const;

    std::function<void()> onConnected;
    std::function<void(std::span<const uint8_t> bytes)> onData;
    std::function<void(long tag)> onWritten;
    std::function<void(SocketError error)> onClosed;

private:
    struct PendingWrite {
        std::vector<uint8_t> bytes;
        size_t sent { 0 };
        long tag { 0 };
    };

    void beginConnecting(State state, Duration timeout);
    bool startAttempt();
    void onReady(bool readable, bool writable, bool error);
    void finishConnect();
    bool readAvailable();
    bool flushWrites();
    void updateWatch();
    void fail(SocketError error);
    void releaseDescriptor();

    RunLoop& m_loop;
    State m_state { State::Idle };
    int m_fd { -1 };
    uint64_t m_watchId { 0 };
    bool m_watchingWrite { false };
    ScopedTimer m_connectTimer;
    std::vector<NetAddress> m_candidates;
    size_t m_nextCandidate { 0 };
    SocketError m_lastConnectError { SocketError::None };
    std::deque<PendingWrite> m_writes;
    std::vector<uint8_t> m_readBuffer;
    bool m_reading { false };
    bool m_closeWhenFlushed { false };
    // Bumped by every connect and close, so that a late lookup result or a
    // posted failure of an earlier attempt is dropped.
    uint64_t m_generation { 0 };
    std::shared_ptr<int> m_alive { std::make_shared<int>(0) };
};

}
