// A UDP echo on 127.0.0.1 standing in for a relay's ping port, with a
// filter that decides which datagrams come back.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

namespace murrex::im::test {

// The socket is bound and its port known before the thread starts, so port() is valid once the
// constructor returns. The filter runs on the echo's thread, not the test's.
class UdpEcho {
public:
    using Filter = std::function<bool(const std::string& datagram)>;

    explicit UdpEcho(Filter filter = {}) : m_filter(std::move(filter))
    {
        m_fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        // The address was bound with port 0, which lets the system pick a free port; the pick is
        // read back here.
        socklen_t length = sizeof address;
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { run(); });
    }
    ~UdpEcho()
    {
        // The thread must end before the descriptor is closed, because run still uses it.
        m_stop = true;
        m_thread.join();
        ::close(m_fd);
    }
    uint16_t port() const { return m_port; }
    int received() const { return m_received; }

private:
    void run()
    {
        while (!m_stop) {
            pollfd p { m_fd, POLLIN, 0 };
            // The 20 ms limit bounds how long the destructor waits for the loop to see m_stop.
            if (::poll(&p, 1, 20) <= 0)
                continue;
            char buffer[1500];
            sockaddr_storage from {};
            socklen_t length = sizeof from;
            ssize_t n = ::recvfrom(m_fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length);
            if (n <= 0)
                continue;
            // Counted before the filter, so unanswered datagrams count too.
            ++m_received;
            std::string datagram(buffer, static_cast<size_t>(n));
            // An empty filter echoes everything; calling it would throw.
            if (!m_filter || m_filter(datagram))
                ::sendto(m_fd, buffer, static_cast<size_t>(n), 0, reinterpret_cast<sockaddr*>(&from), length);
        }
    }

    Filter m_filter;
    int m_fd { -1 };
    uint16_t m_port { 0 };
    std::atomic<bool> m_stop { false };
    std::atomic<int> m_received { 0 };
    std::thread m_thread;
};

}
