// UDP media relays for calls between two clients: one port per call, keyed
// by the call. The first two addresses that send to it are paired and each
// datagram goes to the other one; a lone sender is echoed when asked for
// (one-sided tests).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace asio {
class io_context;
}

namespace murrex::testing {

struct MediaPath {
    std::string host; // "127.0.0.1"
    uint16_t port { 0 };
    uint32_t key { 0 };
};

class MediaRelayPool {
public:
    MediaRelayPool(asio::io_context& io, std::string host, bool echoLoneSender);
    ~MediaRelayPool();
    MediaRelayPool(const MediaRelayPool&) = delete;
    MediaRelayPool& operator=(const MediaRelayPool&) = delete;

    // The relay of a call, opened on first use. Null when no port opens.
    std::optional<MediaPath> open(const std::string& callKey);
    std::optional<MediaPath> find(const std::string& callKey) const;
    void close(const std::string& callKey);
    void closeAll();
    size_t openCount() const;
    // Datagrams relayed or echoed so far, over all relays.
    uint64_t forwardedCount() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}
