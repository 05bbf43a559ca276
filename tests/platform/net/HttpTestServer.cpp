/*
 * Listens on a loopback port the kernel picks and answers one request per connection with whatever
 * the handler returns. The accept loop starts a thread for each connection; that thread reads the
 * full request, records it, calls the handler and writes the reply. The mutex guards the thread
 * list and the request record, while the active counters are atomic. A single stop event ends both
 * the accept loop and the connection waits, and the destructor joins the threads before it closes
 * the listening and stop descriptors.
 */
#include "HttpTestServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace murrex::test {

namespace {

bool equalsIgnoringCase(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return std::tolower(x) == std::tolower(y); });
}

const char* reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 206: return "Partial Content";
    case 302: return "Found";
    case 304: return "Not Modified";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
    }
}

// send may take only part of the data, so the loop advances until nothing is left. MSG_NOSIGNAL
// makes a client that hung up show as a failed call instead of a SIGPIPE that would end the test
// process.
bool sendAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

}

std::optional<std::string> ServedRequest::header(const std::string& name) const
{
    for (const auto& [key, value] : headers) {
        if (equalsIgnoringCase(key, name))
            return value;
    }
    return std::nullopt;
}

HttpTestServer::HttpTestServer(Handler handler)
    : m_handler(std::move(handler))
{
    m_stopFd = ::eventfd(0, EFD_CLOEXEC);
    m_listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port stays 0 in the zeroed address, so bind picks a free one and getsockname below reads
    // it back.
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(m_listenFd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(m_listenFd, 64);
    socklen_t length = sizeof address;
    ::getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&address), &length);
    m_port = ntohs(address.sin_port);
    // Started last, because the loop uses both descriptors at once.
    m_acceptThread = std::thread([this] { acceptLoop(); });
}

HttpTestServer::~HttpTestServer()
{
    // Nobody reads the eventfd back, so this one write keeps it readable for every thread that
    // polls it, now or later.
    uint64_t one = 1;
    [[maybe_unused]] auto n = ::write(m_stopFd, &one, sizeof one);
    m_acceptThread.join();
    // The accept thread has ended, so no connection can be added any more. The joins run without
    // the lock because a connection thread may still need it to record its request. A handler that
    // blocks must be released first, since the stop event does not wake it.
    std::vector<std::thread> connections;
    {
        std::lock_guard lock(m_mutex);
        connections.swap(m_connections);
    }
    for (auto& t : connections)
        t.join();
    ::close(m_listenFd);
    ::close(m_stopFd);
}

std::string HttpTestServer::url(const std::string& target) const
{
    return "http://127.0.0.1:" + std::to_string(m_port) + target;
}

std::vector<ServedRequest> HttpTestServer::requests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

void HttpTestServer::acceptLoop()
{
    for (;;) {
        pollfd fds[2] = { { m_listenFd, POLLIN, 0 }, { m_stopFd, POLLIN, 0 } };
        if (::poll(fds, 2, -1) < 0)
            continue;
        if (fds[1].revents)
            return;
        int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        std::lock_guard lock(m_mutex);
        m_connections.emplace_back([this, fd] { serve(fd); });
    }
}

void HttpTestServer::serve(int fd)
{
    // Read until the whole request is in (or the server stops).
    std::string data;
    size_t headerEnd = std::string::npos;
    size_t contentLength = 0;
    char buffer[16384];
    for (;;) {
        // The 4 is the blank line's "\r\n\r\n". With headerEnd at 60 and a 5-byte body, reading
        // stops once 69 bytes are in.
        if (headerEnd != std::string::npos && data.size() >= headerEnd + 4 + contentLength)
            break;
        pollfd fds[2] = { { fd, POLLIN, 0 }, { m_stopFd, POLLIN, 0 } };
        ::poll(fds, 2, -1);
        if (fds[1].revents) {
            ::close(fd);
            return;
        }
        ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) {
            ::close(fd);
            return;
        }
        data.append(buffer, static_cast<size_t>(n));
        if (headerEnd == std::string::npos) {
            headerEnd = data.find("\r\n\r\n");
            if (headerEnd != std::string::npos) {
                std::string head = data.substr(0, headerEnd);
                std::string lower = head;
                std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) { return std::tolower(c); });
                // The leading line break keeps a name such as X-Content-Length from matching. The
                // pattern is 17 characters long, hence the offset; stoul skips the space and stops
                // at the line's end.
                auto at = lower.find("\r\ncontent-length:");
                if (at != std::string::npos)
                    contentLength = std::stoul(head.substr(at + 17));
            }
        }
    }

    ServedRequest request;
    std::string head = data.substr(0, headerEnd);
    size_t lineEnd = head.find("\r\n");
    std::string requestLine = head.substr(0, lineEnd);
    auto firstSpace = requestLine.find(' ');
    auto secondSpace = requestLine.find(' ', firstSpace + 1);
    request.method = requestLine.substr(0, firstSpace);
    // For "GET /a?b=1 HTTP/1.1" the spaces are at 3 and 10, so this takes 6 characters from 4:
    // "/a?b=1".
    request.target = requestLine.substr(firstSpace + 1, secondSpace - firstSpace - 1);
    size_t pos = lineEnd == std::string::npos ? head.size() : lineEnd + 2;
    while (pos < head.size()) {
        size_t end = head.find("\r\n", pos);
        if (end == std::string::npos)
            end = head.size();
        std::string line = head.substr(pos, end - pos);
        auto colon = line.find(':');
        if (colon != std::string::npos) {
            std::string value = line.substr(colon + 1);
            value.erase(0, value.find_first_not_of(' '));
            request.headers.emplace_back(line.substr(0, colon), value);
        }
        pos = end + 2;
    }
    request.body = data.substr(headerEnd + 4, contentLength);
    {
        // Recorded before the handler runs, so a test can see a request that is still held in
        // flight.
        std::lock_guard lock(m_mutex);
        m_requests.push_back(request);
    }

    int active = ++m_active;
    int seen = m_maxActive.load();
    // Raises the maximum without a lock: a failed exchange reloads seen, and the loop ends once
    // another thread has stored an equal or higher count.
    while (active > seen && !m_maxActive.compare_exchange_weak(seen, active)) { }
    ServedResponse response = m_handler(request);
    if (response.hang) {
        pollfd stop { m_stopFd, POLLIN, 0 };
        ::poll(&stop, 1, -1);
    } else {
        std::string out = "HTTP/1.1 " + std::to_string(response.status) + " " + reasonPhrase(response.status) + "\r\n";
        bool bodyless = response.status == 304 || request.method == "HEAD";
        if (!bodyless)
            out += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
        out += "Connection: close\r\n";
        for (const auto& [key, value] : response.headers)
            out += key + ": " + value + "\r\n";
        out += "\r\n";
        // With a 10-byte body and truncateAfter 4, the header announces 10 but 4 bytes follow. A
        // value of 0 sends the headers alone.
        if (!bodyless)
            out += response.truncateAfter ? response.body.substr(0, *response.truncateAfter) : response.body;
        sendAll(fd, out.data(), out.size());
    }
    --m_active;
    ::shutdown(fd, SHUT_WR);
    ::close(fd);
}

}
