// The raw multipart POST.
#include "Classes/webapi/NSHttpRawPost.h"

#include "Classes/webapi/RawPostReply.h"
#include "Classes/webapi/SigningConstants.h"
#include "Classes/webapi/UserAgent.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Thread.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <algorithm>

namespace murrex {

namespace {

// Atomic because it may be set on one thread while a send thread reads it.
std::atomic<int> g_readTimeoutMs { 20000 };
// Spent per address, so a host with several silent addresses can take a multiple of this.
constexpr int kConnectTimeoutMs = 8000;
constexpr int kSendTimeoutSeconds = 20;
// File bytes read per step; each step makes at least one socket write and so at least one progress
// report.
constexpr size_t kChunk = 512;

// The defaults stand when the address names no port or no path.
struct UrlParts {
    std::string host;
    uint16_t port { 80 };
    std::string path { "/" };
};

// scheme://host[:port]/path?query#fragment; the path alone goes on the
// request line.
std::optional<UrlParts> parseUrl(const std::string& url)
{
    size_t scheme = url.find("://");
    size_t hostStart = scheme == std::string::npos ? 0 : scheme + 3;
    size_t pathStart = url.find_first_of("/?#", hostStart);
    std::string authority = url.substr(hostStart, pathStart == std::string::npos ? std::string::npos : pathStart - hostStart);
    if (size_t at = authority.rfind('@'); at != std::string::npos)
        authority.erase(0, at + 1);
    UrlParts parts;
    std::string portText;
    // An IPv6 literal has colons of its own, so the port is looked for only behind the bracket:
    // "[::1]:8080" gives host "::1" and port text "8080".
    if (!authority.empty() && authority[0] == '[') {
        size_t close = authority.find(']');
        if (close == std::string::npos)
            return std::nullopt;
        parts.host = authority.substr(1, close - 1);
        if (close + 1 < authority.size() && authority[close + 1] == ':')
            portText = authority.substr(close + 2);
    } else {
        // Without a colon the position is npos, and substr then takes the whole authority as the
        // host.
        size_t colon = authority.rfind(':');
        parts.host = authority.substr(0, colon);
        if (colon != std::string::npos)
            portText = authority.substr(colon + 1);
    }
    if (parts.host.empty())
        return std::nullopt;
    if (!portText.empty()) {
        // Text that does not start with a number gives 0 and is refused. A colon with nothing
        // after it never gets here and keeps port 80.
        int port = std::atoi(portText.c_str());
        if (port <= 0 || port > 65535)
            return std::nullopt;
        parts.port = static_cast<uint16_t>(port);
    }
    if (pathStart != std::string::npos && url[pathStart] == '/') {
        size_t pathEnd = url.find_first_of("?#", pathStart);
        parts.path = url.substr(pathStart, pathEnd == std::string::npos ? std::string::npos : pathEnd - pathStart);
    }
    return parts;
}

// Gives the last extension without its dot, "gz" for "a.tar.gz", and an empty text when there is
// none.
std::string extensionOf(const std::string& path)
{
    std::string ext = std::filesystem::path(path).extension().string();
    return ext.empty() ? std::string() : ext.substr(1);
}

// The length has to match the family: connect is given it, and the isIPv4Address and isIPv6Address
// tests check it.
RawSocketAddress loopback(int family, uint16_t port)
{
    RawSocketAddress address;
    if (family == AF_INET) {
        auto* in = reinterpret_cast<sockaddr_in*>(&address.storage);
        in->sin_family = AF_INET;
        in->sin_port = htons(port);
        in->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.length = sizeof(sockaddr_in);
    } else {
        auto* in6 = reinterpret_cast<sockaddr_in6*>(&address.storage);
        in6->sin6_family = AF_INET6;
        in6->sin6_port = htons(port);
        in6->sin6_addr = in6addr_loopback;
        address.length = sizeof(sockaddr_in6);
    }
    return address;
}

}

void NSHttpRawPost::setReadTimeoutForTesting(int milliseconds)
{
    g_readTimeoutMs = milliseconds;
}

std::vector<RawSocketAddress> NSHttpRawPost::lookupHost(const std::string& host, uint16_t port, std::string* error)
{
    if (host == "localhost" || host == "loopback")
        return { loopback(AF_INET, port), loopback(AF_INET6, port) };
    struct addrinfo hints {};
    hints.ai_family = AF_UNSPEC;
    // Asking for stream sockets alone keeps the resolver from listing each address once per socket
    // type.
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    struct addrinfo* result = nullptr;
    int code = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &result);
    if (code != 0) {
        if (error)
            *error = gai_strerror(code);
        return {};
    }
    std::vector<RawSocketAddress> list;
    for (auto* entry = result; entry; entry = entry->ai_next) {
        // The size test keeps the copy below within the storage.
        if ((entry->ai_family == AF_INET || entry->ai_family == AF_INET6) && entry->ai_addrlen <= sizeof(sockaddr_storage)) {
            RawSocketAddress address;
            std::memcpy(&address.storage, entry->ai_addr, entry->ai_addrlen);
            address.length = entry->ai_addrlen;
            list.push_back(address);
        }
    }
    freeaddrinfo(result);
    // A lookup that succeeded but held neither IPv4 nor IPv6 addresses is reported as a failure
    // too, so an empty list comes with a message.
    if (list.empty() && error)
        *error = gai_strerror(EAI_NODATA);
    return list;
}

