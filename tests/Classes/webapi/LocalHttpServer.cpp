/*
 * Runs a small HTTP/1.1 server on a loopback port for the tests. The constructor binds, listens
 * and starts one thread; serve() accepts connections one at a time, and handle() reads a request,
 * records it, asks the handler for a reply and writes it. The handler therefore runs on the
 * server's thread, not the test's. The recorded requests are shared between threads under m_mutex,
 * and a pipe wakes both polling loops when the destructor wants the thread to end.
 */
#include "tests/Classes/webapi/LocalHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace murrex::test {

// Returns the value of the first header with this name, ignoring case, or "" if there is none. The
// colon is part of the match, so "Content" does not find "Content-Length: 5"; the full name leaves
// " 5", and dropping the spaces gives "5".
std::string RecordedRequest::header(const std::string& name) const
{
    auto lower = [](std::string s) {
        std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
        return s;
    };
    std::string wanted = lower(name) + ":";
    size_t pos = 0;
    while (pos < headerBlock.size()) {
        size_t end = headerBlock.find("\r\n", pos);
        std::string line = headerBlock.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        // rfind with position 0 can match only at the start of the line, which makes it a prefix
        // test.
        if (lower(line).rfind(wanted, 0) == 0) {
            std::string value = line.substr(wanted.size());
            value.erase(0, value.find_first_not_of(' '));
            return value;
        }
        if (end == std::string::npos)
            break;
        pos = end + 2;
    }
    return {};
}

LocalHttpServer::LocalHttpServer(Handler handler, Family family)
    : m_handler(std::move(handler))
    , m_family(family)
{
    int yes = 1;
    if (family == Family::IPv6) {
        m_listen = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
        setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in6 address {};
        address.sin6_family = AF_INET6;
        address.sin6_addr = in6addr_loopback;
        // On a machine without IPv6 the bind fails and m_port is left as it was.
        if (::bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(m_listen, 16) == 0) {
            socklen_t length = sizeof address;
            getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &length);
            m_port = ntohs(address.sin6_port);
        }
    } else {
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        // The zeroed port asks the kernel for a free one; getsockname then tells which it chose.
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(m_listen, 16);
        socklen_t length = sizeof address;
        getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
    }
    if (::pipe(m_wake) != 0)
        std::abort();
    // Started last, since serve() uses the listener and the pipe at once.
    m_thread = std::thread([this] { serve(); });
}

LocalHttpServer::~LocalHttpServer()
{
    // The byte is never read, so the pipe stays readable and stops handle() first and then
    // serve(). The descriptors are closed after the join, when the thread no longer polls them.
    char byte = 0;
    (void)!::write(m_wake[1], &byte, 1);
    m_thread.join();
    ::close(m_listen);
    ::close(m_wake[0]);
    ::close(m_wake[1]);
}

std::vector<RecordedRequest> LocalHttpServer::requests() const
{
    // A copy is returned, so the caller can index it while the thread appends to the original.
    std::lock_guard lock(m_mutex);
    return m_requests;
}

size_t LocalHttpServer::requestCount() const
{
    std::lock_guard lock(m_mutex);
    return m_requests.size();
}

std::string LocalHttpServer::response(int status, const std::string& body, const std::vector<std::string>& extraHeaders)
{
    std::string text = "HTTP/1.1 " + std::to_string(status) + (status == 200 ? " OK" : " Status") + "\r\n";
    // Extra headers are given without a line end; it is added here.
    for (const auto& header : extraHeaders)
        text += header + "\r\n";
    text += "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    return text;
}

void LocalHttpServer::serve()
{
    for (;;) {
        pollfd fds[2] = { { m_listen, POLLIN, 0 }, { m_wake[0], POLLIN, 0 } };
        if (::poll(fds, 2, -1) < 0)
            continue;
        // Looked at before the listener, so a waiting connection is not taken once shutdown has
        // begun.
        if (fds[1].revents)
            return;
        if (fds[0].revents & POLLIN) {
            int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) {
                handle(fd);
                ::close(fd);
            }
        }
    }
}

void LocalHttpServer::handle(int fd)
{
    RecordedRequest request;
    char chunk[4096];
    size_t headerEnd = std::string::npos;
    size_t wanted = 0;
    for (;;) {
        pollfd pfd { fd, POLLIN, 0 };
        pollfd wake { m_wake[0], POLLIN, 0 };
        pollfd both[2] = { pfd, wake };
        // Ten seconds of silence, or the wake byte, drops the connection with nothing recorded or
        // answered.
        if (::poll(both, 2, 10000) <= 0 || both[1].revents)
            return;
        ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0)
            break;
        request.raw.append(chunk, static_cast<size_t>(n));
        if (headerEnd == std::string::npos) {
            headerEnd = request.raw.find("\r\n\r\n");
            if (headerEnd != std::string::npos) {
                request.headerBlock = request.raw.substr(0, headerEnd);
                std::string length = request.header("Content-Length");
                // Total bytes to wait for: with the header end at 100 and Content-Length 5, that
                // is 100 + 4 + 5 = 109. No length means no body.
                wanted = headerEnd + 4 + (length.empty() ? 0 : std::strtoul(length.c_str(), nullptr, 10));
            }
        }
        if (headerEnd != std::string::npos && request.raw.size() >= wanted)
            break;
    }
    if (headerEnd == std::string::npos)
        return;
    size_t lineEnd = request.headerBlock.find("\r\n");
    std::string line = request.headerBlock.substr(0, lineEnd);
    // The request line is cut off here, leaving the header lines alone.
    request.headerBlock = lineEnd == std::string::npos ? std::string() : request.headerBlock.substr(lineEnd + 2);
    size_t space1 = line.find(' ');
    size_t space2 = line.find(' ', space1 + 1);
    request.method = line.substr(0, space1);
    // For "GET /ok HTTP/1.1" the spaces are at 3 and 7, so the target is the three characters from
    // 4: "/ok".
    request.target = line.substr(space1 + 1, space2 - space1 - 1);
    request.body = request.raw.substr(headerEnd + 4);
    {
        // Recorded before the reply is sent, so a client that has its answer will find the request
        // in the list. The lock is released before the handler runs.
        std::lock_guard lock(m_mutex);
        m_requests.push_back(request);
    }
    std::string reply = m_handler(request);
    size_t sent = 0;
    while (sent < reply.size()) {
        // send may take just part of the reply, hence the loop. MSG_NOSIGNAL turns a vanished
        // client into an error return instead of a SIGPIPE that would end the process.
        ssize_t n = ::send(fd, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            break;
        sent += static_cast<size_t>(n);
    }
    ::shutdown(fd, SHUT_WR);
    // Let the client read to the end before the socket goes.
    pollfd pfd { fd, POLLIN, 0 };
    // Ends when the client closes, on an error, or after two seconds of silence.
    while (::poll(&pfd, 1, 2000) > 0 && ::recv(fd, chunk, sizeof chunk, 0) > 0) { }
}

}
