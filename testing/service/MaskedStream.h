// A TCP connection that speaks a masked header-line protocol (the IM
// server's and the VoIP relay's): every byte is XOR-ed with one mask byte
// both ways, and the stream is cut into messages at "\r\n\r\n". A peer that
// sends binary bytes or no end mark within the framer's limit is cut off, and
// so is one that reads nothing: past a cap of queued output or a write
// deadline. Each open stream is in its io_context's LinkRegistry, active
// with each whole message unless its owner says what counts.
// Service thread only.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace asio {
class io_context;
}

namespace murrex::testing {

class MaskedStream : public std::enable_shared_from_this<MaskedStream> {
public:
    struct Handlers {
        std::function<void(std::string)> onMessage; // unmasked, end mark included
        std::function<void()> onClosed;            // once; the handlers are dropped after it
    };

    // Takes over a connected native socket.
    static std::shared_ptr<MaskedStream> adopt(asio::io_context& io, int socket, bool ipv6, uint8_t mask);
    ~MaskedStream();
    MaskedStream(const MaskedStream&) = delete;
    MaskedStream& operator=(const MaskedStream&) = delete;

    void start(Handlers handlers);
    // Closes the connection once no whole message came from the peer for
    // this long (bytes of an unfinished one do not count), unless mayClose
    // says no at that moment (the watch then starts over).
    void setIdleTimeout(std::chrono::milliseconds timeout, std::function<bool()> mayClose = {});
    // From now on a whole message from the peer no longer counts by itself:
    // only heard() keeps the link alive (the IM server's signed-in
    // sessions), and a link not heard within `firstWord` of this call is
    // closed, whatever it sends.
    void countActivityByOwner(std::chrono::milliseconds firstWord);
    // The owner counts the link as active now.
    void heard();
    // A kept link is never the one shed near the descriptor limit.
    void keep(bool kept);
    void send(const std::string& text);
    // Closes once the queued writes are out (a kick-off notice, say).
    void closeAfterWrites();
    // Closes at once; onClosed follows from the aborted read.
    void shut();
    // Closes at once and drops the handlers unheard: the server stops.
    void detach();
    bool isOpen() const;
    const std::string& peerName() const;

private:
    struct Impl;
    explicit MaskedStream(std::unique_ptr<Impl> impl);
    void read();
    void write();
    void finish();
    void watchIdle();
    std::chrono::milliseconds idleLimit() const;

    std::unique_ptr<Impl> m_impl;
};

}