std::optional<RawSocketAddress> NSHttpRawPost::ipSelectList(const std::vector<RawSocketAddress>& list)
{
    std::optional<RawSocketAddress> v4;
    std::optional<RawSocketAddress> v6;
    for (const auto& address : list) {
        if (isIPv6Address(address))
            v6 = address;
        else if (isIPv4Address(address))
            v4 = address;
    }
    return v6 ? v6 : v4;
}

bool NSHttpRawPost::isIPv4Address(const RawSocketAddress& address)
{
    // The length is compared first, so an address too short for its family's structure is not
    // taken for one of that family.
    return address.length >= sizeof(sockaddr_in) && address.storage.ss_family == AF_INET;
}

bool NSHttpRawPost::isIPv6Address(const RawSocketAddress& address)
{
    return address.length >= sizeof(sockaddr_in6) && address.storage.ss_family == AF_INET6;
}

// The constructor is private and Post needs shared_from_this, so a post exists only under a
// shared_ptr. If the eventfd cannot be made, m_wake is -1 and a close is noticed only through
// m_stop, once the current wait is over.
std::shared_ptr<NSHttpRawPost> NSHttpRawPost::create()
{
    auto post = std::shared_ptr<NSHttpRawPost>(new NSHttpRawPost());
    post->m_wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    return post;
}

// Nothing is connected here; the port merely fills in the addresses. ipSelectList puts IPv6 first,
// so a single IPv6 address of the relay makes IPv6 preferred. An empty relay name or a failed
// lookup leaves IPv4 preferred.
void NSHttpRawPost::choosePreferredFamily()
{
    std::string relay = serviceConfigString(kRelayHostKey, kRelayHostDefault);
    auto chosen = relay.empty() ? std::nullopt : ipSelectList(lookupHost(relay, 8000));
    m_ipv6 = chosen && isIPv6Address(*chosen);
}

NSHttpRawPost::~NSHttpRawPost()
{
    // The send thread holds the post while it runs: it is over by now.
    closeSocket();
    if (m_wake >= 0)
        ::close(m_wake);
}

void NSHttpRawPost::SetUrl(std::string url)
{
    std::lock_guard lock(m_mutex);
    m_url = std::move(url);
}

void NSHttpRawPost::AddParam(std::string name, std::string value)
{
    std::lock_guard lock(m_mutex);
    m_params.push_back({ std::move(name), std::move(value), {}, false });
}

