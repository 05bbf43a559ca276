// Accepts TCP connections on one port of every loopback address the
// service binds (127.0.0.1 and ::1), and hands each as a native socket.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace asio {
class io_context;
}

namespace murrex::testing {

// A connection that sends nothing for this long is closed by the server that
// accepted it: well above the IM client's keep-alive (every 25 seconds) and
// the time any request of a client takes to arrive whole.
inline constexpr std::chrono::milliseconds kIdleConnectionTimeout { 90'000 };
// An IM link that has not signed in this long after it opened is closed: a
// client sends its Login as soon as it has connected.
inline constexpr std::chrono::milliseconds kSignInTimeout { 15'000 };

class TcpListener {
public:
    // The native socket and whether it is IPv6; the callee owns it. Near
    // the process's descriptor limit one link is closed for each new one
    // (LinkRegistry says which). With no link to close, accepting pauses (a
    // tenth of a second, doubling up to two seconds) instead of failing at
    // once again and again; connections already open are served meanwhile.
    using AcceptHandler = std::function<void(int socket, bool ipv6)>;

    TcpListener(asio::io_context& io, AcceptHandler onAccept);
    ~TcpListener();
    TcpListener(const TcpListener&) = delete;
    TcpListener& operator=(const TcpListener&) = delete;

    // Binds the port (0: one the system picks) on every host; the first
    // host must bind, later ones are skipped with a warning when they
    // cannot (a machine without IPv6).
    bool listen(const std::vector<std::string>& hosts, uint16_t port, std::string* error);
    uint16_t port() const;
    void close();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}
