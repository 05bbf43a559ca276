// A bare HTTP listener on 127.0.0.1 for tests that need the connection
// itself (answer it, drop it, hold it open and see the client leave):
// each connection's request head goes, with the connection, to a function
// on the listener's thread, which answers, closes or keeps it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

namespace murrex::test {

class RawHttpListener {
public:
    using Serve = std::function<void(int connection, const std::string& requestHead)>;

    explicit RawHttpListener(Serve serve);
    ~RawHttpListener();
    RawHttpListener(const RawHttpListener&) = delete;
    RawHttpListener& operator=(const RawHttpListener&) = delete;

    uint16_t port() const { return m_port; }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(m_port); }

    // The target (path and query) of a request head.
    static std::string target(const std::string& requestHead);
    // Sends a whole reply (with the header lines given, each ending in
    // "\r\n") and closes the connection.
    static void answer(int connection, int status, const std::string& body, const std::string& headers = {});

private:
    void acceptLoop();

    Serve m_serve;
    int m_fd { -1 };
    uint16_t m_port { 0 };
    std::thread m_thread;
};

}
