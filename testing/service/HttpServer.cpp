/*
 * Serves HTTP/1.1 over plain or TLS sockets on an asio io_context. The listener hands each
 * accepted socket to an HttpConnection, which reads a header and a body, runs the handler through
 * the Dispatcher, writes the reply and, on keep-alive, starts again with the next header. Open
 * connections are owned by the server's set and by their pending reads and writes, while timers
 * refer to them weakly. Byte budgets for replies and large bodies belong to the io_context, so its
 * servers share them, and a connection must give back what it counted when it ends.
 */
#include "testing/service/HttpServer.h"

#include "platform/net/UrlEscape.h"

#include "platform/foundation/Log.h"
#include "testing/service/Dispatcher.h"
#include "testing/service/LinkRegistry.h"
#include "testing/service/TcpListener.h"

#include <asio.hpp>
#include <asio/ssl.hpp>

#include <algorithm>
#include <random>
#include <set>
#include <utility>

namespace murrex::testing {

using asio::ip::tcp;

namespace {

// Covers the header block with its blank line. When the buffer reaches this size without a blank
// line, the read ends with not_found, which readHeader() answers with 413.
constexpr size_t kMaxHeader = 16 * 1024;
constexpr size_t kMaxBody = HttpServer::kMaxBodyBytes;

std::string lower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

std::string reason(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 302:
        return "Found";
    case 304:
        return "Not Modified";
    case 400:
        return "Bad Request";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 411:
        return "Length Required";
    case 413:
        return "Payload Too Large";
    case 501:
        return "Not Implemented";
    case 503:
        return "Service Unavailable";
    default:
        return "Error";
    }
}

// What one io_context's servers hold in memory for their links: the bytes
// of replies not yet taken, and of request bodies on their way in. Each
// has a budget; a small one always fits, and so does one when nothing else
// is held.
class HeldBytes : public asio::execution_context::service {
public:
    using key_type = HeldBytes;
    // asio looks a service up by this id, so the class needs exactly one, defined below.
    static asio::execution_context::id id;
    explicit HeldBytes(asio::execution_context& context)
        : asio::execution_context::service(context)
    {
    }
    // use_service creates the service on first use and returns the same object for the same
    // io_context afterwards, which is what makes the budgets common to its servers.
    static HeldBytes& of(asio::io_context& io) { return asio::use_service<HeldBytes>(io); }

    struct Budget {
        size_t limit;
        size_t small;
        size_t held { 0 };
        // With the reply limit of 32 MiB and 31 MiB held, a 2 MiB reply is refused but one of 64
        // KiB still fits. With nothing held even a 40 MiB reply fits, since otherwise it could
        // never be sent.
        bool fits(size_t size) const { return size <= small || held == 0 || held + size <= limit; }
        // Sets the caller's counter to zero as it subtracts, so releasing the same bytes twice
        // changes nothing. The min keeps held from wrapping below zero.
        void release(size_t& counted) { held -= std::min(held, std::exchange(counted, 0)); }
    };
    Budget replies { HttpServer::kMaxQueuedReplyBytes, HttpServer::kSmallReplyBytes };
    Budget bodies { HttpServer::kMaxBodyBytesInFlight, HttpServer::kSmallBodyBytes };

private:
    void shutdown() override { }
};

asio::execution_context::id HeldBytes::id;

// A common base lets one set own plain and TLS connections, which are different instances of the
// HttpConnection template.
class Connection {
public:
    virtual ~Connection() = default;
    virtual void shut() = 0;
};

struct ServerState {
    asio::io_context& io;
    Dispatcher& dispatcher;
    HttpServer::Handler handler;
    std::unique_ptr<TcpListener> listener;
    // Keeps connections alive while no read or write is pending. During a reply delay the timers
    // hold weak pointers, so this entry is then what preserves the connection.
    std::set<std::shared_ptr<Connection>> connections;
    std::chrono::milliseconds idleTimeout { kIdleConnectionTimeout };
    // Set for a server that speaks TLS.
    std::shared_ptr<asio::ssl::context> tls;
    // Why the TLS identity was refused: such a server never listens, so an
    // https port never answers in plain text.
    std::string tlsRefused;
    // Replies are held up to this long (0: sent at once).
    std::chrono::milliseconds replyDelay { 0 };
    std::mt19937 replyDelays;
};

} // namespace