// Only the path is kept. The file is opened again for each attempt, so it must stay in place and
// unchanged until the post has reported.
void NSHttpRawPost::AddFile(std::string name, std::string path)
{
    std::lock_guard lock(m_mutex);
    m_params.push_back({ std::move(name), {}, std::move(path), true });
}

// The pointer is not owned: the delegate must stay alive until it is detached here or by Close.
// Calls to it run on the main thread, so detaching it there guarantees that no further call
// follows.
void NSHttpRawPost::setDelegate(NSHttpRawPostDelegate* delegate)
{
    std::lock_guard lock(m_mutex);
    m_delegate = delegate;
}

std::string NSHttpRawPost::GetResponse() const
{
    std::lock_guard lock(m_mutex);
    return m_response;
}

// Stays 0 until the first attempt has built its header block.
int32_t NSHttpRawPost::GetStreamLength() const
{
    std::lock_guard lock(m_mutex);
    return static_cast<int32_t>(m_streamLength);
}

// Does the same preparation as an attempt, on a copy of the parts, so it opens the files and reads
// their sizes. The lock is not held during that disk work.
int64_t NSHttpRawPost::GetContentLength() const
{
    std::vector<Part> params;
    {
        std::lock_guard lock(m_mutex);
        params = m_params;
    }
    int64_t length = 0;
    prepareParts(params, length);
    return length;
}

// The prepared parts point into params, so the caller must keep that vector alive and unchanged
// while it uses the result.
std::vector<NSHttpRawPost::PreparedPart> NSHttpRawPost::prepareParts(const std::vector<Part>& params, int64_t& contentLength)
{
    // The body is the opening boundary line, then for each part its header,
    // its value or file bytes and the boundary line that closes it. The
    // length is counted from the very bytes that will be sent.
    const std::string boundaryLine = "\r\n--" + std::string(kBoundary) + "\r\n";
    // The opening line has no leading line break: 2 + 22 + 2 = 26 bytes, against 28 for each
    // closing line. One part named "a" with value "b" has a 45-byte header, value included, so the
    // body is 26 + 45 + 28 = 99 bytes.
    contentLength = static_cast<int64_t>(2 + std::strlen(kBoundary) + 2);
    std::vector<PreparedPart> prepared;
    for (const auto& part : params) {
        // A part without a name is left out of both the count and the body.
        if (part.name.empty())
            continue;
        PreparedPart p { &part, {}, 0 };
        if (part.isFile) {
            p.header = "Content-Disposition: form-data; name=\"" + part.name + "\"; filename=\"fileName." + extensionOf(part.file)
                + "\"\r\n\r\n";
            // A file that cannot be opened is neither counted nor sent, so
            // the length always matches the bytes on the wire.
            std::ifstream in(part.file, std::ios::binary);
            std::error_code error;
            if (in)
                p.fileSize = std::filesystem::file_size(part.file, error);
            // On an error file_size returns the largest possible number, which would ruin the
            // content length. The part then goes out with its header and no content.
            if (error)
                p.fileSize = 0;
        } else {
            p.header = "Content-Disposition: form-data; name=\"" + part.name + "\"\r\n\r\n" + part.value;
        }
        contentLength += static_cast<int64_t>(p.header.size() + p.fileSize + boundaryLine.size());
        prepared.push_back(std::move(p));
    }
    return prepared;
}

// The check and the setting of m_posting share one lock, so two callers cannot both start a
// thread. m_stop starts out true and is cleared before the thread runs, otherwise the send loop
// would end at once.
void NSHttpRawPost::Post()
{
    {
        std::lock_guard lock(m_mutex);
        if (m_posting)
            return;
        m_posting = true;
        m_stop = false;
        // A close of an earlier run no longer counts.
        eventfd_t stale;
        // The eventfd is non-blocking, so this read returns at once when no close is pending.
        if (m_wake >= 0)
            (void)::eventfd_read(m_wake, &stale);
    }
    // The thread's own reference keeps the post alive after the caller has dropped his.
    auto self = shared_from_this();
    platform::detachThread("NSHttpRawPost", [self] { self->ThreadSend(); });
}

