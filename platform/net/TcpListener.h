// A listening TCP socket on a run loop; every accepted connection arrives
// as a TcpSocket bound to the same loop. Local servers (and tests) use it.
#pragma once

#include "platform/foundation/RunLoop.h"
#include "platform/net/NetAddress.h"
#include "platform/net/TcpSocket.h"

#include <functional>
#include <memory>
#include <optional>

namespace murrex::platform {

class TcpListener {
public:
    explicit TcpListener(RunLoop& loop = RunLoop::main());
    ~TcpListener();
    TcpListener(const TcpListener&) = delete;
    TcpListener& operator=(const TcpListener&) = delete;

    // Port 0 picks a free port (read it back with localAddress()).
    bool listen(const NetAddress& address, int backlog = 64);
    void close();

    bool isListening() const { return m_fd >= 0; }
    std::optional<NetAddress> localAddress() const;

    std::function<void(std::unique_ptr<TcpSocket> connection)> onAccept;

private:
    void acceptPending();

    RunLoop& m_loop;
    int m_fd { -1 };
    uint64_t m_watchId { 0 };
    std::shared_ptr<int> m_alive { std::make_shared<int>(0) };
};

}
