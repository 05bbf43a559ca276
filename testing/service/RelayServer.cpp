/*
 * Accepts calls over masked TCP links, gives each accepted call a media path, and echoes UDP pings
 * on the port right above the TCP one. The listener wraps every accepted socket in a connection
 * that parses header messages and keeps the state of its call. Connections, ping sockets, media
 * paths and counters live in one shared state, which the server's control methods read and change
 * directly. A call runs from an accepted MakeCall through Ringing and Established to a hang-up, a
 * clearing by the server or the loss of the link; each of these endings frees its media path.
 * Stopping closes the listener first and then lets go of the rest.
 */
#include "testing/service/RelayServer.h"

#include "platform/foundation/Log.h"
#include "testing/service/AccountStore.h"
#include "testing/service/Digest.h"
#include "testing/service/Dispatcher.h"
#include "testing/service/HeaderMessage.h"
#include "testing/service/MediaRelayPool.h"
#include "testing/service/MaskedStream.h"
#include "testing/service/SessionTraffic.h"
#include "testing/service/TcpListener.h"
#include "testing/service/WireConstants.h"

#include <asio.hpp>

#include <array>
#include <random>
#include <set>

namespace murrex::testing {

using asio::ip::udp;

namespace {

constexpr const char* kRefusedText = "用户名或密码错误";
constexpr const char* kHungUpText = "主叫挂断";

class RelayConnection;

// What the connections and the ping loop share. It is a type of its own so that they can use it
// without knowing RelayServer::Impl, which derives from it.
struct RelayState {
    asio::io_context& io;
    AccountStore& store;
    Dispatcher& dispatcher;
    std::unique_ptr<TcpListener> listener;
    std::vector<std::unique_ptr<udp::socket>> pingSockets;
    std::array<char, 1500> pingBuffer {};
    udp::endpoint pingFrom;
    uint16_t pingPort { 0 };
    uint64_t pingEchoes { 0 };
    std::set<std::shared_ptr<RelayConnection>> connections;
    MediaRelayPool media;
    bool autoAnswer { true };
    // Digits of all calls in the order of arrival; they are not kept apart by call and are not
    // cleared when one ends.
    std::string dtmf;

    RelayState(asio::io_context& io, AccountStore& store, Dispatcher& dispatcher)
        : io(io)
        , store(store)
        , dispatcher(dispatcher)
        , media(io, "127.0.0.1", true)
    {
    }

    void receivePing(udp::socket& socket)
    {
        socket.async_receive_from(asio::buffer(pingBuffer), pingFrom, [this, &socket](asio::error_code ec, size_t size) {
            // Closing a socket completes its receive with operation_aborted, which ends the loop.
            // Any other error only skips the echo, and the socket goes on listening.
            if (ec == asio::error::operation_aborted || !socket.is_open())
                return;
            if (!ec) {
                asio::error_code sendError;
                // Sent synchronously, before this socket's next receive is started, because that
                // receive fills pingBuffer and pingFrom anew.
                socket.send_to(asio::buffer(pingBuffer.data(), size), pingFrom, 0, sendError);
                if (!sendError)
                    ++pingEchoes;
            }
            receivePing(socket);
        });
    }
};

// One TCP link and the call on it. It must be owned by a shared_ptr before start or watchIdle is
// called, since both take a pointer to themselves from it.
class RelayConnection : public std::enable_shared_from_this<RelayConnection> {
public:
    RelayConnection(std::shared_ptr<MaskedStream> stream, RelayState& server)
        : m_stream(std::move(stream))
        , m_server(server)
    {
    }

    void start()
    {
        // The callbacks hold the connection, so it lives on while one of them runs, even after the
        // close callback has erased it from the set.
        auto self = shared_from_this();
        m_stream->start({
            sessionTraffic(m_stream, m_server.dispatcher, [self] { return self->hasCall(); },
                [self](const std::string& text) { self->handle(text); }),
            [self] {
                self->endCall();
                self->m_server.connections.erase(self);
            },
        });
    }

    void send(const HeaderMessage& message) { m_stream->send(message.text()); }

    // A link's session is its call: one must be placed soon after the link
    // opens, and only traffic during a call keeps the link alive. A call's
    // link is never closed for silence (its media goes over UDP and the
    // link stays quiet until the end).
    void watchIdle(std::chrono::milliseconds timeout, std::chrono::milliseconds firstCall)
    {
        // Held weakly, so that the watch does not keep a finished connection alive. The answer is
        // true when the link may be judged by its silence: when no call is on, or when the
        // connection is gone.
        std::weak_ptr<RelayConnection> weak = weak_from_this();
        watchSession(*m_stream, m_server.dispatcher, timeout, firstCall, [weak] {
            auto self = weak.lock();
            return !self || !self->hasCall();
        });
    }

    bool hasCall() const { return m_callAccepted; }

