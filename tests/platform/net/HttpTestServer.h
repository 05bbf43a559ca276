// A small HTTP/1.1 server on 127.0.0.1 for the client's tests: one thread
// per connection, a handler that answers each request (and may block), and
// a record of every request as it arrived.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace murrex::test {

struct ServedRequest {
    std::string method;
    std::string target; // path and query, as sent
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::optional<std::string> header(const std::string& name) const;
};

struct ServedResponse {
    int status { 200 };
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // Never answer; the connection stays open until the server stops.
    bool hang { false };
    // Announce the whole body but send only this many bytes, then close.
    std::optional<size_t> truncateAfter;
};

class HttpTestServer {
public:
    using Handler = std::function<ServedResponse(const ServedRequest&)>;

    explicit HttpTestServer(Handler handler);
    ~HttpTestServer();

    uint16_t port() const { return m_port; }
    std::string url(const std::string& target) const;

    std::vector<ServedRequest> requests() const;
    int activeCount() const { return m_active.load(); }
    int maxActive() const { return m_maxActive.load(); }

private:
    void acceptLoop();
    void serve(int fd);

    Handler m_handler;
    int m_listenFd { -1 };
    int m_stopFd { -1 };
    uint16_t m_port { 0 };
    std::thread m_acceptThread;
    mutable std::mutex m_mutex;
    std::vector<std::thread> m_connections;
    std::vector<ServedRequest> m_requests;
    std::atomic<int> m_active { 0 };
    std::atomic<int> m_maxActive { 0 };
};

// A latch that handlers wait on, so tests can hold requests in flight.
class Gate {
public:
    void wait()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_open; });
    }
    void open()
    {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open { false };
};

}