// Runs at most two full attempts, each with a new connection, and a close prevents the second. The
// outcome is reported even after a close, but by then the delegate is gone and nobody is called.
void NSHttpRawPost::ThreadSend()
{
    // The relay's name is looked up here, on the send thread: whoever posts
    // (the main thread, often) never waits for a resolver.
    choosePreferredFamily();
    bool ok = false;
    for (int attempt = 0; attempt < 2 && !ok && !m_stop; ++attempt)
        ok = InternalPost();
    closeSocket();
    report(ok);
    std::lock_guard lock(m_mutex);
    m_posting = false;
}

// The delegate is fetched on the main thread, at the moment of the call, so a close made there in
// the meantime still counts. It is called without the lock, because it may well call GetResponse
// or Close, which take the same non-recursive mutex.
void NSHttpRawPost::report(bool finished)
{
    auto self = shared_from_this();
    platform::runOnMain([self, finished] {
        NSHttpRawPostDelegate* delegate;
        {
            std::lock_guard lock(self->m_mutex);
            delegate = self->m_delegate;
        }
        if (delegate) {
            if (finished)
                delegate->onHttpRawFinished(self.get());
            else
                delegate->onHttpRawFailed(self.get());
        }
        // This also detaches the delegate, so a post used again needs it set anew.
        self->Close();
    });
}

// The number is the size of one write, not a running total; the receiver adds them up and starts
// over at 0. Header bytes are included, which matches GetStreamLength.
void NSHttpRawPost::reportSendData(int32_t bytes)
{
    auto self = shared_from_this();
    platform::runOnMain([self, bytes] {
        NSHttpRawPostDelegate* delegate;
        {
            std::lock_guard lock(self->m_mutex);
            delegate = self->m_delegate;
        }
        if (delegate)
            delegate->onHttpRawSendData(self.get(), bytes);
    });
}

void NSHttpRawPost::Close()
{
    // Only a signal: the send thread, woken from whatever wait it is in,
    // closes its socket itself when it ends. The caller, the main thread
    // often, never waits for it, and never touches the socket, whose number
    // the send thread may have closed and someone else opened again.
    std::lock_guard lock(m_mutex);
    // The flag is for code between two waits, the eventfd for a wait in progress. waitReady polls
    // the eventfd without reading it, so it stays signalled and ends later waits too, until the
    // next Post resets it.
    m_stop = true;
    m_delegate = nullptr;
    if (m_wake >= 0)
        (void)::eventfd_write(m_wake, 1);
}

// The exchange hands the number to one caller and leaves -1 behind, so repeated calls close a
// socket once.
void NSHttpRawPost::closeSocket()
{
    int fd = m_socket.exchange(-1);
    if (fd >= 0)
        ::close(fd);
}

// Without an eventfd just the first entry is polled, and the second keeps its zero revents. A
// socket that reports only an error or hang-up, and not the wanted event, gives false as well.
bool NSHttpRawPost::waitReady(int fd, short events, int timeoutMs) const
{
    pollfd fds[2] { { fd, events, 0 }, { m_wake, POLLIN, 0 } };
    if (::poll(fds, m_wake >= 0 ? 2 : 1, timeoutMs) <= 0)
        return false;
    return !(fds[1].revents & POLLIN) && !m_stop && (fds[0].revents & events);
}

