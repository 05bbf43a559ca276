/*
 * Carries protocol texts between sockets and ImHub, over TCP and UDP alike. An accepted TCP
 * connection becomes a TcpLink held in the connections set; a UDP sender becomes a UdpEndpoint in
 * its port's peer map once a well-formed datagram arrives. Messages reach ImHub::onMessage by way
 * of the Dispatcher, and answers return through ImLink::send. A link that closes leaves its
 * collection and is reported with onClosed, whereas ImServer::stop drops them all without a word
 * to the hub.
 */
#include "testing/service/ImServer.h"

#include "platform/foundation/Log.h"
#include "testing/service/Dispatcher.h"
#include "testing/service/ImHub.h"
#include "testing/service/ImLink.h"
#include "testing/service/MaskedStream.h"
#include "testing/service/MessageFramer.h"
#include "testing/service/SessionTraffic.h"
#include "testing/service/TcpListener.h"
#include "testing/service/WireConstants.h"

#include <asio.hpp>

#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <vector>

namespace murrex::testing {

using asio::ip::udp;

namespace {


// The callbacks given to the stream hold the link, and the link holds the stream, so the pair
// lives for as long as the stream keeps those callbacks.
class TcpLink : public ImLink, public std::enable_shared_from_this<TcpLink> {
public:
    explicit TcpLink(std::shared_ptr<MaskedStream> stream)
        : m_stream(std::move(stream))
    {
    }

    // The link must already be owned by a shared_ptr, or shared_from_this throws; that is why this
    // is not done in the constructor. hub and registry are captured by reference and must outlive
    // the callbacks.
    void start(ImHub& hub, Dispatcher& dispatcher, std::set<std::shared_ptr<TcpLink>>& registry)
    {
        auto self = shared_from_this();
        // A Login counts once it has signed in.
        m_stream->start({
            sessionTraffic(m_stream, dispatcher, [self, &hub] { return hub.isSignedIn(*self); },
                [self, &hub](const std::string& text) { hub.onMessage(*self, text); }),
            [self, &hub, &registry] {
                hub.onClosed(*self);
                registry.erase(self);
            },
        });
    }

    void watchIdle(std::chrono::milliseconds timeout, std::chrono::milliseconds signIn, ImHub& hub, const Dispatcher& dispatcher)
    {
        // A sleeping session is left open.
        std::weak_ptr<TcpLink> weak = weak_from_this();
        // Only a weak pointer is captured, so the watch does not keep a finished link alive. A
        // link that is gone counts as not asleep.
        watchSession(*m_stream, dispatcher, timeout, signIn, [weak, &hub] {
            auto self = weak.lock();
            return !self || !hub.isAsleep(*self);
        });
    }

    void send(const std::string& text) override { m_stream->send(text); }
    // Lets queued writes (a kick-off notice) go out first.
    void close() override { m_stream->closeAfterWrites(); }
    std::string describe() const override { return m_stream->peerName(); }
    void detach() { m_stream->detach(); }

private:
    std::shared_ptr<MaskedStream> m_stream;
};

class UdpEndpoint;

// One UDP socket per address family; peers are told apart by address.
class UdpPort {
public:
    UdpPort(asio::io_context& io, ImHub& hub, Dispatcher& dispatcher)
        : m_socket(io)
        , m_hub(hub)
        , m_dispatcher(dispatcher)
        , m_masks(imUdpMasks())
    {
    }

    // Each step runs only if the one before succeeded, and ec keeps the first failure. The v6-only
    // option leaves the same port number free for an IPv4 socket, so that both families can be
    // served on one port.
    bool bind(const udp::endpoint& endpoint, asio::error_code& ec)
    {
        m_socket.open(endpoint.protocol(), ec);
        if (!ec && endpoint.address().is_v6())
            m_socket.set_option(asio::ip::v6_only(true), ec);
        if (!ec)
            m_socket.bind(endpoint, ec);
        if (!ec)
            receive();
        return !ec;
    }

    uint16_t port() const
    {
        asio::error_code ec;
        return m_socket.local_endpoint(ec).port();
    }

    // Masking works in place, hence the copy. The send is synchronous, so the local buffer lives
    // long enough, and an error is dropped: to the protocol it is one more lost datagram.
    void sendTo(const udp::endpoint& to, const std::string& text)
    {
        std::string bytes = text;
        maskAlternating(bytes, m_masks);
        asio::error_code ec;
        m_socket.send_to(asio::buffer(bytes), to, 0, ec);
    }

    void forget(const udp::endpoint& peer);
    void stop();
    // Peers whose session sent nothing for `idle` are forgotten, with
    // whatever they left half sent, unless their session sleeps; so are
    // peers that have not signed in `signIn` after they first wrote.
    void expireAfter(std::chrono::milliseconds idle, std::chrono::milliseconds signIn);
    size_t peerCount() const { return m_peers.size(); }

private:
    void receive();
    void handle(size_t size);
    void sweep();