    void answer()
    {
        // Needs an accepted call and acts once, so answerCalls may reach a call that was answered
        // automatically without sending the two states again.
        if (!m_callAccepted || m_answered)
            return;
        m_answered = true;
        send(HeaderMessage("CallStatus").add("Status", "Ringing"));
        send(HeaderMessage("CallStatus").add("Status", "Established"));
    }

    void clear(const std::string& reason)
    {
        if (!m_callAccepted)
            return;
        // The message goes out before endCall, while the call still counts as accepted. The reason
        // is sent in Base64, as it may hold Chinese text.
        send(HeaderMessage("CallStatus").add("Status", "Cleared").add("ClearedReason", base64Encode(reason)));
        endCall();
    }

    void detach() { m_stream->detach(); }

private:
    // The object's address as a number: unique among living connections, but free for reuse once
    // one is destroyed. The media path under it must therefore be closed before the connection
    // goes.
    std::string callKey() const { return std::to_string(reinterpret_cast<uintptr_t>(this)); }

    // Ends the call and leaves the link open; with hasCall false again, the link falls back under
    // the idle watch. It also runs when a link closes that had no call.
    void endCall()
    {
        m_callAccepted = false;
        m_server.media.close(callKey());
    }

    void handle(const std::string& text)
    {
        // Text that still arrives after the stream has closed is dropped, so it cannot open a call
        // that no close callback would end.
        if (!m_stream->isOpen())
            return;
        auto message = HeaderMessage::parse(text);
        if (!message) {
            platform::logInfo("service", "relay: dropped an unreadable message");
            return;
        }
        std::string type = message->type();
        if (equalsIgnoringCase(type, "MakeCall") || equalsIgnoringCase(type, "TrueHeartCall"))
            onMakeCall(*message);
        else if (equalsIgnoringCase(type, "DTMF")) {
            if (m_callAccepted)
                m_server.dtmf += message->value("Char");
        } else if (equalsIgnoringCase(type, "Hungup")) {
            // A hang-up with no call on gets no reply.
            if (m_callAccepted) {
                send(HeaderMessage("CallStatus").add("Status", "Cleared").add("ClearedReason", base64Encode(kHungUpText)));
                endCall();
            }
        } else if (equalsIgnoringCase(type, "Ping"))
            send(HeaderMessage("Ping").add("RetValue", "Success"));
        else
            platform::logInfo("service", "relay: dropped a message of type " + type);
    }

    void onMakeCall(const HeaderMessage& m)
    {
        std::string account = m.value("UserName");
        // The reply is of type "MakeCall" for a "TrueHeartCall" request as well.
        HeaderMessage reply("MakeCall");
        // An unknown account and a wrong password get the same reply.
        if (!m_server.store.find(account) || !m_server.store.checkVoipPassword(account, m.value("Password"))) {
            send(reply.add("Response", "Refused").add("ErrorMsg", base64Encode(kRefusedText)));
            return;
        }
        if (m.value("CalledNumber").empty()) {
            send(reply.add("Response", "Refused").add("ErrorMsg", base64Encode("号码错误")));
            return;
        }
        // Opened after the other checks, so a refused request holds no media port.
        auto path = m_server.media.open(callKey());
        if (!path) {
            send(reply.add("Response", "Refused").add("ErrorMsg", base64Encode("服务器忙")));
            return;
        }
        // Must be set before answer(), which does nothing without an accepted call. The "Accepted"
        // reply with the port goes out before "Ringing", so the caller knows its media port by the
        // time the call is established.
        m_callAccepted = true;
        send(reply.add("Response", "Accepted").add("Port", path->port));
        if (m_server.autoAnswer)
            answer();
    }

