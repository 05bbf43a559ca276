/*
 * Gives each call its own UDP port and passes datagrams between the two addresses that use it.
 * open() creates a Relay, starts it and stores it with its path under the call key, and later
 * lookups return that same path. Each Relay renews its own receive and adds to a counter held by
 * the pool. It is kept alive by its pending receive as well as by the map, so it has to be
 * stopped, not just erased.
 */
#include "testing/service/MediaRelayPool.h"

#include "platform/foundation/Log.h"

#include <asio.hpp>
#include <openssl/rand.h>

#include <array>
#include <map>

namespace murrex::testing {

namespace {

using asio::ip::udp;

class Relay : public std::enable_shared_from_this<Relay> {
public:
    // Leaves m_port at 0 when the address is invalid or no port can be bound; open() tests for
    // that. Receiving waits for start(), because shared_from_this() does not work inside a
    // constructor.
    Relay(asio::io_context& io, const std::string& host, bool echoLoneSender, uint64_t& forwarded)
        : m_socket(io)
        , m_echo(echoLoneSender)
        , m_forwarded(forwarded)
    {
        asio::error_code ec;
        auto address = asio::ip::make_address(host, ec);
        if (ec)
            return;
        m_socket.open(address.is_v6() ? udp::v6() : udp::v4(), ec);
        if (!ec)
            m_socket.bind(udp::endpoint(address, 0), ec);
        if (ec) {
            m_socket.close(ec);
            return;
        }
        m_port = m_socket.local_endpoint(ec).port();
    }

    uint16_t port() const { return m_port; }
    void start() { receive(); }
    void stop()
    {
        asio::error_code ec;
        m_socket.close(ec);
    }

private:
    void receive()
    {
        auto self = shared_from_this();
        m_socket.async_receive_from(asio::buffer(m_buffer), m_from, [this, self](asio::error_code ec, size_t size) {
            // After stop() the handler ends here, before relay() could touch the pool's counter,
            // which may be gone by then.
            if (ec == asio::error::operation_aborted || !m_socket.is_open())
                return;
            if (!ec)
                relay(size);
            receive();
        });
    }

    // Learns the two peers from the traffic. A's first datagram fills slot 0 and has no target;
    // B's first fills slot 1 and goes to A, and from then on A's go to B. Peers are compared by
    // address and port and stay for the life of the relay, so one that changes its port counts as
    // a third sender.
    void relay(size_t size)
    {
        std::optional<udp::endpoint> target;
        if (m_peers[0] && *m_peers[0] == m_from)
            target = m_peers[1];
        else if (m_peers[1] && *m_peers[1] == m_from)
            target = m_peers[0];
        else if (!m_peers[0])
            m_peers[0] = m_from;
        else if (!m_peers[1]) {
            m_peers[1] = m_from;
            target = m_peers[0];
        } else
            return; // a third sender: not part of this call
        // Applies only while the second slot is empty: with echo on, A hears itself until B sends,
        // then the two are joined.
        if (!target && m_echo)
            target = m_from;
        if (!target)
            return;
        asio::error_code ec;
        m_socket.send_to(asio::buffer(m_buffer.data(), size), *target, 0, ec);
        if (!ec)
            ++m_forwarded;
    }

    udp::socket m_socket;
    uint16_t m_port { 0 };
    bool m_echo { false };
    uint64_t& m_forwarded;
    // Large enough for the longest UDP datagram, so none is cut short.
    std::array<char, 65536> m_buffer {};
    udp::endpoint m_from;
    std::array<std::optional<udp::endpoint>, 2> m_peers;
};

struct OpenRelay {
    std::shared_ptr<Relay> relay;
    MediaPath path;
};

}

struct MediaRelayPool::Impl {
    asio::io_context& io;
    std::string host;
    bool echo { false };
    uint64_t forwarded { 0 };
    std::map<std::string, OpenRelay> relays;
};

MediaRelayPool::MediaRelayPool(asio::io_context& io, std::string host, bool echoLoneSender)
    : m_impl(std::make_unique<Impl>(Impl { io, std::move(host), echoLoneSender, 0, {} }))
{
}

MediaRelayPool::~MediaRelayPool() { closeAll(); }

std::optional<MediaPath> MediaRelayPool::open(const std::string& callKey)
{
    // Both sides of a call may ask; the second gets the port and key already given out instead of
    // a new relay.
    if (auto existing = find(callKey))
        return existing;
    auto relay = std::make_shared<Relay>(m_impl->io, m_impl->host, m_impl->echo, m_impl->forwarded);
    // A failed relay is not stored, so the next open() for this call tries again.
    if (relay->port() == 0) {
        platform::logError("service", "cannot open a media relay port");
        return std::nullopt;
    }
    MediaPath path { m_impl->host, relay->port(), 0 };
    RAND_bytes(reinterpret_cast<unsigned char*>(&path.key), sizeof path.key);
    relay->start();
    m_impl->relays[callKey] = OpenRelay { relay, path };
    return path;
}

std::optional<MediaPath> MediaRelayPool::find(const std::string& callKey) const
{
    auto it = m_impl->relays.find(callKey);
    if (it == m_impl->relays.end())
        return std::nullopt;
    return it->second.path;
}

void MediaRelayPool::close(const std::string& callKey)
{
    auto it = m_impl->relays.find(callKey);
    if (it == m_impl->relays.end())
        return;
    // Erasing alone would not free the port, as the pending receive still owns the relay; closing
    // the socket aborts that receive and lets it go.
    it->second.relay->stop();
    m_impl->relays.erase(it);
}

void MediaRelayPool::closeAll()
{
    for (auto& [key, open] : m_impl->relays)
        open.relay->stop();
    m_impl->relays.clear();
}

size_t MediaRelayPool::openCount() const { return m_impl->relays.size(); }

uint64_t MediaRelayPool::forwardedCount() const { return m_impl->forwarded; }

}