// Fills request from the header block and decides keepAlive, returning the status to answer. The
// version is checked before the method, so an unknown method in an unknown version gives 400, not
// 405. On any status but 200 request may be partly filled.
int parseHttpRequestHeader(std::string_view header, HttpRequest& request, bool& keepAlive)
{
    size_t lineEnd = header.find("\r\n");
    if (lineEnd == std::string_view::npos)
        lineEnd = header.size();
    std::string_view line = header.substr(0, lineEnd);
    size_t sp1 = line.find(' ');
    // The target is what lies between the first and the last blank: "GET /a HTTP/1.1" has them at
    // 3 and 6. If both are the same blank, the version or the target is absent.
    size_t sp2 = line.rfind(' ');
    if (sp1 == std::string_view::npos || sp2 == sp1)
        return 400;
    request.method = std::string(line.substr(0, sp1));
    std::string target(line.substr(sp1 + 1, sp2 - sp1 - 1));
    std::string version(line.substr(sp2 + 1));
    if (version != "HTTP/1.1" && version != "HTTP/1.0")
        return 400;
    keepAlive = version == "HTTP/1.1";
    if (request.method != "GET" && request.method != "POST")
        return 405;
    // An absolute target ("http://host/path") names the same resource.
    if (auto scheme = target.find("://"); scheme != std::string::npos) {
        auto slash = target.find('/', scheme + 3);
        target = slash == std::string::npos ? "/" : target.substr(slash);
    }
    if (target.empty() || target[0] != '/')
        return 400;
    auto question = target.find('?');
    // "/user/head.php?id=7" has its question mark at 14, so the path is the 13 characters
    // "user/head.php" and the query is "id=7". Both stay percent-encoded here.
    request.path = target.substr(1, question == std::string::npos ? std::string::npos : question - 1);
    if (question != std::string::npos)
        request.query = target.substr(question + 1);
    size_t pos = lineEnd + 2;
    while (pos < header.size()) {
        size_t end = header.find("\r\n", pos);
        // The block from readHeader() still contains its blank line, and there end equals pos,
        // which ends the fields.
        if (end == std::string_view::npos || end == pos)
            break;
        std::string_view field = header.substr(pos, end - pos);
        pos = end + 2;
        size_t colon = field.find(':');
        if (colon == std::string_view::npos)
            return 400;
        std::string name = lower(std::string(field.substr(0, colon)));
        std::string_view value = field.substr(colon + 1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
            value.remove_prefix(1);
        while (!value.empty() && (value.back() == ' ' || value.back() == '\t'))
            value.remove_suffix(1);
        // emplace keeps the first value when a field name is repeated.
        request.headers.emplace(name, std::string(value));
    }
    // Bodies are measured by Content-Length alone, so a request with any transfer encoding is
    // refused rather than read with a wrong end.
    if (auto it = request.headers.find("transfer-encoding"); it != request.headers.end())
        return 501;
    // The version sets the default: 1.1 keeps the connection, 1.0 closes it. Only an exact "close"
    // or "keep-alive" overrides that; other values leave it as it is.
    if (auto it = request.headers.find("connection"); it != request.headers.end()) {
        std::string v = lower(it->second);
        if (v == "close")
            keepAlive = false;
        else if (v == "keep-alive")
            keepAlive = true;
    }
    return 200;
}

namespace {

using TlsStream = asio::ssl::stream<tcp::socket>;

// A GET whose If-None-Match names the tag of the page it would get is
// answered "304 Not Modified" without the page.
void answerNotModified(const HttpRequest& request, HttpResponse& response)
{
    auto asked = request.headers.find("if-none-match");
    if (request.method != "GET" || response.status != 200 || asked == request.headers.end())
        return;
    auto tag = std::find_if(response.headers.begin(), response.headers.end(), [](const auto& field) { return lower(field.first) == "etag"; });
    if (tag == response.headers.end())
        return;
    // The asked tags, parted by commas (a weak one compares by its value).
    std::string_view tags = asked->second;
    auto bare = [](std::string_view t) {
        while (!t.empty() && t.front() == ' ')
            t.remove_prefix(1);
        while (!t.empty() && t.back() == ' ')
            t.remove_suffix(1);
        if (t.starts_with("W/"))
            t.remove_prefix(2);
        return t;
    };
    bool same = false;
    // Each round takes the text up to the next comma or the end; after the last tag, at is past
    // the size and the loop ends. For the list "a", W/"b" the second piece loses its blank and its
    // W/ prefix and is compared as "b", quotes included.
    for (size_t at = 0; at <= tags.size() && !same;) {
        size_t comma = std::min(tags.find(',', at), tags.size());
        std::string_view one = bare(tags.substr(at, comma - at));
        same = one == "*" || one == bare(tag->second);
        at = comma + 1;
    }
    if (!same)
        return;
    // The headers are left alone, so the reply still carries the tag.
    response.status = 304;
    response.body.clear();
}

// Gives the TCP socket beneath either kind of stream, so that open checks, shutdown and close are
// written once for both.
tcp::socket& lowest(tcp::socket& socket) { return socket; }
tcp::socket& lowest(TlsStream& stream) { return stream.next_layer(); }

// One client's requests, one at a time, over a plain socket or TLS.
template<typename Stream>
class HttpConnection : public Connection, public std::enable_shared_from_this<HttpConnection<Stream>> {
public:
    HttpConnection(Stream socket, ServerState& server)
        : m_socket(std::move(socket))
        , m_server(server)
        , m_requestTimer(server.io)
        , m_replyTimer(server.io)
        , m_delayTimer(server.io)
    {
    }

    // Must run after the connection is owned by a shared_ptr, since weak_from_this() yields an
    // empty pointer before that.
    void start()
    {
        std::weak_ptr<HttpConnection> weak = this->weak_from_this();
        m_link = LinkRegistry::of(m_server.io).add([weak] {
            if (auto self = weak.lock()) {
                // Cleared before finish() so that shut() does not call back into the registry to
                // remove a link whose callback is running.
                self->m_link = 0;
                self->finish();
            }
        });
        // A TLS client that never finishes its handshake is as silent as
        // one that sends no request.
        armRequestTimer();
        if constexpr (std::is_same_v<Stream, TlsStream>) {
            auto self = this->shared_from_this();
            m_socket.async_handshake(asio::ssl::stream_base::server, [this, self](asio::error_code ec) {
                if (ec) {
                    finish();
                    return;
                }
                readHeader();
            });
        } else {
            readHeader();
        }
    }
    // Releases everything the connection holds and closes the socket, which makes pending reads
    // and writes complete with an error. It can run more than once, because the counters and
    // m_link are zeroed the first time. It leaves the server's set alone, since stop() iterates
    // over that set while calling it; finish() does the erasing.
    void shut() override
    {
        asio::error_code ec;
        releaseOutput();
        m_requestTimer.cancel();
        m_replyTimer.cancel();
        m_delayTimer.cancel();
        if (m_link)
            LinkRegistry::of(m_server.io).remove(std::exchange(m_link, 0));
        lowest(m_socket).close(ec);
    }

private:
    // From the end of one reply (or the connection's start) the whole next
    // request must arrive within the idle time-out: a connection that keeps
    // silent, or sends half a header and stops, is closed.
    void armRequestTimer()
    {
        // Setting a new expiry cancels the earlier wait, whose handler then sees an error and
        // returns, so at most one time-out is running.
        m_requestTimer.expires_after(m_server.idleTimeout);
        std::weak_ptr<HttpConnection> weak = this->weak_from_this();
        m_requestTimer.async_wait([weak](asio::error_code ec) {
            auto self = weak.lock();
            if (ec || !self || !lowest(self->m_socket).is_open())
                return;
            platform::logInfo("service", "http: no whole request in time, closing");
            self->finish();
        });
    }

    void readHeader()
    {
        // Armed anew here, so the time a TLS handshake took does not count against the first
        // request.
        armRequestTimer();
        auto self = this->shared_from_this();
        // m_input may already hold the start of the next request; async_read_until looks through
        // those bytes before it reads more from the socket.
        asio::async_read_until(m_socket, asio::dynamic_buffer(m_input, kMaxHeader), "\r\n\r\n",
            [this, self](asio::error_code ec, size_t headerSize) {
                if (ec) {
                    if (ec == asio::error::not_found)
                        reply({ 413, "text/plain", "header too large" }, false);
                    else
                        finish();
                    return;
                }
                HttpRequest request;
                bool keepAlive = true;
                int status = parseHttpRequestHeader(std::string_view(m_input).substr(0, headerSize), request, keepAlive);
                // Erased only after parsing, because the parser works on a view into m_input. What
                // remains is the beginning of the body, or of a later request.
                m_input.erase(0, headerSize);
                if (status != 200) {
                    // The error replies here close the connection: the rest of the request is not
                    // consumed, so the place where another would begin is not known.
                    reply({ status, "text/plain", reason(status) }, false);
                    return;
                }
                size_t length = 0;
                if (auto it = request.headers.find("content-length"); it != request.headers.end()) {
                    try {
                        // Without a Content-Length the length stays 0. std::stoul throws when it
                        // finds no number or one that is out of range, and both become 400.
                        length = std::stoul(it->second);
                    } catch (...) {
                        reply({ 400, "text/plain", "bad length" }, false);
                        return;
                    }
                }
                if (length > kMaxBody) {
                    reply({ 413, "text/plain", "body too large" }, false);
                    return;
                }
                // A large body is counted whole from its header on, so the
                // bodies of links that never finish theirs hold no more
                // than the budget together.
                auto& bodies = HeldBytes::of(m_server.io).bodies;
                // Bodies up to 64 KiB are not counted at all. With 24 MiB counted, one of 8 MiB
                // just fits the 32 MiB budget; with 28 MiB counted it is refused.
                if (length > bodies.small) {
                    if (!bodies.fits(length)) {
                        platform::logInfo("service", "http: request bodies on their way in hold too much, answering 503");
                        reply({ 503, "text/plain; charset=utf-8", "busy" }, false);
                        return;
                    }
                    bodies.held += length;
                    // Remembered per connection, so that shut() can return these bytes when the
                    // link ends before its body is complete.
                    m_bodyCounted = length;
                    m_input.reserve(m_input.size() + length);
                }
                readBody(std::move(request), length, keepAlive);
            });
    }

    void readBody(HttpRequest request, size_t length, bool keepAlive)
    {
        // Runs a second time when the body was not yet fully buffered: the read below fetches
        // exactly the bytes still wanted and calls this method again, which then takes this
        // branch.
        if (m_input.size() >= length) {
            // The request has arrived whole, so the time its handler takes is not held against the
            // client.
            m_requestTimer.cancel();
            request.body = m_input.substr(0, length);
            request.secure = m_server.tls != nullptr;
            // Bytes beyond the body belong to the next request and stay for the next readHeader().
            m_input.erase(0, length);
            // What a large body took goes with it, not with the link.
            if (m_bodyCounted) {
                HeldBytes::of(m_server.io).bodies.release(m_bodyCounted);
                m_input.shrink_to_fit();
            }
            auto self = this->shared_from_this();
            // Copied beforehand because the request is moved into the lambda in the same call, and
            // the order in which arguments are evaluated is not fixed.
            std::string path = request.path;
            m_server.dispatcher.run([self, request = std::move(request), keepAlive] {
                // If the dispatcher runs this after the connection was shut, the handler is not
                // called and the request has no effect.
                if (!lowest(self->m_socket).is_open())
                    return;
                HttpResponse response = self->m_server.handler(request);
                answerNotModified(request, response);
                if (response.silent)
                    self->awaitPeerClose();
                else
                    self->replyInTime(std::move(response), keepAlive && !response.closeAfter);
            }, std::move(path));
            return;
        }
        auto self = this->shared_from_this();
        // The branch above has dealt with a full buffer, so this subtraction cannot go below zero.
        asio::async_read(m_socket, asio::dynamic_buffer(m_input), asio::transfer_exactly(length - m_input.size()),
            [this, self, request = std::move(request), length, keepAlive](asio::error_code ec, size_t) mutable {
                if (ec) {
                    finish();
                    return;
                }
                readBody(std::move(request), length, keepAlive);
            });
    }

    // Sends the reply, after the server's reply delay when it has one.
    void replyInTime(HttpResponse response, bool keepAlive)
    {
        // The handler has already run by now; only the sending waits. No read is pending during
        // the delay, so a peer that leaves meanwhile is noticed only when the reply is written.
        auto longest = m_server.replyDelay.count();
        if (longest <= 0) {
            reply(response, keepAlive);
            return;
        }
        // Both ends are included: a longest delay of 50 gives 0 to 50 milliseconds.
        auto held = std::uniform_int_distribution<long long>(0, longest)(m_server.replyDelays);
        m_delayTimer.expires_after(std::chrono::milliseconds(held));
        std::weak_ptr<HttpConnection> weak = this->weak_from_this();
        m_delayTimer.async_wait([weak, response = std::move(response), keepAlive](asio::error_code ec) {
            auto self = weak.lock();
            if (ec || !self || !lowest(self->m_socket).is_open())
                return;
            self->reply(response, keepAlive);
        });
    }

    // Builds the whole reply in m_output and writes it, then either closes or returns to
    // readHeader(). Since the next request is read only after this write has ended, there is one
    // reply under way per connection and replies keep the order of the requests.
    void reply(const HttpResponse& given, bool keepAlive)
    {
        const HttpResponse* chosen = &given;
        HttpResponse busy { 503, "text/plain; charset=utf-8", "busy" };
        auto& budget = HeldBytes::of(m_server.io).replies;
        // The test looks at the body alone, while the count below takes the status line and fields
        // as well, so held may go somewhat past the limit.
        if (!budget.fits(given.body.size())) {
            platform::logInfo("service", "http: replies not yet taken hold too much, answering 503");
            chosen = &busy;
            keepAlive = false;
        }
        // The reply may refer to the local busy or to the caller's object. Both may be gone before
        // the write ends, so the text is copied into m_output.
        const HttpResponse& response = *chosen;
        m_output = "HTTP/1.1 " + std::to_string(response.status) + " " + reason(response.status) + "\r\n";
        m_output += "Content-Type: " + response.contentType + "\r\n";
        m_output += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
        for (const auto& [name, value] : response.headers)
            m_output += name + ": " + value + "\r\n";
        m_output += keepAlive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
        m_output += response.body;
        // Overwrites the old count, which relies on the previous write having released it first.
        m_counted = m_output.size();
        budget.held += m_counted;
        auto self = this->shared_from_this();
        std::weak_ptr<HttpConnection> weak = self;
        // A reply the peer has not taken within the idle time-out goes with
        // its connection: a client that asks and never reads holds nothing
        // for long.
        m_replyTimer.expires_after(m_server.idleTimeout);
        m_replyTimer.async_wait([weak](asio::error_code ec) {
            auto connection = weak.lock();
            if (ec || !connection || !lowest(connection->m_socket).is_open())
                return;
            platform::logInfo("service", "http: a reply was not taken in time, closing");
            connection->finish();
        });
        // asio::buffer only refers to m_output, so the string must stay unchanged until this
        // handler runs. The captured self keeps the connection, and with it the string, alive that
        // long.
        asio::async_write(m_socket, asio::buffer(m_output), [this, self, keepAlive](asio::error_code ec, size_t) {
            m_replyTimer.cancel();
            releaseOutput();
            // Swapping with an empty string gives the memory back, whereas clear() would usually
            // keep the capacity of a large reply on an idle connection.
            std::string().swap(m_output);
            if (!ec && m_link)
                LinkRegistry::of(m_server.io).touch(m_link);
            if (ec || !keepAlive) {
                asio::error_code ignored;
                lowest(m_socket).shutdown(tcp::socket::shutdown_both, ignored);
                finish();
                return;
            }
            readHeader();
        });
    }

    // Returns the body count too, because shut() relies on this for a link that ends in the middle
    // of a large body. After a normal request that count is already zero.
    void releaseOutput()
    {
        HeldBytes::of(m_server.io).replies.release(m_counted);
        HeldBytes::of(m_server.io).bodies.release(m_bodyCounted);
    }

    // No timer runs while this waits, so the silence may last as long as the peer likes. The read
    // ends on an error, on the peer's close or on any further byte, and each of these finishes the
    // connection.
    void awaitPeerClose()
    {
        m_requestTimer.cancel();
        auto self = this->shared_from_this();
        asio::async_read(m_socket, asio::dynamic_buffer(m_input), asio::transfer_at_least(1),
            [this, self](asio::error_code, size_t) { finish(); });
    }

    // Erasing may drop the last lasting owner, so callers hold a shared_ptr of their own while
    // this runs. A repeated call finds nothing to erase.
    void finish()
    {
        shut();
        m_server.connections.erase(this->shared_from_this());
    }

    Stream m_socket;
    ServerState& m_server;
    asio::steady_timer m_requestTimer;
    asio::steady_timer m_replyTimer;
    asio::steady_timer m_delayTimer; // a reply held back
    uint64_t m_link { 0 }; // in the io_context's LinkRegistry while open
    std::string m_input;
    std::string m_output;
    size_t m_counted { 0 }; // of m_output, in the replies' budget
    size_t m_bodyCounted { 0 }; // of the body on its way in, in the bodies' budget
};

}

std::string percentDecode(const std::string& text, bool plusIsBlank)
{
    return platform::unescapeQueryValue(text, plusIsBlank);
}

// Splits at "&" and "=" before decoding, so an encoded "%26" or "%3D" stays part of its key or
// value. Empty pieces are dropped and a key without "=" gets an empty value: "a=1&&b" gives a with
// "1" and b with "".
std::vector<std::pair<std::string, std::string>> parseQueryPairs(const std::string& query)
{
    std::vector<std::pair<std::string, std::string>> pairs;
    size_t start = 0;
    while (start <= query.size()) {
        size_t end = query.find('&', start);
        if (end == std::string::npos)
            end = query.size();
        std::string pair = query.substr(start, end - start);
        if (!pair.empty()) {
            // Only the first "=" separates, so "k=a=b" yields the value "a=b".
            size_t eq = pair.find('=');
            std::string key = percentDecode(pair.substr(0, eq), true);
            std::string value = eq == std::string::npos ? std::string() : percentDecode(pair.substr(eq + 1), true);
            pairs.emplace_back(std::move(key), std::move(value));
        }
        start = end + 1;
    }
    return pairs;
}

std::map<std::string, std::string> parseQuery(const std::string& query)
{
    std::map<std::string, std::string> values;
    for (auto& [key, value] : parseQueryPairs(query))
        values.emplace(std::move(key), std::move(value));
    return values;
}

// Connections take a ServerState reference, so they need not know this private nested type.
struct HttpServer::Impl : ServerState {
};

// The initializers follow the order of ServerState's members, so a field added there needs its
// value at the same place here. A refused TLS identity does not throw; it is recorded and reported
// by listen().
HttpServer::HttpServer(asio::io_context& io, Dispatcher& dispatcher, Handler handler, const TlsIdentity* tls)
    : m_impl(std::make_unique<Impl>(Impl { { io, dispatcher, std::move(handler), nullptr, {}, kIdleConnectionTimeout, nullptr, {}, std::chrono::milliseconds(0), std::mt19937() } }))
{
    if (tls) {
        auto context = std::make_shared<asio::ssl::context>(asio::ssl::context::tls_server);
        // With these versions switched off, TLS 1.2 is the oldest a client can use.
        context->set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 | asio::ssl::context::no_sslv3
            | asio::ssl::context::no_tlsv1 | asio::ssl::context::no_tlsv1_1);
        asio::error_code ec;
        context->use_certificate_chain(asio::buffer(tls->certificateChainPem), ec);
        if (!ec)
            context->use_private_key(asio::buffer(tls->privateKeyPem), asio::ssl::context::pem, ec);
        if (ec) {
            m_impl->tlsRefused = "the TLS identity was refused: " + ec.message();
            platform::logWarning("service", m_impl->tlsRefused);
        } else
            m_impl->tls = std::move(context);
    }
    m_impl->listener = std::make_unique<TcpListener>(io, [impl = m_impl.get()](int fd, bool v6) {
        asio::error_code ec;
        tcp::socket socket(impl->io);
        socket.assign(v6 ? tcp::v6() : tcp::v4(), fd, ec);
        if (ec)
            return;
        if (impl->tls) {
            auto connection = std::make_shared<HttpConnection<TlsStream>>(TlsStream(std::move(socket), *impl->tls), *impl);
            // Inserted before start(), since finish() takes the connection out of this set again.
            impl->connections.insert(connection);
            connection->start();
            return;
        }
        auto connection = std::make_shared<HttpConnection<tcp::socket>>(std::move(socket), *impl);
        impl->connections.insert(connection);
        connection->start();
    });
}