// Each attempt starts from scratch: the old reply is cleared, the file sizes are read again and a
// new socket is opened. It succeeds only if the whole body went out and a non-empty reply body
// came back.
bool NSHttpRawPost::InternalPost()
{
    std::string url;
    std::vector<Part> params;
    {
        std::lock_guard lock(m_mutex);
        m_response.clear();
        // Working on copies means that a SetUrl or AddParam during the exchange cannot alter the
        // body after its length was sent.
        url = m_url;
        params = m_params;
    }
    auto parts = parseUrl(url);
    if (!parts)
        return false;
    // The files are looked at without the lock, so that a close never
    // waits for them.
    int64_t contentLength = 0;
    std::vector<PreparedPart> prepared = prepareParts(params, contentLength);
    // An IPv6 literal is written in brackets, as in the address.
    std::string hostField = parts->host.find(':') != std::string::npos ? "[" + parts->host + "]" : parts->host;
    std::string header = "POST " + parts->path + " HTTP/1.1\r\n" + "Content-Type: multipart/form-data; boundary=" + kBoundary
        + "\r\n" + "User-Agent: " + userAgentString() + "\r\n" + "Host: " + hostField + "\r\n"
        + "Content-Length: " + std::to_string(contentLength) + "\r\n" + "Cache-Control: no-cache\r\n\r\n";
    {
        std::lock_guard lock(m_mutex);
        // Set before the report of 0 below, so that a delegate which starts its progress there can
        // already read the total.
        m_streamLength = static_cast<int64_t>(header.size()) + contentLength;
    }
    reportSendData(0);

    bool connected = false;
    // Each round looks the host up again and goes through all its addresses, so a passing resolver
    // failure is retried too.
    for (int i = 0; i < 3 && !connected && !m_stop; ++i)
        connected = Connect(parts->host, parts->port);
    if (!connected)
        return false;

    const std::string boundaryLine = "\r\n--" + std::string(kBoundary) + "\r\n";
    // Every later step is chained to ok: after the first failed write nothing more is sent.
    bool ok = WriteData(header.data(), header.size());
    std::string opening = "--" + std::string(kBoundary) + "\r\n";
    ok = ok && WriteData(opening.data(), opening.size());
    for (const auto& p : prepared) {
        ok = ok && WriteData(p.header.data(), p.header.size());
        // A plain value is already part of the header text, so only files need a second write.
        if (p.part->isFile)
            ok = ok && WriteFile(p.part->file, p.fileSize);
        ok = ok && WriteData(boundaryLine.data(), boundaryLine.size());
    }
    if (!ok) {
        closeSocket();
        return false;
    }
    bool replied = ReadReply();
    closeSocket();
    return replied;
}

// On success the connected socket is left in m_socket for WriteData and ReadReply; on failure
// m_socket is -1 again.
bool NSHttpRawPost::Connect(const std::string& host, uint16_t port)
{
    std::string error;
    std::vector<RawSocketAddress> addresses = lookupHost(host, port, &error);
    if (addresses.empty()) {
        platform::logWarning("webapi", "## NSHttpRaw lookup of " + host + " failed: " + error);
        return false;
    }
    // The preferred family first, the other after it.
    std::stable_partition(addresses.begin(), addresses.end(),
        [this](const RawSocketAddress& a) { return m_ipv6 ? isIPv6Address(a) : isIPv4Address(a); });
    for (const auto& address : addresses) {
        if (m_stop)
            return false;
        // A machine without support for this family fails here, and the next address gets its
        // turn.
        int fd = ::socket(address.storage.ss_family, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
        if (fd < 0)
            continue;
        // The socket stays non-blocking: every wait on it is a poll that a
        // close wakes.
        int flags = fcntl(fd, F_GETFL, 0);
        fcntl(fd, F_SETFL, flags | O_NONBLOCK);
        m_socket = fd;
        bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address.storage), address.length) == 0;
        // A non-blocking connect normally returns EINPROGRESS. The socket becomes writable when
        // the attempt is over, whether it worked or not, and SO_ERROR tells which.
        if (!connected && errno == EINPROGRESS && waitReady(fd, POLLOUT, kConnectTimeoutMs)) {
            int soError = 0;
            socklen_t len = sizeof soError;
            connected = getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &len) == 0 && soError == 0;
        }
        if (connected && !m_stop) {
            // With a small buffer send accepts little at a time, so the progress counts stay near
            // what has really left.
            int sendBuffer = 8192;
            setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer);
            return true;
        }
        platform::logInfo("webapi", "## NSHttpRaw connect to (TCP) " + host + ":" + std::to_string(port) + " failed");
        closeSocket();
    }
    return false;
}

