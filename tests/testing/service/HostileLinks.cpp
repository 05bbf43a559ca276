/*
 * Runs a service binary in a child process with a limited number of descriptors and loads it with
 * many connections at once. HostileLinks keeps chatting links and unfinished uploads going, one
 * non-blocking step per link for each call of round(), and reopens those that end. Session and the
 * two probes act as ordinary clients beside them, on blocking sockets with time-outs, and show
 * whether and how fast the service still answers. IM text is masked the same way in both
 * directions.
 */
#include "tests/testing/service/HostileLinks.h"

#include "Classes/im/ImWireConstants.h"
#include "testing/service/Digest.h"
#include "testing/service/HeaderMessage.h"
#include "testing/service/HttpServer.h"
#include "testing/service/WireConstants.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

namespace murrex::testing::hostile {

namespace {

// XOR with the same byte undoes itself, so this serves for sending and receiving, and a stream can
// be unmasked in pieces of any size.
std::string masked(std::string text)
{
    for (char& c : text)
        c = char(uint8_t(c) ^ imTcpMask());
    return text;
}

// A socket connecting to the port on 127.0.0.1; blocking with time-outs of
// `limit` both ways, or non-blocking.
int connectTo(uint16_t port, bool blocking, Clock::duration limit = std::chrono::seconds(10))
{
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | (blocking ? 0 : SOCK_NONBLOCK), 0);
    if (fd < 0)
        return -1;
    if (blocking) {
        auto micros = std::chrono::duration_cast<std::chrono::microseconds>(limit).count();
        // Whole seconds and the rest: 1.5 s is 1500000 microseconds, giving 1 and 500000.
        timeval tv { time_t(micros / 1000000), suseconds_t(micros % 1000000) };
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    }
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A non-blocking connect normally reports EINPROGRESS and completes later; round() puts up
    // with ENOTCONN until then.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 && errno != EINPROGRESS) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}

LimitedService::LimitedService(const std::string& binary, int descriptors, const std::filesystem::path& folder,
    const std::vector<std::string>& arguments)
{
    const auto portFile = folder / "ports.json";
    std::vector<std::string> words { binary, "--seed-demo", "--port-file", portFile.string() };
    words.insert(words.end(), arguments.begin(), arguments.end());
    // These point into the strings of words, which must not change or move from here on. Built
    // before the fork, so that the child only has to set its limit and exec.
    std::vector<char*> argv;
    for (auto& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    m_pid = ::fork();
    if (m_pid == 0) {
        // Both the soft and the hard limit, which exec keeps, so an unprivileged service cannot
        // raise its own again.
        rlimit limit { rlim_t(descriptors), rlim_t(descriptors) };
        ::setrlimit(RLIMIT_NOFILE, &limit);
        ::execv(binary.c_str(), argv.data());
        ::_exit(127);
    }
    if (m_pid < 0)
        return;
    auto start = Clock::now();
    // The file may be read while it is still being written, so a closing brace is taken as the
    // sign that it is whole. After 60 seconds without one the wait ends, and ports not found stay
    // 0.
    while (portsText.find('}') == std::string::npos && Clock::now() - start < std::chrono::seconds(60)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::ifstream in(portFile);
        std::stringstream text;
        text << in.rdbuf();
        portsText = text.str();
    }
    auto number = [&](const std::string& key) {
        auto at = portsText.find("\"" + key + "\"");
        // stoi skips blanks and stops at the first character that is no digit: from "im_tcp":
        // 5222, it reads 5222.
        return at == std::string::npos ? uint16_t(0) : uint16_t(std::stoi(portsText.substr(portsText.find(':', at) + 1)));
    };
    im = number("im_tcp");
    http = number("http");
}

LimitedService::~LimitedService() { stop(); }

bool LimitedService::stop()
{
    if (m_pid <= 0)
        return false;
    ::kill(m_pid, SIGTERM);
    int status = 0;
    ::waitpid(m_pid, &status, 0);
    // Makes a second stop, such as the destructor's after an explicit one, return false without
    // signalling a process id that may belong to another process by then.
    m_pid = -1;
    // True only for a process that ended by itself with code 0, not for one the signal killed.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

size_t LimitedService::residentBytes() const
{
    if (m_pid <= 0)
        return 0;
    // The kernel gives the figure in units of 1024 bytes: "VmRSS: 2048 kB" becomes 2097152.
    // Without a process or such a line the result is 0.
    std::ifstream in("/proc/" + std::to_string(m_pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return size_t(std::stoull(line.substr(6))) * 1024;
    return 0;
}

HostileLinks::HostileLinks(uint16_t im, uint16_t http, int chatty, int uploads, Clock::duration chatEvery, size_t uploadSent)
    : m_im(im)
    , m_http(http)
    , m_chatEvery(chatEvery)
    , m_uploadSent(uploadSent)
    , m_links(size_t(chatty + uploads))
{
    for (int i = chatty; i < chatty + uploads; ++i)
        m_links[size_t(i)].upload = true;
    // The chatter spread over the interval, as independent phones would.
    auto now = Clock::now();
    // With four links and an interval of 2 s, the first messages are due after 0, 0.5, 1 and 1.5
    // s.
    for (int i = 0; i < chatty; ++i)
        m_links[size_t(i)].nextChat = now + m_chatEvery * i / std::max(chatty, 1);
}

HostileLinks::~HostileLinks()
{
    for (Link& link : m_links)
        if (link.fd >= 0)
            ::close(link.fd);
}

// A failed connect leaves fd at -1, so the next round tries again. An upload always announces the
// largest body allowed, whatever m_uploadSent is; a smaller m_uploadSent leaves the service
// waiting for the rest.
void HostileLinks::open(Link& link)
{
    link.fd = connectTo(link.upload ? m_http : m_im, false);
    link.out.clear();
    link.bodySent = false;
    if (link.upload)
        link.out = "POST /nothing/here.php HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " + std::to_string(HttpServer::kMaxBodyBytes) + "\r\n\r\n";
}

void HostileLinks::drop(Link& link)
{
    ::close(link.fd);
    link.fd = -1;
    ++m_closed;
}

// One pass over the links that never waits. A link without a socket is only opened in this pass
// and used from the next; the others read once, queue what is due and send what the socket takes.
void HostileLinks::round()
{
    const auto now = Clock::now();
    for (Link& link : m_links) {
        if (link.fd < 0) {
            open(link);
            continue;
        }
        // What the service said: an end, or (to an upload) its refusal.
        char buffer[4096];
        ssize_t got = ::recv(link.fd, buffer, sizeof buffer, MSG_DONTWAIT);
        // Only a chunk that begins with the status line counts, so later parts of the same reply
        // are not counted again.
        if (got > 0 && link.upload && std::string_view(buffer, size_t(got)).starts_with("HTTP/1.1 503"))
            ++m_refused;
        // 0 means the service closed the link. The errors left out here only say that there is
        // nothing to read yet or that the connect is still under way.
        if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != ENOTCONN)) {
            drop(link);
            continue;
        }
        // The body a round after its header: a refusal of the header
        // comes before it.
        if (link.upload && link.out.empty() && !link.bodySent) {
            link.out = std::string(m_uploadSent, 'x');
            link.bodySent = true;
        }
        if (!link.upload && now >= link.nextChat) {
            // Appended, since part of an earlier message may still be waiting to go out.
            link.out += masked(HeaderMessage("Chatter").add("Sequence", link.sequence++).text());
            link.nextChat = now + m_chatEvery;
        }
        if (link.out.empty())
            continue;
        // The socket may take only part; the rest stays in out for the next round. MSG_NOSIGNAL
        // turns a write to a closed link into an error instead of a SIGPIPE that would end the
        // test program.
        ssize_t sent = ::send(link.fd, link.out.data(), link.out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent > 0)
            link.out.erase(0, size_t(sent));
        else if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != ENOTCONN)
            drop(link);
    }
}

// Connects and signs in at once, blocking. The session key is stored only when the reply says
// Success; a failed connect, a refusal or a time-out leaves it unset.
Session::Session(uint16_t im, const std::string& account, const std::string& password, Clock::duration limit)
    : m_fd(connectTo(im, true, limit))
    , m_limit(limit)
    , m_account(account)
{
    if (m_fd < 0)
        return;
    const std::string digest = md5Hex(im::imPasswordPrefix() + password + im::imPasswordSuffix());
    send(HeaderMessage("Login").add("UserName", account).add("Password", digest).add("Sequence", m_sequence++).add("Background", "false").text());
    auto reply = next("Login");
    if (reply && reply->value("RetValue") == "Success")
        m_sessionKey = reply->value("SessionKey");
}

Session::~Session()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool Session::keepAlive()
{
    if (!signedIn()
        || !send(HeaderMessage("KeepAlive").add("UserName", m_account).add("SessionKey", m_sessionKey).add("Sequence", m_sequence++).text()))
        return false;
    auto reply = next("KeepAlive");
    return reply && reply->value("RetValue") == "Success";
}

// Repeats until every byte is handed over. An error or a time-out returns false, when part of the
// message may already have gone.
bool Session::send(const std::string& text)
{
    std::string bytes = masked(text);
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::send(m_fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

// Returns the next message of the given type and discards those of other types before it. Bytes
// after it stay in m_input for the next call. The limit is checked only between reads, and each
// read may itself block for as long, so a call can take about twice the limit.
std::optional<HeaderMessage> Session::next(const std::string& type)
{
    const auto until = Clock::now() + m_limit;
    while (m_fd >= 0 && Clock::now() < until) {
        for (size_t end; (end = m_input.find("\r\n\r\n")) != std::string::npos;) {
            // The blank line's four bytes belong to the message, both for parsing and for removing
            // it.
            auto message = HeaderMessage::parse(m_input.substr(0, end + 4));
            m_input.erase(0, end + 4);
            if (message && message->type() == type)
                return message;
        }
        char buffer[4096];
        ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        m_input += masked(std::string(buffer, size_t(n)));
    }
    return std::nullopt;
}

// The time covers connecting, signing in and reading the reply; closing the session comes after it
// is taken.
std::optional<Clock::duration> probeLogin(uint16_t im, const std::string& account, const std::string& password, Clock::duration limit)
{
    const auto start = Clock::now();
    Session session(im, account, password, limit);
    if (!session.signedIn())
        return std::nullopt;
    return Clock::now() - start;
}

std::optional<Clock::duration> probeRequest(uint16_t http, Clock::duration limit)
{
    const auto start = Clock::now();
    int fd = connectTo(http, true, limit);
    if (fd < 0)
        return std::nullopt;
    const std::string request = "GET /nothing/here.php HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    char buffer[64];
    bool answered = ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == ssize_t(request.size());
    // Waits for all 64 bytes or the end of the connection, which "Connection: close" asks for, so
    // a shorter reply does not have to run into the time-out.
    ssize_t got = answered ? ::recv(fd, buffer, sizeof buffer, MSG_WAITALL) : 0;
    // Any status will do, as the probe measures only that the service answers.
    answered = got > 0 && std::string_view(buffer, size_t(got)).starts_with("HTTP/1.1 ");
    ::close(fd);
    if (!answered)
        return std::nullopt;
    return Clock::now() - start;
}

}