size_t HttpServer::queuedReplyBytes(asio::io_context& io) { return HeldBytes::of(io).replies.held; }

size_t HttpServer::heldBodyBytes(asio::io_context& io) { return HeldBytes::of(io).bodies.held; }

// Also false when an identity was given but refused.
bool HttpServer::secure() const { return m_impl->tls != nullptr; }

HttpServer::~HttpServer() { stop(); }

bool HttpServer::listen(const std::vector<std::string>& hosts, uint16_t port, std::string* error)
{
    if (!m_impl->tlsRefused.empty()) {
        if (error)
            *error = m_impl->tlsRefused;
        return false;
    }
    return m_impl->listener->listen(hosts, port, error);
}

uint16_t HttpServer::port() const { return m_impl->listener->port(); }

// Takes effect the next time a timer is armed; waits already running keep their old expiry.
void HttpServer::setIdleTimeout(std::chrono::milliseconds timeout) { m_impl->idleTimeout = timeout; }

void HttpServer::setReplyDelay(std::chrono::milliseconds longest, uint32_t seed)
{
    m_impl->replyDelay = longest;
    m_impl->replyDelays.seed(seed);
}

// Closes the listener before the connections. The loop calls shut() and not finish(), which would
// erase from the set being iterated. The destructor calls this as well, so after an explicit stop
// it runs again over an empty set.
void HttpServer::stop()
{
    m_impl->listener->close();
    for (auto& connection : m_impl->connections)
        connection->shut();
    m_impl->connections.clear();
}

}
