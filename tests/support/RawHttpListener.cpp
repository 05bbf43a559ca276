/*
 * Runs a loopback server on one thread that reads each request up to its blank line and hands the
 * socket with the raw text to the given callback. The callback then owns the connection: target
 * picks the path from the text, and answer replies and closes. Connections are served in turn, so
 * a slow callback holds up the next.
 */
#include "tests/support/RawHttpListener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace murrex::test {

RawHttpListener::RawHttpListener(Serve serve)
    : m_serve(std::move(serve))
{
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(m_fd, 8);
    socklen_t len = sizeof addr;
    ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&addr), &len);
    // Bound with port 0, so the system's choice is known only now.
    m_port = ntohs(addr.sin_port);
    m_thread = std::thread([this] { acceptLoop(); });
}

RawHttpListener::~RawHttpListener()
{
    ::shutdown(m_fd, SHUT_RDWR);
    ::close(m_fd);
    // Also waits for a callback still running.
    m_thread.join();
}

void RawHttpListener::acceptLoop()
{
    for (;;) {
        int client = ::accept(m_fd, nullptr, nullptr);
        if (client < 0)
            return;
        std::string head;
        char buffer[4096];
        while (head.find("\r\n\r\n") == std::string::npos) {
            ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
            // A peer that stops early still reaches the callback, with a partial or empty head.
            if (n <= 0)
                break;
            head.append(buffer, size_t(n));
        }
        m_serve(client, head);
    }
}

std::string RawHttpListener::target(const std::string& requestHead)
{
    size_t start = requestHead.find(' ');
    if (start == std::string::npos)
        return {};
    size_t end = requestHead.find(' ', start + 1);
    // "GET /a HTTP/1.1" has spaces at 3 and 6, giving the 2 characters from 4.
    return requestHead.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1);
}

void RawHttpListener::answer(int connection, int status, const std::string& body, const std::string& headers)
{
    // Each line in headers must end with its own CRLF, since Content-Length follows directly.
    std::string reply = "HTTP/1.1 " + std::to_string(status) + " Reply\r\n" + headers + "Content-Length: " + std::to_string(body.size())
        + "\r\nConnection: close\r\n\r\n" + body;
    size_t sent = 0;
    while (sent < reply.size()) {
        ssize_t n = ::send(connection, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            break;
        sent += size_t(n);
    }
    ::close(connection);
}

}
