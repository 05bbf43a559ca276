/*
 * Talks to the service from tests over blocking POSIX sockets. RawSocket owns one descriptor and
 * moves plain bytes. HeaderLinkClient masks what it sends and unmasks what it receives into a
 * pending buffer, from which next() cuts whole messages. ImTestClient adds the login, whose
 * session key it stores for nat() to put into later messages, so login() has to come first.
 * httpRequest() opens a connection of its own for each exchange.
 */
#include "tests/testing/service/RawClients.h"

#include "Classes/im/ImWireConstants.h"
#include "testing/service/Digest.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace murrex::testing::test {

namespace {

void setTimeout(int fd)
{
    // Five seconds and no microseconds. A recv that runs out fails, and receiveSome() then returns
    // empty, just as it does for a closed peer.
    timeval tv { 5, 0 };
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
}

sockaddr_in loopback(uint16_t port)
{
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

}

RawSocket RawSocket::tcp(uint16_t port, const char* host)
{
    bool v6 = std::strchr(host, ':') != nullptr;
    int fd = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    setTimeout(fd);
    int rc = -1;
    if (v6) {
        sockaddr_in6 a {};
        a.sin6_family = AF_INET6;
        a.sin6_port = htons(port);
        inet_pton(AF_INET6, host, &a.sin6_addr);
        rc = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    } else {
        sockaddr_in a = loopback(port);
        inet_pton(AF_INET, host, &a.sin_addr);
        rc = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    }
    if (rc != 0) {
        ::close(fd);
        // A failed connect yields an object whose valid() is false and whose destructor has
        // nothing to close.
        fd = -1;
    }
    return RawSocket(fd);
}

RawSocket RawSocket::udp()
{
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    setTimeout(fd);
    // Port 0 lets the kernel pick a free port; localPort() reads back which one it chose.
    sockaddr_in a = loopback(0);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    return RawSocket(fd);
}

RawSocket::RawSocket(RawSocket&& other) noexcept
    : m_fd(other.m_fd)
{
    // The source gives up the descriptor, so exactly one object closes it.
    other.m_fd = -1;
}

RawSocket& RawSocket::operator=(RawSocket&& other) noexcept
{
    if (this != &other) {
        // The descriptor held so far would leak if it were overwritten unclosed. The self-check
        // above keeps an object from closing the one it is about to keep.
        close();
        m_fd = other.m_fd;
        other.m_fd = -1;
    }
    return *this;
}

RawSocket::~RawSocket() { close(); }

void RawSocket::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    // Makes a second close() and the destructor do nothing; otherwise they could close an
    // unrelated descriptor that has since been given the same number.
    m_fd = -1;
}

