// An HTTPS server on 127.0.0.1 with a freshly made self-signed certificate:
// a client that verifies certificates must refuse it. When a handshake does
// succeed, it answers 200 so that a client that skipped the check shows.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

namespace murrex::test {

class TlsTestServer {
public:
    TlsTestServer();
    ~TlsTestServer();

    bool isReady() const { return m_port != 0; }
    std::string url(const std::string& target) const;
    // Handshakes that completed (0 when every client refused the certificate).
    int completedHandshakes() const { return m_completed.load(); }

private:
    void serve();

    int m_listenFd { -1 };
    int m_stopFd { -1 };
    uint16_t m_port { 0 };
    void* m_context { nullptr };
    std::atomic<int> m_completed { 0 };
    std::thread m_thread;
};

}
