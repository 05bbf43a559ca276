// A small HTTP/1.1 server for the web API and the distributor: one request
// at a time per connection, keep-alive, Content-Length bodies.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace asio {
class io_context;
}

namespace murrex::testing {

class Dispatcher;

struct HttpRequest {
    std::string method;
    std::string path;  // without the leading "/" and the query
    std::string query; // raw text after "?"
    std::map<std::string, std::string> headers; // names in lower case
    std::string body;
    bool secure { false }; // came over TLS
};

struct HttpResponse {
    int status { 200 };
    std::string contentType { "text/html; charset=utf-8" };
    std::string body;
    // Ends the connection after this reply, for clients that read the
    // reply until the peer closes.
    bool closeAfter { false };
    std::vector<std::pair<std::string, std::string>> headers; // extra fields ("Last-Modified")
    // Sends nothing: the connection stays open and silent until the peer
    // goes (a service that took the request and never answered).
    bool silent { false };
};

// A server certificate chain and its key (PEM), for a server that speaks TLS.
struct TlsIdentity {
    std::string certificateChainPem;
    std::string privateKeyPem;
};

class HttpServer {
public:
    using Handler = std::function<HttpResponse(const HttpRequest&)>;

    // With tls, every connection speaks TLS first (and every request is
    // marked secure).
    HttpServer(asio::io_context& io, Dispatcher& dispatcher, Handler handler, const TlsIdentity* tls = nullptr);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    bool listen(const std::vector<std::string>& hosts, uint16_t port, std::string* error);
    uint16_t port() const;
    bool secure() const;
    void stop();
    // How long a connection may take to send the whole next request (from
    // its start or the last reply), or to take a whole reply, before it is
    // closed.
    void setIdleTimeout(std::chrono::milliseconds timeout);
    // Holds each reply a random time from 0 to `longest` before it is sent
    // (0: at once), drawn from a generator seeded with `seed`, so that the
    // replies to requests sent together arrive in any order and a run can
    // be replayed with the same seed. What a request changes is done when
    // it arrives; only its reply waits.
    void setReplyDelay(std::chrono::milliseconds longest, uint32_t seed);

    // Replies held in memory until their clients take them, over every
    // server of one io_context. Past the budget a large reply is answered
    // "503" and its connection closed, so clients that ask and never read
    // hold a bounded amount; a small reply always goes, and so does one
    // when nothing else is held.
    static constexpr size_t kMaxQueuedReplyBytes = 32 * 1024 * 1024;
    static constexpr size_t kSmallReplyBytes = 64 * 1024;
    static size_t queuedReplyBytes(asio::io_context& io);

    // Request bodies on their way in, likewise: a body larger than the
    // small size is counted from its header on; one that does not fit the
    // budget is answered "503" before it is read and its connection closed,
    // so uploads that never finish hold a bounded amount. No body is larger
    // than kMaxBodyBytes ("413").
    static constexpr size_t kMaxBodyBytes = 8 * 1024 * 1024;
    static constexpr size_t kMaxBodyBytesInFlight = 32 * 1024 * 1024;
    static constexpr size_t kSmallBodyBytes = 64 * 1024;
    static size_t heldBodyBytes(asio::io_context& io);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// Reads a request's header block (request line and fields, without the
// blank line): 200 when it reads as a request we serve, else the status to
// answer (400, 405, 501).
int parseHttpRequestHeader(std::string_view header, HttpRequest& request, bool& keepAlive);

// Splits a query or form body into its values, percent-decoded ("+" is a
// blank). Later duplicates do not replace the first value.
std::map<std::string, std::string> parseQuery(const std::string& query);
// Every key and value in order, repeated keys included.
std::vector<std::pair<std::string, std::string>> parseQueryPairs(const std::string& query);
std::string percentDecode(const std::string& text, bool plusIsBlank);

}