    std::shared_ptr<MaskedStream> m_stream;
    RelayState& m_server;
    bool m_callAccepted { false };
    bool m_answered { false };
};

// Binds the UDP ping port on every host; the first host must bind.
bool bindPing(RelayState& impl, const std::vector<std::string>& hosts, uint16_t port)
{
    // Each step runs only while ec is clear, so one test at the end covers a bad address as well
    // as a failed open or bind. A later host that fails is skipped.
    for (size_t i = 0; i < hosts.size(); ++i) {
        asio::error_code ec;
        auto address = asio::ip::make_address(hosts[i], ec);
        auto socket = std::make_unique<udp::socket>(impl.io);
        if (!ec)
            socket->open(address.is_v6() ? udp::v6() : udp::v4(), ec);
        // Without this an IPv6 wildcard socket may claim the port for IPv4 too and collide with
        // the IPv4 socket on the same port.
        if (!ec && address.is_v6())
            socket->set_option(asio::ip::v6_only(true), ec);
        if (!ec)
            socket->bind(udp::endpoint(address, port), ec);
        if (ec) {
            if (i == 0)
                return false;
            continue;
        }
        impl.pingSockets.push_back(std::move(socket));
    }
    // Receiving starts only once all hosts have been tried. The loops keep references to the
    // sockets, which is why the vector holds pointers: its growth does not move the sockets.
    for (auto& socket : impl.pingSockets)
        impl.receivePing(*socket);
    impl.pingPort = port;
    return !impl.pingSockets.empty();
}

}

struct RelayServer::Impl : RelayState {
    using RelayState::RelayState;
    std::chrono::milliseconds idleTimeout { kIdleConnectionTimeout };
    std::chrono::milliseconds firstCallTimeout { kSignInTimeout };
};

RelayServer::RelayServer(asio::io_context& io, AccountStore& store, Dispatcher& dispatcher)
    : m_impl(std::make_unique<Impl>(io, store, dispatcher))
{
    m_impl->listener = std::make_unique<TcpListener>(io, [impl = m_impl.get()](int fd, bool v6) {
        // The connection enters the set before it starts, so that its close callback finds it
        // there to erase. The timeouts are read at this moment; setIdleTimeout changes them for
        // links accepted later, not for open ones.
        auto connection = std::make_shared<RelayConnection>(MaskedStream::adopt(impl->io, fd, v6, voipMask()), *impl);
        impl->connections.insert(connection);
        connection->start();
        connection->watchIdle(impl->idleTimeout, impl->firstCallTimeout);
    });
}

RelayServer::~RelayServer() { stop(); }

bool RelayServer::listen(const std::vector<std::string>& hosts, uint16_t tcpPort, std::string* error)
{
    if (tcpPort != 0) {
        if (!m_impl->listener->listen(hosts, tcpPort, error))
            return false;
        // The ping port is the TCP port plus one, and 65535 has no such neighbour: the cast would
        // turn 65536 into 0, which asks the system for any port. On failure the TCP listener is
        // closed again, so the pair is either held whole or not at all.
        if (tcpPort == 65535 || !bindPing(*m_impl, hosts, static_cast<uint16_t>(tcpPort + 1))) {
            if (error)
                *error = "relay ping port " + std::to_string(tcpPort + 1) + " is taken";
            stop();
            return false;
        }
        return true;
    }
    std::mt19937 random(std::random_device {}());
    // The top is 32766 so that the ping port above it is 32767 at most.
    std::uniform_int_distribution<int> pick(20000, 32766);
    for (int attempt = 0; attempt < 64; ++attempt) {
        auto port = static_cast<uint16_t>(pick(random));
        std::string ignored;
        if (!m_impl->listener->listen(hosts, port, &ignored))
            continue;
        if (bindPing(*m_impl, hosts, static_cast<uint16_t>(port + 1)))
            return true;
        // The TCP port was free but its neighbour was not; the listener has to be closed before
        // another pair is tried.
        stop();
    }
    if (error)
        *error = "no free relay port pair below 32768";
    return false;
}

uint16_t RelayServer::tcpPort() const { return m_impl->listener->port(); }

uint16_t RelayServer::pingPort() const { return m_impl->pingPort; }

void RelayServer::stop()
{
    // The listener goes first, so that no new link arrives while the others are let go. This also
    // runs after a failed listen, when there may be nothing to release.
    m_impl->listener->close();
    for (auto& socket : m_impl->pingSockets) {
        asio::error_code ec;
        socket->close(ec);
    }
    m_impl->pingSockets.clear();
    for (auto& connection : m_impl->connections)
        connection->detach();
    m_impl->connections.clear();
    m_impl->media.closeAll();
}

// Applies to calls placed from now on; one already waiting is answered through answerCalls.
void RelayServer::setAutoAnswer(bool on) { m_impl->autoAnswer = on; }

void RelayServer::setIdleTimeout(std::chrono::milliseconds timeout, std::chrono::milliseconds firstCall)
{
    m_impl->idleTimeout = timeout;
    m_impl->firstCallTimeout = firstCall;
}

int RelayServer::answerCalls()
{
    // Counts the links with a call on, including calls answered earlier.
    int count = 0;
    for (auto& connection : m_impl->connections) {
        if (connection->hasCall()) {
            connection->answer();
            ++count;
        }
    }
    return count;
}

int RelayServer::clearCalls(const std::string& reason)
{
    int count = 0;
    // A copy, because a link's close callback erases it from the set; the loop and the connections
    // in it stay valid if one closes on the way.
    auto connections = m_impl->connections;
    for (auto& connection : connections) {
        if (connection->hasCall()) {
            connection->clear(reason);
            ++count;
        }
    }
    return count;
}

// Counted by open media paths, not by links: a link without a call does not show here.
size_t RelayServer::activeCalls() const { return m_impl->media.openCount(); }

std::string RelayServer::dtmfDigits() const { return m_impl->dtmf; }

uint64_t RelayServer::pingEchoes() const { return m_impl->pingEchoes; }

}
