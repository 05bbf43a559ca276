// The IM server's sockets: TCP connections and UDP peers, each masked and
// framed as the IM transport does, feeding the protocol logic of ImHub.
#pragma once

#include "testing/service/TcpListener.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace asio {
class io_context;
}

namespace murrex::testing {

class Dispatcher;
class ImHub;

class ImServer {
public:
    ImServer(asio::io_context& io, ImHub& hub, Dispatcher& dispatcher);
    ~ImServer();
    ImServer(const ImServer&) = delete;
    ImServer& operator=(const ImServer&) = delete;

    // Each binds its port (0: one the system picks) on every host; the
    // first host must bind.
    bool listenTcp(const std::vector<std::string>& hosts, uint16_t tcpPort, std::string* error);
    bool listenUdp(const std::vector<std::string>& hosts, uint16_t udpPort, std::string* error);
    uint16_t tcpPort() const;
    uint16_t udpPort() const;
    // Closes the listeners and every connection without telling the hub.
    void stop();
    size_t connectionCount() const;
    // A TCP link whose session sends nothing for `timeout` is closed (its
    // session ends and what waits for its receipt is kept for the next
    // login); one whose session sleeps is left open. A link that has not
    // signed in `signIn` after it opened is closed whatever it sends: only
    // a signed-in session's traffic keeps a link alive. Applies to links
    // accepted from then on.
    void setIdleTimeout(std::chrono::milliseconds timeout, std::chrono::milliseconds signIn = kSignInTimeout);
    // Addresses the UDP ports keep an entry for (logged in or not).
    size_t udpPeerCount() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}
