// One multipart/form-data POST written byte by byte over a TCP connection
// of its own, on a thread of its own: the service's media upload endpoint
// expects exactly these bytes (fixed boundary, computed Content-Length, no
// closing "--" after the last part).
//
// Create, SetUrl, AddParam / AddFile in wire order, set the delegate, Post.
// The post reports once on the main thread (progress before that), then
// closes itself; the caller's reference may go at any time. Close detaches
// the delegate and stops a running exchange.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <sys/socket.h>
#include <vector>

namespace murrex {

class NSHttpRawPost;

class NSHttpRawPostDelegate {
public:
    virtual ~NSHttpRawPostDelegate() = default;
    // With 0 at the start of every attempt, then after every socket write.
    virtual void onHttpRawSendData(NSHttpRawPost*, int32_t /*sendBytes*/) { }
    // The exchange ended with a non-empty reply.
    virtual void onHttpRawFinished(NSHttpRawPost*) { }
    // Both attempts failed.
    virtual void onHttpRawFailed(NSHttpRawPost*) { }
};

// A socket address as the lookup hands it over.
struct RawSocketAddress {
    sockaddr_storage storage {};
    socklen_t length { 0 };
};

class NSHttpRawPost : public std::enable_shared_from_this<NSHttpRawPost> {
public:
    static constexpr const char* kBoundary = "__ie84euriifeaojfeaj__";

    // Returns at once; the send thread takes the preferred address family
    // from the service's relay host before it connects.
    static std::shared_ptr<NSHttpRawPost> create();
    ~NSHttpRawPost();

    void SetUrl(std::string url);
    void AddParam(std::string name, std::string value);
    void AddFile(std::string name, std::string path);
    void setDelegate(NSHttpRawPostDelegate* delegate);

    // Starts the send thread; ignored while one runs.
    void Post();
    // Stops: the delegate gets nothing more, and a running send thread ends
    // at its next step; returns at once, without waiting for the thread.
    void Close();

    // The reply body of the last attempt.
    std::string GetResponse() const;
    // Header block plus body: what progress is measured against.
    int32_t GetStreamLength() const;
    // The body length.
    int64_t GetContentLength() const;

    // Host lookup: "localhost" and "loopback" give 127.0.0.1 and ::1 without
    // the resolver. An empty list and the resolver's message on failure.
    static std::vector<RawSocketAddress> lookupHost(const std::string& host, uint16_t port, std::string* error = nullptr);
    // The last IPv6 address of the list, else the last IPv4 one.
    static std::optional<RawSocketAddress> ipSelectList(const std::vector<RawSocketAddress>& list);
    static bool isIPv4Address(const RawSocketAddress& address);
    static bool isIPv6Address(const RawSocketAddress& address);

    // How long one wait for reply bytes may last (20 s; tests shorten it).
    static void setReadTimeoutForTesting(int milliseconds);

private:
    struct Part {
        std::string name;
        std::string value;
        std::string file; // set for a file part
        bool isFile { false };
    };
    struct PreparedPart {
        const Part* part;
        std::string header;
        uint64_t fileSize { 0 };
    };

    NSHttpRawPost() = default;
    void ThreadSend();
    bool InternalPost();
    bool Connect(const std::string& host, uint16_t port);
    bool WriteData(const char* bytes, size_t length);
    bool WriteFile(const std::string& path, uint64_t size);
    bool ReadReply();
    static std::vector<PreparedPart> prepareParts(const std::vector<Part>& params, int64_t& contentLength);
    // The send thread's own: it alone opens and closes the socket, so a
    // close never touches a descriptor number that may be someone else's by
    // then.
    void closeSocket();
    // Waits until the socket is ready for `events` or the time is up; false
    // too when a close woke the send thread.
    bool waitReady(int fd, short events, int timeoutMs) const;
    // The family of the relay host's address (send thread).
    void choosePreferredFamily();
    void reportSendData(int32_t bytes);
    void report(bool finished);

    mutable std::mutex m_mutex;
    std::vector<Part> m_params;
    std::string m_response;
    std::string m_url;
    std::atomic<int> m_socket { -1 };
    // Close signals the send thread here (an eventfd), never on the socket.
    int m_wake { -1 };
    int64_t m_streamLength { 0 };
    bool m_posting { false };
    std::atomic<bool> m_stop { true };
    bool m_ipv6 { false };
    NSHttpRawPostDelegate* m_delegate { nullptr };
};

}