bool RawSocket::sendAll(const std::string& bytes)
{
    size_t sent = 0;
    while (sent < bytes.size()) {
        // The kernel may take only part of the bytes, so each round resumes at the offset reached.
        // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of a SIGPIPE
        // that would end the test process.
        ssize_t n = ::send(m_fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

bool RawSocket::sendTo(const std::string& bytes, uint16_t port)
{
    sockaddr_in a = loopback(port);
    return ::sendto(m_fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a)
        == static_cast<ssize_t>(bytes.size());
}

std::string RawSocket::receiveSome()
{
    char buffer[4096];
    ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

bool RawSocket::closedWithin(std::chrono::milliseconds limit)
{
    const auto until = std::chrono::steady_clock::now() + limit;
    for (auto now = std::chrono::steady_clock::now(); now < until; now = std::chrono::steady_clock::now()) {
        pollfd ready { m_fd, POLLIN, 0 };
        // The cast rounds down, so with 0.4 ms left it gives 0; the added 1 makes poll wait a
        // millisecond instead of spinning until the deadline.
        if (::poll(&ready, 1, int(std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count()) + 1) <= 0)
            return false;
        char buffer[4096];
        // Poll also reports end of stream and errors as ready. Zero is an orderly close and a
        // negative result an error such as a reset; both count as closed. Data is dropped and the
        // remaining time worked out anew.
        if (::recv(m_fd, buffer, sizeof buffer, MSG_DONTWAIT) <= 0)
            return true;
    }
    return false;
}

std::optional<std::pair<std::string, uint16_t>> RawSocket::receiveFrom()
{
    char buffer[65536];
    sockaddr_in from {};
    socklen_t length = sizeof from;
    ssize_t n = ::recvfrom(m_fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length);
    // Only a negative count is a failure: an empty datagram is valid and comes back as an empty
    // string with its port.
    if (n < 0)
        return std::nullopt;
    return std::make_pair(std::string(buffer, static_cast<size_t>(n)), ntohs(from.sin_port));
}

uint16_t RawSocket::localPort() const
{
    sockaddr_in a {};
    socklen_t length = sizeof a;
    getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &length);
    return ntohs(a.sin_port);
}

std::string xorBytes(std::string bytes, uint8_t mask)
{
    // XOR undoes itself, so the same call masks and unmasks: 0x54 with mask 0x29 gives 0x7D, and
    // 0x7D gives 0x54 again.
    for (char& c : bytes)
        c = static_cast<char>(static_cast<uint8_t>(c) ^ mask);
    return bytes;
}

std::string xorAlternating(std::string bytes, uint8_t even, uint8_t odd)
{
    // The alternation restarts at the even mask on each call, so pass a whole datagram; a piece
    // cut at an odd offset would get the masks swapped.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(static_cast<uint8_t>(bytes[i]) ^ (i % 2 == 0 ? even : odd));
    return bytes;
}

HeaderLinkClient::HeaderLinkClient(uint16_t port, uint8_t mask)
    : m_socket(RawSocket::tcp(port))
    , m_mask(mask)
{
}

bool HeaderLinkClient::send(const std::string& text) { return m_socket.sendAll(xorBytes(text, m_mask)); }

std::optional<HeaderMessage> HeaderLinkClient::next()
{
    while (true) {
        // The buffer is searched before the socket is read, because one receive may bring several
        // messages. Searching the joined bytes also finds a blank line split between two receives.
        auto end = m_pending.find("\r\n\r\n");
        if (end != std::string::npos) {
            // The four bytes of the blank line stay with the message: for "A: b\r\n\r\nC", end is
            // 4, eight bytes are taken and "C" waits for the next call.
            std::string text = m_pending.substr(0, end + 4);
            m_pending.erase(0, end + 4);
            return HeaderMessage::parse(text);
        }
        std::string bytes = m_socket.receiveSome();
        if (bytes.empty())
            return std::nullopt;
        m_pending += xorBytes(bytes, m_mask);
    }
}

ImTestClient::ImTestClient(uint16_t port)
    : HeaderLinkClient(port, im::kDefaultTcpMask)
{
}

HeaderMessage ImTestClient::nat(const std::string& from, const std::string& to, int sequence, const std::string& command)
{
    return HeaderMessage("NAT")
        .add("From", from)
        .add("To", to)
        .add("SessionKey", sessionKey)
        .add("Sequence", sequence)
        .add("Command", command);
}

std::optional<HeaderMessage> ImTestClient::expect(const std::string& type)
{
    // Only "ServerMsg" is skipped, so a caller that depends on the type has to check it.
    while (auto m = next()) {
        if (m->type() == type)
            return m;
        if (m->type() != "ServerMsg")
            return m; // the caller's check then shows what came instead
    }
    return std::nullopt;
}

std::string ImTestClient::login(const std::string& account, const std::string& password)
{
    send(HeaderMessage("Login")
             .add("UserName", account)
             .add("Password", imPassword(password))
             .add("Sequence", sequence++)
             .add("Platform", "IOS")
             .add("Protocol", "102")
             .add("Version", "1.0")
             .add("Background", "false")
             .add("IsTest", "false")
             .add("DeviceId", "00:00:00:00:00"));
    auto ack = expect("Login");
    // A refusal returns before the assignment below, so a key from an earlier login stays in
    // sessionKey.
    if (!ack || ack->value("RetValue") != "Success")
        return {};
    sessionKey = ack->value("SessionKey");
    return sessionKey;
}

bool HeaderLinkClient::closedWithin(std::chrono::milliseconds limit) { return m_socket.closedWithin(limit); }

bool HeaderLinkClient::closedByServer()
{
    while (true) {
        std::string bytes = m_socket.receiveSome();
        if (bytes.empty())
            return true;
    }
}

HttpResult httpRequest(uint16_t port, const std::string& method, const std::string& target, const std::string& body)
{
    RawSocket socket = RawSocket::tcp(port);
    // "Connection: close" makes the end of the stream mark the end of the response, which the read
    // loop below relies on.
    std::string request = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
    if (method == "POST")
        request += "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
    request += "\r\n" + body;
    socket.sendAll(request);
    std::string response;
    while (true) {
        std::string bytes = socket.receiveSome();
        if (bytes.empty())
            break;
        response += bytes;
    }
    HttpResult result;
    // rfind from position 0 tests only the start of the response. Nine characters precede the
    // code, and atoi stops at the space after it, so "HTTP/1.1 404 Not Found" gives 404; anything
    // else leaves the status 0.
    if (response.rfind("HTTP/1.1 ", 0) == 0)
        result.status = std::atoi(response.c_str() + 9);
    auto end = response.find("\r\n\r\n");
    if (end != std::string::npos)
        result.body = response.substr(end + 4);
    return result;
}

std::string tagValue(const std::string& text, const std::string& tag)
{
    auto open = text.find("<" + tag + ">");
    if (open == std::string::npos)
        return {};
    // Steps over the name and its two brackets: for tag "id" in "<id>7</id>", open goes from 0 to
    // 4, close is 5, and the value is "7".
    open += tag.size() + 2;
    auto close = text.find("</" + tag + ">", open);
    return close == std::string::npos ? std::string() : text.substr(open, close - open);
}

std::string imPassword(const std::string& password)
{
    return md5Hex(std::string(im::kDefaultPasswordPrefix) + password + im::kDefaultPasswordSuffix);
}

}