// send may take only part of the bytes, so the loop goes on from where it stopped: 1000 bytes may
// go as 600 and then 400, with a report for each. The time limit applies to each wait for buffer
// room, not to the whole write.
bool NSHttpRawPost::WriteData(const char* bytes, size_t length)
{
    int fd = m_socket.load();
    if (fd < 0)
        return false;
    size_t sent = 0;
    while (sent < length) {
        // MSG_NOSIGNAL: a peer that closed makes the call fail instead of
        // raising SIGPIPE in the whole process.
        ssize_t n = ::send(fd, bytes + sent, length - sent, MSG_NOSIGNAL);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!waitReady(fd, POLLOUT, kSendTimeoutSeconds * 1000))
                return false;
            continue;
        }
        if (n <= 0)
            return false;
        sent += static_cast<size_t>(n);
        reportSendData(static_cast<int32_t>(n));
    }
    return true;
}

// Sends exactly the size counted by prepareParts, even if the file has grown since, because the
// content length is already on the wire. A size of 1300 goes out in pieces of 512, 512 and 276
// bytes.
bool NSHttpRawPost::WriteFile(const std::string& path, uint64_t size)
{
    // Size 0 stands for an empty file and for one that could not be read; neither needs opening.
    if (size == 0)
        return true;
    std::ifstream in(path, std::ios::binary);
    char chunk[kChunk];
    uint64_t left = size;
    while (left > 0 && in) {
        in.read(chunk, static_cast<std::streamsize>(std::min<uint64_t>(kChunk, left)));
        // A read that hits the end of the file fails but may still have delivered bytes, so gcount
        // decides and not the stream's state.
        auto n = static_cast<size_t>(in.gcount());
        if (n == 0)
            break;
        if (!WriteData(chunk, n))
            return false;
        left -= n;
    }
    // A file that shrank since it was counted would leave the server waiting
    // for bytes that never come: the attempt fails instead.
    return left == 0;
}

// However the loop ends, by a time-out or a close too, the body gathered so far is kept, and
// success means just that it is not empty.
bool NSHttpRawPost::ReadReply()
{
    int fd = m_socket.load();
    if (fd < 0)
        return false;
    RawPostReply reply;
    for (;;) {
        // The time starts again with each wait, so it limits the silence between pieces and not
        // the length of the whole reply.
        if (!waitReady(fd, POLLIN, g_readTimeoutMs.load())) {
            platform::logDebug("webapi", "### NSHttpRawPost select break;");
            break;
        }
        int available = 0;
        if (ioctl(fd, FIONREAD, &available) < 0) {
            platform::logDebug("webapi", "## NSHttpRawPost ioctl break");
            break;
        }
        // Readable with no bytes waiting means that the peer has closed its side, the normal end
        // of a connection.
        if (available == 0) {
            platform::logDebug("webapi", "## NSHttpRawPost nAvailable==0 break");
            break;
        }
        char chunk[4096];
        ssize_t n = ::recv(fd, chunk, std::min<size_t>(sizeof chunk, static_cast<size_t>(available)), 0);
        if (n <= 0)
            break;
        if (reply.append(chunk, static_cast<size_t>(n)))
            break;
    }
    // The lock is taken only now, so the waits above never hold up GetResponse or Close.
    std::lock_guard lock(m_mutex);
    m_response = reply.takeBody();
    return !m_response.empty();
}

}
