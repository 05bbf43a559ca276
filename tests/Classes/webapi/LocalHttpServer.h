// A small HTTP server on 127.0.0.1 for the web-API tests: it records every
// request byte for byte and answers with whatever the test's handler
// returns (a whole raw response), then closes the connection.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace murrex::test {

struct RecordedRequest {
    std::string raw;     // everything received
    std::string method;
    std::string target;  // path and query
    std::string headerBlock;
    std::string body;
    // First header of that name (case-insensitive), or "".
    std::string header(const std::string& name) const;
};

class LocalHttpServer {
public:
    using Handler = std::function<std::string(const RecordedRequest&)>;

    enum class Family { IPv4, IPv6 };
    // Listens on 127.0.0.1, or on ::1 for IPv6 (listening() is false when
    // the machine has no IPv6 loopback).
    explicit LocalHttpServer(Handler handler, Family family = Family::IPv4);
    ~LocalHttpServer();
    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;

    uint16_t port() const { return m_port; }
    bool listening() const { return m_port != 0; }
    std::string baseUrl() const
    {
        return (m_family == Family::IPv6 ? "http://[::1]:" : "http://127.0.0.1:") + std::to_string(m_port);
    }
    std::vector<RecordedRequest> requests() const;
    size_t requestCount() const;

    // A complete response with Content-Length and "Connection: close".
    static std::string response(int status, const std::string& body, const std::vector<std::string>& extraHeaders = {});

private:
    void serve();
    void handle(int fd);

    Handler m_handler;
    Family m_family { Family::IPv4 };
    int m_listen { -1 };
    int m_wake[2] { -1, -1 };
    uint16_t m_port { 0 };
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::vector<RecordedRequest> m_requests;
};

}