    udp::socket m_socket;
    // Built from the socket's executor, so it must stay declared after m_socket.
    asio::steady_timer m_sweepTimer { m_socket.get_executor() };
    std::chrono::milliseconds m_idle { kIdleConnectionTimeout };
    std::chrono::milliseconds m_signIn { kSignInTimeout };
    ImHub& m_hub;
    Dispatcher& m_dispatcher;
    std::array<uint8_t, 2> m_masks;
    std::array<char, 1501> m_buffer {};
    // Filled in by the pending receive together with m_buffer. One of each is enough because the
    // next receive starts only after handle has returned.
    udp::endpoint m_from;
    std::map<udp::endpoint, std::shared_ptr<UdpEndpoint>> m_peers;
};

class UdpEndpoint : public ImLink {
public:
    UdpEndpoint(UdpPort& port, udp::endpoint peer)
        : m_port(port)
        , m_peer(std::move(peer))
    {
    }
    void send(const std::string& text) override
    {
        if (m_open)
            m_port.sendTo(m_peer, text);
    }
    void close() override
    {
        if (!m_open)
            return;
        // Marked closed before forget, because the hub is told from there and may call send or
        // close on this link again. forget can release the last owner of this object, so nothing
        // may follow it.
        m_open = false;
        m_port.forget(m_peer);
    }
    std::string describe() const override
    {
        return "udp " + m_peer.address().to_string() + ":" + std::to_string(m_peer.port());
    }
    bool isOpen() const { return m_open; }
    MessageFramer& framer() { return m_framer; }
    // When its session last completed a message (or it first wrote, until
    // it signs in).
    std::chrono::steady_clock::time_point heard { std::chrono::steady_clock::now() };
    bool signedIn { false }; // once ever

private:
    UdpPort& m_port;
    udp::endpoint m_peer;
    MessageFramer m_framer;
    bool m_open { true };
};

void UdpPort::receive()
{
    m_socket.async_receive_from(asio::buffer(m_buffer.data(), 1500), m_from, [this](asio::error_code ec, size_t size) {
        // The aborted test comes first: after stop the port may already be destroyed when the
        // cancelled handler runs, so no member may be read then. Any other error only skips this
        // datagram and the receiving goes on.
        if (ec == asio::error::operation_aborted || !m_socket.is_open())
            return;
        if (!ec)
            handle(size);
        receive();
    });
}

void UdpPort::handle(size_t size)
{
    std::string bytes(m_buffer.data(), size);
    maskAlternating(bytes, m_masks);
    // Trailing zero bytes are padding to the line-end test but still count towards the size: 9
    // bytes of text and 2 zeros pass the minimum of 11.
    while (!bytes.empty() && bytes.back() == '\0')
        bytes.pop_back();
    // The transport's own rule: a datagram is at least 11 bytes and ends
    // with a line end.
    if (size < 11 || bytes.size() < 2 || bytes.compare(bytes.size() - 2, 2, "\r\n") != 0)
        return;
    // Reached only by well-formed datagrams, so others leave no entry behind. The framer belongs
    // to the peer, which lets one message span several datagrams.
    auto& peer = m_peers[m_from];
    if (!peer)
        peer = std::make_shared<UdpEndpoint>(*this, m_from);
    peer->framer().append(bytes);
    while (auto message = peer->framer().next()) {
        if (!isProtocolText(*message))
            continue;
        // Refreshed on arrival as well as after handling, since the dispatcher may run the message
        // later. Before sign-in nothing refreshes it, so the sign-in limit counts from the first
        // datagram.
        if (m_hub.isSignedIn(*peer))
            peer->heard = std::chrono::steady_clock::now();
        m_dispatcher.run([this, peer, text = std::move(*message)] {
            // The peer may have been closed between queueing and running; the captured pointer
            // keeps the object valid, but the hub must not hear from it again.
            if (!peer->isOpen())
                return;
            m_hub.onMessage(*peer, text);
            if (m_hub.isSignedIn(*peer)) {
                peer->heard = std::chrono::steady_clock::now();
                peer->signedIn = true;
            }
        });
    }
    if (peer->framer().overflowed())
        peer->framer().clear();
}

void UdpPort::forget(const udp::endpoint& peer)
{
    auto it = m_peers.find(peer);
    if (it == m_peers.end())
        return;
    // Holds the peer through onClosed, as the erase drops the map's ownership. Erasing first means
    // the hub finds it already gone from the map.
    auto link = it->second;
    m_peers.erase(it);
    m_hub.onClosed(*link);
}

void UdpPort::stop()
{
    asio::error_code ec;
    m_sweepTimer.cancel();
    m_socket.close(ec);
    m_peers.clear();
}

void UdpPort::expireAfter(std::chrono::milliseconds idle, std::chrono::milliseconds signIn)
{
    m_idle = idle;
    // Sign-in never gets longer than the idle limit: idle 60 s with sign-in 90 s gives 60 s for
    // both.
    m_signIn = std::min(signIn, idle);
    m_sweepTimer.cancel();
    sweep();
}

// Datagrams from any number of addresses each leave a peer behind: every
// so often those that went quiet without finishing a message are dropped.
void UdpPort::sweep()
{
    auto now = std::chrono::steady_clock::now();
    // Addresses are collected first because close erases from m_peers, which would break the loop
    // over it. Each is looked up again below, in case closing one peer removed another.
    std::vector<udp::endpoint> quiet;
    for (auto& [address, peer] : m_peers)
        if (now - peer->heard >= (peer->signedIn ? m_idle : m_signIn) && !m_hub.isAsleep(*peer) && !m_dispatcher.paused())
            quiet.push_back(address);
    for (const auto& address : quiet) {
        if (auto it = m_peers.find(address); it != m_peers.end())
            it->second->close(); // forgets it
    }
    // Sweeps at a quarter of the sign-in limit, but not more often than every 10 ms: 20 s gives a
    // sweep every 5 s, so a peer can outstay its limit by about that much.
    m_sweepTimer.expires_after(std::max(m_signIn / 4, std::chrono::milliseconds(10)));
    m_sweepTimer.async_wait([this](asio::error_code ec) {
        if (!ec && m_socket.is_open())
            sweep();
    });
}

}

struct ImServer::Impl {
    asio::io_context& io;
    ImHub& hub;
    Dispatcher& dispatcher;
    std::set<std::shared_ptr<TcpLink>> connections;
    std::unique_ptr<TcpListener> listener;
    std::vector<std::unique_ptr<UdpPort>> udpPorts;
    uint16_t udpPort { 0 };
    std::chrono::milliseconds idleTimeout { kIdleConnectionTimeout };
    std::chrono::milliseconds signInTimeout { kSignInTimeout };
};

ImServer::ImServer(asio::io_context& io, ImHub& hub, Dispatcher& dispatcher)
    : m_impl(std::make_unique<Impl>(Impl { io, hub, dispatcher, {}, nullptr, {}, 0 }))
{
    m_impl->listener = std::make_unique<TcpListener>(io, [impl = m_impl.get()](int fd, bool v6) {
        auto link = std::make_shared<TcpLink>(MaskedStream::adopt(impl->io, fd, v6, imTcpMask()));
        // Registered before it starts, so that the close callback finds it in the set to erase.
        impl->connections.insert(link);
        link->start(impl->hub, impl->dispatcher, impl->connections);
        link->watchIdle(impl->idleTimeout, impl->signInTimeout, impl->hub, impl->dispatcher);
    });
}

ImServer::~ImServer() { stop(); }

bool ImServer::listenTcp(const std::vector<std::string>& hosts, uint16_t tcpPort, std::string* error)
{
    return m_impl->listener->listen(hosts, tcpPort, error);
}

bool ImServer::listenUdp(const std::vector<std::string>& hosts, uint16_t udpPort, std::string* error)
{
    m_impl->udpPort = udpPort;
    for (size_t i = 0; i < hosts.size(); ++i) {
        asio::error_code ec;
        auto address = asio::ip::make_address(hosts[i], ec);
        auto port = std::make_unique<UdpPort>(m_impl->io, m_impl->hub, m_impl->dispatcher);
        if (!ec && port->bind(udp::endpoint(address, m_impl->udpPort), ec)) {
            port->expireAfter(m_impl->idleTimeout, m_impl->signInTimeout);
            // Later hosts reuse the port the first one got: asked for 0, the first may get 40001,
            // and the next then binds 40001 too.
            m_impl->udpPort = port->port();
            m_impl->udpPorts.push_back(std::move(port));
            continue;
        }
        // Only the first host is required; a later one that fails, for instance where IPv6 is
        // missing, is logged and skipped.
        if (i == 0) {
            if (error)
                *error = "udp " + hosts[i] + ":" + std::to_string(m_impl->udpPort) + ": " + ec.message();
            return false;
        }
        platform::logWarning("service", "im udp not on " + hosts[i] + ": " + ec.message());
    }
    return true;
}

uint16_t ImServer::tcpPort() const { return m_impl->listener->port(); }

uint16_t ImServer::udpPort() const { return m_impl->udpPort; }

void ImServer::stop()
{
    // The listener closes first so that no new link joins the set while it is walked.
    m_impl->listener->close();
    for (auto& connection : m_impl->connections)
        connection->detach();
    m_impl->connections.clear();
    for (auto& port : m_impl->udpPorts)
        port->stop();
    m_impl->udpPorts.clear();
}

size_t ImServer::connectionCount() const { return m_impl->connections.size(); }

void ImServer::setIdleTimeout(std::chrono::milliseconds timeout, std::chrono::milliseconds signIn)
{
    m_impl->idleTimeout = timeout;
    m_impl->signInTimeout = signIn;
    // Existing UDP ports take the new limits at once and sweep within this call, so peers already
    // past them are closed before it returns.
    for (auto& port : m_impl->udpPorts)
        port->expireAfter(timeout, signIn);
}

size_t ImServer::udpPeerCount() const
{
    size_t count = 0;
    for (auto& port : m_impl->udpPorts)
        count += port->peerCount();
    return count;
}

}
