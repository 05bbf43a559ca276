// Plain-socket clients for the stand-in service's tests: they speak the
// wire formats with their own few lines of masking and framing, so that a
// fault in the service's codec cannot hide behind the same fault here.
#pragma once

#include "testing/service/HeaderMessage.h"
#include "testing/service/Service.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace murrex::testing::test {

// A blocking socket with a receive time-out that only keeps a broken test
// from hanging; no test depends on it.
class RawSocket {
public:
    static RawSocket tcp(uint16_t port, const char* host = "127.0.0.1");
    static RawSocket udp();
    RawSocket(RawSocket&& other) noexcept;
    RawSocket& operator=(RawSocket&& other) noexcept;
    ~RawSocket();

    bool valid() const { return m_fd >= 0; }
    bool sendAll(const std::string& bytes);
    bool sendTo(const std::string& bytes, uint16_t port);
    // Some bytes, or empty when the peer closed (or on time-out).
    std::string receiveSome();
    // Whether the peer closed the connection within the limit (what it
    // sends meanwhile is read and dropped).
    bool closedWithin(std::chrono::milliseconds limit);
    // One datagram and the port it came from.
    std::optional<std::pair<std::string, uint16_t>> receiveFrom();
    uint16_t localPort() const;
    void close();

private:
    explicit RawSocket(int fd)
        : m_fd(fd)
    {
    }
    int m_fd { -1 };
};

std::string xorBytes(std::string bytes, uint8_t mask);
std::string xorAlternating(std::string bytes, uint8_t even, uint8_t odd);

// A client of a masked header-line link over TCP (the IM server, the relay).
class HeaderLinkClient {
public:
    HeaderLinkClient(uint16_t port, uint8_t mask);
    bool send(const std::string& text);
    bool send(const HeaderMessage& message) { return send(message.text()); }
    // The next message; none when the server closed the connection.
    std::optional<HeaderMessage> next();
    // True when the server has closed the connection.
    bool closedByServer();
    bool closedWithin(std::chrono::milliseconds limit);

private:
    RawSocket m_socket;
    uint8_t m_mask;
    std::string m_pending;
};

// An IM client over TCP.
class ImTestClient : public HeaderLinkClient {
public:
    explicit ImTestClient(uint16_t port);
    // The next message of the type, skipping online-status notices.
    std::optional<HeaderMessage> expect(const std::string& type);
    // Logs in; the session key, or empty on refusal.
    std::string login(const std::string& account, const std::string& password);
    // A "NAT" message as the client writes it, with the session key.
    HeaderMessage nat(const std::string& from, const std::string& to, int sequence, const std::string& command);
    std::string sessionKey;
    int sequence { 1 };
};

// A minimal HTTP/1.1 exchange; returns status and body.
struct HttpResult {
    int status { 0 };
    std::string body;
};
HttpResult httpRequest(uint16_t port, const std::string& method, const std::string& target, const std::string& body = {});

// The value between <tag> and </tag>, or empty.
std::string tagValue(const std::string& text, const std::string& tag);

// A service with the demo accounts, started for each test.
class ServiceFixture : public ::testing::Test {
protected:
    void SetUp() override { startService(); }
    void startService(bool announceOnlineStatus = true)
    {
        ServiceOptions options;
        options.seedDemo = true;
        options.announceOnlineStatus = announceOnlineStatus;
        std::string error;
        ASSERT_TRUE(m_service.start(options, &error)) << error;
    }
    Service m_service;
};

// The IM login digest as the client computes it.
std::string imPassword(const std::string& password);

}
