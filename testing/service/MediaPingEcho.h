// The media server's quality-ping echo: a call's audio channel may send
// ten-byte probes to the media server's ping port + 1 (7001 + 1 on the real
// service) and rates the round trip of the echoes. Each 10-byte datagram is
// sent back as it came; anything else is ignored.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace asio {
class io_context;
}

namespace murrex::testing {

class MediaPingEcho {
public:
    static constexpr uint16_t kDefaultPingPort = 7001;

    explicit MediaPingEcho(asio::io_context& io);
    ~MediaPingEcho();

    // Echoes on host at pingPort + 1; with 0, on a port the system picks
    // (the ping port is then that port - 1).
    bool listen(const std::string& host, uint16_t pingPort, std::string* error);
    void stop();
    // The port the clients are told (the echo listens one above it).
    uint16_t pingPort() const;
    uint16_t echoPort() const;
    uint64_t echoes() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}
